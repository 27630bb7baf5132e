#pragma once
// Small helpers from which in-memory datasets are built in code: field and index definitions, field
// objects and typed value setters. They keep no state.
#include "platform/dataset/client_dataset.h"
#include "platform/dataset/field.h"
#include "platform/win/date_time.h"

#include <memory>
#include <string>

// A string field definition of size length - 1 (the length counts a record's terminating NUL).
void AddStringFieldDef(const std::string& name, int length, TClientDataSet* dataSet);
void AddIntegerFieldDef(const std::string& name, int ignored, TClientDataSet* dataSet);
void AddDateFieldDef(const std::string& name, int ignored, TClientDataSet* dataSet);
// fields: "a;b", or nullptr for the field named like the index.
void AddIndexDef(const std::string& name, const char* fields, bool primary, bool unique, bool caseInsensitive,
                 TClientDataSet* dataSet);

// A non-empty text becomes the value; an empty text or nullptr leaves the field null.
void SetStringField(const char* text, TField* field);
void SetIntegerField(int value, TField* field);
// YYYYMMDD; 0 leaves the field null. A date that does not exist raises EConvertError.
void SetDateField(int yyyymmdd, TField* field);

// Names the field (component name: the dataset's name, "_" and the field name), gives a string field
// the size length - 1 and adds it as the dataset's last field.
TField* SetupField(std::unique_ptr<TField> field, const std::string& name, int length, TClientDataSet* dataSet);

// Converts a date, optionally followed by a time, in the date order of the locale. separator != 0:
// the system's default locale (the environment's) with that date separator; separator 0: the
// program's current locale. Then the system locale with "-", then with ".". False, and the output
// unchanged, when nothing converts; no error escapes.
bool StrToDateTimeLocal(const std::string& text, TDateTime& value, char separator);

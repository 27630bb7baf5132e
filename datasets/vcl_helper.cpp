/*
 * Helpers that define fields and indexes on a TClientDataSet, write record values into fields with
 * empty values turned into null, and parse dates and times in the order the system locale writes
 * short dates. The parser reads the locale's D_FMT for the order of day, month and year and the
 * separator. It tries the caller's separator, or the program's locale, first, then '-' and '.'.
 * Each try either fills the value completely or leaves it untouched.
 */
#include "datasets/vcl_helper.h"

#include "platform/win/convert_error.h"
#include "platform/win/text.h"

#include <langinfo.h>
#include <locale.h>
#include <cctype>
#include <clocale>
#include <ctime>
#include <vector>

void AddStringFieldDef(const std::string& name, int length, TClientDataSet* dataSet)
{
    // length counts the NUL of a C array, so the field holds length - 1 characters: 31 gives 30.
    dataSet->FieldDefs().Add(name, ftString, length - 1, false);
}

void AddIntegerFieldDef(const std::string& name, int, TClientDataSet* dataSet)
{
    dataSet->FieldDefs().Add(name, ftInteger);
}

void AddDateFieldDef(const std::string& name, int, TClientDataSet* dataSet)
{
    dataSet->FieldDefs().Add(name, ftDateTime);
}

void AddIndexDef(const std::string& name, const char* fields, bool primary, bool unique, bool caseInsensitive,
                 TClientDataSet* dataSet)
{
    TIndexOptions options = 0;
    if (primary)
        options |= ixPrimary;
    if (unique)
        options |= ixUnique;
    if (caseInsensitive)
        options |= ixCaseInsensitive;
    // With no field list the index is on the field that has its name.
    dataSet->IndexDefs().Add(name, fields ? fields : name, options);
}

void SetStringField(const char* text, TField* field)
{
    if (text && *text)
        field->SetAsString(text);
    else
        field->Clear();
}

void SetIntegerField(int value, TField* field)
{
    field->SetAsInteger(value);
}

void SetDateField(int yyyymmdd, TField* field)
{
    if (yyyymmdd == 0) {
        field->Clear();
        return;
    }
    // 20091231 / 10000 = 2009, (20091231 / 100) % 100 = 12, 20091231 % 100 = 31; EncodeDate throws
    // EConvertError for a day that does not exist.
    field->SetAsDateTime(EncodeDate(yyyymmdd / 10000, (yyyymmdd / 100) % 100, yyyymmdd % 100));
}

TField* SetupField(std::unique_ptr<TField> field, const std::string& name, int length, TClientDataSet* dataSet)
{
    field->SetFieldName(name);
    field->SetName(dataSet->Name() + "_" + name);
    // Only string fields take a size, again one less than the array length with its NUL.
    if (field->DataType() == ftString)
        field->SetSize(length - 1);
    return dataSet->Fields().Add(std::move(field));
}

namespace {

// The date order and separator a locale writes short dates with, read from its date format.
struct DateSettings {
    char order[3] = {'m', 'd', 'y'};
    char separator = '/';
};

// Each %d or %e, %m and %y (either case) fills the next of three slots, and other conversions are
// skipped whole; the first plain character after a slot is filled becomes the separator.
// "%d.%m.%Y" gives d, m, y and '.', and slots the format does not fill keep their default letters.
DateSettings SettingsOf(const char* format)
{
    DateSettings s;
    int n = 0;
    bool separatorSeen = false;
    for (const char* p = format; *p && n < 3; ++p) {
        // The p[1] check keeps a trailing '%' from reading past the end.
        if (*p == '%' && p[1]) {
            const char c = win::AsciiLower(p[1]);
            if (c == 'd' || c == 'e')
                s.order[n++] = 'd';
            else if (c == 'm')
                s.order[n++] = 'm';
            else if (c == 'y')
                s.order[n++] = 'y';
            ++p;
        } else if (n > 0 && !separatorSeen) {
            s.separator = *p;
            separatorSeen = true;
        }
    }
    return s;
}

// Reads at most maxDigits digits and returns false when none is there; value and digits are reset
// first.
bool ReadNumber(const std::string& text, std::size_t& pos, int maxDigits, int& value, int& digits)
{
    value = 0;
    digits = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) && digits < maxDigits) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits > 0;
}

void SkipBlanks(const std::string& text, std::size_t& pos)
{
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
}

// Two-digit years fall within 50 years of the current year.
int FullYear(int year)
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    int current = local.tm_year + 1900;
    int century = (current - 50) / 100 * 100;
    year += century;
    if (year < current - 50)
        year += 100;
    return year;
}

bool Convert(const std::string& text, const DateSettings& settings, TDateTime& value)
{
    std::size_t pos = 0;
    SkipBlanks(text, pos);
    int parts[3] = {0, 0, 0};
    int yearDigits = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            // Each part after the first needs the separator right there, with no blanks around it.
            if (pos >= text.size() || text[pos] != settings.separator)
                return false;
            ++pos;
        }
        int digits = 0;
        // Years read up to four digits, days and months up to two, so "123" as a month stops after
        // "12" and then fails on the separator test.
        if (!ReadNumber(text, pos, settings.order[i] == 'y' ? 4 : 2, parts[i], digits))
            return false;
        if (settings.order[i] == 'y')
            yearDigits = digits;
    }
    int year = 0, month = 0, day = 0;
    for (int i = 0; i < 3; ++i) {
        if (settings.order[i] == 'y')
            year = parts[i];
        else if (settings.order[i] == 'm')
            month = parts[i];
        else
            day = parts[i];
    }
    if (yearDigits <= 2)
        year = FullYear(year);
    int hour = 0, minute = 0, second = 0;
    SkipBlanks(text, pos);
    // Anything after the date must be a time: hour, ':', minutes, an optional ':' with seconds,
    // then only blanks.
    if (pos < text.size()) {
        int digits = 0;
        if (!ReadNumber(text, pos, 2, hour, digits) || pos >= text.size() || text[pos] != ':')
            return false;
        ++pos;
        if (!ReadNumber(text, pos, 2, minute, digits))
            return false;
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            if (!ReadNumber(text, pos, 2, second, digits))
                return false;
        }
        SkipBlanks(text, pos);
        if (pos != text.size())
            return false;
    }
    // EncodeDate and EncodeTime throw EConvertError on out-of-range parts such as month 31 or hour
    // 25; that becomes false with value unchanged.
    try {
        TDateTime date = EncodeDate(year, month, day);
        TDateTime time = EncodeTime(hour, minute, second, 0);
        // Before day zero the date value is negative, so the time is subtracted and the fraction's
        // size still gives the time of day.
        value = date < 0 ? date - time : date + time;
    } catch (const EConvertError&) {
        return false;
    }
    return true;
}

// Owns a locale built from the environment, falling back to "C" when that one cannot be created;
// copying is deleted so the handle is freed only once.
class SystemLocale {
public:
    SystemLocale() : locale_(newlocale(LC_ALL_MASK, "", nullptr))
    {
        if (!locale_)
            locale_ = newlocale(LC_ALL_MASK, "C", nullptr);
    }
    ~SystemLocale() { freelocale(locale_); }
    SystemLocale(const SystemLocale&) = delete;
    SystemLocale& operator=(const SystemLocale&) = delete;
    locale_t get() const { return locale_; }

private:
    locale_t locale_;
};

}  // namespace

bool StrToDateTimeLocal(const std::string& text, TDateTime& value, char separator)
{
    SystemLocale system;
    // The order and separator of the environment's locale, the base of every try.
    DateSettings systemSettings = SettingsOf(nl_langinfo_l(D_FMT, system.get()));
    DateSettings first = systemSettings;
    if (separator != 0) {
        first.separator = separator;
    } else {
        // The program's current locale: its thread's, else the global one.
        locale_t current = uselocale(static_cast<locale_t>(nullptr));
        first = SettingsOf(current == LC_GLOBAL_LOCALE ? nl_langinfo(D_FMT) : nl_langinfo_l(D_FMT, current));
    }
    if (Convert(text, first, value))
        return true;
    // The fallbacks keep the system order and change only the separator, so "12-31-2009" parses
    // under the C locale's month/day/year.
    for (char fallback : {'-', '.'}) {
        DateSettings settings = systemSettings;
        settings.separator = fallback;
        if (Convert(text, settings, value))
            return true;
    }
    return false;
}

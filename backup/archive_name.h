#pragma once
// The file names of the backup archives: installation, company, module, database and the day,
// in one of two orders.
#include <QDate>

#include <string>

// The item index of the naming choice in the window.
enum class ArchiveScheme : int {
    CompanyFirst = 0,  // installation, company, module, database, date
    DateFirst = 1,     // installation, date, company, module, database
};

// The archive's name without ".zip"; an unknown scheme gives an empty name. Every number is
// zero-padded to its width and written in full when wider; the year counts from 2000.
std::string ArchiveName(ArchiveScheme scheme, const QDate& day, int installNumber, int company, int module,
                        int database);

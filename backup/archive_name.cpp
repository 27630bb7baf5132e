/*
 * Formats a backup archive's file name into a fixed buffer: the installation number, company,
 * module, database and a short date, in the field order the scheme picks.
 */
#include "backup/archive_name.h"

#include <cstdio>

std::string ArchiveName(ArchiveScheme scheme, const QDate& day, int installNumber, int company, int module,
                        int database)
{
    // The year is taken less 2000, so year 2031 with month 4 and day 9 prints the date field as
    // "310409".
    const int year = day.year() - 2000, month = day.month(), date = day.day();
    char buffer[128];
    switch (scheme) {
        case ArchiveScheme::CompanyFirst:
            std::snprintf(buffer, sizeof buffer, "%04d-%03d-%02d-%03d-%02d%02d%02d", installNumber, company, module,
                          database, year, month, date);
            return buffer;
        case ArchiveScheme::DateFirst:
            std::snprintf(buffer, sizeof buffer, "%04d-%02d%02d%02d-%03d-%02d-%03d", installNumber, year, month, date,
                          company, module, database);
            return buffer;
    }
    return {};
}

/*
 * Checks the browser-free rules of the lookup directly, with table-driven cases. The tests cover
 * which texts count as EU prefixes, and how an argument becomes country, digits, page kind, path,
 * field and value. They also cover how browser progress becomes status text, and how query servers
 * are read from an INI file and joined into addresses.
 */
#include "taxlookup/tax_number.h"
#include "platform/win/tests/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

TEST(TaxNumber, EuCountryCodes)
{
    for (const char* code : {"AT", "de", "De", "EL", "GB", "HU", "hu", "SK", "ro"})
        EXPECT_TRUE(IsEuCountryCode(code)) << code;
    // Two-letter texts outside the list, such as "GR" and "D-", fail just as wrong lengths do.
    for (const char* text : {"XX", "GR", "H", "", "HUN", "1H", "D-"})
        EXPECT_FALSE(IsEuCountryCode(text)) << text;
}

TEST(TaxNumber, ChoosesPageFromArgument)
{
    // The cases cover every page kind, a ninth digit outside 2 to 5, too few digits and separators
    // inside the number. They also cover a two-letter prefix not in the list, no digits at all, an
    // empty argument, and EU prefixes in either case with and without a number.
    struct {
        const char* argument;
        const char* country;
        const char* number;
        int pageKind;
        const char* path;
        const char* field;
        const char* value;
    } cases[] = {
        {"12345678-2-42", "", "12345678242", 2, "/cgi-bin/afaalany/afaalany_lekerdez.php", "adoszam", "12345678"},
        {"12345678-3-42", "", "12345678342", 3, "/cgi-bin/evaalany/evaalany_lekerdez.php", "adoszam", "12345678"},
        {"12345678-4-42", "", "12345678442", 4, "/cgi-bin/csoportos/csoportos_adoszam_lekerdez.php", "adoszam",
         "12345678"},
        {"12345678-5-42", "", "12345678542", 5, "/cgi-bin/csoportos/csoportos_adoszam_lekerdez.php", "csopaz",
         "12345678"},
        {"12345678-1-42", "", "12345678142", 1, "/cgi-bin/egyebszerv/egyeb_lekerdez.php", "adoszam", "12345678"},
        {"12345678-7-42", "", "12345678742", 1, "/cgi-bin/egyebszerv/egyeb_lekerdez.php", "adoszam", "12345678"},
        {"12345678", "", "12345678", 1, "/cgi-bin/egyebszerv/egyeb_lekerdez.php", "adoszam", "12345678"},
        {"1234--5678-2-11", "", "12345678211", 2, "/cgi-bin/afaalany/afaalany_lekerdez.php", "adoszam", "12345678"},
        {"XX123", "", "123", 1, "/cgi-bin/egyebszerv/egyeb_lekerdez.php", "adoszam", "123"},
        {"abc", "", "", 1, "/cgi-bin/egyebszerv/egyeb_lekerdez.php", "adoszam", ""},
        {"", "", "", 1, "/cgi-bin/egyebszerv/egyeb_lekerdez.php", "adoszam", ""},
        {"de123456789", "de", "123456789", 0, nullptr, nullptr, nullptr},
        {"DE 123-456", "DE", " 123-456", 0, nullptr, nullptr, nullptr},
        {"HU12345678", "HU", "12345678", 0, nullptr, nullptr, nullptr},
        {"at", "at", "", 0, nullptr, nullptr, nullptr},
    };
    // Every EU choice gets this one path, whatever its country.
    const char* euPath = "/taxation_customs/vies/lang.do?fromWhichPage=vieshome&selectedLanguage=HU";
    for (auto& c : cases) {
        QueryChoice choice = ChooseQuery(c.argument);
        EXPECT_EQ(choice.country, c.country) << c.argument;
        EXPECT_EQ(choice.number, c.number) << c.argument;
        EXPECT_EQ(choice.pageKind, c.pageKind) << c.argument;
        // Only domestic cases carry a field and value; EU cases have nulls there, and only their
        // path is compared.
        if (c.path) {
            EXPECT_EQ(QueryPath(choice), c.path) << c.argument;
            EXPECT_EQ(QueryFieldName(choice.pageKind), c.field) << c.argument;
            EXPECT_EQ(DomesticValue(choice.number), c.value) << c.argument;
        } else {
            EXPECT_EQ(QueryPath(choice), euPath) << c.argument;
        }
    }
}

TEST(TaxNumber, ProgressText)
{
    // 1 of 3 checks truncation; 201 of 200 and a zero total check the empty results; the last two
    // cases multiply past 32 bits.
    struct {
        int progress, max;
        const char* text;
    } cases[] = {
        {50, 200, "25% betöltve..."},
        {0, 100, "0% betöltve..."},
        {100, 100, "100% betöltve..."},
        {1, 3, "33% betöltve..."},
        {-1, 200, ""},
        {201, 200, ""},
        {50, 0, ""},
        {0, 0, ""},
        // Byte counts this large would overflow a 32-bit percentage.
        {30000000, 60000000, "50% betöltve..."},
        {2000000000, 2100000000, "95% betöltve..."},
    };
    for (auto& c : cases)
        EXPECT_EQ(ProgressText(c.progress, c.max), c.text) << c.progress << " / " << c.max;
}

TEST(TaxNumber, QueryServersFromInstallSettings)
{
    // The folder is fresh and the INI file does not exist yet, so the first read can only produce
    // the defaults.
    const TempDir dir("taxlookup");
    const std::string ini = dir.file("Tavik.ini");

    QueryServers defaults = ReadQueryServers(ini);
    EXPECT_EQ(defaults.taxAuthority, kDefaultTaxQueryServer);
    EXPECT_EQ(defaults.euVat, kDefaultEuVatQueryServer);
    // One choice of each kind, reused against both server settings.
    QueryChoice eu = ChooseQuery("DE1"), domestic = ChooseQuery("12345678-2-42");
    EXPECT_EQ(QueryAddress(defaults, eu),
              "https://ec.europa.eu/taxation_customs/vies/lang.do?fromWhichPage=vieshome&selectedLanguage=HU");

    // This checks two rules at once. The tax server's trailing slash is dropped before the path is
    // added, and an EU server written empty stays empty rather than falling back to the default,
    // so that address is empty.
    std::ofstream(ini) << "[install]\nTaxQueryServer=http://127.0.0.1:8080/\nEuVatQueryServer=\n";
    QueryServers set = ReadQueryServers(ini);
    EXPECT_EQ(QueryAddress(set, domestic), "http://127.0.0.1:8080/cgi-bin/afaalany/afaalany_lekerdez.php");
    EXPECT_EQ(set.euVat, "");
    EXPECT_EQ(QueryAddress(set, eu), "");
}

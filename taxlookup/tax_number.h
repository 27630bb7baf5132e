#pragma once
// Choosing the query page from the number on the command line, kept apart from the window so that
// the rules can be checked without a browser.
#include <string>
#include <string_view>

// True when the text is one of the EU member states' two-letter VAT prefixes, in either case.
bool IsEuCountryCode(std::string_view text);

struct QueryChoice {
    std::string country;  // the EU prefix as written, empty for a Hungarian number
    std::string number;   // EU: the rest of the argument unchanged; Hungarian: its digits only
    int pageKind = 0;     // Hungarian page 1 to 5; 0 for the EU page
};

QueryChoice ChooseQuery(std::string_view argument);

// Path and query of the chosen page on its server.
std::string QueryPath(const QueryChoice& choice);
// The Hungarian page's field that takes the number.
std::string QueryFieldName(int pageKind);
// What the Hungarian page's field gets: the first eight digits.
std::string DomesticValue(const std::string& number);

// The two query servers, scheme and host (e.g. "https://ec.europa.eu"); the user may point them at
// the services' current addresses.
struct QueryServers {
    std::string taxAuthority;
    std::string euVat;
};

inline constexpr const char* kTaxQueryServerKey = "TaxQueryServer";
inline constexpr const char* kEuVatQueryServerKey = "EuVatQueryServer";
inline constexpr const char* kDefaultTaxQueryServer = "https://www.nav.gov.hu";
inline constexpr const char* kDefaultEuVatQueryServer = "https://ec.europa.eu";

// From the section "install" of the given INI file; a missing key gives the default, a key written
// empty stays empty.
QueryServers ReadQueryServers(const std::string& iniFile);

// The full address of the chosen page, or empty when its server is not set.
std::string QueryAddress(const QueryServers& servers, const QueryChoice& choice);

// The status bar's loading text for the browser's progress.
std::string ProgressText(int progress, int progressMax);

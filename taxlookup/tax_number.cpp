/*
 * Turns one command-line argument into a query choice, and from that choice derives the page path,
 * the form field, the field's value, the full address and the status-bar loading text. ChooseQuery
 * either splits off a leading EU prefix, or keeps only the digits and picks a page kind from the
 * ninth digit. QueryPath, QueryFieldName and DomesticValue read that choice, and QueryAddress
 * joins it to a server obtained from ReadQueryServers. Every function works only on its arguments
 * and shares no state.
 */
#include "taxlookup/tax_number.h"

#include "platform/win/install_settings.h"
#include "platform/win/text.h"

#include <algorithm>
#include <array>

namespace {

// Lookups compare against the upper-cased text, so each entry must be written in capitals; the
// check is a linear scan of all 27 entries.
constexpr std::array<std::string_view, 27> kEuCountryCodes = {
    "AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "EL", "ES", "FI", "FR", "GB", "HU",
    "IE", "IT", "LT", "LU", "LV", "MT", "NL", "PL", "PT", "RO", "SE", "SI", "SK",
};

// Only ASCII digits count, so ChooseQuery drops dashes, spaces and letters from a domestic number.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

}  // namespace

bool IsEuCountryCode(std::string_view text)
{
    // Length is checked before upper-casing, so "HUN", "H" and "" never match.
    if (text.size() != 2)
        return false;
    const std::string upper = win::AsciiUpper(std::string(text));
    return std::find(kEuCountryCodes.begin(), kEuCountryCodes.end(), upper) != kEuCountryCodes.end();
}

QueryChoice ChooseQuery(std::string_view argument)
{
    QueryChoice choice;
    // substr clamps to the argument's length, so an empty or one-letter argument gives a short
    // prefix that IsEuCountryCode rejects.
    std::string_view prefix = argument.substr(0, 2);
    if (IsEuCountryCode(prefix)) {
        // The prefix keeps its written case, and the rest is kept unchanged, separators included:
        // "DE 123-456" gives country "DE" and number " 123-456".
        choice.country = prefix;
        choice.number = argument.substr(2);
        return choice;
    }
    // For a domestic number only the digits are kept: "1234--5678-3-11" becomes "12345678311",
    // whose ninth digit 3 selects page kind 3.
    std::copy_if(argument.begin(), argument.end(), std::back_inserter(choice.number), isDigit);
    // The ninth digit tells the kind of number: VAT subject, simplified tax, group member or group.
    choice.pageKind = 1;
    // Only digits 2 to 5 pick their own page; any other ninth digit, or fewer than nine digits,
    // leaves page 1. For example, "12345678-7-42" has ninth digit 7 and gets page 1.
    if (choice.number.size() > 8 && choice.number[8] >= '2' && choice.number[8] <= '5')
        choice.pageKind = choice.number[8] - '0';
    return choice;
}

std::string QueryPath(const QueryChoice& choice)
{
    // Any country prefix selects the EU page, whatever pageKind holds.
    if (!choice.country.empty())
        return "/taxation_customs/vies/lang.do?fromWhichPage=vieshome&selectedLanguage=HU";
    switch (choice.pageKind) {
        case 2:
            return "/cgi-bin/afaalany/afaalany_lekerdez.php";
        case 3:
            return "/cgi-bin/evaalany/evaalany_lekerdez.php";
        case 4:
        case 5:
            return "/cgi-bin/csoportos/csoportos_adoszam_lekerdez.php";
        default:
            return "/cgi-bin/egyebszerv/egyeb_lekerdez.php";
    }
}

std::string QueryFieldName(int pageKind)
{
    // Only page kind 5 uses the other field; kinds 1 to 4 share "adoszam".
    return pageKind == 5 ? "csopaz" : "adoszam";
}

std::string DomesticValue(const std::string& number)
{
    // substr copies at most eight characters, so "123" passes whole and an empty number stays
    // empty.
    return number.substr(0, 8);
}

QueryServers ReadQueryServers(const std::string& iniFile)
{
    win::InstallSettings settings(iniFile);
    return {settings.Value(kTaxQueryServerKey, kDefaultTaxQueryServer),
            settings.Value(kEuVatQueryServerKey, kDefaultEuVatQueryServer)};
}

std::string QueryAddress(const QueryServers& servers, const QueryChoice& choice)
{
    std::string server = choice.country.empty() ? servers.taxAuthority : servers.euVat;
    // The paths begin with "/", so a server written with a closing "/" must not double it.
    while (!server.empty() && server.back() == '/')
        server.pop_back();
    // A server written empty, or made only of slashes, gives an empty address instead of a bare
    // path.
    if (server.empty())
        return {};
    return server + QueryPath(choice);
}

std::string ProgressText(int progress, int progressMax)
{
    // A zero total, the -1 marker, and progress past the total give no text, which avoids a
    // division by zero and a percentage above 100.
    if (progressMax == 0 || progress == -1 || progress > progressMax)
        return {};
    // Wide enough that large byte counts cannot overflow the percentage.
    long long percent = static_cast<long long>(progress) * 100 / progressMax;
    // Integer division truncates: 1 of 3 gives "33%".
    return std::to_string(percent) + "% betöltve...";
}

/*
 * Replaces the first run of '0', '#' and ',' in a pattern with a rounded whole number and keeps
 * the text around it. Each '0' in the run raises the least digit count, a ',' turns on grouping by
 * threes, and a minus goes before the digits. The separator is the process-wide override when one
 * is set, else the C locale's, read on each call.
 */
#include "platform/dataset/format_float.h"

#include <clocale>
#include <cmath>
#include <cstdio>

namespace {

std::optional<std::string>& SeparatorOverride()
{
    static std::optional<std::string> separator;
    return separator;
}

bool IsPlaceholder(char c)
{
    return c == '0' || c == '#' || c == ',';
}

}  // namespace

std::string ThousandSeparator()
{
    if (SeparatorOverride())
        return *SeparatorOverride();
    const std::lconv* conv = std::localeconv();
    return conv && conv->thousands_sep ? conv->thousands_sep : "";
}

void SetThousandSeparator(std::optional<std::string> separator)
{
    SeparatorOverride() = std::move(separator);
}

std::string FormatFloat(const std::string& format, double value)
{
    const std::size_t begin = format.find_first_of("0#,");
    std::size_t end = begin;
    // Only this first run is replaced; placeholder characters after other text stay literal.
    while (end < format.size() && IsPlaceholder(format[end]))
        ++end;
    if (begin == std::string::npos)
        return format;

    int minDigits = 0;
    bool group = false;
    for (std::size_t i = begin; i < end; ++i) {
        if (format[i] == '0')
            ++minDigits;
        if (format[i] == ',')
            group = true;
    }

    const double rounded = std::round(std::fabs(value));
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.0f", rounded);
    // Zero yields no digits, so "#" alone shows nothing and each '0' adds one; e.g. -0.4 with "0,
    // KB" gives "0 KB", with no sign.
    std::string digits = rounded == 0 ? "" : buffer;
    if (static_cast<int>(digits.size()) < minDigits)
        digits.insert(0, minDigits - digits.size(), '0');

    std::string number;
    const std::string separator = group ? ThousandSeparator() : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before each digit whose count of remaining digits is a multiple of
        // three: "1234567" gets one at i = 1 and at i = 4, giving "1 234 567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            number += separator;
        number += digits[i];
    }
    // A value that rounds to zero shows no sign.
    if (value < 0 && rounded != 0)
        number.insert(0, "-");
    return format.substr(0, begin) + number + format.substr(end);
}

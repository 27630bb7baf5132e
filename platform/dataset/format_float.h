#pragma once
#include <optional>
#include <string>

// Number display patterns of the original platform, as far as the programs use them: a run of digit
// placeholders ("0" a digit always shown, "#" a digit shown when significant, "," anywhere in the run:
// group thousands) with literal text before and after, e.g. "0, KB". The value is rounded to a whole
// number, halves away from zero.
std::string FormatFloat(const std::string& format, double value);

// The thousands separator of the patterns: by default the one of the current C locale (std::localeconv,
// read at each use; none in the "C" locale). Set overrides it; std::nullopt returns to the locale's.
std::string ThousandSeparator();
void SetThousandSeparator(std::optional<std::string> separator);

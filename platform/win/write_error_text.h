#pragma once
// Why a file could not be written, in the words the product's programs show for it.
#include <string>
#include <system_error>

namespace win {

// "egy másik program fogja", "nincs írási jog", "link, nem írható", "nincs elég hely"; any other cause
// in the system's own words.
std::string WriteErrorText(std::error_code why);

}  // namespace win

#pragma once
// Fixture files and temporary folders for the feed tests.
#include "platform/win/tests/temp_dir.h"

#include <cstdlib>
#include <string>

namespace feeds::test {

// A fixture file of the tests/fixtures folder.
inline std::string Fixture(const std::string& name)
{
    const char* dir = std::getenv("SOURCE_DIR");
    return std::string(dir ? dir : ".") + "/fixtures/" + name;
}

}  // namespace feeds::test

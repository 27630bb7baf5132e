// The checker program, built first and assembled into this executable byte for byte.
#include "backup/binary_resource.h"

extern "C" const unsigned char mendochk_resource_begin[];
extern "C" const unsigned char mendochk_resource_end[];

std::span<const unsigned char> FindResource(const std::string& type, int id)
{
    if (type == "BIN" && id == 1)
        return {mendochk_resource_begin, static_cast<size_t>(mendochk_resource_end - mendochk_resource_begin)};
    return {};
}

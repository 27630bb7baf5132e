// A stand-in for the embedded checker: a script that answers for the database it is given from
// files beside that database ("<database>.fail" holds its output and makes it fail; with
// "<database>.wait" it writes its process id to "<database>.pid" and waits to be killed) and records
// its arguments and environment in "<database>.args".
#include "backup/binary_resource.h"

#include <string_view>

namespace {
constexpr std::string_view kScript =
    "#!/bin/sh\n"
    "{ printf '%s\\n' \"$0\" \"$@\"; env; } > \"$2.args\"\n"
    "if [ -f \"$2.fail\" ]; then cat \"$2.fail\"; exit 1; fi\n"
    "if [ -f \"$2.wait\" ]; then echo $$ > \"$2.pid.new\"; mv \"$2.pid.new\" \"$2.pid\"; exec sleep 60; fi\n"
    "echo 'Database checked.'\n"
    "exit 0\n";
}

std::span<const unsigned char> FindResource(const std::string& type, int id)
{
    if (type == "BIN" && id == 1)
        return {reinterpret_cast<const unsigned char*>(kScript.data()), kScript.size()};
    return {};
}

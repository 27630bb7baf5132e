#pragma once
// libcurl's global set-up, done once for the whole program by whichever part needs curl first.
#include <string>

namespace net {

// True when libcurl is ready for use. The first call initialises it, once, whatever thread calls;
// when that failed every call returns false and, when `error` is given, puts curl's reason there
// for the caller to report.
bool InitCurl(std::string* error = nullptr);

}  // namespace net

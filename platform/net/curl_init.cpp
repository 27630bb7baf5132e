#include "platform/net/curl_init.h"

#include <curl/curl.h>

namespace net {

bool InitCurl(std::string* error)
{
    // A function-local static is initialised once even when threads race for it; curl's own global
    // set-up is not thread-safe in every version we meet.
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK && error)
        *error = curl_easy_strerror(result);
    return result == CURLE_OK;
}

}  // namespace net

/*
 * Checks that InitCurl, raced by eight threads, reports success to each, leaves the error text
 * alone and lets each thread read a local file through curl at once.
 */
#include "platform/net/curl_init.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/tests/temp_dir.h"

namespace {

size_t Append(char* data, size_t size, size_t count, void* text)
{
    static_cast<std::string*>(text)->append(data, size * count);
    // Returning the full byte count tells curl every byte was taken; any other count stops the
    // transfer.
    return size * count;
}

// The file's address with every byte but the unreserved ones and '/' percent-encoded, so that any folder
// name (a blank in TMPDIR) makes a valid one.
std::string FileUrl(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            // The byte's high and low halves in hex, so a blank (0x20) becomes "%20".
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

TEST(InitCurl, ThreadsRacingForItAllFindCurlReady)
{
    TempDir dir;
    const std::string url = FileUrl(dir.write("hír.txt", "megvan"));
    std::atomic<int> ready = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            // A successful call must leave this text as it was; a thread that sees it changed, or
            // sees a failure, does not count as ready.
            std::string error = "untouched";
            if (!net::InitCurl(&error) || error != "untouched")
                return;
            // A transfer works right after, on every thread.
            CURL* easy = curl_easy_init();
            std::string body;
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Append);
            curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
            if (curl_easy_perform(easy) == CURLE_OK && body == "megvan")
                ++ready;
            curl_easy_cleanup(easy);
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(ready, 8);
    // A later call, without an error string, still reports curl ready.
    EXPECT_TRUE(net::InitCurl());
}

}  // namespace

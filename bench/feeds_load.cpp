// Loads a feed file with TNewsFeed::LoadFromFile, as the news reader does, the given number of times;
// prints the item count and the fastest and median load in milliseconds. Used by feeds_load.sh.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <vector>

#include "feeds/news_feed.h"

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: feeds_load FILE [REPEAT]\n");
        return 2;
    }
    const int repeat = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(repeat));
    std::unique_ptr<feeds::TNewsFeed> feed;
    try {
        for (int i = 0; i < repeat; ++i) {
            // The previous component goes first, as at a refresh; only the load is timed.
            feed.reset();
            const auto start = std::chrono::steady_clock::now();
            feed = std::make_unique<feeds::TNewsFeed>();
            feed->LoadFromFile(argv[1]);
            ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "feeds_load: %s\n", e.what());
        return 1;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("items=%d best_ms=%.3f median_ms=%.3f\n", feed->Items().Count(), ms.front(), ms[ms.size() / 2]);
    std::fflush(stdout);
    // Freed before the program ends, as xmllint frees its tree.
    feed.reset();
    return 0;
}

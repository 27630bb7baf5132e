// Loads a feed file once with TNewsFeed::LoadFromFile, as the news reader does. Prints the item count,
// then the wall and CPU seconds of the load alone as "WALL CPU". Used by feeds_load.sh.
#include <cstdio>
#include <exception>

#include "bench/timing.h"
#include "feeds/news_feed.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: feeds_load FILE\n");
        return 2;
    }
    try {
        feeds::TNewsFeed feed;
        const bench::Seconds load = bench::Measure([&] { feed.LoadFromFile(argv[1]); });
        std::printf("items=%d\n", feed.Items().Count());
        bench::Print(load);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "feeds_load: %s\n", e.what());
        return 1;
    }
    return 0;
}

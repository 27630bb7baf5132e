// Loads a feed file once with TNewsFeed::LoadFromFile, as the news reader does. Prints the item count,
// then the wall and CPU seconds of the load alone as "WALL CPU". Used by feeds_load.sh.
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>

#include "feeds/news_feed.h"

namespace {
double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: feeds_load FILE\n");
        return 2;
    }
    try {
        const double cpu = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        feeds::TNewsFeed feed;
        feed.LoadFromFile(argv[1]);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("items=%d\n%.6f %.6f\n", feed.Items().Count(), wall, CpuSeconds() - cpu);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "feeds_load: %s\n", e.what());
        return 1;
    }
    return 0;
}

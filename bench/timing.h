#pragma once
// How a benchmark driver times its own work: the wall and CPU seconds of one run, printed last as
// "WALL CPU" for bench/compare.sh, process start-up left out.
#include <chrono>
#include <cstdio>
#include <ctime>

namespace bench {

struct Seconds {
    double wall = 0;
    double cpu = 0;
};

inline double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

template <class Work>
Seconds Measure(Work&& work)
{
    const double cpu = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    work();
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), CpuSeconds() - cpu};
}

inline void Print(const Seconds& s)
{
    std::printf("%.6f %.6f\n", s.wall, s.cpu);
}

}  // namespace bench

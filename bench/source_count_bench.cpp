// What a drive run's count of its work ahead of the scan (SourceCount) costs on its own: the walk of an
// existing tree, cold (the page cache dropped first, which needs root) and warm, against find(1) on the same
// tree. Usage: source_count_bench TREE [rounds, default 3]

#include "BenchSeries.h"
#include "core/scan/SourceCount.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// Syncs first so dirty pages are written out and can be dropped; writing 3 drops the page cache
// along with dentries and inodes. Answers false when the file cannot be opened or written, as
// without root.
bool dropCaches() {
    ::sync();
    std::ofstream drop("/proc/sys/vm/drop_caches");
    drop << "3\n";
    return static_cast<bool>(drop.flush());
}

// User plus system time of the whole process, summed over all its threads, so the counting threads
// and this thread's polling loop are both included.
double processorSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Timed {
    double wall = 0;
    double processor = 0;
    keldra::SourceCount::Figures figures;
};

// Wall and processor time run from before the SourceCount is constructed until its figures are
// first seen.
Timed timeCount(const std::string& tree) {
    const double cpuBefore = processorSeconds();
    const auto start = Clock::now();
    keldra::SourceCount count(keldra::chosenOrPosix(nullptr), {{tree, false}}, keldra::ExclusionRules{}, {},
                              {});
    std::optional<keldra::SourceCount::Figures> figures;
    // Polls counted() every 200 µs until it yields figures, so the wall time can overshoot the
    // real end by up to one poll interval.
    while (!(figures = count.counted())) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return {seconds(Clock::now() - start), processorSeconds() - cpuBefore, *figures};
}

double timeFind(const std::string& tree) {
    // find prints each entry's size to /dev/null, so it has to stat every entry, as a count of
    // bytes would. A non-zero exit ends the program.
    const std::string command = "find '" + tree + "' -printf '%s\\n' > /dev/null";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "find failed\n");
        std::exit(1);
    }
    return seconds(Clock::now() - start);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: source_count_bench TREE [rounds]\n");
        return 2;
    }
    const std::string tree = argv[1];
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    // This first drop only tests whether cold rounds are possible; when it fails, every round is
    // warm only.
    const bool cold = dropCaches();
    keldra::bench::Series coldWall, coldCpu, warmWall, warmCpu, coldFind, warmFind;
    Timed last;
    for (int round = 0; round < rounds; ++round) {
        // The cache is dropped before each cold measurement, so find does not warm the tree for
        // the count. The warm pair then runs on the cache these cold walks left.
        if (cold) {
            dropCaches();
            coldFind.values.push_back(timeFind(tree));
            dropCaches();
            last = timeCount(tree);
            coldWall.values.push_back(last.wall);
            coldCpu.values.push_back(last.processor);
        }
        warmFind.values.push_back(timeFind(tree));
        last = timeCount(tree);
        warmWall.values.push_back(last.wall);
        warmCpu.values.push_back(last.processor);
    }
    // The file and byte totals shown are those of the last count only.
    std::printf("counted %lld files, %lld bytes; medians (range) of %d rounds\n",
                static_cast<long long>(last.figures.files), static_cast<long long>(last.figures.bytes),
                rounds);
    if (cold) {
        std::printf("cold: count %s, processor %s; find %s\n", coldWall.line(" s").c_str(),
                    coldCpu.line(" s").c_str(), coldFind.line(" s").c_str());
    } else {
        std::printf("cold: not measured (the page cache could not be dropped)\n");
    }
    std::printf("warm: count %s, processor %s; find %s\n", warmWall.line(" s").c_str(),
                warmCpu.line(" s").c_str(), warmFind.line(" s").c_str());
    return 0;
}

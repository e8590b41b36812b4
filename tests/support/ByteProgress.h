#pragma once

#include "core/events/RunProgress.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace keldra::test {

// How a run's byte progress went in `phase` over a run of one file: how many figures showed it part way
// (no file done yet, some but not all of its `size` bytes), and the last figure. Every figure is checked
// never to move back.
struct ByteProgressWalk {
    int midway = 0;
    std::int64_t last = 0;
};

inline ByteProgressWalk walkByteProgress(const std::vector<RunProgress>& figures, RunPhase phase,
                                         std::int64_t size) {
    ByteProgressWalk walk;
    for (const RunProgress& progress : figures) {
        if (progress.phase != phase) {
            continue;
        }
        EXPECT_GE(progress.bytesDone, walk.last);
        walk.last = progress.bytesDone;
        if (progress.filesDone == 0 && progress.bytesDone > 0 && progress.bytesDone < size) {
            ++walk.midway;
        }
    }
    return walk;
}

} // namespace keldra::test

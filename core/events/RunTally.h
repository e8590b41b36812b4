#pragma once
// The run going on as every view shows it: its history row with the counts so far, the first of the files
// it could not back up and how many there are. The history's own row gets its figures only as the run
// ends, and is read on the index's lane, which a busy run holds for long stretches; the model feeds this
// from the run's events instead. Qt-free.

#include "core/events/RunProgress.h"
#include "core/index/IndexRows.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace keldra {

class RunTally {
public:
    // At most this many of a run's failures are kept, or read from the history once it ended: a view draws
    // no more, and a run refused on every file has hundreds of thousands.
    static constexpr std::size_t failuresKept = 200;

    // A run entered in the history: the run going on from now, nothing counted yet.
    void start(RunRecord run);
    // The counters its engine sent, while the run goes on.
    void update(const RunProgress& progress);
    // A file the run going on could not back up.
    void addFailure(const RunFailure& failure);
    // The run ended with this row in the history.
    void finish(const RunRecord& recorded);
    // No run (the account went).
    void clear();

    // The run going on, or the last one that ended; none before the first.
    const std::optional<RunRecord>& run() const { return run_; }
    // Whether the run with this id is going on.
    bool isLive(std::int64_t runID) const;
    // The first failures of the run, in the order recorded (numbered from 1), and how many there are in all:
    // its row's own count, so a view showing both reads one figure.
    const std::vector<RunFailure>& failures() const { return failures_; }
    std::int64_t failureCount() const { return run_ ? run_->failed : 0; }

    // `run` as shown: with its counts so far (or as it ended) when it is the run tallied.
    const RunRecord& shown(const RunRecord& run) const;
    // The history as listed: `recorded` (newest first) with the run going on first where the read did not
    // hold it yet, at most `limit` runs.
    std::vector<RunRecord> listed(std::vector<RunRecord> recorded, std::size_t limit) const;

private:
    std::optional<RunRecord> run_;
    std::vector<RunFailure> failures_;
};

} // namespace keldra

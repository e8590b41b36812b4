#include "core/events/RunTally.h"

#include <algorithm>

namespace keldra {

void RunTally::start(RunRecord run) {
    run_ = std::move(run);
    failures_.clear();
}

void RunTally::update(const RunProgress& progress) {
    if (!run_ || run_->status != RunStatus::running) {
        return;
    }
    run_->scanned = progress.scanned;
    run_->uploaded = progress.uploaded;
    run_->uploadedBytes = progress.uploadedBytes;
    run_->skipped = progress.skipped;
    // Counted as each failure comes (a scan's come between progress events); a progress event carries the
    // engine's count as it stood, never more than those already told, so the figure never goes back.
    run_->failed = std::max(run_->failed, progress.failed);
    run_->removed = progress.removed;
}

void RunTally::addFailure(const RunFailure& failure) {
    if (!run_ || run_->status != RunStatus::running) {
        return;
    }
    ++run_->failed;
    // Only the kept ones are copied: a run refused on every file sends hundreds of thousands.
    if (failures_.size() < failuresKept) {
        failures_.push_back(failure);
        failures_.back().id = run_->failed;
    }
}

void RunTally::finish(const RunRecord& recorded) {
    if (run_ && run_->id == recorded.id) {
        run_ = recorded;
    }
}

void RunTally::clear() {
    *this = RunTally();
}

bool RunTally::isLive(std::int64_t runID) const {
    return run_ && run_->id == runID && run_->status == RunStatus::running;
}

const RunRecord& RunTally::shown(const RunRecord& run) const {
    return run_ && run_->id == run.id ? *run_ : run;
}

std::vector<RunRecord> RunTally::listed(std::vector<RunRecord> recorded, std::size_t limit) const {
    if (run_ && run_->status == RunStatus::running &&
        std::none_of(recorded.begin(), recorded.end(),
                     [&](const RunRecord& listed) { return listed.id == run_->id; })) {
        recorded.insert(recorded.begin(), *run_);
    }
    if (recorded.size() > limit) {
        recorded.resize(limit);
    }
    return recorded;
}

} // namespace keldra

#pragma once

#include "core/events/RunPhase.h"
#include "core/index/IndexRows.h"

#include <cstdint>
#include <optional>
#include <string>

namespace keldra {

// The live counters of a run, sent with every progress event.
struct RunProgress {
    RunPhase phase = RunPhase::preparing;
    // Files looked at by the scan so far.
    int64_t scanned = 0;
    // Files that need sending or copying in this run, and how many of them are done (copied, or found
    // already stored, or failed). While the total is not known (`stillLooking`) filesTotal is only the work
    // found so far; once it is, it may be a bound the scan brings down to the exact figure as it goes, so
    // the share done never falls.
    int64_t filesTotal = 0;
    int64_t filesDone = 0;
    // Bytes that need sending or copying, and how many of them are done; as the files.
    int64_t bytesTotal = 0;
    int64_t bytesDone = 0;
    int64_t failed = 0;
    // The rest of the run's history counters as they stand: files sent or copied and the bytes written for
    // them, files whose content was stored already, old copies removed.
    int64_t uploaded = 0;
    int64_t uploadedBytes = 0;
    int64_t skipped = 0;
    int64_t removed = 0;
    // The run's total is not known yet: its work is still being counted while files are already copied,
    // so the totals are what was found so far and may still grow, and no share of them may be told (the
    // counts done are true). A drive run counts its sources ahead of its scan and knows its total within
    // seconds; before that, and never after.
    bool stillLooking = false;
    // The file being worked on, for display.
    std::optional<std::string> currentPath;
    // The name of the target the run writes to, for display.
    std::optional<std::string> destination;
    // The drive's id when the target is a drive: the name shown is the drive's name at the time it is
    // shown, which changes when another drive of the same name comes or goes.
    std::optional<std::string> destinationID;

    friend bool operator==(const RunProgress&, const RunProgress&) = default;

    // Whether filesTotal and bytesTotal are the run's whole work (or a bound of it that only comes down).
    bool totalKnown() const { return !stillLooking; }

    // Takes the six counters of the run's history row as they stand.
    void countAs(const RunRecord& run) {
        scanned = run.scanned;
        failed = run.failed;
        uploaded = run.uploaded;
        uploadedBytes = run.uploadedBytes;
        skipped = run.skipped;
        removed = run.removed;
    }
};

} // namespace keldra

#pragma once

#include "core/SaturatingMath.h"
#include "core/index/IndexRows.h"
#include "core/text/SharedText.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace keldra {

// One file that change detection picked to be backed up, by a cloud run or a drive run.
struct Candidate {
    // Where it is read on disk. Plain text rather than a path object, which keeps each of its components
    // apart as well: a run of many small files holds one candidate per file.
    std::string url;
    std::string path; // its stored path ("~/..." or absolute)
    // Shared by the candidates of one source.
    SharedText sourceID;
    std::int64_t size = 0; // as the scan saw it
    double mtime = 0;      // as the scan saw it, seconds since 1970
    // The files row of the path when the file was scanned; out of line, since a first run's candidates
    // (every file) have none and the list of them is what a run of many small files holds.
    std::shared_ptr<const IndexedFile> existing;
};

// The row as a candidate keeps it: none stays none.
inline std::shared_ptr<const IndexedFile> keptRow(std::optional<IndexedFile> row) {
    return row ? std::make_shared<const IndexedFile>(std::move(*row)) : nullptr;
}

// The candidates' scanned sizes added up, held at the largest value rather than wrapping.
inline std::int64_t totalSize(const std::vector<Candidate>& candidates) {
    std::int64_t total = 0;
    for (const Candidate& candidate : candidates) {
        total = saturatingAdd(total, candidate.size);
    }
    return total;
}

} // namespace keldra

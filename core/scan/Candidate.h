#pragma once

#include "core/SaturatingMath.h"
#include "core/index/IndexRows.h"
#include "core/text/SharedText.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keldra {

// What the files of one folder picked by one scan have in common: where they are read, how their stored
// paths begin, and their source. Held once and shared by those files' candidates.
struct CandidateFolder {
    std::string read;   // the read path up to the file's name
    std::string stored; // the stored path ("~/..." or absolute) up to the file's name
    SharedText sourceID;
};

// One file that change detection picked to be backed up, by a cloud run or a drive run. A run of many small
// files holds one candidate per file, so a candidate keeps its folder shared and its name once, for both
// the path it is read at and the path it is stored under.
class Candidate {
public:
    Candidate() = default;
    // A candidate with a folder of its own.
    Candidate(std::string_view url, std::string_view path, SharedText sourceID, std::int64_t size,
              double mtime, std::shared_ptr<const IndexedFile> existing = nullptr);
    // A candidate in a shared folder: its read and stored paths are the folder's followed by `name`.
    Candidate(std::shared_ptr<const CandidateFolder> folder, std::string name, std::int64_t size,
              double mtime, std::shared_ptr<const IndexedFile> existing = nullptr);

    // Where it is read on disk.
    std::string url() const;
    // Its stored path ("~/..." or absolute).
    std::string path() const;
    const std::string& sourceID() const;

    std::int64_t size = 0; // as the scan saw it
    double mtime = 0;      // as the scan saw it, seconds since 1970
    // The files row of the path when the file was scanned; out of line, since a first run's candidates
    // (every file) have none and the list of them is what a run of many small files holds.
    std::shared_ptr<const IndexedFile> existing;

private:
    std::shared_ptr<const CandidateFolder> folder_;
    std::string name_;
};

// Makes the candidates of one source's scan, sharing a folder between files that follow one another in it,
// as a scan names them.
class CandidateMaker {
public:
    explicit CandidateMaker(SharedText sourceID) : sourceID_(std::move(sourceID)) {}

    // The candidate read at `url` and stored under `path`. Their folders are shared when both end in the
    // same name; otherwise the candidate keeps both paths whole.
    Candidate make(std::string_view url, std::string_view path, std::int64_t size, double mtime,
                   std::shared_ptr<const IndexedFile> existing);

private:
    SharedText sourceID_;
    std::shared_ptr<const CandidateFolder> last_;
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

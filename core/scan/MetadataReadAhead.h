#pragma once

#include "core/scan/ExclusionRules.h"
#include "core/seams/CancelToken.h"

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace keldra {

// Walks folders on a thread of its own, looking at every entry as a scan does and keeping nothing, so that
// the file system has read their metadata by the time the run's own scan reaches them: the run's steps
// before its scan (the drive's listing, the index's checks) no longer leave the disk idle, and a scan of a
// cold tree waits less on each entry. Stops when destroyed, when the run is stopped, or at the walk's end.
class MetadataReadAhead {
public:
    // `roots`: the folders to walk, in the scan's order; the walk leaves out what the scan does.
    MetadataReadAhead(std::vector<std::string> roots, ExclusionRules rules,
                      std::vector<std::string> skipRoots, const CancelToken& cancel);
    // Stops the walk and waits for its thread (std::jthread).
    ~MetadataReadAhead() = default;
    MetadataReadAhead(const MetadataReadAhead&) = delete;
    MetadataReadAhead& operator=(const MetadataReadAhead&) = delete;

private:
    void walk(const std::stop_token& stop) const;

    std::vector<std::string> roots_;
    ExclusionRules rules_;
    std::vector<std::string> skipRoots_;
    std::jthread thread_;
    // Forwards a stop of the run to the thread; after it, so it goes first.
    std::optional<std::stop_callback<std::function<void()>>> forward_;
};

} // namespace keldra

#include "core/scan/SourceCount.h"

#include "core/SaturatingMath.h"
#include "core/scan/SourceScanner.h"
#include "core/scan/UncertainPaths.h"

#include <algorithm>
#include <sys/resource.h>
#include <unistd.h>

namespace keldra {

namespace {

// The nice value of a walk that yields to the run's own threads: still runs on a core the run leaves idle.
constexpr int yieldingNice = 10;

} // namespace

SourceCount::SourceCount(const ScanFileSystem& fileSystem, std::vector<Root> roots, ExclusionRules rules,
                         std::vector<std::string> skipRoots, const CancelToken& cancel, bool lowPriority)
    : fileSystem_(fileSystem), roots_(distinctRoots(roots)), rules_(std::move(rules)),
      skipRoots_(std::move(skipRoots)), lowPriority_(lowPriority) {
    try {
        thread_ = std::jthread([this](const std::stop_token& stop) { walk(stop); });
    } catch (const std::system_error&) {
        // No thread to spare: the run learns its total as its scan ends, as it would without a count.
        return;
    }
    forward_.emplace(cancel, std::function<void()>([this] { thread_.request_stop(); }));
}

std::optional<SourceCount::Figures> SourceCount::counted() const {
    if (!done_.load(std::memory_order_acquire)) {
        return std::nullopt;
    }
    return figures_;
}

std::vector<SourceCount::Root> SourceCount::distinctRoots(const std::vector<Root>& roots) {
    std::vector<Root> standardized;
    standardized.reserve(roots.size());
    for (const Root& root : roots) {
        standardized.push_back({SourceScanner::standardizePath(root.path), root.isFile});
    }
    std::vector<Root> distinct;
    for (std::size_t index = 0; index < standardized.size(); ++index) {
        const Root& root = standardized[index];
        bool covered = false;
        for (std::size_t other = 0; other < standardized.size() && !covered; ++other) {
            const Root& above = standardized[other];
            if (other == index) {
                continue;
            }
            // The same path given twice is counted at its first.
            covered = above.path == root.path
                          ? other < index
                          : !above.isFile && SourceScanner::isUnderSkipRoot(root.path, {above.path});
        }
        if (!covered) {
            distinct.push_back(root);
        }
    }
    return distinct;
}

void SourceCount::walk(const std::stop_token& stop) {
    if (lowPriority_) {
        // This thread alone (Linux's nice is per thread); a failure leaves it at the run's priority.
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), yieldingNice);
    }
    const SourceScanner scanner(fileSystem_);
    Figures figures;
    const SourceScanner::Visitor count = [&figures, &stop](const std::string&, std::int64_t size, double) {
        // Looked at each file: the walk ends with the scan, whose end waits for it.
        throwIfCancelled(stop);
        ++figures.files;
        figures.bytes = saturatingAdd(figures.bytes, std::max<std::int64_t>(size, 0));
    };
    const SourceScanner::FailureHandler noFailure = [](const ScanFailure&) {
    };
    for (const Root& root : roots_) {
        UncertainPaths unread;
        try {
            scanner.scan(root.path, root.isFile, rules_, unread, skipRoots_, count, noFailure, stop);
        } catch (const std::exception&) {
            // Stopped (or out of memory): the run learns its total as its scan ends.
            return;
        }
    }
    figures_ = figures;
    done_.store(true, std::memory_order_release);
}

} // namespace keldra

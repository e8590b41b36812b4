#include "core/scan/MetadataReadAhead.h"

#include "core/scan/SourceScanner.h"
#include "core/scan/UncertainPaths.h"

#include <functional>

namespace keldra {

MetadataReadAhead::MetadataReadAhead(std::vector<std::string> roots, ExclusionRules rules,
                                     std::vector<std::string> skipRoots, const CancelToken& cancel)
    : roots_(std::move(roots)), rules_(std::move(rules)), skipRoots_(std::move(skipRoots)) {
    try {
        thread_ = std::jthread([this](const std::stop_token& stop) { walk(stop); });
    } catch (const std::system_error&) {
        // No thread to spare: the scan reads its own metadata, as it would anyway.
        return;
    }
    forward_.emplace(cancel, std::function<void()>([this] { thread_.request_stop(); }));
}

void MetadataReadAhead::walk(const std::stop_token& stop) const {
    // The real file system always: the walk only warms its caches.
    const SourceScanner scanner;
    const SourceScanner::Visitor nothing = [](const std::string&, std::int64_t, double) {
    };
    const SourceScanner::FailureHandler noFailure = [](const ScanFailure&) {
    };
    for (const std::string& root : roots_) {
        UncertainPaths unread;
        try {
            scanner.scan(root, false, rules_, unread, skipRoots_, nothing, noFailure, stop);
        } catch (const std::exception&) {
            // Stopped (or out of memory): the scan reads what is left itself.
            return;
        }
    }
}

} // namespace keldra

/*
 * Walks one source depth first on an explicit stack of frames: a folder is listed to its end, its
 * files handed to the visitor as met and its sub-folders queued, then each sub-folder is opened
 * relative to its parent's descriptor. One path string is reused, cut back to the frame's length
 * and extended by the current name. Entries whose status or listing fails, and folders that cannot
 * be opened, go to the UncertainPaths; non-text names go to the failure handler. `scan`
 * standardizes the skip roots and the source first, handles a file source with one status call,
 * and may run a FolderReadAhead told of each folder entered.
 */
#include "core/scan/SourceScanner.h"

#include "core/scan/FolderReadAhead.h"
#include "core/settings/BackupSource.h"
#include "core/text/Utf8Text.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <utility>

namespace keldra {

namespace {

// Seconds plus nanoseconds: tv_sec 100 and tv_nsec 500000000 give 100.5.
double modificationSeconds(const struct stat& status) {
    return static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
}

// A quick pass that lets most names skip the full UTF-8 check.
bool isAscii(std::string_view name) {
    for (const char c : name) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

bool isTextName(std::string_view name) {
    return isAscii(name) || isValidUtf8(name);
}

bool underRoot(std::string_view path, const std::vector<std::string>& standardizedRoots);

// One folder of the walk: its listing, where its path ends in the shared path buffer, and the sub-folders
// still to enter (entered after the folder's own files, so only one listing per level stays open).
struct Frame {
    // Holds the folder's descriptor open until the frame is popped.
    std::unique_ptr<DirectoryListing> listing;
    // The length of `path_` when it names this frame's folder.
    size_t pathLength = 0;
    std::vector<std::string> subfolders;
    // Index of the next queued sub-folder to enter.
    size_t nextSubfolder = 0;
};

// Keeps references to everything `scan` passes in, so it lives only for that call.
class Walk {
public:
    Walk(const ScanFileSystem& fileSystem, const ExclusionRules& rules, UncertainPaths& uncertain,
         const std::vector<std::string>& skipRoots, const SourceScanner::Visitor& visit,
         const SourceScanner::FailureHandler& onFailure, const CancelToken& cancel,
         FolderReadAhead* readAhead)
        : fileSystem_(fileSystem), rules_(rules), uncertain_(uncertain), skipRoots_(skipRoots), visit_(visit),
          onFailure_(onFailure), cancel_(cancel), readAhead_(readAhead) {}

    void run(const std::string& root) {
        path_ = root;
        int error = 0;
        // Opened with `true`, as `scan` passes it to `status` for a file source that may be a
        // link; each sub-folder is opened with `false`.
        auto listing = fileSystem_.openDirectory(AT_FDCWD, root.c_str(), true, error);
        if (!listing) {
            // A root that cannot be opened is recorded and nothing under it is visited.
            uncertain_.record(root);
            return;
        }
        std::vector<Frame> stack;
        stack.push_back(Frame{std::move(listing), path_.size(), {}, 0});
        list(stack.back());
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.nextSubfolder == frame.subfolders.size()) {
                // Popping closes the folder's listing, so descriptors are freed as levels finish.
                stack.pop_back();
                continue;
            }
            const std::string& name = frame.subfolders[frame.nextSubfolder++];
            setPath(frame.pathLength, name);
            if (readAhead_ != nullptr) {
                FolderKey key;
                key.reserve(stack.size());
                // One index per open level, of the sub-folder being entered there: entering the
                // third sub-folder of the root's second gives {1, 2}.
                for (const Frame& above : stack) {
                    key.push_back(static_cast<std::uint32_t>(above.nextSubfolder - 1));
                }
                readAhead_->entering(key);
            }
            // Opened through the parent's descriptor rather than the whole path.
            auto child = fileSystem_.openDirectory(frame.listing->fd(), name.c_str(), false, error);
            if (!child) {
                uncertain_.record(path_);
                if (error == EMFILE || error == ENFILE) {
                    // Out of descriptors (one stays open per level): said, never skipped in silence.
                    reportBadName(SourceScanner::tooDeepFolderReason);
                }
                continue;
            }
            stack.push_back(Frame{std::move(child), path_.size(), {}, 0});
            list(stack.back());
        }
    }

private:
    void setPath(size_t parentLength, std::string_view name) {
        path_.resize(parentLength);
        // Adds a slash unless one ends the path: "/" and "etc" give "/etc", "/home" and "a" give
        // "/home/a".
        if (path_.empty() || path_.back() != '/') {
            path_ += '/';
        }
        path_ += name;
    }

    void countItem() {
        // Every entry counts, skipped ones too, so a cancel is seen within 256 entries.
        if (++items_ % 256 == 0) {
            throwIfCancelled(cancel_);
        }
    }

    void reportBadName(const char* reason) { onFailure_(ScanFailure{path_, toDisplayUtf8(path_), reason}); }

    // Looks at every entry of one folder: files are handed on now, sub-folders kept for later.
    void list(Frame& frame) {
        const int fd = frame.listing->fd();
        for (;;) {
            int error = 0;
            const char* entry = frame.listing->next(error);
            if (entry == nullptr) {
                if (error != 0) {
                    // The folder could not be listed to its end; what was read is kept.
                    path_.resize(frame.pathLength);
                    uncertain_.record(path_);
                }
                return;
            }
            countItem();
            const std::string_view name(entry);
            setPath(frame.pathLength, name);
            // Links are not followed, so a link is seen as one and falls through the tests below.
            struct stat status {};
            if (fileSystem_.status(fd, entry, false, status) != 0) {
                uncertain_.record(path_);
                continue;
            }
            if (S_ISDIR(status.st_mode)) {
                // An excluded or skipped folder is left out silently, not recorded as uncertain.
                if (rules_.excludesFolderName(name) || underRoot(path_, skipRoots_)) {
                    continue;
                }
                if (!isTextName(name)) {
                    // Nothing below it can be stored, and nothing below it may count as deleted.
                    reportBadName(SourceScanner::invalidFolderNameReason);
                    uncertain_.record(path_);
                    continue;
                }
                // Entered only after this folder's every file has been handed on.
                frame.subfolders.emplace_back(name);
            } else if (S_ISREG(status.st_mode)) {
                if (rules_.excludesName(name)) {
                    continue;
                }
                if (!isTextName(name)) {
                    reportBadName(SourceScanner::invalidFileNameReason);
                    continue;
                }
                // The visitor may throw, which ends the walk and the scan.
                visit_(path_, static_cast<int64_t>(status.st_size), modificationSeconds(status));
            }
            // Symbolic links, sockets, pipes and devices are neither visited nor followed.
        }
    }

    const ScanFileSystem& fileSystem_;
    const ExclusionRules& rules_;
    UncertainPaths& uncertain_;
    const std::vector<std::string>& skipRoots_;
    const SourceScanner::Visitor& visit_;
    const SourceScanner::FailureHandler& onFailure_;
    const CancelToken& cancel_;
    FolderReadAhead* readAhead_;
    std::string path_;
    uint64_t items_ = 0;
};

} // namespace

SourceScanner::SourceScanner() : fileSystem_(&chosenOrPosix(nullptr)) {}

SourceScanner::SourceScanner(const ScanFileSystem& fileSystem) : fileSystem_(&fileSystem) {}

// A null read-ahead file system means the one `chosenOrPosix` gives for null.
SourceScanner::SourceScanner(const ScanFileSystem& fileSystem, FolderReadAhead::Shape readAhead,
                             const ScanFileSystem* readAheadFileSystem)
    : fileSystem_(&fileSystem), readAhead_(readAhead),
      readAheadFileSystem_(&chosenOrPosix(readAheadFileSystem)) {}

void SourceScanner::scan(const BackupSource& source, const ExclusionRules& rules, UncertainPaths& uncertain,
                         const std::vector<std::string>& skipRoots, const Visitor& visit,
                         const FailureHandler& onFailure, const CancelToken& cancel) const {
    scan(source.path, source.isFile, rules, uncertain, skipRoots, visit, onFailure, cancel);
}

void SourceScanner::scan(const std::string& sourcePath, bool isFile, const ExclusionRules& rules,
                         UncertainPaths& uncertain, const std::vector<std::string>& skipRoots,
                         const Visitor& visit, const FailureHandler& onFailure,
                         const CancelToken& cancel) const {
    std::vector<std::string> roots;
    // The skip roots are standardized once per call, for every test of the walk.
    roots.reserve(skipRoots.size());
    for (const auto& root : skipRoots) {
        roots.push_back(standardizePath(root));
    }
    const std::string root = standardizePath(sourcePath);
    // A source under a skip root yields nothing at all, not even an uncertain path.
    if (underRoot(root, roots)) {
        return;
    }
    if (isFile) {
        // The user chose this file, so a link that is the source itself is followed; the rules do not apply.
        struct stat status {};
        if (fileSystem_->status(AT_FDCWD, root.c_str(), true, status) == 0 && S_ISREG(status.st_mode)) {
            visit(root, static_cast<int64_t>(status.st_size), modificationSeconds(status));
        } else {
            uncertain.record(root);
        }
        return;
    }
    std::optional<FolderReadAhead> readAhead;
    // With no threads asked for, no read-ahead runs; otherwise it lives only as long as this call.
    if (readAhead_.threads > 0) {
        readAhead.emplace(*readAheadFileSystem_, root, rules, roots, readAhead_);
    }
    Walk(*fileSystem_, rules, uncertain, roots, visit, onFailure, cancel, readAhead ? &*readAhead : nullptr)
        .run(root);
}

std::string SourceScanner::fileToRead(const BackupSource& source, const std::string& scannedPath) {
    // Only a file source whose standardized path is the scanned one is resolved; `canonical`
    // follows its links, and on error the scanned path is kept.
    if (!source.isFile || standardizePath(source.path) != scannedPath) {
        return scannedPath;
    }
    std::error_code error;
    const std::filesystem::path resolved = std::filesystem::canonical(scannedPath, error);
    return error ? scannedPath : resolved.string();
}

bool SourceScanner::isUnderSkipRoot(std::string_view path,
                                    const std::vector<std::string>& standardizedRoots) {
    return underRoot(standardizePath(path), standardizedRoots);
}

namespace {

// "/a" covers "/a" and "/a/b" but not "/ab"; a root ending in a slash, such as "/", covers all
// below it. `path[root.size()]` exists because a path equal to the root has already returned.
bool underRoot(std::string_view path, const std::vector<std::string>& standardizedRoots) {
    for (const auto& root : standardizedRoots) {
        if (path == root) {
            return true;
        }
        if (path.starts_with(root) && (root.ends_with('/') || path[root.size()] == '/')) {
            return true;
        }
    }
    return false;
}

} // namespace

bool SourceScanner::entersFolder(std::string_view name, std::string_view path, const ExclusionRules& rules,
                                 const std::vector<std::string>& standardizedRoots) {
    // The same three tests `list` applies to a folder, so callers decide as the walk does.
    return !rules.excludesFolderName(name) && !underRoot(path, standardizedRoots) && isTextName(name);
}

std::string SourceScanner::standardizePath(std::string_view path) {
    return standardizedPath(std::filesystem::path(path)).string();
}

} // namespace keldra

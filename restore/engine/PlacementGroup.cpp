#include "restore/engine/PlacementGroup.h"

#include "core/SaturatingMath.h"
#include "core/fs/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace keldra {

namespace fs = std::filesystem;

namespace {

// Files a group flushes at once.
constexpr std::size_t flushThreads = 8;

// Flushes the whole file system `fd` is on: every file written there, and every entry made, so far. Linux
// reports a write-back failure on it since the descriptor was opened (5.8 and later).
std::error_code flushFileSystem(int fd) {
    if (::syncfs(fd) != 0) {
        return {errno, std::generic_category()};
    }
    return {};
}

} // namespace

void PlacementGroup::add(std::size_t key, StagedFile file, std::int64_t bytes) {
    if (entries_.empty()) {
        started_ = std::chrono::steady_clock::now();
        bytes_ = 0;
    }
    entries_.push_back(Entry{key, std::move(file)});
    bytes_ = saturatingAdd(bytes_, std::max<std::int64_t>(bytes, 0));
}

bool PlacementGroup::due() const {
    return !entries_.empty() && (entries_.size() >= maxFiles || bytes_ >= maxBytes ||
                                 std::chrono::steady_clock::now() - started_ >= maxAge);
}

std::chrono::milliseconds PlacementGroup::timeUntilDue() const {
    if (entries_.empty()) {
        return std::chrono::milliseconds{0};
    }
    const auto left = maxAge - std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - started_);
    return std::max(left, std::chrono::milliseconds{0});
}

std::vector<PlacementGroup::Outcome> PlacementGroup::flush(FlushTimes* times) {
    auto stepStart = std::chrono::steady_clock::now();
    const auto endStep = [&](std::chrono::nanoseconds FlushTimes::*step) {
        const auto now = std::chrono::steady_clock::now();
        if (times != nullptr) {
            times->*step += now - stepStart;
        }
        stepStart = now;
    };
    std::vector<Outcome> outcomes;
    outcomes.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        outcomes.push_back(Outcome{entry.key, std::nullopt, nullptr});
    }
    // A group of many files flushes each file system it writes to once; a few files flush each their own.
    std::vector<FileSystem> fileSystems;
    if (entries_.size() >= fileSystemFlushFrom) {
        fileSystems = flushFileSystems(outcomes);
    } else {
        flushEachFile(outcomes);
    }
    endStep(&FlushTimes::files);
    std::vector<fs::path> folders;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (outcomes[i].error) {
            continue;
        }
        try {
            fs::path placed = entries_[i].file.place(policy_);
            if (!entries_[i].fileSystem) {
                fs::path folder = placed.parent_path();
                if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
                    folders.push_back(std::move(folder));
                }
            }
            outcomes[i].placed = std::move(placed);
        } catch (...) {
            outcomes[i].error = std::current_exception();
        }
    }
    endStep(&FlushTimes::moves);
    // Only now are the moves on disk, and only now may the files count as restored. A move whose folder
    // couldn't be flushed may not survive a power cut: its file fails rather than counting.
    const auto failMoves = [&](const auto& isIn, const std::error_code& error) {
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            Outcome& outcome = outcomes[i];
            if (outcome.placed && isIn(i, outcome)) {
                outcome.error = std::make_exception_ptr(
                    fs::filesystem_error("Couldn't put the restored file in place", *outcome.placed, error));
                outcome.placed.reset();
            }
        }
    };
    for (const FileSystem& fileSystem : fileSystems) {
        if (const std::error_code error = flushFileSystem(fileSystem.open.get())) {
            failMoves(
                [&](std::size_t i, const Outcome&) { return entries_[i].fileSystem == fileSystem.device; },
                error);
        }
    }
    for (const fs::path& folder : folders) {
        if (const std::error_code error = syncDirectory(folder)) {
            failMoves(
                [&](std::size_t i, const Outcome& outcome) {
                    return !entries_[i].fileSystem && outcome.placed->parent_path() == folder;
                },
                error);
        }
    }
    endStep(&FlushTimes::folders);
    entries_.clear();
    return outcomes;
}

void PlacementGroup::flushEachFile(std::vector<Outcome>& outcomes) {
    // The files are flushed side by side: the file system then joins their waits into a few journal commits
    // and disk cache flushes, where one file after another would pay a cache flush each.
    std::atomic<std::size_t> next{0};
    const auto flushFiles = [&]() noexcept {
        for (std::size_t i = next++; i < entries_.size(); i = next++) {
            try {
                entries_[i].file.flush();
            } catch (...) {
                outcomes[i].error = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < std::min(entries_.size(), flushThreads); ++i) {
        try {
            helpers.emplace_back(flushFiles);
        } catch (const std::system_error&) {
            break; // fewer helpers, the same work
        }
    }
    flushFiles();
    for (std::thread& helper : helpers) {
        helper.join();
    }
}

std::vector<PlacementGroup::FileSystem> PlacementGroup::flushFileSystems(std::vector<Outcome>& outcomes) {
    std::vector<FileSystem> fileSystems;
    for (Entry& entry : entries_) {
        struct stat status {};
        if (entry.file.descriptor() < 0 || ::fstat(entry.file.descriptor(), &status) != 0) {
            continue; // flushed on its own below
        }
        const auto known = std::find_if(fileSystems.begin(), fileSystems.end(),
                                        [&](const FileSystem& f) { return f.device == status.st_dev; });
        if (known == fileSystems.end()) {
            // A descriptor of its own, kept after the file is placed (and its own closed) for the second
            // flush.
            UniqueFd open(::fcntl(entry.file.descriptor(), F_DUPFD_CLOEXEC, 0));
            if (!open) {
                continue;
            }
            fileSystems.push_back(FileSystem{status.st_dev, std::move(open)});
        }
        entry.fileSystem = status.st_dev;
    }
    for (const FileSystem& fileSystem : fileSystems) {
        const std::error_code error = flushFileSystem(fileSystem.open.get());
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].fileSystem != fileSystem.device) {
                continue;
            }
            try {
                entries_[i].file.flushedWith(error);
            } catch (...) {
                outcomes[i].error = std::current_exception();
            }
        }
    }
    // What couldn't be told apart by its file system is flushed on its own.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i].fileSystem && !outcomes[i].error) {
            try {
                entries_[i].file.flush();
            } catch (...) {
                outcomes[i].error = std::current_exception();
            }
        }
    }
    return fileSystems;
}

} // namespace keldra

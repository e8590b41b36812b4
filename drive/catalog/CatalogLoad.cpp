// Reading a drive's catalog: every object's metadata slot, on a few threads, each working through one
// fan-out folder at a time in the order of its inodes.

#include "core/fs/SafeKeldraPath.h"
#include "core/fs/UniqueFd.h"
#include "core/memory/Leftovers.h"
#include "core/seams/CancellableSort.h"
#include "core/text/Utf8Text.h"
#include "drive/catalog/CatalogObjectReader.h"
#include "drive/catalog/LocalCatalog.h"
#include "drive/format/DriveLayout.h"
#include "drive/format/FormatCrypto.h"
#include "drive/format/LocalFormat.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace keldra::LocalCatalog {

std::optional<LocalFormat::Metadata> FormatObjectReader::read(int folder, const char* fileName,
                                                              std::string_view objectID,
                                                              const SymmetricKey& content) const {
    try {
        return LocalFormat::readMetadataAt(folder, fileName, objectID, content);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace {

constexpr auto progressInterval = std::chrono::milliseconds(250);

// An open folder read entry by entry; closes itself.
class FolderStream {
public:
    explicit FolderStream(int fd) : dir_(fd >= 0 ? ::fdopendir(fd) : nullptr) {
        if (!dir_ && fd >= 0) {
            ::close(fd);
        }
    }
    ~FolderStream() {
        if (dir_) {
            ::closedir(dir_);
        }
    }
    FolderStream(const FolderStream&) = delete;
    FolderStream& operator=(const FolderStream&) = delete;

    bool isOpen() const { return dir_ != nullptr; }
    int fd() const { return ::dirfd(dir_); }
    // Calls `onEntry` with each entry but "." and ".."; false when the folder cannot be read completely.
    template <class OnEntry> bool forEach(OnEntry onEntry) {
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir_);
            if (!entry) {
                return errno == 0;
            }
            const std::string_view name(entry->d_name);
            if (name != "." && name != "..") {
                onEntry(*entry, name);
            }
        }
    }

private:
    DIR* dir_;
};

// A folder below the device folder opened without following a link; -1 with errno set otherwise.
int openFolder(int parent, const char* name) {
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

struct ObjectFile {
    ino_t inode = 0;
    std::string name;
};

// The read shared by its threads.
class CatalogRead {
public:
    CatalogRead(std::vector<std::string> prefixes, int objectsFolder, const KeldraKey& key,
                const LoadOptions& options)
        : prefixes_(std::move(prefixes)), objectsFolder_(objectsFolder),
          content_(LocalFormat::contentKey(key)), options_(options),
          reader_(options.reader ? options.reader : &formatReader_) {}

    // Reads every fan-out folder; false when any could not be listed.
    bool run() {
        const int count = std::clamp(options_.threads, 1, std::max(1, static_cast<int>(prefixes_.size())));
        std::vector<std::vector<Entry>> found(static_cast<std::size_t>(count));
        try {
            {
                std::vector<std::jthread> threads;
                threads.reserve(found.size());
                for (auto& into : found) {
                    threads.emplace_back([this, &into] { work(into); });
                }
                std::unique_lock lock(mutex_);
                while (!finished_.wait_for(lock, progressInterval,
                                           [&] { return ended_ == static_cast<int>(found.size()); })) {
                    if (options_.onProgress) {
                        lock.unlock();
                        options_.onProgress(read_.load());
                        lock.lock();
                    }
                }
            }
            throwIfCancelled(options_.cancel);
            if (failed_) {
                return false;
            }
            group(found);
        } catch (const CancelledError&) {
            // What was read and grouped so far is not freed here, an object at a time.
            leaveTo(options_.leftovers, std::move(found));
            leaveTo(options_.leftovers, std::move(catalog_));
            throw;
        }
        return true;
    }

    Catalog take() { return std::move(catalog_); }

private:
    // The entries of every thread, each thread's already in catalog order, merged into the catalog: a path's
    // versions newest first, those of one time in the order they were found.
    void group(std::vector<std::vector<Entry>>& found) {
        std::int64_t total = 0;
        for (const auto& entries : found) {
            total += static_cast<std::int64_t>(entries.size());
        }
        const auto tell = [&](std::int64_t placed) {
            if (options_.onGrouping) {
                options_.onGrouping(placed, total);
            }
        };
        tell(0);
        auto told = std::chrono::steady_clock::now();
        std::vector<std::size_t> next(found.size(), 0);
        const bool paced = static_cast<bool>(options_.groupingStep);
        for (std::int64_t placed = 0; placed < total; ++placed) {
            if (paced) {
                options_.groupingStep();
            }
            if (paced || placed % 256 == 0) {
                throwIfCancelled(options_.cancel);
                if (const auto now = std::chrono::steady_clock::now(); now - told >= progressInterval) {
                    told = now;
                    tell(placed);
                }
            }
            // The first thread's entry wins a tie, as if the threads' entries had been read one after
            // another.
            std::size_t from = found.size();
            for (std::size_t t = 0; t < found.size(); ++t) {
                if (next[t] < found[t].size() &&
                    (from == found.size() || inCatalogOrder(found[t][next[t]], found[from][next[from]]))) {
                    from = t;
                }
            }
            Entry& entry = found[from][next[from]++];
            // In path order, each path goes in at the end or is the last one's.
            auto last = catalog_.empty() ? catalog_.end() : std::prev(catalog_.end());
            if (last == catalog_.end() || last->first != entry.meta.path) {
                std::string path = entry.meta.path;
                last = catalog_.emplace_hint(catalog_.end(), std::move(path), std::vector<Entry>{});
            }
            last->second.push_back(std::move(entry));
            // A large listing is never held twice over: a thread's entries go once all are placed.
            if (next[from] == found[from].size()) {
                found[from] = {};
                next[from] = 0;
            }
        }
    }

    // Paths in order, a path's newest version first.
    static bool inCatalogOrder(const Entry& a, const Entry& b) {
        if (const int byPath = a.meta.path.compare(b.meta.path); byPath != 0) {
            return byPath < 0;
        }
        return a.meta.created > b.meta.created;
    }

    void work(std::vector<Entry>& into) {
        for (;;) {
            const std::size_t next = nextPrefix_.fetch_add(1);
            if (next >= prefixes_.size() || failed_ || options_.cancel.stop_requested()) {
                break;
            }
            if (!readFolder(prefixes_[next], into)) {
                failed_ = true;
                break;
            }
        }
        // Each thread puts its own entries in order beside the others, for the grouping to merge. A cancel
        // ends the sort too: the entries are not used then.
        if (!failed_ && !options_.cancel.stop_requested()) {
            try {
                cancellableStableSort(into.begin(), into.end(), inCatalogOrder, options_.cancel);
            } catch (const CancelledError&) {
            }
        }
        std::lock_guard lock(mutex_);
        ++ended_;
        finished_.notify_all();
    }

    bool readFolder(const std::string& prefix, std::vector<Entry>& into) {
        // Only real folders hold objects: a link or a file in a fan-out folder's place fails the listing.
        FolderStream folder(openFolder(objectsFolder_, prefix.c_str()));
        if (!folder.isOpen()) {
            return false;
        }
        std::vector<ObjectFile> files;
        const bool listed = folder.forEach([&](const dirent& entry, std::string_view name) {
            if (name.ends_with(LocalFormat::objectExtension)) {
                files.push_back(ObjectFile{entry.d_ino, std::string(name)});
            }
        });
        if (!listed) {
            return false;
        }
        std::sort(files.begin(), files.end(),
                  [](const ObjectFile& a, const ObjectFile& b) { return a.inode < b.inode; });
        for (const ObjectFile& file : files) {
            if (failed_ || options_.cancel.stop_requested()) {
                return true;
            }
            const std::string_view id =
                std::string_view(file.name).substr(0, file.name.size() - LocalFormat::objectExtension.size());
            auto meta = reader_->read(folder.fd(), file.name.c_str(), id, content_);
            read_.fetch_add(1, std::memory_order_relaxed);
            if (meta && isSafeKeldraPath(meta->path)) {
                into.push_back(Entry{std::string(id), std::move(*meta)});
            }
        }
        return true;
    }

    const std::vector<std::string> prefixes_;
    const int objectsFolder_;
    const SymmetricKey content_;
    const LoadOptions& options_;
    FormatObjectReader formatReader_;
    const ObjectReader* reader_;

    std::atomic<std::size_t> nextPrefix_{0};
    std::atomic<std::int64_t> read_{0};
    std::atomic<bool> failed_{false};
    std::mutex mutex_;
    std::condition_variable finished_;
    int ended_ = 0;
    Catalog catalog_;
};

} // namespace

Catalog load(const std::filesystem::path& deviceFolder, const KeldraKey& key, const LoadOptions& options) {
    throwIfCancelled(options.cancel);
    const std::filesystem::path objectsPath = deviceFolder / LocalFormat::objectsFolderName;
    const int objectsFd = ::open(objectsPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // No "objects" folder yet: nothing stored. Anything else that keeps it from opening (a link in its
    // place, a file, no permission) is an unreadable drive, which gives nothing as well.
    FolderStream objects(objectsFd);
    if (!objects.isOpen()) {
        return {};
    }
    std::vector<std::string> prefixes;
    // Characters, not bytes: a two-letter name in any script is a fan-out folder.
    const bool listed = objects.forEach([&](const dirent&, std::string_view name) {
        if (characterCount(name) == 2) {
            prefixes.emplace_back(name);
        }
    });
    if (!listed || prefixes.empty()) {
        return {};
    }
    std::sort(prefixes.begin(), prefixes.end());
    CatalogRead read(std::move(prefixes), objects.fd(), key, options);
    if (!read.run()) {
        return {};
    }
    return read.take();
}

} // namespace keldra::LocalCatalog

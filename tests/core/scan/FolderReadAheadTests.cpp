/*
 * Checks that a scan with the folder read-ahead finds the same files, sizes, failures and
 * uncertain paths, in the same order, as one without it, even when the tree changes mid-scan. It
 * also checks that the read-ahead never reads through links, skipped roots or excluded names, and
 * never reads further ahead than its window. RecordingFileSystem wraps the real POSIX file system
 * and logs what the read-ahead opens and looks at. The fixture builds trees in a temporary folder
 * and runs SourceScanner over them, gathering results as paths relative to the source folder. The
 * window test bypasses the scanner and drives a FolderReadAhead directly with entering().
 */
#include "core/scan/FolderReadAhead.h"
#include "core/scan/SourceScanner.h"
#include "tests/support/FailingScanFileSystem.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace keldra {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::writeFile;

// The real file system, telling which folders were opened (by the name they were opened with, in order) and
// which names were looked at; `beforeOpening` may hold an opening back.
class RecordingFileSystem final : public ScanFileSystem {
public:
    // The hook runs before the lock is taken, so an opening held back by it does not block other
    // threads' recording or the test thread's calls to opened() and seen() while it waits. Only an
    // opening relative to an already opened folder that asks to follow links counts as following
    // one; the root, opened by path from AT_FDCWD, does not.
    std::unique_ptr<DirectoryListing> openDirectory(int at, const char* name, bool followLink,
                                                    int& error) const override {
        if (beforeOpening) {
            beforeOpening(name);
        }
        {
            const std::lock_guard lock(mutex_);
            opened_.emplace_back(name);
            seen_.insert(fs::path(name).filename().string());
            if (at != AT_FDCWD && followLink) {
                linkFollowed_ = true;
            }
        }
        return real_.openDirectory(at, name, followLink, error);
    }
    // Unlike openDirectory, this records the name exactly as passed, and any status call that
    // follows links counts.
    int status(int at, const char* name, bool followLink, struct stat& out) const override {
        {
            const std::lock_guard lock(mutex_);
            seen_.insert(name);
            linkFollowed_ = linkFollowed_ || followLink;
        }
        return real_.status(at, name, followLink, out);
    }

    // Each getter returns a copy taken under the lock, so the test thread can inspect it while
    // read-ahead threads keep recording.
    std::vector<std::string> opened() const {
        const std::lock_guard lock(mutex_);
        return opened_;
    }
    std::set<std::string> seen() const {
        const std::lock_guard lock(mutex_);
        return seen_;
    }
    bool linkFollowed() const {
        const std::lock_guard lock(mutex_);
        return linkFollowed_;
    }

    // Read without the lock, so it must be set before the scanner starts; left empty, no opening
    // is held back.
    std::function<void(const std::string& name)> beforeOpening;

private:
    PosixScanFileSystem real_;
    mutable std::mutex mutex_;
    // Mutable because the overridden methods are const.
    mutable std::vector<std::string> opened_;
    mutable std::set<std::string> seen_;
    mutable bool linkFollowed_ = false;
};

// Polls every millisecond on the calling thread and gives up after 20 seconds, returning false; a
// timeout fails only the ASSERT or EXPECT that wraps it.
bool waitFor(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

struct ScanResult {
    std::vector<std::string> files; // relative, in the order visited
    std::map<std::string, std::int64_t> sizes;
    std::vector<std::string> failures;
    // Holds only the four names checked in scan(), not every uncertain path.
    std::set<std::string> uncertain;
};

class FolderReadAheadTest : public ::testing::Test {
protected:
    std::string root() const { return (dir / "source").string(); }

    // Strips the source folder and its slash, e.g. "<dir>/source/d0/file.txt" becomes
    // "d0/file.txt"; any path outside it, including the root itself, is kept whole.
    std::string relative(const std::string& path) const {
        return path.starts_with(root() + "/") ? path.substr(root().size() + 1) : path;
    }

    // Each file is recorded before onFile runs, so a change made in onFile affects only later
    // files.
    ScanResult scan(const SourceScanner& scanner, const std::function<void(const std::string&)>& onFile = {},
                    const ExclusionRules& rules = {}, const std::vector<std::string>& skipRoots = {}) {
        ScanResult result;
        UncertainPaths uncertain;
        scanner.scan(
            root(), false, rules, uncertain, skipRoots,
            [&](const std::string& path, std::int64_t size, double) {
                result.files.push_back(relative(path));
                result.sizes[relative(path)] = size;
                if (onFile) {
                    onFile(relative(path));
                }
            },
            [&](const ScanFailure& failure) { result.failures.push_back(relative(failure.path)); }, {});
        // Uncertain paths are queried by full path, so only these known candidates are looked up
        // and turned back into relative names.
        for (const char* candidate : {"locked", "locked/inside.txt", "gone", "later/x.txt"}) {
            if (uncertain.contains(root() + "/" + candidate)) {
                result.uncertain.insert(candidate);
            }
        }
        return result;
    }

    // Folders in several levels, each with files, so that the read-ahead has work on every level.
    void makeTree(int folders, int subfolders) {
        writeFile(dir / "source/top.txt", "top");
        for (int folder = 0; folder < folders; ++folder) {
            const fs::path path = dir / "source" / ("d" + std::to_string(folder));
            // Folder k's file holds k + 1 bytes, so a file reported under the wrong path also
            // shows up as a size mismatch.
            writeFile(path / "file.txt", std::string(static_cast<std::size_t>(folder) + 1, 'x'));
            for (int sub = 0; sub < subfolders; ++sub) {
                writeFile(path / ("e" + std::to_string(sub)) / "deep.txt", "deep");
            }
        }
    }

    TempDir dir;
};

TEST_F(FolderReadAheadTest, AScanReadAheadFindsWhatOneWithoutFindsInTheSameOrderWhateverChangesUnderIt) {
    // Made afresh for each scan, so that each lists its folders in the same order.
    auto makeHostileTree = [&] {
        // Both the source and the folder swapped away are removed, so each scan starts from the
        // same tree and lists its folders in the same order.
        fs::remove_all(dir / "source");
        fs::remove_all(dir / "swapped-away");
        makeTree(12, 3);
        writeFile(dir / "outside/secret.txt", "not ours");
        writeFile(dir / "source/locked/inside.txt", "unreadable");
        writeFile(dir / "source/skipped/drive.bin", "the drive's own folder");
        writeFile(dir / "source/.cache/junk.bin", "excluded by name");
        writeFile(dir / "source/later/x.txt", "removed under the scan");
        writeFile(dir / "source/gone/y.txt", "its folder removed under the scan");
        writeFile(dir / "source/swapped/z.txt", "its folder replaced by a link under the scan");
        // The link leads outside the source; secret.txt must never be seen through it.
        fs::create_directory_symlink(dir / "outside", dir / "source/escape");
        ASSERT_EQ(::mkfifo((dir / "source/pipe").c_str(), 0600), 0);
    };
    ExclusionRules rules;
    rules.excludeCaches = true;
    const std::vector<std::string> skipRoots{root() + "/skipped"};
    // The same failing file system serves both the plain and the read-ahead scans, so "locked"
    // fails alike in each.
    const test::FailingScanFileSystem locking = test::FailingScanFileSystem::locking("locked");
    // Once the scan has found its first file, what the read-ahead has read by then changes.
    auto changeUnderTheScan = [&](const std::string& file) {
        // The changes happen once, at the first file; the plain scan is expected to report top.txt
        // first.
        if (file != "top.txt") {
            return;
        }
        fs::remove(dir / "source/later/x.txt");
        fs::remove_all(dir / "source/gone");
        fs::rename(dir / "source/swapped", dir / "swapped-away");
        fs::create_directory_symlink(dir / "outside", dir / "source/swapped");
    };

    makeHostileTree();
    const ScanResult plain = scan(SourceScanner(locking), changeUnderTheScan, rules, skipRoots);
    EXPECT_EQ(plain.files.front(), "top.txt");
    // 49 files: top.txt, plus each of the 12 folders' file.txt and three deep.txt. Nothing is
    // counted from later, gone or swapped (changed), locked (failing), skipped (skip root), .cache
    // (cache rule), escape (link) or pipe.
    EXPECT_EQ(plain.sizes.size(), 1U + 12U * 4U);
    EXPECT_FALSE(plain.sizes.contains("later/x.txt"));
    EXPECT_FALSE(plain.sizes.contains("gone/y.txt"));
    EXPECT_FALSE(plain.sizes.contains("swapped/z.txt"));
    EXPECT_TRUE(plain.uncertain.contains("locked"));

    // Here the read-ahead's opens and looks go through the recording file system, while the
    // scanner still uses the locking one.
    for (const unsigned threads : {1U, 4U}) {
        makeHostileTree();
        RecordingFileSystem recording;
        const ScanResult ahead = scan(
            SourceScanner(locking, {threads, 1000}, &recording),
            [&](const std::string& file) {
                if (file == "top.txt") {
                    // Every folder read ahead, the files of those about to change looked at.
                    EXPECT_TRUE(waitFor([&] {
                        const std::vector<std::string> opened = recording.opened();
                        const std::set<std::string> seen = recording.seen();
                        const std::set<std::string> folders(opened.begin(), opened.end());
                        return folders.contains("later") && folders.contains("gone") &&
                               folders.contains("swapped") && seen.contains("x.txt") &&
                               seen.contains("y.txt") && seen.contains("z.txt");
                    }));
                }
                changeUnderTheScan(file);
            },
            rules, skipRoots);
        EXPECT_EQ(ahead.files, plain.files) << threads << " threads";
        EXPECT_EQ(ahead.sizes, plain.sizes);
        EXPECT_EQ(ahead.failures, plain.failures);
        EXPECT_EQ(ahead.uncertain, plain.uncertain);
        // Each of these lies behind a link, a skip root or an exclusion rule, so the read-ahead
        // must apply them itself and not only leave them to the scanner.
        for (const char* name : {"secret.txt", "drive.bin", "junk.bin"}) {
            EXPECT_FALSE(recording.seen().contains(name)) << name << " was read ahead";
        }
        EXPECT_FALSE(recording.linkFollowed());
    }
}

TEST_F(FolderReadAheadTest, AFolderSwappedForALinkBeforeTheReadAheadOpensItIsNotFollowed) {
    makeTree(3, 1);
    writeFile(dir / "source/swapped/z.txt", "ours");
    writeFile(dir / "outside/inner/secret.txt", "not ours");
    std::atomic<bool> opening{false};
    std::atomic<bool> swapped{false};
    RecordingFileSystem recording;
    // Holds the read-ahead thread just before it opens "swapped", until the test thread has
    // replaced that folder with a link.
    recording.beforeOpening = [&](const std::string& name) {
        if (name == "swapped") {
            opening = true;
            waitFor([&] { return swapped.load(); });
        }
    };
    const PosixScanFileSystem real;
    const ScanResult result = scan(SourceScanner(real, {2, 1000}, &recording), [&](const std::string& file) {
        if (file == "top.txt") {
            // The read-ahead is about to open the folder, which becomes a link to a folder outside.
            ASSERT_TRUE(waitFor([&] { return opening.load(); }));
            fs::rename(dir / "source/swapped", dir / "swapped-away");
            fs::create_directory_symlink(dir / "outside", dir / "source/swapped");
            swapped = true;
        }
    });
    const std::vector<std::string> opened = recording.opened();
    // Opened exactly once: the read-ahead did not retry the folder through the link that replaced
    // it.
    EXPECT_EQ(std::count(opened.begin(), opened.end(), "swapped"), 1);
    for (const char* name : {"inner", "secret.txt"}) {
        EXPECT_FALSE(recording.seen().contains(name)) << name << " was read through the link";
    }
    EXPECT_FALSE(recording.linkFollowed());
    EXPECT_EQ(std::count(result.files.begin(), result.files.end(), "swapped/inner/secret.txt"), 0);
    // 7 files: top.txt plus file.txt and deep.txt in each of d0 to d2; swapped/z.txt is gone with
    // the swap.
    EXPECT_EQ(result.sizes.size(), 1U + 3U * 2U);
}

TEST_F(FolderReadAheadTest, FoldersAreReadOnceInTheScansOrderAndNoFurtherAheadThanItsWindow) {
    makeTree(6, 2);
    // The scan's order of folders, and the key of each.
    RecordingFileSystem scanOrder;
    // A plain scan with the recording file system gives the scan's own order of folders.
    scan(SourceScanner(scanOrder));
    std::vector<std::string> folders;
    for (const std::string& name : scanOrder.opened()) {
        folders.push_back(fs::path(name).filename().string());
    }
    // 19 folders: the root, 6 folders and 2 subfolders in each.
    ASSERT_EQ(folders.size(), 1U + 6U * 3U);

    const std::string source = root();
    const ExclusionRules rules;
    const std::vector<std::string> skipRoots;
    RecordingFileSystem recording;
    // No scan runs here; the test stands in for one by calling entering() with each folder's key,
    // and the window is 4.
    FolderReadAhead readAhead(recording, source, rules, skipRoots, {1, 4});
    auto readSoFar = [&] {
        std::vector<std::string> names;
        for (const std::string& name : recording.opened()) {
            names.push_back(fs::path(name).filename().string());
        }
        return names;
    };
    auto firstFolders = [&](std::size_t count) {
        return std::vector<std::string>(folders.begin(),
                                        folders.begin() + static_cast<std::ptrdiff_t>(count));
    };
    // The scan in its first folder: that folder and four after it.
    ASSERT_TRUE(waitFor([&] { return readAhead.waitingForTheScan() && readSoFar().size() == 5; }));
    EXPECT_EQ(readSoFar(), firstFolders(5));
    // The scan in d0 (key 0) and then in its first sub-folder: one more folder each.
    readAhead.entering({0});
    ASSERT_TRUE(waitFor([&] { return readAhead.waitingForTheScan() && readSoFar().size() == 6; }));
    readAhead.entering({0, 0});
    ASSERT_TRUE(waitFor([&] { return readAhead.waitingForTheScan() && readSoFar().size() == 7; }));
    EXPECT_EQ(readSoFar(), firstFolders(7));
    // Far ahead, in d4 (key 4): the folders the scan went past are never read; d4 is read for what lies
    // below it, and four folders after it.
    readAhead.entering({4});
    // d4 is folder 13 in the scan's order (the root, then three folders per dN), so it and the
    // next four, up to d5/e0, are read; folders 7 to 12, which the scan passed, are not.
    ASSERT_TRUE(waitFor([&] { return readAhead.waitingForTheScan() && readSoFar().size() == 7 + 5; }));
    const std::vector<std::string> read = readSoFar();
    EXPECT_EQ(std::vector<std::string>(read.begin() + 7, read.end()),
              std::vector<std::string>(folders.begin() + 13, folders.begin() + 18));
}

} // namespace
} // namespace keldra

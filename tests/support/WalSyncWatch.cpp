/*
 * Installs a default SQLite VFS that wraps the previous default. Each opened file gets a
 * WatchedFile header, with the real file's storage right after it, and every I/O method forwards
 * to the real file. Writes and syncs on write-ahead logs update a process-wide Watch keyed by log
 * path: whether the log has unsynced writes, plus counts of syncs and commit frames. Every write
 * call on any file is also counted. Only connections opened after installWalSyncWatch go through
 * it, and tests query the state by database path.
 */
#include "tests/support/WalSyncWatch.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <string>

namespace keldra::test {

namespace {

// Created on first use. The mutex guards the maps and the counter, since connections on any thread
// write through it.
struct Watch {
    std::mutex mutex;
    // Keyed by the log's file name as SQLite opens it: "<database>-wal".
    std::map<std::string, bool> unsynced;
    std::map<std::string, WalActivity> activity;
    std::uint64_t writes = 0;
    // real is the VFS that was default at install. vfs is a copy of it with this open and a larger
    // file size. methods is the table every watched file points at.
    sqlite3_vfs* real = nullptr;
    sqlite3_vfs vfs{};
    sqlite3_io_methods methods{};
};

Watch& watch() {
    static Watch instance;
    return instance;
}

// The real file follows this header in the same allocation.
struct WatchedFile {
    // Must be first: SQLite passes this address as the sqlite3_file, and watched() casts it to the
    // whole header.
    sqlite3_file base;
    const char* name;
    bool isLog;
    // szOsFile reserves sizeof(WatchedFile) plus the real VFS's size, so the real file's storage
    // starts right after this header.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

WatchedFile* watched(sqlite3_file* file) {
    return reinterpret_cast<WatchedFile*>(file);
}

// Each successful log write sets the flag, and each successful sync clears it and counts one sync.
// The flag therefore tells whether the later of the two was a write. Non-log files are ignored.
void markLog(WatchedFile* file, bool unsynced) {
    if (!file->isLog) {
        return;
    }
    std::lock_guard lock(watch().mutex);
    watch().unsynced[file->name] = unsynced;
    if (!unsynced) {
        ++watch().activity[file->name].syncs;
    }
}

// SQLite writes each frame's 24-byte header on its own, after the log's 32-byte header; a commit's frame
// header holds the database's size in pages after the commit (bytes 4-7), every other frame's holds 0.
void countCommit(WatchedFile* file, const void* buffer, int amount, sqlite3_int64 offset) {
    // Only a 24-byte write past the 32-byte log header counts as a frame header. Page writes and
    // the log header itself don't match.
    if (!file->isLog || amount != 24 || offset < 32) {
        return;
    }
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    // For example, a commit leaving the database at 3 pages has bytes 00 00 00 03 here and counts,
    // while a non-commit frame's four zero bytes don't.
    if ((bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0) {
        std::lock_guard lock(watch().mutex);
        ++watch().activity[file->name].commits;
    }
}

int closeFile(sqlite3_file* file) {
    return watched(file)->real()->pMethods->xClose(watched(file)->real());
}
int readFile(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return watched(file)->real()->pMethods->xRead(watched(file)->real(), buffer, amount, offset);
}
int writeFile(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    const int result = watched(file)->real()->pMethods->xWrite(watched(file)->real(), buffer, amount, offset);
    // Only a successful write marks the log, and countCommit inspects the bytes SQLite wrote. The
    // counter below counts every call, failed ones too, on every file.
    if (result == SQLITE_OK) {
        markLog(watched(file), true);
        countCommit(watched(file), buffer, amount, offset);
    }
    {
        std::lock_guard lock(watch().mutex);
        ++watch().writes;
    }
    return result;
}
int truncateFile(sqlite3_file* file, sqlite3_int64 size) {
    return watched(file)->real()->pMethods->xTruncate(watched(file)->real(), size);
}
int syncFile(sqlite3_file* file, int flags) {
    const int result = watched(file)->real()->pMethods->xSync(watched(file)->real(), flags);
    if (result == SQLITE_OK) {
        markLog(watched(file), false);
    }
    return result;
}
int fileSize(sqlite3_file* file, sqlite3_int64* size) {
    return watched(file)->real()->pMethods->xFileSize(watched(file)->real(), size);
}
int lockFile(sqlite3_file* file, int level) {
    return watched(file)->real()->pMethods->xLock(watched(file)->real(), level);
}
int unlockFile(sqlite3_file* file, int level) {
    return watched(file)->real()->pMethods->xUnlock(watched(file)->real(), level);
}
int checkReservedLock(sqlite3_file* file, int* out) {
    return watched(file)->real()->pMethods->xCheckReservedLock(watched(file)->real(), out);
}
int fileControl(sqlite3_file* file, int op, void* arg) {
    return watched(file)->real()->pMethods->xFileControl(watched(file)->real(), op, arg);
}
int sectorSize(sqlite3_file* file) {
    return watched(file)->real()->pMethods->xSectorSize(watched(file)->real());
}
int deviceCharacteristics(sqlite3_file* file) {
    return watched(file)->real()->pMethods->xDeviceCharacteristics(watched(file)->real());
}
int shmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
    return watched(file)->real()->pMethods->xShmMap(watched(file)->real(), page, size, extend, out);
}
int shmLock(sqlite3_file* file, int offset, int count, int flags) {
    return watched(file)->real()->pMethods->xShmLock(watched(file)->real(), offset, count, flags);
}
void shmBarrier(sqlite3_file* file) {
    watched(file)->real()->pMethods->xShmBarrier(watched(file)->real());
}
int shmUnmap(sqlite3_file* file, int deleteFlag) {
    return watched(file)->real()->pMethods->xShmUnmap(watched(file)->real(), deleteFlag);
}
int fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
    return watched(file)->real()->pMethods->xFetch(watched(file)->real(), offset, amount, out);
}
int unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
    return watched(file)->real()->pMethods->xUnfetch(watched(file)->real(), offset, page);
}

int openFile(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    WatchedFile* own = watched(file);
    // Cleared first so that, if the real open leaves no methods, SQLite sees none and never calls
    // close through this file.
    own->base.pMethods = nullptr;
    own->name = name;
    // Only named files SQLite opens as a write-ahead log are watched.
    own->isLog = name != nullptr && (flags & SQLITE_OPEN_WAL) != 0;
    const int result = watch().real->xOpen(watch().real, name, own->real(), flags, outFlags);
    if (own->real()->pMethods != nullptr) {
        // The real file's methods are used through ours, so a failed open is still closed through them.
        own->base.pMethods = &watch().methods;
    }
    return result;
}

} // namespace

void installWalSyncWatch() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        Watch& w = watch();
        // A null name gives the current default VFS, which every call is forwarded to.
        w.real = sqlite3_vfs_find(nullptr);
        // Version 3 covers the shared-memory and memory-mapping methods, so WAL mode keeps working
        // through the wrapper.
        w.methods = sqlite3_io_methods{.iVersion = 3,
                                       .xClose = closeFile,
                                       .xRead = readFile,
                                       .xWrite = writeFile,
                                       .xTruncate = truncateFile,
                                       .xSync = syncFile,
                                       .xFileSize = fileSize,
                                       .xLock = lockFile,
                                       .xUnlock = unlockFile,
                                       .xCheckReservedLock = checkReservedLock,
                                       .xFileControl = fileControl,
                                       .xSectorSize = sectorSize,
                                       .xDeviceCharacteristics = deviceCharacteristics,
                                       .xShmMap = shmMap,
                                       .xShmLock = shmLock,
                                       .xShmBarrier = shmBarrier,
                                       .xShmUnmap = shmUnmap,
                                       .xFetch = fetch,
                                       .xUnfetch = unfetch};
        // Every other VFS method is the real one, copied. pNext is cleared because the copy
        // becomes a new list entry. Registering with 1 makes it the default for later opens.
        w.vfs = *w.real;
        w.vfs.szOsFile = static_cast<int>(sizeof(WatchedFile)) + w.real->szOsFile;
        w.vfs.zName = "keldra-wal-sync-watch";
        w.vfs.pNext = nullptr;
        w.vfs.xOpen = openFile;
        sqlite3_vfs_register(&w.vfs, 1);
    });
}

namespace {

// SQLite names the log after the database's full path, links resolved.
std::string logName(const std::filesystem::path& database) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::weakly_canonical(database, error);
    // A path that can't be resolved is used as given. For example, /tmp/a/db gives /tmp/a/db-wal.
    return (error ? database : full).string() + "-wal";
}

} // namespace

// A log never written through the watch reads as synced.
bool walHasUnsyncedWrites(const std::filesystem::path& database) {
    const std::string name = logName(database);
    std::lock_guard lock(watch().mutex);
    const auto found = watch().unsynced.find(name);
    return found != watch().unsynced.end() && found->second;
}

WalActivity walActivity(const std::filesystem::path& database) {
    const std::string name = logName(database);
    std::lock_guard lock(watch().mutex);
    const auto found = watch().activity.find(name);
    // A log never seen gives a default WalActivity.
    return found != watch().activity.end() ? found->second : WalActivity{};
}

std::uint64_t sqliteWriteCalls() {
    std::lock_guard lock(watch().mutex);
    return watch().writes;
}

} // namespace keldra::test

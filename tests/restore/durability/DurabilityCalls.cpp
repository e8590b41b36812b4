/*
 * Records the writes, flushes and moves that the interposed C library calls make, through one
 * process-wide pointer to the live log, and can make folder or file system flushes fail with EIO.
 * Each interposed function first asks the static failure checks, then calls the real function
 * found by realFunction, and notes the call only when it succeeded. The notes fstat the descriptor
 * so that each call is keyed by device and inode, and they append under the log's mutex.
 * Construction sets the pointer and destruction clears it, so calls made while no log lives pass
 * through unrecorded.
 */
#include "tests/restore/durability/DurabilityCalls.h"

#include "tests/support/RealFunction.h"

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/uio.h>
#include <system_error>
#include <unistd.h>

namespace keldra::test {

namespace {

// Atomic so that calls from any thread read the live log without taking its mutex.
std::atomic<DurabilityCalls*> active{nullptr};

bool isRestoreTemp(const char* path) {
    // Only the last path component is tested: "/x/.keldra-restore-a/b" is not a temp file, and a
    // null path is never one.
    return path != nullptr && std::filesystem::path(path).filename().native().starts_with(".keldra-restore-");
}

} // namespace

DurabilityCalls::DurabilityCalls() {
    active.store(this);
}

DurabilityCalls::~DurabilityCalls() {
    active.store(nullptr);
}

std::vector<DurabilityCalls::Call> DurabilityCalls::calls() const {
    const std::lock_guard lock(mutex_);
    return calls_;
}

void DurabilityCalls::add(Call call) {
    const std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

void DurabilityCalls::noteFlush(int fd) {
    DurabilityCalls* log = active.load();
    struct stat status {};
    // A descriptor that fstat rejects, such as a closed one, is left out of the log.
    if (log == nullptr || ::fstat(fd, &status) != 0) {
        return;
    }
    // A flushed directory counts as flushFolder, which notDurable requires after a move; any other
    // kind of file counts as flushFile.
    const Call::Kind kind = S_ISDIR(status.st_mode) ? Call::Kind::flushFolder : Call::Kind::flushFile;
    log->add({kind, {status.st_dev, status.st_ino}, {}});
}

bool DurabilityCalls::folderFlushFails(int fd) {
    DurabilityCalls* log = active.load();
    struct stat status {};
    return log != nullptr && log->failFolderFlushes_.load() && ::fstat(fd, &status) == 0 &&
           S_ISDIR(status.st_mode);
}

bool DurabilityCalls::fileSystemFlushFails() {
    DurabilityCalls* log = active.load();
    // The count rises on every call while a log lives. After failFileSystemFlushesAfter(1), the
    // first call sees 0 >= 1 and succeeds, the second sees 1 >= 1 and fails, and so does every
    // later call.
    return log != nullptr && log->fileSystemFlushesMade_++ >= log->fileSystemFlushesBeforeFailing_.load();
}

void DurabilityCalls::noteWrite(int fd) {
    DurabilityCalls* log = active.load();
    struct stat status {};
    if (log == nullptr || ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return;
    }
    char name[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink writes no terminator, so one byte is kept back for the '\0' added below.
    const ssize_t length = ::readlink(link.c_str(), name, sizeof name - 1);
    if (length <= 0) {
        return;
    }
    name[length] = '\0';
    if (isRestoreTemp(name)) {
        log->add({Call::Kind::write, {status.st_dev, status.st_ino}, {}});
    }
}

void DurabilityCalls::noteFileSystemFlush(int fd) {
    DurabilityCalls* log = active.load();
    struct stat status {};
    if (log == nullptr || ::fstat(fd, &status) != 0) {
        return;
    }
    // A file system flush covers the whole device, so the inode number is 0 and notDurable matches
    // on the device alone.
    log->add({Call::Kind::flushFileSystem, {status.st_dev, 0}, {}});
}

void DurabilityCalls::noteMove(const char* from, const char* to) {
    DurabilityCalls* log = active.load();
    struct stat status {};
    // lstat runs before the real move because afterwards `from` no longer names the file; the
    // inode recorded is therefore the one being moved.
    if (log == nullptr || !isRestoreTemp(from) || ::lstat(from, &status) != 0) {
        return;
    }
    log->add({Call::Kind::move, {status.st_dev, status.st_ino}, to});
}

DurabilityCalls::Inode inodeOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        // Failure throws, so a test asking about a path that is missing stops instead of comparing
        // an empty inode.
        throw std::system_error(errno, std::generic_category(), path.string());
    }
    return {status.st_dev, status.st_ino};
}

} // namespace keldra::test

// The interposed calls: this program's definitions come before the C library's for every caller in the
// process. A move is noted before it is made, and a flush once it is done.
using keldra::test::DurabilityCalls;
using keldra::test::realFunction;

extern "C" {

int fsync(int fd) {
    static const auto real = realFunction<int (*)(int)>("fsync");
    // A failing folder flush never reaches the real call and is not noted, so the log shows no
    // flush of that folder.
    if (DurabilityCalls::folderFlushFails(fd)) {
        errno = EIO;
        return -1;
    }
    const int result = real(fd);
    if (result == 0) {
        DurabilityCalls::noteFlush(fd);
    }
    return result;
}

int fdatasync(int fd) {
    static const auto real = realFunction<int (*)(int)>("fdatasync");
    if (DurabilityCalls::folderFlushFails(fd)) {
        errno = EIO;
        return -1;
    }
    const int result = real(fd);
    if (result == 0) {
        DurabilityCalls::noteFlush(fd);
    }
    return result;
}

int syncfs(int fd) noexcept {
    static const auto real = realFunction<int (*)(int)>("syncfs");
    if (DurabilityCalls::fileSystemFlushFails()) {
        errno = EIO;
        return -1;
    }
    const int result = real(fd);
    if (result == 0) {
        DurabilityCalls::noteFileSystemFlush(fd);
    }
    return result;
}

// A write is noted once it is made: a flush only after it covers it.
ssize_t write(int fd, const void* data, size_t size) {
    static const auto real = realFunction<ssize_t (*)(int, const void*, size_t)>("write");
    // The write is noted only after the real call has put bytes down, so a flush logged later
    // covers it.
    const ssize_t result = real(fd, data, size);
    if (result > 0) {
        DurabilityCalls::noteWrite(fd);
    }
    return result;
}

ssize_t writev(int fd, const struct iovec* pieces, int count) {
    static const auto real = realFunction<ssize_t (*)(int, const struct iovec*, int)>("writev");
    const ssize_t result = real(fd, pieces, count);
    if (result > 0) {
        DurabilityCalls::noteWrite(fd);
    }
    return result;
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    static const auto real = realFunction<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    const ssize_t result = real(fd, data, size, offset);
    if (result > 0) {
        DurabilityCalls::noteWrite(fd);
    }
    return result;
}

int rename(const char* from, const char* to) noexcept {
    static const auto real = realFunction<int (*)(const char*, const char*)>("rename");
    // Noted before the call, for the reason given in noteMove.
    DurabilityCalls::noteMove(from, to);
    return real(from, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) noexcept {
    static const auto real =
        realFunction<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    DurabilityCalls::noteMove(from, to);
    return real(fromFolder, from, toFolder, to, flags);
}

int link(const char* from, const char* to) noexcept {
    static const auto real = realFunction<int (*)(const char*, const char*)>("link");
    // A hard link from a temp file is logged as a move too, with `to` as its destination.
    DurabilityCalls::noteMove(from, to);
    return real(from, to);
}

} // extern "C"

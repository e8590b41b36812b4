#include "tests/restore/durability/DurabilityCalls.h"

#include "tests/support/RealFunction.h"

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace keldra::test {

namespace {

std::atomic<DurabilityCalls*> active{nullptr};

bool isRestoreTemp(const char* path) {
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
    if (log == nullptr || ::fstat(fd, &status) != 0) {
        return;
    }
    const Call::Kind kind = S_ISDIR(status.st_mode) ? Call::Kind::flushFolder : Call::Kind::flushFile;
    log->add({kind, {status.st_dev, status.st_ino}, {}});
}

bool DurabilityCalls::folderFlushFails(int fd) {
    DurabilityCalls* log = active.load();
    struct stat status {};
    return log != nullptr && log->failFolderFlushes_.load() && ::fstat(fd, &status) == 0 &&
           S_ISDIR(status.st_mode);
}

void DurabilityCalls::noteMove(const char* from, const char* to) {
    DurabilityCalls* log = active.load();
    struct stat status {};
    if (log == nullptr || !isRestoreTemp(from) || ::lstat(from, &status) != 0) {
        return;
    }
    log->add({Call::Kind::move, {status.st_dev, status.st_ino}, to});
}

DurabilityCalls::Inode inodeOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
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

int rename(const char* from, const char* to) noexcept {
    static const auto real = realFunction<int (*)(const char*, const char*)>("rename");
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
    DurabilityCalls::noteMove(from, to);
    return real(from, to);
}

} // extern "C"

/*
 * Takes a state's run lock. It makes the state folder, opens or creates an owner-only lock file in
 * it, and tries a non-blocking exclusive flock, retrying only on EINTR. The open descriptor is
 * moved into the returned StateLock; a held lock yields no value, and busyMessage gives the
 * matching refusal.
 */
#include "StateLock.h"

#include "core/fs/PrivateFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>

namespace keldra::bench {

namespace {

constexpr const char* lockFileName = "keldra-bench.lock";

} // namespace

std::optional<StateLock> StateLock::take(const std::filesystem::path& state) {
    if (const std::error_code made = createPrivateFolder(state)) {
        throw std::system_error(made, "make the state folder " + state.string());
    }
    const std::filesystem::path file = state / lockFileName;
    // O_NOFOLLOW refuses a symlink at the lock path, and O_CLOEXEC keeps programs this process
    // starts from inheriting the locked descriptor.
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) {
        throw std::system_error(errno, std::generic_category(), "open " + file.string());
    }
    // Never waits: a second run is refused, not queued behind the first.
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK means another open of the file already holds the lock.
        if (errno == EWOULDBLOCK) {
            return std::nullopt;
        }
        // A signal interrupting the call is retried; any other error throws.
        if (errno != EINTR) {
            throw std::system_error(errno, std::generic_category(), "lock " + file.string());
        }
    }
    return StateLock(std::move(fd));
}

std::string StateLock::busyMessage(const std::filesystem::path& state) {
    return "Another run is using the state " + state.string() + ". Nothing was changed.";
}

} // namespace keldra::bench

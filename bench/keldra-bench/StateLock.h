#pragma once

#include "core/fs/UniqueFd.h"

#include <filesystem>
#include <optional>
#include <string>

namespace keldra::bench {

// One run at a time on a state: its indexes hold one run's rows and one run's list of unrecorded objects,
// and two runs writing them at once would each take the other's objects for leftovers. Held, through an
// exclusive lock on a file in the state folder, from before the state is read until the run's indexes are
// closed; the kernel lets it go when the process ends, however it ends.
class StateLock {
public:
    // Takes the lock, making the state folder (owner-only) when it is missing; none when another process
    // holds it. Throws std::system_error when the lock file can't be made or locked.
    static std::optional<StateLock> take(const std::filesystem::path& state);

    // The refusal when another run holds the state.
    static std::string busyMessage(const std::filesystem::path& state);

private:
    explicit StateLock(UniqueFd file) : file_(std::move(file)) {}

    UniqueFd file_;
};

} // namespace keldra::bench

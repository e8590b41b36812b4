#include "core/fs/PrivateFiles.h"

#include "core/fs/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace keldra {

namespace {

constexpr mode_t fileMode = 0600;
constexpr mode_t folderMode = 0700;

std::error_code lastError() {
    return {errno, std::generic_category()};
}

// Sets the mode on an open descriptor unless it is already that.
std::error_code setMode(int fd, mode_t mode) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return lastError();
    }
    if ((info.st_mode & 07777) != mode && ::fchmod(fd, mode) != 0) {
        return lastError();
    }
    return {};
}

} // namespace

std::error_code createPrivateFolder(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    const std::filesystem::path parent = folder.parent_path();
    if (!parent.empty() && parent != folder) {
        std::error_code error;
        if (!std::filesystem::is_directory(parent, error)) {
            // Missing folders above are made as this one is; existing ones stay as they are.
            if (error = createPrivateFolder(parent); error) {
                return error;
            }
        }
    }
    if (::mkdir(folder.c_str(), folderMode) != 0 && errno != EEXIST) {
        return lastError();
    }
    // mkdir's mode passes through the umask, and a folder made before this held is tightened.
    UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) {
        return lastError();
    }
    return setMode(fd.get(), folderMode);
}

std::error_code createPrivateFile(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, fileMode));
    if (!fd) {
        return lastError();
    }
    return setMode(fd.get(), fileMode);
}

std::error_code tightenPrivateFile(const std::filesystem::path& file) {
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        return errno == ENOENT ? std::error_code() : lastError();
    }
    return setMode(fd.get(), fileMode);
}

} // namespace keldra

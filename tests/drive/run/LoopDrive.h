#pragma once

// A small ext4 file system in an image file, mounted through a loop device where the machine allows it
// (root, with mkfs.ext4 and mount at hand): a drive that can really leave, lazily unmounted as the system
// does when a drive is pulled out.

#include "tests/support/ChildProcess.h"

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <sys/mount.h>
#include <unistd.h>

namespace keldra::test {

// An ext4 image mounted at `at` as it is made.
class LoopDrive {
public:
    LoopDrive(const std::filesystem::path& image, const std::filesystem::path& at) : image_(image), at_(at) {
        const std::filesystem::path mkfs = firstExisting({"/usr/sbin/mkfs.ext4", "/sbin/mkfs.ext4"});
        if (mkfs.empty() || firstExisting({"/usr/bin/mount", "/bin/mount"}).empty()) {
            problem_ = "mkfs.ext4 or mount is missing";
            return;
        }
        { std::ofstream(image_).close(); }
        std::filesystem::resize_file(image_, 32 * 1024 * 1024);
        if (waitForChild(startProgram({mkfs.string(), "-q", "-F", image_.string()}, "/dev/null")) != 0) {
            problem_ = "mkfs.ext4 failed";
            return;
        }
        mountAgain();
    }
    ~LoopDrive() {
        if (mounted_) {
            ::umount2(at_.c_str(), MNT_DETACH);
        }
    }

    bool mountAgain() {
        const std::filesystem::path mount = firstExisting({"/usr/bin/mount", "/bin/mount"});
        mounted_ = waitForChild(startProgram({mount.string(), "-o", "loop", image_.string(), at_.string()},
                                             "/dev/null")) == 0;
        if (!mounted_) {
            problem_ = "mount -o loop failed";
        }
        return mounted_;
    }
    // As the system does when a drive is pulled out: the mount point is emptied at once, while the file
    // system stays reachable to descriptors already open on it.
    void detach() {
        ::umount2(at_.c_str(), MNT_DETACH);
        mounted_ = false;
    }
    bool mounted() const { return mounted_; }
    const std::string& problem() const { return problem_; }

private:
    static std::filesystem::path firstExisting(std::initializer_list<const char*> paths) {
        for (const char* path : paths) {
            if (::access(path, X_OK) == 0) {
                return path;
            }
        }
        return {};
    }

    std::filesystem::path image_;
    std::filesystem::path at_;
    bool mounted_ = false;
    std::string problem_;
};

} // namespace keldra::test

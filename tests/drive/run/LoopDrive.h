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
#include <vector>

namespace keldra::test {

// An image of a file system of `type` (ext4, or btrfs) mounted at `at` as it is made; `megabytes` large
// (none: 32 MB for ext4, 1 GB for btrfs), made with `options` besides.
class LoopDrive {
public:
    LoopDrive(const std::filesystem::path& image, const std::filesystem::path& at,
              const std::string& type = "ext4", int megabytes = 0,
              const std::vector<std::string>& options = {})
        : image_(image), at_(at) {
        if (::geteuid() != 0) {
            problem_ = "mounting a file system image needs root";
            return;
        }
        const std::string tool = "mkfs." + type;
        const std::filesystem::path mkfs =
            firstExisting({("/usr/sbin/" + tool).c_str(), ("/sbin/" + tool).c_str()});
        if (mkfs.empty() || firstExisting({"/usr/bin/mount", "/bin/mount"}).empty()) {
            problem_ = tool + " or mount is missing";
            return;
        }
        { std::ofstream(image_).close(); }
        // Sparse: a drive whose real free space a test reads is given room beyond the margin a run keeps
        // free.
        const int size = megabytes > 0 ? megabytes : type == "btrfs" ? 1024 : 32;
        std::filesystem::resize_file(image_, static_cast<std::uintmax_t>(size) * 1024 * 1024);
        const char* force = type == "btrfs" ? "-f" : "-F";
        std::vector<std::string> command = {mkfs.string(), "-q", force};
        command.insert(command.end(), options.begin(), options.end());
        command.push_back(image_.string());
        if (waitForChild(startProgram(command, "/dev/null")) != 0) {
            problem_ = tool + " failed";
            return;
        }
        mountAgain();
    }
    // An image made before (a copy of another drive's, say) mounted at `at`.
    struct Existing {};
    LoopDrive(Existing, const std::filesystem::path& image, const std::filesystem::path& at)
        : image_(image), at_(at) {
        if (::geteuid() != 0) {
            problem_ = "mounting a file system image needs root";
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
    // Unmounted, and mounted at `at` from now on: the same drive under another mount path, as a desktop
    // mounts a drive without a volume UUID under another name.
    bool moveTo(const std::filesystem::path& at) {
        if (mounted_ && ::umount2(at_.c_str(), 0) != 0) {
            problem_ = "umount failed";
            return false;
        }
        mounted_ = false;
        at_ = at;
        return mountAgain();
    }
    // Unmounted whole, its writes on the image: false while something holds it.
    bool unmount() {
        mounted_ = mounted_ && ::umount2(at_.c_str(), 0) != 0;
        return !mounted_;
    }
    bool mounted() const { return mounted_; }
    const std::string& problem() const { return problem_; }

    // A btrfs subvolume `name` in the top folder of a mounted btrfs drive; false (and why in problem()) when
    // it can't be made.
    bool makeSubvolume(const std::string& name) {
        const std::filesystem::path btrfs =
            firstExisting({"/usr/bin/btrfs", "/bin/btrfs", "/usr/sbin/btrfs"});
        if (btrfs.empty()) {
            problem_ = "btrfs is missing";
            return false;
        }
        if (waitForChild(startProgram({btrfs.string(), "-q", "subvolume", "create", (at_ / name).string()},
                                      "/dev/null")) != 0) {
            problem_ = "btrfs subvolume create failed";
            return false;
        }
        return true;
    }

private:
    // The first of `paths` that can be run; empty for none.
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

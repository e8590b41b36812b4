// The sides of the drive restore benchmark (bench/drive_restore runs them, each a process of its own, timed
// from its start):
//
//   drive_restore_bench restore --dest DIR --passphrase TEXT --folder PATH --target DIR
//       The application's restore from a drive, as the Restore page runs it: the key derived from the
//       passphrase, the drive that `keldra-bench drive --dest DIR` backed up to taken and listed
//       (HeldDeviceFolder, RestoreListing::ofDriveFolder), the stored folder PATH chosen, and its files
//       restored into the folder TARGET (runRestorePlan with the drive's place, keep both). Prints one JSON
//       line: the files, restored and failed, the seconds of each step and since the process started, and
//       where the restore's time went.
//   drive_restore_bench pack --source TREE --pack DIR
//       Once per tree, for the bare writer: every file of TREE in one file (DIR/contents) and their paths
//       and sizes in the order written (DIR/manifest).
//   drive_restore_bench write --pack DIR --target DIR
//       The bare writer: reads the pack front to back and writes every file of it into TARGET (folders
//       made as they come, each file created, written and closed), then flushes the target's file system
//       once (syncfs), as `restic restore` followed by `sync -f` leaves its files.

#include "core/crypto/KeldraKey.h"
#include "core/fs/FdIo.h"
#include "core/fs/UniqueFd.h"
#include "core/platform/MemoryInfo.h"
#include "core/seams/Clock.h"
#include "core/seams/Sleeper.h"
#include "drive/destination/LocalDestination.h"
#include "drive/format/DriveLayout.h"
#include "platform/volumes/LinuxVolumeProvider.h"
#include "restore/engine/HeldDeviceFolder.h"
#include "restore/engine/RestoreEngine.h"
#include "restore/engine/RestoreRun.h"
#include "restore/model/RestoreItems.h"
#include "restore/model/RestoreListing.h"
#include "service/api/KeldraAPI.h"
#include "service/storage/StorageTransport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

using namespace keldra;
namespace fs = std::filesystem;

namespace {

[[noreturn]] void die(const std::string& message) {
    throw std::runtime_error(message);
}

// How long ago this process started, as the kernel tells it; 0 when it can't be read.
double processAge() {
    std::ifstream in("/proc/self/stat");
    std::string stat;
    std::getline(in, stat);
    const std::size_t afterName = stat.rfind(')');
    if (afterName == std::string::npos) {
        return 0;
    }
    std::istringstream fields(stat.substr(afterName + 1));
    std::string field;
    // Field 22, the start time in clock ticks after boot, is the 20th after the name.
    for (int i = 0; i < 19 && fields >> field; ++i) {
    }
    unsigned long long startTicks = 0;
    timespec now{};
    if (!(fields >> startTicks) || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
        return 0;
    }
    return std::max(0.0, static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 -
                             static_cast<double>(startTicks) / static_cast<double>(::sysconf(_SC_CLK_TCK)));
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// "--name value" pairs; every name in `names` must be given.
std::map<std::string, std::string> options(int argc, char** argv, const std::vector<std::string>& names) {
    std::map<std::string, std::string> values;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string name = argv[i];
        if (!name.starts_with("--") || std::find(names.begin(), names.end(), name.substr(2)) == names.end()) {
            die("unknown option " + name);
        }
        values[name.substr(2)] = argv[i + 1];
    }
    for (const std::string& name : names) {
        if (!values.contains(name)) {
            die("--" + name + " is missing");
        }
    }
    return values;
}

// The node of the stored path `id` in the tree, or none.
RestoreNodePtr findNode(const std::vector<RestoreNodePtr>& nodes, const std::string& id) {
    for (const RestoreNodePtr& node : nodes) {
        if (node->id == id) {
            return node;
        }
        if (node->isFolder() && (id.starts_with(node->id + "/") || node->id.empty() || node->id == "/")) {
            if (RestoreNodePtr found = findNode(*node->children, id)) {
                return found;
            }
        }
    }
    return nullptr;
}

int restore(int argc, char** argv) {
    const auto values = options(argc, argv, {"dest", "passphrase", "folder", "target"});
    auto step = std::chrono::steady_clock::now();
    const auto lap = [&] {
        const double seconds = secondsSince(step);
        step = std::chrono::steady_clock::now();
        return seconds;
    };
    const KeldraKey key = KeldraKey::derive(values.at("passphrase"));
    const double keySeconds = lap();

    SystemClock clock;
    LinuxVolumeProvider volumes;
    std::optional<LocalDestination> destination =
        LocalDestination::fromFolder(fs::absolute(values.at("dest")), volumes, clock);
    if (!destination) {
        die("no mounted volume holds " + values.at("dest"));
    }
    DriveDevicePlace place{*destination, "keldra-bench", std::nullopt};
    // As the Restore page lists a drive: from the device folder held, its file system kept for the restore.
    RestoreListing listing;
    {
        const HeldDeviceFolder::Taken taken = HeldDeviceFolder::take(place, volumes);
        if (!taken.held) {
            die("the drive's device folder can't be taken");
        }
        listing = RestoreListing::ofDriveFolder(taken.held->reach(), key);
        place.fileSystem = taken.held->fileSystemID();
    }
    const RestoreNodePtr folder = findNode(listing.tree, values.at("folder"));
    if (!folder) {
        die("the drive holds no folder " + values.at("folder"));
    }
    const double listingSeconds = lap();

    RestorePlan plan{.items = makeRestoreItems(*folder, std::nullopt),
                     .source = RestoreSourceKind::drive(
                         LocalFormat::deviceFolder(*destination->backupFolderPath(volumes), place.device)),
                     .drivePlace = place,
                     .volumes = &volumes,
                     .destination = RestoreDestination::folder(values.at("target")),
                     .policy = ConflictPolicy::keepBoth,
                     .key = key};
    // The drive source reads nothing through the portal's collaborators.
    struct NoMemoryLimit final : MemoryInfo {
        std::uint64_t availableMemoryBytes() const override { return 1ULL << 40; }
    } memory;
    SystemClock unusedClock;
    ThreadSleeper sleeper;
    KeldraAPI api(unusedClock, sleeper, "http://127.0.0.1:9");
    StorageTransport storage(unusedClock, sleeper);
    RestoreEngine engine(api, storage, sleeper, memory);
    RestoreStageTimes times;
    const RestoreSummary summary = runRestorePlan(engine, plan, {}, {}, &times);
    const double restoreSeconds = lap();
    const auto s = [&](const std::atomic<std::int64_t>& stage) {
        return RestoreStageTimes::seconds(stage);
    };
    std::printf("{\"files\":%zu,\"restored\":%d,\"failed\":%zu,\"key_s\":%.3f,\"listing_s\":%.3f,"
                "\"restore_s\":%.3f,\"since_start_s\":%.3f,\"waiting_for_items_s\":%.3f,"
                "\"waiting_for_placing_s\":%.3f,\"flushing_files_s\":%.3f,\"moving_files_s\":%.3f,"
                "\"flushing_folders_s\":%.3f,\"reading_drive_s\":%.3f}\n",
                plan.items.size(), summary.restored, summary.failures.size(), keySeconds, listingSeconds,
                restoreSeconds, processAge(), s(times.waitingForItems), s(times.waitingForPlacing),
                s(times.flushingFiles), s(times.placingFiles), s(times.flushingFolders),
                s(times.readingDrive));
    if (!summary.failures.empty()) {
        std::fprintf(stderr, "%s: %s\n", summary.failures.front().path.c_str(),
                     summary.failures.front().reason.c_str());
    }
    return summary.failures.empty() && !summary.ended &&
                   summary.restored == static_cast<int>(plan.items.size())
               ? 0
               : 1;
}

int pack(int argc, char** argv) {
    const auto values = options(argc, argv, {"source", "pack"});
    const fs::path source = values.at("source");
    const fs::path folder = values.at("pack");
    fs::create_directories(folder);
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(source)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path().lexically_relative(source));
        }
    }
    std::sort(files.begin(), files.end());
    std::ofstream contents(folder / "contents", std::ios::binary);
    std::ofstream manifest(folder / "manifest");
    std::vector<char> buffer(1 << 20);
    for (const fs::path& file : files) {
        std::ifstream in(source / file, std::ios::binary);
        std::uint64_t size = 0;
        while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
            contents.write(buffer.data(), in.gcount());
            size += static_cast<std::uint64_t>(in.gcount());
        }
        manifest << size << ' ' << file.string() << '\n';
    }
    if (!contents.flush() || !manifest.flush()) {
        die("can't write the pack in " + folder.string());
    }
    return 0;
}

int write(int argc, char** argv) {
    const auto values = options(argc, argv, {"pack", "target"});
    const fs::path folder = values.at("pack");
    const fs::path target = values.at("target");
    std::ifstream manifest(folder / "manifest");
    const UniqueFd contents(::open((folder / "contents").c_str(), O_RDONLY | O_CLOEXEC));
    if (!manifest || !contents) {
        die("no pack in " + folder.string());
    }
    fs::create_directories(target);
    std::vector<std::uint8_t> buffer(4 << 20);
    std::size_t buffered = 0; // bytes in the buffer
    std::size_t used = 0;     // of them, written out
    fs::path openFolder;
    UniqueFd folderFd;
    std::uint64_t size = 0;
    std::string name;
    while (manifest >> size && std::getline(manifest >> std::ws, name)) {
        const fs::path file(name);
        if (file.parent_path() != openFolder || !folderFd) {
            openFolder = file.parent_path();
            fs::create_directories(target / openFolder);
            folderFd.reset(::open((target / openFolder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!folderFd) {
                die("can't open " + (target / openFolder).string());
            }
        }
        const UniqueFd out(
            ::openat(folderFd.get(), file.filename().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
        if (!out) {
            die("can't create " + (target / file).string());
        }
        while (size > 0) {
            if (used == buffered) {
                const ssize_t got = ::read(contents.get(), buffer.data(), buffer.size());
                if (got <= 0) {
                    die("the pack's contents end early");
                }
                buffered = static_cast<std::size_t>(got);
                used = 0;
            }
            const std::size_t piece =
                static_cast<std::size_t>(std::min<std::uint64_t>(size, buffered - used));
            if (writeFully(out.get(), buffer.data() + used, piece) != 0) {
                die("can't write " + (target / file).string());
            }
            used += piece;
            size -= piece;
        }
    }
    const UniqueFd root(::open(target.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root || ::syncfs(root.get()) != 0) {
        die("can't flush " + target.string());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string command = argc > 1 ? argv[1] : "";
        if (command == "restore") {
            return restore(argc, argv);
        }
        if (command == "pack") {
            return pack(argc, argv);
        }
        if (command == "write") {
            return write(argc, argv);
        }
        std::fprintf(stderr, "usage: drive_restore_bench restore|pack|write --name value ...\n");
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "drive_restore_bench: %s\n", error.what());
        return 1;
    }
}

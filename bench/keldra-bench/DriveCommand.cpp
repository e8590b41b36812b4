#include "DriveCommand.h"

#include "BenchOptions.h"
#include "BenchRunOutput.h"
#include "StateLock.h"
#include "core/crypto/KeldraKey.h"
#include "core/events/ThroughputMeter.h"
#include "core/fs/AtomicFile.h"
#include "core/index/BackupIndex.h"
#include "core/seams/Logger.h"
#include "drive/run/DriveIdentity.h"
#include "drive/run/LocalBackupEngine.h"
#include "platform/volumes/LinuxVolumeProvider.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace keldra::bench {

namespace {

// How long ago this process started, as the kernel tells it (to a hundredth of a second); none if it can't
// be read.
std::optional<double> processAge() {
    std::ifstream in("/proc/self/stat");
    std::string stat;
    std::getline(in, stat);
    // The command name, in parentheses, may hold spaces: fields are counted after its closing one.
    const std::size_t afterName = stat.rfind(')');
    if (afterName == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat.substr(afterName + 1));
    std::string field;
    // Field 22, the start time in clock ticks after boot, is the 20th after the name: 19 are passed over.
    for (int i = 0; i < 19 && fields >> field; ++i) {
    }
    unsigned long long startTicks = 0;
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    timespec now{};
    if (!(fields >> startTicks) || ticksPerSecond <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
        return std::nullopt;
    }
    const double age = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 -
                       static_cast<double>(startTicks) / static_cast<double>(ticksPerSecond);
    return age >= 0 ? std::optional<double>(age) : std::nullopt;
}

// With --milestones FILE: a line "<name> <seconds>" for each moment a restart is judged by, counted from the
// process's start (the user's wait includes the key's derivation and the opening of the indexes), written
// as it happens so that a run killed later still leaves the earlier ones.
class Milestones {
public:
    // `sinceStart`: the command's own clock, begun as it started, for a system that doesn't tell the
    // process's age.
    Milestones(const std::optional<std::string>& file, const Stopwatch& sinceStart)
        : startedAgo_(processAge().value_or(sinceStart.seconds())) {
        if (file) {
            out_.open(*file, std::ios::trunc);
            if (!out_) {
                throw std::runtime_error("can't write " + *file);
            }
        }
    }

    void see(const EngineEvent& event) {
        const auto* progress = event.get<EngineEvent::Progress>();
        if (!out_.is_open() || progress == nullptr) {
            return;
        }
        const RunProgress& now = progress->progress;
        note(scanning_, now.phase == RunPhase::scanning, "scanning");
        note(copying_, now.phase == RunPhase::copying, "copying");
        note(firstCopy_, now.filesDone >= 1, "first-copy");
        // The run's whole work known (counted ahead of its scan, or the scan ended).
        note(totalKnown_, scanning_ && now.totalKnown(), "total-known");
    }

private:
    void note(bool& noted, bool reached, const char* name) {
        if (!noted && reached) {
            noted = true;
            out_ << name << ' ' << startedAgo_ + stopwatch_.seconds() << std::endl;
        }
    }

    const double startedAgo_;
    const Stopwatch stopwatch_;
    std::ofstream out_;
    bool scanning_ = false;
    bool copying_ = false;
    bool firstCopy_ = false;
    bool totalKnown_ = false;
};

// The drive a state backs up to, kept beside its index as its first run found it.
std::optional<LocalDestination> readStateDestination(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) {
        return std::nullopt;
    }
    const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
    return LocalDestination::fromJson(json);
}

// Owner-only, as every other file of the state.
void writeStateDestination(const std::filesystem::path& file, const LocalDestination& destination) {
    if (writeFileAtomically(file, destination.toJson().dump() + '\n', 0600)) {
        throw std::runtime_error("can't write " + file.string());
    }
}

// Whether the state's drive index is bound to the drive and backup folder `destination` leads to now.
bool indexBoundTo(BackupIndex& index, const LocalDestination& destination, const VolumeProvider& volumes) {
    const std::optional<std::string> stored = index.meta(metakey::driveIdentity);
    const std::optional<DriveIdentity> bound = stored ? DriveIdentity::parse(*stored) : std::nullopt;
    const std::optional<DriveIdentity> here = DriveIdentity::of(destination, volumes);
    return bound && here && bound->volume == here->volume && bound->root == here->root;
}

// The same folder of the same volume, wherever the volume is mounted now.
bool sameDrive(const LocalDestination& a, const LocalDestination& b) {
    return a.volumeUUID == b.volumeUUID && (a.volumeUUID || a.volumePathAtAdd == b.volumePathAtAdd) &&
           a.folderInVolume == b.folderInVolume;
}

// The same folder of a volume without a UUID at another mount path: the same drive mounted under another
// name, or another drive; an index bound to its drive tells which.
bool sameFolderAtAnotherMountPath(const LocalDestination& a, const LocalDestination& b) {
    return !a.volumeUUID && !b.volumeUUID && a.volumePathAtAdd != b.volumePathAtAdd &&
           a.folderInVolume == b.folderInVolume;
}

} // namespace

int runDriveCommand(const std::vector<std::string>& arguments) {
    const Stopwatch stopwatch;
    CancelSource cancelSource;
    StopOnSignal stopOnSignal(cancelSource);
    const CancelToken cancel = cancelSource.get_token();

    const std::optional<BenchOptions> options = BenchOptions::parse(
        "drive", arguments, {"dest", "passphrase", "source", "state"}, {"trigger", "milestones"});
    if (!options) {
        return 2;
    }

    SystemClock clock;
    StderrLogger logger;
    ThroughputMeter meter;
    LinuxVolumeProvider volumes;
    RealDriveFileSystem driveFiles;
    try {
        const std::filesystem::path dest = std::filesystem::absolute(options->required("dest"));
        const std::filesystem::path state = options->required("state");
        // Held until the indexes below are closed.
        const std::optional<StateLock> lock = StateLock::take(state);
        if (!lock) {
            return reportNoRun("busy", StateLock::busyMessage(state), stopwatch.seconds(), 1);
        }
        // Made on the first run only, as the app's drive is chosen once: a folder missing later is a drive
        // that left (its mount point may now be an empty folder of the computer's own disk), never made
        // again there.
        std::error_code statusError;
        if (std::filesystem::exists(state / "drive" / "index.sqlite", statusError) &&
            !std::filesystem::is_directory(dest, statusError)) {
            return reportNoRun("unavailable",
                               dest.string() + " isn't there. It is made only by the first run of a state.",
                               stopwatch.seconds(), 1);
        }
        std::filesystem::create_directories(dest);

        // The key's derivation (100,000 rounds) takes about as long as opening the indexes: side by side.
        std::future<KeldraKey> key =
            std::async(std::launch::async, [&passphrase = options->required("passphrase")] {
                return KeldraKey::derive(passphrase);
            });
        BackupIndex history(state, logger);
        history.recoverInterruptedRuns();
        BackupIndex driveIndex(state / "drive", logger);

        std::optional<LocalDestination> destination = LocalDestination::fromFolder(dest, volumes, clock);
        if (!destination) {
            throw std::runtime_error("no mounted volume holds " + dest.string());
        }
        destination->id = "bench";
        destination->name = dest.filename().string();
        // A state whose index records copies, or lists objects a cut-off run left, keeps to the folder of
        // the volume its first run was given, whether or not its index is bound to it: another folder (a
        // copy of its own, which holds the same copies and leftovers; a drive's emptied mount point) is
        // never written to, nor taken for its own. A state from before the folder was kept refuses an empty
        // one. The same folder of a drive without a UUID mounted under another name is left to the run's
        // check where the index is bound: the drive's file system and its backup folder's header tell
        // whether it is the state's drive.
        const std::filesystem::path kept = state / "drive" / "destination.json";
        const std::optional<LocalDestination> made = readStateDestination(kept);
        if (driveIndex.hasFiles() || driveIndex.meta(metakey::unrecordedObjects)) {
            const bool toldByIndex = made && driveIndex.meta(metakey::driveIdentity) &&
                                     sameFolderAtAnotherMountPath(*made, *destination);
            if (made ? !sameDrive(*made, *destination) && !toldByIndex : std::filesystem::is_empty(dest)) {
                return reportNoRun("unavailable", dest.string() + " isn't the folder this state backs up to.",
                                   stopwatch.seconds(), 1);
            }
        }

        const std::string sourcePath =
            standardizedPath(std::filesystem::absolute(options->required("source"))).string();
        BackupSource source;
        source.id = "bench:" + sourcePath;
        source.path = sourcePath;
        source.addedAt = clock.now();

        LocalRunRequest request{.key = key.get(),
                                .settings = BackupSettings::defaults(),
                                .sources = {source},
                                .destination = *destination,
                                .deviceID = "keldra-bench",
                                .deviceName = "keldra-bench",
                                .trigger = options->optional("trigger").value_or("Manual"),
                                .overrideMassChangeGuard = false,
                                .skipRoots = {state.string()}};
        request.settings.setupComplete = true;

        Milestones milestones(options->optional("milestones"), stopwatch);
        LocalBackupEngine engine(LocalEngineServices{history, meter, clock, volumes, driveFiles});
        const LocalRunResult result = engine.run(
            request, driveIndex,
            [&](const EngineEvent& event) {
                printLogEvent(event);
                milestones.see(event);
            },
            cancel);

        // Kept only once a run has bound the index to it: a run refused, paused or cut short there leaves the
        // state's drive as it was.
        if ((!made || !sameDrive(*made, *destination)) && indexBoundTo(driveIndex, *destination, volumes)) {
            writeStateDestination(kept, *destination);
        }
        if (!result.record) {
            const auto* unavailable = result.outcome.get<LocalOutcome::Unavailable>();
            return reportNoRun("unavailable", unavailable ? unavailable->reason : "The drive can't be used.",
                               stopwatch.seconds(), 1);
        }
        const RunRecord& record = *result.record;
        return reportRun(record, stopwatch.seconds());
    } catch (const std::exception& error) {
        return reportError(error, stopwatch.seconds());
    }
}

} // namespace keldra::bench

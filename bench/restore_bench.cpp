// Restore throughput against a plain download of the same bodies from the same local portal, in one run:
// curl fetches every sealed body (one connection) into files in a folder, then the restore loop the
// application runs (runRestorePlan: link, download, open, write, flush, rename) restores every file into an
// empty folder on the same disk. Both run once per round, taking turns at going first, after a round that
// is not counted; the figures are the median and the spread of the counted rounds. Each side's files are
// removed and the file system synced before the other side starts: neither meets the other's removal
// still going on (its journal, the freed blocks the disk is told of).
//
// A restore must leave its files on the disk, so the baseline that decides is curl writing the files and
// flushing them (curl -o, then sync of those files). The ratio is our time divided by curl's (lower is
// better; target <= 0.60). curl to /dev/null is printed next to it, for reference.
//
// Each round also prints where the restore's time went: the run's own thread (waiting for the next item,
// waiting for written files to be in place), placing them beside it (flushing the written files, moving
// them into place, flushing their folders) and the preparing threads (added up: waiting for their turn to
// ask, from asking for a link to the body's first bytes, then receiving, opening and writing the body).
//
// Rounds are a minute apart, which the client's portal request limit needs (see the loop), so three rounds
// take a few minutes. The portal keeps its stored bodies in /dev/shm when there is one, so the disk under
// test holds only what curl and the restore write, and neither side pays for the portal's reads.
//
//   restore_bench [files, default 200] [MiB per file, default 16] [rounds, default 3]

#include "bench/BenchAccount.h"
#include "bench/BenchRunFolders.h"
#include "core/codec/Base64.h"
#include "core/memory/LargeBufferReuse.h"
#include "core/platform/MemoryInfo.h"
#include "core/seams/Clock.h"
#include "core/seams/Sleeper.h"
#include "localportal/PortalServer.h"
#include "restore/engine/RestoreEngine.h"
#include "restore/engine/RestorePrefetch.h"
#include "restore/engine/RestoreRun.h"
#include "service/api/KeldraAPI.h"
#include "service/storage/StorageTransport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/rand.h>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace keldra;
namespace fs = std::filesystem;

namespace {

// The most the restore may take of the flushed download's time.
constexpr double targetRatio = 0.60;

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class PlentyOfMemory final : public MemoryInfo {
public:
    std::uint64_t availableMemoryBytes() const override { return 1ULL << 40; }
};

// Ends the benchmark through main, so that its folders and its portal go with it.
[[noreturn]] void die(const std::string& message) {
    throw std::runtime_error(message);
}

// Runs a program to its end; its wall time.
double runSeconds(const std::vector<std::string>& arguments, const char* name) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The signals this process takes on one thread of its own are the program's again.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execvp(argv[0], argv.data());
        std::_Exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double elapsed = secondsSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        die(std::string(name) + " failed");
    }
    return elapsed;
}

// Runs curl once over every link, so it keeps one connection like the engine does; each body goes to
// outputs[i] (a file, or /dev/null).
double curlSeconds(const std::vector<std::string>& links, const std::vector<std::string>& outputs,
                   const fs::path& config) {
    {
        std::ofstream out(config);
        for (std::size_t i = 0; i < links.size(); ++i) {
            out << "url = \"" << links[i] << "\"\noutput = \"" << outputs[i] << "\"\n";
        }
    }
    return runSeconds({"curl", "--silent", "--show-error", "--fail", "--config", config.string()}, "curl");
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// "median (min-max)" of the rounds.
std::string spreadText(const std::vector<double>& values, const char* format) {
    char median_[32];
    char low[32];
    char high[32];
    std::snprintf(median_, sizeof median_, format, median(values));
    std::snprintf(low, sizeof low, format, *std::min_element(values.begin(), values.end()));
    std::snprintf(high, sizeof high, format, *std::max_element(values.begin(), values.end()));
    return std::string(median_) + " (" + low + "-" + high + ")";
}

// The processor time this process has used so far, in all its threads (the portal serving the bodies
// included), user and system.
double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Starts the kernel's peak resident size of this process afresh (Linux: 5 to clear_refs).
void resetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A line of /proc/self/status in MiB: "VmHWM" (the peak resident size since the last reset) or "VmRSS";
// 0 when unknown.
double statusMiB(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
            return std::atof(line.c_str() + field.size() + 1) / 1024;
        }
    }
    return 0;
}

// Removes a side's files and waits until the file system has settled their removal (its journal, and the
// freed blocks the disk is told of), so the side after it meets the same quiet disk whichever went first.
void removeAndSettle(const fs::path& folder) {
    fs::remove_all(folder);
    const int fd = ::open(folder.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

bool sameContent(const fs::path& file, const Bytes& expected) {
    std::ifstream in(file, std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return content.size() == expected.size() &&
           std::memcmp(content.data(), expected.data(), expected.size()) == 0;
}
} // namespace

namespace {

// The local portal, served on a thread of its own until it goes.
class ServedPortal {
public:
    explicit ServedPortal(const fs::path& dataDir) : server_(options(dataDir)) {
        server_.bind();
        serving_ = std::thread([this] { server_.run(); });
    }
    ~ServedPortal() {
        server_.stop();
        serving_.join();
    }
    ServedPortal(const ServedPortal&) = delete;
    ServedPortal& operator=(const ServedPortal&) = delete;

    std::string baseUrl() const { return server_.baseUrl(); }

private:
    static localportal::PortalOptions options(const fs::path& dataDir) {
        localportal::PortalOptions options;
        options.dataDir = dataDir;
        return options;
    }

    localportal::PortalServer server_;
    std::thread serving_;
};

int runBench(int argc, char** argv, const fs::path& work, const fs::path& portalData) {
    const int fileCount = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::size_t fileMiB = argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 16;
    const int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 3);
    const std::size_t fileBytes = fileMiB << 20;
    fs::create_directories(work);
    const ServedPortal server(portalData);

    SystemClock clock;
    ThreadSleeper sleeper;
    KeldraAPI api(clock, sleeper, server.baseUrl());
    api.setToken(bench::createAccountToken(server.baseUrl()));
    StorageTransport storage(clock, sleeper);
    PlentyOfMemory memory;
    SymmetricKey keyBytes{};
    RAND_bytes(keyBytes.data(), static_cast<int>(keyBytes.size()));
    const KeldraKey key(keyBytes);

    // Upload the files through the real upload path.
    const FlexID folder = api.createFolder("Bench", std::nullopt).id;
    Bytes plaintext(fileBytes);
    RAND_bytes(plaintext.data(), static_cast<int>(plaintext.size()));
    std::vector<RestoreItem> items;
    for (int i = 0; i < fileCount; ++i) {
        std::memcpy(plaintext.data(), &i, sizeof i); // every body differs
        const auto [iv, sealed] = key.seal(plaintext);
        const auto ticket =
            api.requestUploadURL("application/octet-stream", static_cast<std::int64_t>(sealed.size()));
        storage.upload(sealed, ticket.uploadUrl, ticket.contentType.value_or("application/octet-stream"), 0,
                       [](std::int64_t) {});
        const std::string path = "~/bench/file-" + std::to_string(i) + ".bin";
        KeldraAPI::ConfirmRequest confirm;
        confirm.s3Key = ticket.s3Key;
        confirm.encryptedName = key.sealName(path);
        confirm.mimeType = "application/octet-stream";
        confirm.sizeBytes = static_cast<std::int64_t>(plaintext.size());
        confirm.encryptedSizeBytes = static_cast<std::int64_t>(sealed.size());
        confirm.encryptionIV = base64Encode(iv);
        confirm.keyedChecksum = keyedChecksumHex(key.checksumKey(), plaintext.data(), plaintext.size());
        confirm.folderId = folder;
        const auto confirmed = api.confirmUpload(confirm);
        items.push_back(RestoreItem{confirmed.file.id, path, static_cast<std::int64_t>(plaintext.size()),
                                    "file-" + std::to_string(i) + ".bin", base64Encode(iv)});
    }
    std::vector<std::string> links;
    for (const auto& item : items) {
        links.push_back(api.requestDownloadURL(item.fileID).downloadUrl);
    }
    const double totalMB = static_cast<double>(fileBytes) * fileCount / 1e6;
    std::printf("files: %d x %zu MiB (%.0f MB), %d rounds\n", fileCount, fileMiB, totalMB, rounds);

    RestoreEngine engine(api, storage, sleeper, memory);
    auto quietFrom = std::chrono::steady_clock::now() + std::chrono::seconds(61);
    std::vector<double> nullTimes;
    std::vector<double> curlTimes;
    std::vector<double> restoreTimes;
    std::vector<double> ratios;
    // Per stage, each round's seconds.
    struct Stage {
        const char* name;
        std::atomic<std::int64_t> RestoreStageTimes::*field;
        std::vector<double> seconds;
    };
    std::vector<Stage> runStages = {
        {"waiting for the next item", &RestoreStageTimes::waitingForItems, {}},
        {"waiting for files to be in place", &RestoreStageTimes::waitingForPlacing, {}},
    };
    std::vector<Stage> placingStages = {
        {"flushing files", &RestoreStageTimes::flushingFiles, {}},
        {"moving files into place", &RestoreStageTimes::placingFiles, {}},
        {"flushing folders", &RestoreStageTimes::flushingFolders, {}},
    };
    std::vector<Stage> preparingStages = {
        {"waiting for the turn to ask", &RestoreStageTimes::waitingForTurn, {}},
        {"link to first body bytes", &RestoreStageTimes::askingForBodies, {}},
        {"receiving, opening, writing bodies", &RestoreStageTimes::receivingBodies, {}},
    };
    std::vector<double> otherTimes;
    double peakMiB = 0;
    double restoreCpu = 0; // the last restore's processor time
    double addedMiB = 0;
    // The baselines: the same sealed bodies through curl, to /dev/null and into files, then flushed.
    struct CurlTimes {
        double null = 0;
        double files = 0;
        double sync = 0;
    };
    const auto download = [&] {
        CurlTimes times;
        times.null =
            curlSeconds(links, std::vector<std::string>(links.size(), "/dev/null"), work / "null.curl");
        const fs::path downloads = work / "downloaded";
        fs::create_directories(downloads);
        std::vector<std::string> outputs;
        for (std::size_t i = 0; i < links.size(); ++i) {
            outputs.push_back((downloads / ("body-" + std::to_string(i))).string());
        }
        times.files = curlSeconds(links, outputs, work / "files.curl");
        std::vector<std::string> syncArguments{"sync", "--data", "--"};
        syncArguments.insert(syncArguments.end(), outputs.begin(), outputs.end());
        times.sync = runSeconds(syncArguments, "sync");
        removeAndSettle(downloads);
        return times;
    };
    // The restore, as the application runs it; its seconds.
    const auto restore = [&](RestoreStageTimes& stageTimes) {
        // Each restore asks the portal for one link per file, and the client admits 590 portal requests a
        // minute: the run starts a minute after the portal's last burst (the set-up, or the round before), so
        // no round measures the limiter's wait.
        std::this_thread::sleep_until(quietFrom);
        const fs::path target = work / "restored";
        RestorePlan plan{.items = items, .destination = RestoreDestination::folder(target), .key = key};
        resetPeakMemory();
        const double startMiB = statusMiB("VmRSS");
        const double cpuBefore = processCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const RestoreSummary summary = runRestorePlan(engine, plan, {}, {}, &stageTimes);
        const double restoreTime = secondsSince(start);
        restoreCpu = processCpuSeconds() - cpuBefore;
        quietFrom = std::chrono::steady_clock::now() + std::chrono::seconds(61);
        peakMiB = std::max(peakMiB, statusMiB("VmHWM"));
        addedMiB = std::max(addedMiB, statusMiB("VmHWM") - startMiB);
        if (summary.restored != fileCount || !summary.failures.empty()) {
            die("the restore did not restore every file" +
                (summary.failures.empty() ? std::string() : ": " + summary.failures.front().reason));
        }
        // The last file must be exactly what was uploaded.
        if (!sameContent(target / items.back().relativePath, plaintext)) {
            die("the restored file differs from the original");
        }
        removeAndSettle(target);
        return restoreTime;
    };
    // Round 0 is not counted: neither side's first pass pays alone for a cold start (the disk's first
    // allocations, the portal's first reads, the restore's buffers). The counted rounds take turns at going
    // first, so neither side always meets the disk still busy with the other's write-back.
    for (int round = 0; round <= rounds; ++round) {
        RestoreStageTimes stageTimes;
        CurlTimes curl;
        double restoreTime = 0;
        const bool restoreFirst = round % 2 == 0;
        if (restoreFirst) {
            restoreTime = restore(stageTimes);
            curl = download();
        } else {
            curl = download();
            restoreTime = restore(stageTimes);
        }
        const double nullTime = curl.null;
        const double fileTime = curl.files;
        const double syncTime = curl.sync;
        const double curlTime = fileTime + syncTime;
        if (round == 0) {
            std::printf("round 0 (not counted, restore first): curl -o files + sync %.2f s, restore %.2f s\n",
                        curlTime, restoreTime);
            std::fflush(stdout);
            continue;
        }

        nullTimes.push_back(nullTime);
        curlTimes.push_back(curlTime);
        restoreTimes.push_back(restoreTime);
        ratios.push_back(restoreTime / curlTime);
        std::printf(
            "round %d (%s first): curl to /dev/null %.2f s, curl -o files %.2f s + sync %.2f s = %.2f s, "
            "restore %.2f s (processor time %.2f s), ratio %.2f\n",
            round, restoreFirst ? "restore" : "curl", nullTime, fileTime, syncTime, curlTime, restoreTime,
            restoreCpu, ratios.back());
        // Each stage's seconds this round, printed on one line after `title`; their sum.
        const auto note = [&](const char* title, std::vector<Stage>& stages) {
            double sum = 0;
            std::printf("  %s:", title);
            for (Stage& stage : stages) {
                stage.seconds.push_back(RestoreStageTimes::seconds(stageTimes.*stage.field));
                sum += stage.seconds.back();
                std::printf("%s %s %.2f s", &stage == &stages.front() ? "" : ",", stage.name,
                            stage.seconds.back());
            }
            return sum;
        };
        otherTimes.push_back(restoreTime - note("restore's own thread", runStages));
        std::printf(", the rest %.2f s\n", otherTimes.back());
        note("placing files (beside the run, or on it while it waits)", placingStages);
        std::printf("\n");
        char preparing[64];
        std::snprintf(preparing, sizeof preparing, "preparing threads (%zu, added up)",
                      RestorePrefetch::defaultWorkers);
        note(preparing, preparingStages);
        std::printf("\n");
        std::fflush(stdout);
    }

    const double ratio = median(ratios);
    std::printf("peak memory while restoring: %.0f MiB, %.0f MiB more than before it started (this process, "
                "the local portal serving the bodies included; target <= 2 x %zu MiB + 100 MiB)\n",
                peakMiB, addedMiB, fileMiB);
    std::printf("curl to /dev/null:        %s s\n", spreadText(nullTimes, "%.2f").c_str());
    std::printf("curl -o files, then sync: %s s (baseline, %.1f MB/s)\n",
                spreadText(curlTimes, "%.2f").c_str(), totalMB / median(curlTimes));
    std::printf("restore:                  %s s (%.1f MB/s)\n", spreadText(restoreTimes, "%.2f").c_str(),
                totalMB / median(restoreTimes));
    std::printf("where the restore's time went (median of the rounds):\n  its own thread:\n");
    for (const Stage& stage : runStages) {
        std::printf("    %-36s %s s\n", stage.name, spreadText(stage.seconds, "%.2f").c_str());
    }
    std::printf("    %-36s %s s\n", "the rest (progress, taking items)",
                spreadText(otherTimes, "%.2f").c_str());
    std::printf("  placing files:\n");
    for (const Stage& stage : placingStages) {
        std::printf("    %-36s %s s\n", stage.name, spreadText(stage.seconds, "%.2f").c_str());
    }
    std::printf("  its %zu preparing threads, added up:\n", RestorePrefetch::defaultWorkers);
    for (const Stage& stage : preparingStages) {
        std::printf("    %-36s %s s\n", stage.name, spreadText(stage.seconds, "%.2f").c_str());
    }
    std::printf("ratio restore time / (curl -o files, then sync) time: %s (target <= %.2f) %s\n",
                spreadText(ratios, "%.2f").c_str(), targetRatio, ratio <= targetRatio ? "PASS" : "FAIL");
    return ratio <= targetRatio ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    keepLargeBuffersForReuse();
    // Each run's folders carry its process id: the work folder with the downloads and restores, and the
    // portal's stored bodies in memory-backed storage when there is some.
    const std::string prefix = "restore-bench-";
    const std::string name = prefix + std::to_string(::getpid());
    const fs::path temp = fs::temp_directory_path();
    const fs::path work = temp / name;
    const bool inMemory = fs::is_directory("/dev/shm");
    const fs::path portalData = inMemory ? fs::path("/dev/shm") / name : work / "portal";
    std::vector<fs::path> places{temp};
    if (inMemory) {
        places.emplace_back("/dev/shm");
    }
    const bench::BenchRunFolders folders(prefix, {work, portalData}, places);
    try {
        return runBench(argc, argv, work, portalData);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "restore_bench: %s\n", error.what());
        return 1;
    }
}

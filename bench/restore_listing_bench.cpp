// Restore's listing of a large backup, each against a floor measured beside it in the same run:
//
//   - drive: the catalog read (LocalCatalog::load, what Restore runs for a drive before its tree) of a drive
//     of tiny files made by the drive engine, from a cold cache, against reading each object's stored
//     metadata (its head and metadata slot) with plain parallel reads on as many threads, also from a cold
//     cache (target: at most 1.5 times the floor). The whole listing (the catalog, its conversion, the tree
//     and the search index) is timed too, against the same floor (target: at most 1.6 times).
//   - keldra: the listing of a device folder of as many files in the local portal (paging and opening every
//     sealed name, then the tree and the search index), against paging the same records and opening each
//     name into a plain list.
//
// Each prints the time, the peak memory above what the process held before, and that peak per file. The
// drive is made once (the tree of 512 B–4 KiB files, 100 a folder, fixed seed, then a drive run) in
// BENCH_CACHE (default /var/tmp/keldra-bench-listing) and reused. Cold caches need the right to drop the
// page cache (root); without it the figures say "warm".
//
//   restore_listing_bench [drive|keldra|both, default both] [files, default 400000] [rounds, default 3]

#include "BenchAccount.h"
#include "BenchPortal.h"
#include "core/codec/Base64.h"
#include "core/crypto/KeldraKey.h"
#include "core/events/ThroughputMeter.h"
#include "core/fs/UniqueFd.h"
#include "core/index/BackupIndex.h"
#include "core/seams/Clock.h"
#include "core/seams/Logger.h"
#include "core/seams/Sleeper.h"
#include "drive/catalog/LocalCatalog.h"
#include "drive/format/DriveLayout.h"
#include "drive/run/LocalBackupEngine.h"
#include "platform/volumes/LinuxVolumeProvider.h"
#include "restore/model/RestoreListing.h"
#include "service/api/KeldraAPI.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <httplib.h>
#include <malloc.h>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace keldra;
namespace fs = std::filesystem;

namespace {

constexpr int readThreads = 4;

[[noreturn]] void die(const std::string& message) {
    throw std::runtime_error(message);
}

KeldraKey benchKey() {
    SymmetricKey bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(7 * i + 1);
    }
    return KeldraKey(bytes);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A value of /proc/self/status in KiB ("VmRSS", "VmHWM").
std::int64_t statusKiB(const std::string& field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stoll(line.substr(field.size() + 1));
        }
    }
    return 0;
}

// Peak memory of one measured step: the peak resident size is reset before it, and what the process held
// before is taken off.
class PeakMemory {
public:
    PeakMemory() {
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        before_ = statusKiB("VmRSS");
    }
    std::int64_t bytes() const { return std::max<std::int64_t>(0, statusKiB("VmHWM") - before_) * 1024; }

private:
    std::int64_t before_ = 0;
};

bool dropCaches() {
    ::sync();
    std::ofstream out("/proc/sys/vm/drop_caches");
    out << "3";
    out.flush();
    return static_cast<bool>(out);
}

struct Figure {
    double seconds = 0;
    std::int64_t peakBytes = 0;
    std::int64_t files = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void print(const char* name, const std::vector<Figure>& rounds, std::int64_t files) {
    std::vector<double> seconds;
    std::int64_t peak = 0;
    for (const Figure& figure : rounds) {
        seconds.push_back(figure.seconds);
        peak = std::max(peak, figure.peakBytes);
        if (figure.files != files) {
            die(fmt::format("{} saw {} files, not {}", name, figure.files, files));
        }
    }
    std::printf("  %-28s %8.3f s (median of %zu)  peak %8.1f MiB  %7.0f bytes a file\n", name,
                median(seconds), rounds.size(), static_cast<double>(peak) / (1 << 20),
                static_cast<double>(peak) / static_cast<double>(files));
}

// ---- the drive

// Log-uniform sizes from 512 B to 4 KiB, 100 files a folder.
void makeTree(const fs::path& tree, int files) {
    std::mt19937_64 random(61);
    std::uniform_real_distribution<double> exponent(9.0, 12.0);
    std::string body(4096, 'x');
    for (int i = 0; i < files; ++i) {
        const fs::path folder = tree / fmt::format("d{:05}", i / 100);
        if (i % 100 == 0) {
            fs::create_directories(folder);
        }
        const auto size = static_cast<std::size_t>(std::pow(2.0, exponent(random)));
        for (std::size_t b = 0; b < 16; ++b) {
            body[b] = static_cast<char>(random());
        }
        std::ofstream(folder / fmt::format("file-{:07}.bin", i), std::ios::binary).write(body.data(), size);
    }
}

// The drive's device folder, made by a drive run of the tree the first time.
fs::path benchDrive(const fs::path& cache, int files) {
    const fs::path place = cache / fmt::format("drive-{}", files);
    const fs::path drive = place / "drive";
    const fs::path complete = place / "complete";
    if (!fs::exists(complete)) {
        fs::remove_all(place);
        const fs::path tree = place / "tree";
        std::printf("making a tree of %d files and copying it to a drive in %s (once)\n", files,
                    place.c_str());
        std::fflush(stdout);
        makeTree(tree, files);
        fs::create_directories(drive);
        SystemClock clock;
        NullLogger logger;
        ThroughputMeter meter;
        LinuxVolumeProvider volumes;
        RealDriveFileSystem driveFiles;
        std::optional<LocalDestination> destination = LocalDestination::fromFolder(drive, volumes, clock);
        if (!destination) {
            die("no mounted volume holds " + drive.string());
        }
        destination->id = "bench";
        destination->name = "Bench";
        BackupIndex history(place / "state", logger);
        BackupIndex driveIndex(place / "state" / "drive", logger);
        BackupSource source;
        source.id = "bench-tree";
        source.path = tree.string();
        source.addedAt = clock.now();
        LocalRunRequest request{.key = benchKey(),
                                .settings = BackupSettings::defaults(),
                                .sources = {source},
                                .destination = *destination,
                                .deviceID = "bench-device",
                                .deviceName = "Bench",
                                .trigger = "Manual",
                                .overrideMassChangeGuard = false,
                                .skipRoots = {}};
        request.settings.setupComplete = true;
        LocalBackupEngine engine(LocalEngineServices{history, meter, clock, volumes, driveFiles});
        const LocalRunResult result = engine.run(request, driveIndex, [](const EngineEvent&) {});
        if (result.outcome != LocalOutcome::completed()) {
            die("the drive run did not complete");
        }
        fs::remove_all(tree);
        std::ofstream(complete) << files << "\n";
    }
    for (const auto& root : fs::directory_iterator(drive)) {
        const fs::path device = root.path() / LocalFormat::devicesFolderName / "bench-device";
        if (fs::is_directory(device)) {
            return device;
        }
    }
    die("the drive in " + drive.string() + " holds no device folder");
}

// The floor: the objects listed and each one's head and metadata slot read, on as many threads, a fan-out
// folder at a time in the listing's order; nothing opened or decoded.
std::int64_t plainParallelRead(const fs::path& device) {
    const fs::path objects = device / LocalFormat::objectsFolderName;
    std::vector<std::string> prefixes;
    for (const auto& entry : fs::directory_iterator(objects)) {
        prefixes.push_back(entry.path().filename().string());
    }
    std::atomic<std::size_t> next{0};
    std::atomic<std::int64_t> read{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < readThreads; ++t) {
        threads.emplace_back([&] {
            std::vector<std::uint8_t> buffer(8 + LocalFormat::metadataSlotSize);
            for (std::size_t i = next++; i < prefixes.size(); i = next++) {
                DIR* dir = ::opendir((objects / prefixes[i]).c_str());
                if (!dir) {
                    continue;
                }
                std::vector<std::string> names;
                while (const dirent* entry = ::readdir(dir)) {
                    const std::string_view name(entry->d_name);
                    if (name.ends_with(LocalFormat::objectExtension)) {
                        names.emplace_back(name);
                    }
                }
                for (const std::string& name : names) {
                    const UniqueFd fd(::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_CLOEXEC));
                    if (fd && ::pread(fd.get(), buffer.data(), buffer.size(), 0) > 0) {
                        ++read;
                    }
                }
                ::closedir(dir);
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    return read;
}

template <class Work> Figure measure(bool cold, const Work& work) {
    if (cold) {
        dropCaches();
    }
    const PeakMemory memory;
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t files = work();
    return Figure{secondsSince(start), memory.bytes(), files};
}

void benchDriveListing(const fs::path& cache, int files, int rounds) {
    const fs::path device = benchDrive(cache, files);
    const KeldraKey key = benchKey();
    const bool cold = dropCaches();
    std::printf("drive: %d tiny files on the drive, %s cache, %d threads\n", files, cold ? "cold" : "warm",
                readThreads);
    std::vector<Figure> floor, catalog, listing;
    for (int round = 0; round < rounds; ++round) {
        const auto readFloor = [&] {
            floor.push_back(measure(cold, [&] { return plainParallelRead(device); }));
        };
        const auto readCatalog = [&] {
            catalog.push_back(measure(cold, [&] {
                const LocalCatalog::Catalog read = LocalCatalog::load(device, key);
                std::int64_t objects = 0;
                for (const auto& [path, entries] : read) {
                    objects += static_cast<std::int64_t>(entries.size());
                }
                return objects;
            }));
        };
        // Each goes first in turn, so neither pays alone for what the other left behind.
        if (round % 2 == 0) {
            readFloor();
            readCatalog();
        } else {
            readCatalog();
            readFloor();
        }
        listing.push_back(measure(cold, [&] {
            const RestoreListing whole = RestoreListing::ofDriveFolder(device, key);
            return static_cast<std::int64_t>(whole.catalog->versionCount());
        }));
    }
    print("floor (plain parallel reads)", floor, files);
    print("catalog read", catalog, files);
    print("whole listing (tree, search)", listing, files);
    std::vector<double> ratio;
    for (int round = 0; round < rounds; ++round) {
        ratio.push_back(catalog[round].seconds / floor[round].seconds);
    }
    std::printf("  catalog read / floor: %.2f (target at most 1.5)\n", median(ratio));
    std::vector<double> wholeRatio;
    for (int round = 0; round < rounds; ++round) {
        wholeRatio.push_back(listing[round].seconds / floor[round].seconds);
    }
    std::printf("  whole listing / floor: %.2f (target at most 1.6)\n", median(wholeRatio));
}

// ---- the Keldra

void benchKeldraListing(int files, int rounds) {
    bench::BenchPortal portal("keldra-listing-bench");
    SystemClock clock;
    ThreadSleeper sleeper;
    KeldraAPI api(clock, sleeper, portal.baseUrl(), bench::BenchPortal::requestLimit);
    api.setToken(bench::createAccountToken(portal.baseUrl()));
    const KeldraKey key = benchKey();
    const FlexID backups = api.createFolder("Backups", std::nullopt).id;
    const FlexID device = api.createFolder("Bench", backups).id;

    std::printf("keldra: seeding %d files in the local portal\n", files);
    std::fflush(stdout);
    httplib::Client control(portal.baseUrl());
    control.set_read_timeout(600, 0);
    constexpr int batch = 5000;
    for (int first = 0; first < files; first += batch) {
        nlohmann::json entries = nlohmann::json::array();
        for (int i = first; i < std::min(files, first + batch); ++i) {
            const std::string path = fmt::format("~/tree/d{:05}/file-{:07}.bin", i / 100, i);
            entries.push_back({{"folder_id", device.jsonValue()},
                               {"encrypted_name", key.sealName(path)},
                               {"size_bytes", 2048},
                               {"body_base64", ""},
                               {"checksum_sha256", std::string(64, 'a')}});
        }
        const nlohmann::json body{{"email", "bench@example.com"}, {"files", entries}};
        const auto answer = control.Post("/_control/files", body.dump(), "application/json");
        if (!answer || answer->status != 201) {
            die("the local portal did not take the files");
        }
    }

    std::printf("keldra: %d files in one device folder on the local portal\n", files);
    std::vector<Figure> floor, listing;
    for (int round = 0; round < rounds; ++round) {
        const auto readFloor = [&] {
            floor.push_back(measure(false, [&] {
                const std::vector<KeldraFile> records = api.listAllFiles(device, std::nullopt);
                std::vector<std::string> names;
                names.reserve(records.size());
                for (const KeldraFile& record : records) {
                    const std::string& sealed = *record.encryptedName;
                    const auto dot = sealed.find('.');
                    const auto nonce = base64Decode(std::string_view(sealed).substr(0, dot));
                    const auto text = base64Decode(std::string_view(sealed).substr(dot + 1));
                    names.push_back(toString(key.open(*text, *nonce)));
                }
                return static_cast<std::int64_t>(names.size());
            }));
        };
        const auto readListing = [&] {
            listing.push_back(measure(false, [&] {
                const RestoreListing whole = RestoreListing::ofKeldraFolder(api, device, key);
                return static_cast<std::int64_t>(whole.catalog->versionCount());
            }));
        };
        if (round % 2 == 0) {
            readFloor();
            readListing();
        } else {
            readListing();
            readFloor();
        }
    }
    print("floor (pages, names opened)", floor, files);
    print("whole listing (tree, search)", listing, files);
    std::vector<double> ratio;
    for (int round = 0; round < rounds; ++round) {
        ratio.push_back(listing[round].seconds / floor[round].seconds);
    }
    std::printf("  listing / floor: %.2f\n", median(ratio));
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string what = argc > 1 ? argv[1] : "both";
        const int files = argc > 2 ? std::stoi(argv[2]) : 400000;
        const int rounds = argc > 3 ? std::stoi(argv[3]) : 3;
        const char* cache = std::getenv("BENCH_CACHE");
        if (what != "drive" && what != "keldra" && what != "both") {
            die("usage: restore_listing_bench [drive|keldra|both] [files] [rounds]");
        }
        if (what != "keldra") {
            benchDriveListing(cache ? cache : "/var/tmp/keldra-bench-listing", files, rounds);
        }
        if (what != "drive") {
            benchKeldraListing(files, rounds);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "restore_listing_bench: %s\n", error.what());
        return 1;
    }
    return 0;
}

#pragma once

#include "core/events/ThroughputMeter.h"
#include "core/index/BackupIndex.h"
#include "core/scan/ScanFileSystem.h"
#include "core/seams/Clock.h"
#include "core/settings/SourceProbe.h"
#include "drive/catalog/CatalogObjectReader.h"
#include "drive/destination/VolumeProvider.h"
#include "drive/run/DriveFileSystem.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace keldra {

// When a drive run flushes the copies it has moved into place and records them: whichever limit is
// reached first. Fewer flushes make small files fast; the limits bound what a crash can cost. Each flush
// costs the drive a journal commit and a cache flush whatever the group holds, so a group of small files
// is closed by its age or its size long before by its count.
struct CopyGroupLimits {
    std::size_t files = 4096;
    std::int64_t bytes = 64 * 1024 * 1024;
    std::chrono::milliseconds age{1000};
    // The run's first group holds at most this many: its copies are recorded, and shown as done, moments
    // after the first is written, where a full group would keep the run at "0 files" for a second.
    std::size_t firstFiles = 256;
};

// The long-lived services a drive run works with; all outlive the engine.
struct LocalEngineServices {
    // The account's main index: the runs and run_failures rows of drive runs go here, beside the cloud runs.
    BackupIndex& history;
    ThroughputMeter& meter;
    const Clock& clock;
    const VolumeProvider& volumes;
    const DriveFileSystem& driveFiles;
    // Null: the real file system.
    const SourceProbe* sourceProbe = nullptr;
    const ScanFileSystem* scanFileSystem = nullptr;
    CopyGroupLimits copyGroup = {};
    // How many threads write small objects side by side (one: every object on the run's own thread). More
    // than the cores: a writer waits on a cold source file's read or the drive much of its time, and objects
    // settle in the run's order, so one slow file holds the others back while few are in flight (a first run
    // of 160,000 tiny files on three cores, caches dropped: 12.1-12.5 s with eight, 14.3-14.9 s with four).
    std::size_t objectWriters = 8;
    // Reads each object's metadata when a run seeds a new index from the drive's catalog; null: the drive
    // format's reader.
    const LocalCatalog::ObjectReader* catalogReader = nullptr;
    // Where the run counts its work ahead of the scan (SourceCount); null: the real file system.
    const ScanFileSystem* countFileSystem = nullptr;
};

} // namespace keldra

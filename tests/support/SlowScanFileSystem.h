#pragma once

#include "core/scan/ScanFileSystem.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace keldra::test {

// The real file system, each entry's metadata read taking `delay` longer: a scan of a few thousand files
// lasts as long as one of hundreds of thousands, so what a run shows while its scan goes on can be watched.
class SlowScanFileSystem final : public ScanFileSystem {
public:
    std::atomic<std::chrono::microseconds> delay{std::chrono::microseconds(0)};

    std::unique_ptr<DirectoryListing> openDirectory(int at, const char* name, bool followLink,
                                                    int& error) const override {
        return real_.openDirectory(at, name, followLink, error);
    }
    int status(int at, const char* name, bool followLink, struct stat& out) const override {
        if (const std::chrono::microseconds wait = delay.load(); wait.count() > 0) {
            std::this_thread::sleep_for(wait);
        }
        return real_.status(at, name, followLink, out);
    }

private:
    PosixScanFileSystem real_;
};

} // namespace keldra::test

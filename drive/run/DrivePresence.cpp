/*
 * Watches on its own thread, every half second, whether the held backup folder is still at its
 * path; once it is not, marks the drive gone and stops the run. The destructor stops and joins
 * that thread.
 */
#include "drive/run/DrivePresence.h"

#include <chrono>

namespace keldra {

namespace {

constexpr std::chrono::milliseconds lookEvery{500};

} // namespace

DrivePresence::DrivePresence(const HeldBackupFolder& backupFolder, CancelSource stopRun)
    : backupFolder_(backupFolder), stopRun_(std::move(stopRun)),
      thread_([this](const std::stop_token& stop) { watch(stop); }) {}

DrivePresence::~DrivePresence() {
    // Wakes the wait in watch at once, since it waits on this stop token, so the join never sits
    // out the half second.
    thread_.request_stop();
    thread_.join();
}

void DrivePresence::watch(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        if (!backupFolder_.isAtItsPath()) {
            gone_.store(true);
            stopRun_.request_stop();
            return;
        }
        // Woken at once when the run ends.
        wake_.wait_for(lock, stop, lookEvery, [] { return false; });
    }
}

} // namespace keldra

#pragma once

#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <pthread.h>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace keldra::bench {

// The folders of one benchmark run, named "<prefix><process id>" in the places it keeps its files: removed
// when the run ends, also when a signal stops it (SIGINT, SIGTERM, SIGHUP). A run killed outright cannot
// remove its own, so each run first removes the folders of earlier runs whose process is gone.
//
// Make it before any other thread starts: it blocks those signals for every thread and takes them itself.
class BenchRunFolders {
public:
    BenchRunFolders(std::string prefix, std::vector<std::filesystem::path> folders,
                    const std::vector<std::filesystem::path>& places)
        : prefix_(std::move(prefix)), folders_(std::move(folders)) {
        sweepEarlierRuns(places);
        sigemptyset(&signals_);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1}) {
            sigaddset(&signals_, signal);
        }
        pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
        watcher_ = std::thread([this] {
            int signal = 0;
            sigwait(&signals_, &signal);
            if (signal == SIGUSR1) {
                return; // the run ended normally
            }
            removeAll();
            std::_Exit(128 + signal);
        });
    }
    ~BenchRunFolders() {
        pthread_kill(watcher_.native_handle(), SIGUSR1);
        watcher_.join();
        removeAll();
    }
    BenchRunFolders(const BenchRunFolders&) = delete;
    BenchRunFolders& operator=(const BenchRunFolders&) = delete;

private:
    // Other threads may still write while a signal ends the run: a folder that is not gone at once is
    // tried again a few times.
    void removeAll() const {
        for (const auto& folder : folders_) {
            for (int attempt = 0; attempt < 5; ++attempt) {
                std::error_code error;
                std::filesystem::remove_all(folder, error);
                if (!std::filesystem::exists(folder, error)) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
    }

    // Folders of this benchmark whose process no longer runs.
    void sweepEarlierRuns(const std::vector<std::filesystem::path>& places) const {
        std::vector<std::filesystem::path> stale;
        for (const auto& place : places) {
            std::error_code error;
            for (std::filesystem::directory_iterator it(place, error), end; !error && it != end;
                 it.increment(error)) {
                const std::string name = it->path().filename().string();
                if (!name.starts_with(prefix_)) {
                    continue;
                }
                const std::string_view digits = std::string_view(name).substr(prefix_.size());
                pid_t pid = 0;
                const auto [stop, parsed] =
                    std::from_chars(digits.data(), digits.data() + digits.size(), pid);
                if (parsed != std::errc{} || stop != digits.data() + digits.size() || pid <= 0 ||
                    pid == ::getpid()) {
                    continue;
                }
                // Still running, or not ours to ask about: left alone.
                if (::kill(pid, 0) == 0 || errno != ESRCH) {
                    continue;
                }
                stale.push_back(it->path());
            }
        }
        for (const auto& folder : stale) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }

    std::string prefix_;
    std::vector<std::filesystem::path> folders_;
    sigset_t signals_{};
    std::thread watcher_;
};

} // namespace keldra::bench

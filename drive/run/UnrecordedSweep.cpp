#include "drive/run/UnrecordedSweep.h"

#include "drive/format/LocalFormat.h"

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace keldra {

UnrecordedSweep::UnrecordedSweep(const DriveFileSystem& files, GroupFlush flush,
                                 std::filesystem::path deviceFolder, std::vector<std::string> ids,
                                 CancelToken cancel)
    : files_(files), flush_(std::move(flush)), deviceFolder_(std::move(deviceFolder)), ids_(std::move(ids)),
      cancel_(std::move(cancel)) {
    try {
        result_ = std::async(std::launch::async, [this] { return sweep(); });
    } catch (const std::system_error&) {
        // No thread to spare: the sweep runs on the run's thread when it is finished.
        result_ = std::async(std::launch::deferred, [this] { return sweep(); });
    }
}

UnrecordedSweep::~UnrecordedSweep() {
    // A sweep left to run on the run's thread (no thread to spare) and never finished is not begun now.
    if (result_.valid() && result_.wait_for(std::chrono::seconds(0)) != std::future_status::deferred) {
        result_.wait();
    }
}

UnrecordedSweep::Result UnrecordedSweep::finish() {
    return result_.get();
}

void UnrecordedSweep::readAhead(std::size_t first, std::size_t step, const std::stop_token& stop) const {
    for (std::size_t index = first; index < ids_.size(); index += step) {
        if (stop.stop_requested() || cancel_.stop_requested()) {
            return;
        }
        struct stat status {};
        (void)::fstatat(flush_.folder(), LocalFormat::objectPath({}, ids_[index]).c_str(), &status,
                        AT_SYMLINK_NOFOLLOW);
    }
}

UnrecordedSweep::Result UnrecordedSweep::sweep() const {
    // Each removal first waits for the drive to read the object's folder entry and inode, one at a time: a
    // few readers look at the objects side by side (only looking), so the drive reads them together and the
    // removals find them read. Stopped and joined as the sweep ends.
    std::vector<std::jthread> readers;
    try {
        for (std::size_t reader = 0; reader < readersAhead; ++reader) {
            readers.emplace_back(
                [this, reader](const std::stop_token& stop) { readAhead(reader, readersAhead, stop); });
        }
    } catch (const std::system_error&) {
        // No thread to spare: the removals read what they need themselves.
    }
    Result result;
    // Removed by this sweep: gone once the removals are flushed.
    std::vector<std::string> removed;
    for (const std::string& id : ids_) {
        if (cancel_.stop_requested()) {
            result.stop = Stop::cancelled;
            break;
        }
        // A drive gone from its mount point ends the sweep at once: what is left stays listed for the run
        // that finds it again.
        if (!folderIsHeldAt(flush_.folder(), deviceFolder_)) {
            result.stop = Stop::disconnected;
            break;
        }
        // Through the device folder the run holds, never through its path: an emptied mount point answers
        // "no such file" for an object still on the drive. A missing object, or a link or file in a
        // folder's place (never followed), means the object is not on the drive; any other failure keeps
        // it listed for the next run.
        const std::error_code problem = files_.removeItemAt(flush_.folder(), LocalFormat::objectPath({}, id));
        if (problem && problem != std::errc::no_such_file_or_directory &&
            problem != std::errc::not_a_directory && problem != std::errc::too_many_symbolic_link_levels) {
            if (!folderIsHeldAt(flush_.folder(), deviceFolder_)) {
                result.stop = Stop::disconnected;
                break;
            }
            continue;
        }
        (problem ? result.gone : removed).push_back(id);
    }
    flushRemovals(removed, result);
    return result;
}

void UnrecordedSweep::flushRemovals(const std::vector<std::string>& removed, Result& result) const {
    // Not known to be durable: they stay listed, and the next run removes them again or finds them gone.
    if (removed.empty() || !flushObjectRemovals(files_, flush_, removed)) {
        return;
    }
    result.gone.insert(result.gone.end(), removed.begin(), removed.end());
}

} // namespace keldra

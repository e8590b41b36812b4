#pragma once

#include "drive/catalog/CatalogObjectReader.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace keldra::test {

// The drive format's reader, a few milliseconds slower per object, counting what it read: a drive of a few
// hundred objects reads as long as one of hundreds of thousands. It can be held part way, so a test catches
// the read where it wants it: after `holdAfter(n)`, the objects past the next n wait until `release()` (a
// test that holds it releases it before the model goes, or the model's end waits for it).
class PacedCatalogReader final : public LocalCatalog::ObjectReader {
public:
    std::optional<LocalFormat::Metadata> read(int folder, const char* fileName, std::string_view objectID,
                                              const SymmetricKey& content) const override {
        {
            std::unique_lock lock(mutex_);
            released_.wait(lock, [&] { return !holdAfter_ || started_ < *holdAfter_; });
            ++started_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
        auto meta = real_.read(folder, fileName, objectID, content);
        std::lock_guard lock(mutex_);
        ++reads_[std::string(objectID)];
        ++total_;
        return meta;
    }

    // Objects past the next `count` wait.
    void holdAfter(std::size_t count) {
        {
            std::lock_guard lock(mutex_);
            holdAfter_ = started_ + count;
        }
        released_.notify_all();
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            holdAfter_.reset();
        }
        released_.notify_all();
    }

    std::size_t reads() const {
        std::lock_guard lock(mutex_);
        return total_;
    }
    int mostReadsOfOneObject() const {
        std::lock_guard lock(mutex_);
        int most = 0;
        for (const auto& [id, count] : reads_) {
            most = std::max(most, count);
        }
        return most;
    }

private:
    LocalCatalog::FormatObjectReader real_;
    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    std::optional<std::size_t> holdAfter_;
    mutable std::size_t started_ = 0;
    mutable std::size_t total_ = 0;
    mutable std::map<std::string, int> reads_;
};

} // namespace keldra::test

#include "drive/run/ObjectWriters.h"

namespace keldra {

ObjectWriters::ObjectWriters(std::size_t threads) {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        threads_.emplace_back([this](const std::stop_token& stop) { work(stop); });
    }
}

ObjectWriters::~ObjectWriters() {
    for (std::jthread& thread : threads_) {
        thread.request_stop();
    }
    queued_.notify_all();
    // Each jthread joins here, once the queue is empty.
}

std::future<void> ObjectWriters::submit(std::function<void()> job) {
    std::packaged_task<void()> task(std::move(job));
    std::future<void> done = task.get_future();
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(task));
    }
    queued_.notify_one();
    return done;
}

void ObjectWriters::work(const std::stop_token& stop) {
    for (;;) {
        std::packaged_task<void()> task;
        {
            std::unique_lock lock(mutex_);
            // A stop still runs what was handed out: each job's result is waited for.
            queued_.wait(lock, stop, [this] { return !jobs_.empty(); });
            if (jobs_.empty()) {
                return;
            }
            task = std::move(jobs_.front());
            jobs_.pop_front();
        }
        task();
    }
}

} // namespace keldra

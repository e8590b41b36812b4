#include "drive/run/ObjectWriters.h"

namespace keldra {

ObjectWriters::ObjectWriters(std::size_t threads) {
    threads_.reserve(threads + 1);
    for (std::size_t i = 0; i < threads; ++i) {
        threads_.emplace_back([this](const std::stop_token& stop) { work(stop); });
    }
    if (threads > 0) {
        threads_.emplace_back([this](const std::stop_token& stop) { workAhead(stop); });
    }
}

ObjectWriters::~ObjectWriters() {
    for (std::jthread& thread : threads_) {
        thread.request_stop();
    }
    queued_.notify_all();
    aheadQueued_.notify_all();
    // Each jthread joins here, once the queue is empty.
}

std::future<void> ObjectWriters::submit(std::function<void()> job, std::function<void()> ahead) {
    std::packaged_task<void()> task(std::move(job));
    std::future<void> done = task.get_future();
    bool wakeAhead = false;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(task));
        if (ahead) {
            aheads_.push_back(Ahead{submitted_, std::move(ahead)});
            wakeAhead = true;
        }
        ++submitted_;
    }
    queued_.notify_one();
    if (wakeAhead) {
        aheadQueued_.notify_one();
    }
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
            ++taken_;
        }
        task();
    }
}

void ObjectWriters::workAhead(const std::stop_token& stop) {
    for (;;) {
        std::function<void()> step;
        {
            std::unique_lock lock(mutex_);
            // A step is only a hint: a stop drops those not taken.
            if (!aheadQueued_.wait(lock, stop, [this] { return !aheads_.empty(); }) ||
                stop.stop_requested()) {
                return;
            }
            Ahead next = std::move(aheads_.front());
            aheads_.pop_front();
            if (next.job < taken_) {
                continue; // a writer got there first
            }
            step = std::move(next.step);
        }
        step();
    }
}

} // namespace keldra

#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace keldra {

// A few threads that create, write and rename small objects side by side, each in the fan-out folder its
// identifier picks, so the file system serves them in parallel. The run hands out jobs in its own order
// and takes their results back in that order; everything else (the index, events, failures) stays on the
// run's thread.
class ObjectWriters {
public:
    explicit ObjectWriters(std::size_t threads);
    // Runs the jobs already handed out, then joins the threads.
    ~ObjectWriters();
    ObjectWriters(const ObjectWriters&) = delete;
    ObjectWriters& operator=(const ObjectWriters&) = delete;

    std::size_t size() const { return threads_.size(); }

    // Queues one job; the future is ready once it has run. The job must not throw.
    std::future<void> submit(std::function<void()> job);

private:
    void work(const std::stop_token& stop);

    std::mutex mutex_;
    std::condition_variable_any queued_;
    std::deque<std::packaged_task<void()>> jobs_;
    std::vector<std::jthread> threads_; // last: started once everything above is set
};

} // namespace keldra

#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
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
//
// A job may come with a step to take ahead of it (asking the kernel to read its source): one more thread
// takes those steps in the jobs' order while the jobs wait for a writer, and skips the step of a job a
// writer has already taken. Writers blocked on cold reads of small files left the cores idle a third of
// the time; read ahead, those reads are in flight while the writers seal and write.
class ObjectWriters {
public:
    explicit ObjectWriters(std::size_t threads);
    // Runs the jobs already handed out, then joins the threads.
    ~ObjectWriters();
    ObjectWriters(const ObjectWriters&) = delete;
    ObjectWriters& operator=(const ObjectWriters&) = delete;

    std::size_t size() const { return threads_.size(); }

    // Queues one job; the future is ready once it has run. Neither the job nor `ahead` may throw; `ahead`
    // must be safe to run beside the job (it is only a hint).
    std::future<void> submit(std::function<void()> job, std::function<void()> ahead = {});

private:
    void work(const std::stop_token& stop);
    void workAhead(const std::stop_token& stop);

    std::mutex mutex_;
    std::condition_variable_any queued_;
    std::deque<std::packaged_task<void()>> jobs_;
    // The jobs' steps ahead, by the job's place in the order of submission.
    struct Ahead {
        std::uint64_t job = 0;
        std::function<void()> step;
    };
    std::condition_variable_any aheadQueued_;
    std::deque<Ahead> aheads_;
    std::uint64_t submitted_ = 0;
    std::uint64_t taken_ = 0;           // jobs taken by a writer, in the order of submission
    std::vector<std::jthread> threads_; // last: started once everything above is set
};

} // namespace keldra

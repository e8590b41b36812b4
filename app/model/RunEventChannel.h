#pragma once

#include "core/events/EngineEvent.h"

#include <QObject>
#include <QPointer>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace keldra {

// Carries one engine run's events from the engine's worker thread to the UI thread, in order. The engine's
// handler only appends and, when nothing is scheduled yet, queues one drain to the UI thread. Whoever takes
// the run's result on the UI thread drains the channel first, so every event of a run is applied before
// its result, whatever order the event loop delivers things in. Events that came together are applied
// together, and `drained` hears when a drain applied some, so the model can announce their changes once.
// A drain from the event loop applies events for a slice of time at most and leaves the rest to the next
// one, queued behind what the loop has waiting: an engine that sends events as fast as they are applied
// (a refusal per file) never keeps the window from its keys.
class RunEventChannel : public std::enable_shared_from_this<RunEventChannel> {
public:
    using Apply = std::function<void(const EngineEvent&)>;
    using Drained = std::function<void()>;

    // The longest a drain from the event loop applies events before it lets the loop go on.
    static constexpr std::chrono::milliseconds defaultSlice{20};

    // `context` lives on the UI thread and outlives every worker job that holds the channel.
    static std::shared_ptr<RunEventChannel> make(QObject* context, Apply apply, Drained drained = {},
                                                 std::chrono::milliseconds slice = defaultSlice);

    // The engine's event handler (any thread).
    EngineEventHandler handler();
    // Applies every event received so far (UI thread).
    void drain();

private:
    RunEventChannel(QObject* context, Apply apply, Drained drained, std::chrono::milliseconds slice)
        : context_(context), apply_(std::move(apply)), drained_(std::move(drained)), slice_(slice) {}
    void push(const EngineEvent& event);
    void queueDrain();
    // Applies events until none is left or, with a deadline, until it has passed; true when none is left.
    bool apply(std::optional<std::chrono::steady_clock::time_point> deadline);

    QPointer<QObject> context_;
    Apply apply_;
    Drained drained_;
    std::chrono::milliseconds slice_;
    std::mutex mutex_;
    std::deque<EngineEvent> pending_;
    bool drainQueued_ = false;
    // Taken from `pending_` but not yet applied when a drain's slice ran out (UI thread only).
    std::deque<EngineEvent> taken_;
};

} // namespace keldra

/*
 * Each event goes from the engine's thread into `pending_` under the mutex, and only the first
 * push since the last empty drain posts a callback to the context's thread. The callback moves the
 * pending events into `taken_` and applies them within a time slice, posting itself again until
 * none are left. `drain` runs the same loop with no deadline.
 */
#include "app/model/RunEventChannel.h"

#include <QMetaObject>

namespace keldra {

std::shared_ptr<RunEventChannel> RunEventChannel::make(QObject* context, Apply apply, Drained drained,
                                                       std::chrono::milliseconds slice) {
    // The constructor is private, so `make` uses plain `new`; the channel must be owned by a
    // `shared_ptr` for `weak_from_this` in `handler` and `queueDrain` to work.
    return std::shared_ptr<RunEventChannel>(
        new RunEventChannel(context, std::move(apply), std::move(drained), slice));
}

EngineEventHandler RunEventChannel::handler() {
    // Holding only a weak pointer, a handler that outlives the channel drops its events instead of
    // keeping the channel alive.
    std::weak_ptr<RunEventChannel> weak = weak_from_this();
    return [weak](const EngineEvent& event) {
        if (auto channel = weak.lock()) {
            channel->push(event);
        }
    };
}

void RunEventChannel::push(const EngineEvent& event) {
    bool queue = false;
    {
        std::lock_guard lock(mutex_);
        pending_.push_back(event);
        // `drainQueued_` is cleared only in `apply`, under this mutex, when it finds `pending_`
        // empty. So a push that races with a drain's end is either picked up by that drain's swap
        // or finds the flag false and posts a new drain.
        queue = !drainQueued_;
        drainQueued_ = true;
    }
    if (queue) {
        queueDrain();
    }
}

void RunEventChannel::queueDrain() {
    // With the context gone, `drainQueued_` stays true and later pushes post nothing; their events
    // wait for an explicit `drain`.
    if (!context_) {
        return;
    }
    std::weak_ptr<RunEventChannel> weak = weak_from_this();
    QMetaObject::invokeMethod(
        context_.data(),
        [weak] {
            auto channel = weak.lock();
            if (channel && !channel->apply(std::chrono::steady_clock::now() + channel->slice_)) {
                // Posted behind what the loop has waiting (keys, paints): the rest comes next.
                channel->queueDrain();
            }
        },
        Qt::QueuedConnection);
}

void RunEventChannel::drain() {
    apply(std::nullopt);
}

bool RunEventChannel::apply(std::optional<std::chrono::steady_clock::time_point> deadline) {
    bool applied = false;
    bool done = false;
    for (;;) {
        // The loop refills only once `taken_` is empty, so events left over from a cut-off slice
        // are applied before newer ones and order is kept.
        if (taken_.empty()) {
            std::lock_guard lock(mutex_);
            taken_.swap(pending_);
            if (taken_.empty()) {
                drainQueued_ = false;
                done = true;
                break;
            }
        }
        const EngineEvent event = std::move(taken_.front());
        taken_.pop_front();
        apply_(event);
        applied = true;
        // The deadline is checked after each event, so every slice applies at least one. With a 20
        // ms slice and 8 ms events, three run (8, 16, 24 ms).
        if (deadline && std::chrono::steady_clock::now() >= *deadline) {
            break;
        }
    }
    // The callback runs once per call that applied anything, not once per event.
    if (applied && drained_) {
        drained_();
    }
    return done;
}

} // namespace keldra

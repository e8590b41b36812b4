#include "app/model/RunEventChannel.h"
#include "tests/support/QtApp.h"

#include <gtest/gtest.h>

namespace keldra::test {
namespace {

using namespace std::chrono_literals;

// An engine that sends its events as fast as they are applied (a refusal per file): each applied event
// brings the next. A drain from the event loop applies a slice of them and lets the loop go on, so what the
// loop had waiting (a key) has its turn while the engine still sends; the drain before the run's result
// applies every event, in order.
TEST(RunEventChannel, ADrainFromTheLoopLetsItGoOnAndTheLastDrainAppliesEverything) {
    qtApp();
    QObject context;
    constexpr int sent = 100'000;
    int applied = 0;
    bool inOrder = true;
    EngineEventHandler handler;
    // A slice of no time: each drain from the loop applies one event.
    const auto channel = RunEventChannel::make(
        &context,
        [&](const EngineEvent& event) {
            const auto* progress = event.get<EngineEvent::Progress>();
            inOrder = inOrder && progress && progress->progress.filesDone == applied;
            if (++applied < sent) {
                RunProgress next;
                next.filesDone = applied;
                handler(EngineEvent::progress(next));
            }
        },
        {}, 0ms);
    handler = channel->handler();
    handler(EngineEvent::progress(RunProgress{}));
    std::optional<int> appliedAtKey;
    QMetaObject::invokeMethod(
        &context, [&] { appliedAtKey = applied; }, Qt::QueuedConnection);
    ASSERT_TRUE(runUntil([&] { return appliedAtKey.has_value(); }));
    EXPECT_LE(*appliedAtKey, 2) << "the loop waited for the engine";
    channel->drain();
    EXPECT_EQ(applied, sent);
    EXPECT_TRUE(inOrder);
}

} // namespace
} // namespace keldra::test

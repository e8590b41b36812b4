#include "design/access/ReaderPace.h"

#include <QTimer>
#include <QWidget>
#include <chrono>
#include <optional>
#include <utility>

namespace keldra {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds pace{1000};

// When an element last told a change and what it holds back; a child of the element, so it goes with it.
class ReaderPace : public QObject {
public:
    explicit ReaderPace(QObject* element) : QObject(element) {
        setObjectName(QStringLiteral("keldra_reader_pace"));
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, &ReaderPace::release);
    }

    bool tellsNow(std::function<void()> tell) {
        const Clock::time_point now = Clock::now();
        if (!timer_.isActive() && (!toldAt_ || now - *toldAt_ >= pace)) {
            toldAt_ = now;
            return true;
        }
        held_ = std::move(tell);
        if (!timer_.isActive())
            timer_.start(std::chrono::duration_cast<std::chrono::milliseconds>(pace - (now - *toldAt_)));
        return false;
    }

    // What was held is told as if the pace were over: the tell passes through tellsNow again.
    void release() {
        timer_.stop();
        std::function<void()> tell = std::exchange(held_, {});
        toldAt_.reset();
        if (tell)
            tell();
    }

    // The focused element tells at once; its pace starts again from there.
    void toldFocused() {
        timer_.stop();
        held_ = {};
        toldAt_ = Clock::now();
    }

private:
    QTimer timer_;
    std::function<void()> held_;
    std::optional<Clock::time_point> toldAt_;
};

ReaderPace* paceOf(QObject* element) {
    return element->findChild<ReaderPace*>(QStringLiteral("keldra_reader_pace"), Qt::FindDirectChildrenOnly);
}

} // namespace

bool olTellsNow(QObject* element, std::function<void()> tell) {
    if (element == nullptr)
        return true;
    ReaderPace* known = paceOf(element);
    const auto* widget = qobject_cast<const QWidget*>(element);
    if (widget != nullptr && widget->hasFocus()) {
        if (known != nullptr)
            known->toldFocused();
        return true;
    }
    return (known != nullptr ? known : new ReaderPace(element))->tellsNow(std::move(tell));
}

void olTellHeld(QObject* element) {
    if (element == nullptr)
        return;
    if (ReaderPace* known = paceOf(element))
        known->release();
}

} // namespace keldra

#include "design/access/ReaderPace.h"

#include <QEvent>
#include <QMetaObject>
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

    bool tellsNow(std::function<void()> tell, bool shown) {
        // Hidden (a page not shown, the closed popover): no reader is there. One that may have read the
        // element while it showed learns what changed as it shows again; one never told of it while shown
        // (a window being built) reads it fresh.
        if (!shown) {
            if (!toldShown_)
                return false;
            held_ = std::move(tell);
            if (!watchingShow_) {
                parent()->installEventFilter(this);
                watchingShow_ = true;
            }
            return false;
        }
        const Clock::time_point now = Clock::now();
        if (!timer_.isActive() && (!toldAt_ || now - *toldAt_ >= pace)) {
            toldAt_ = now;
            toldShown_ = true;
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
        stopWatchingShow();
        std::function<void()> tell = std::exchange(held_, {});
        toldAt_.reset();
        if (tell)
            tell();
    }

    // The focused element tells at once; its pace starts again from there.
    void toldFocused() {
        timer_.stop();
        stopWatchingShow();
        held_ = {};
        toldAt_ = Clock::now();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Told once the show is done, after the bridge has told the element showing.
        if (watched == parent() && event->type() == QEvent::Show)
            QMetaObject::invokeMethod(this, &ReaderPace::release, Qt::QueuedConnection);
        return false;
    }

private:
    void stopWatchingShow() {
        if (watchingShow_) {
            parent()->removeEventFilter(this);
            watchingShow_ = false;
        }
    }

    QTimer timer_;
    std::function<void()> held_;
    std::optional<Clock::time_point> toldAt_;
    bool watchingShow_ = false;
    bool toldShown_ = false;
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
    const bool shown = widget == nullptr || widget->isVisible();
    return (known != nullptr ? known : new ReaderPace(element))->tellsNow(std::move(tell), shown);
}

void olTellHeld(QObject* element) {
    if (element == nullptr)
        return;
    if (ReaderPace* known = paceOf(element))
        known->release();
}

} // namespace keldra

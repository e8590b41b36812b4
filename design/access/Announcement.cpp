#include "design/access/Announcement.h"

#include "design/access/OLAccessibleControl.h"
#include "design/access/ReaderEvents.h"
#include "design/text/OLText.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace keldra {
namespace {

// Announcements a window keeps readable at once: a reader behind by more than this many hears a later
// one's words for an earlier one.
constexpr std::size_t keptAnnouncements = 8;

// Never drawn and never focused: a reader meets it only in the notifications it is told of.
class AnnouncementElement : public QWidget, public OLAccessibleControl {
public:
    explicit AnnouncementElement(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("keldra_announcement"));
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    void tell(const QString& words, qulonglong order) {
        // A reader keeps the name it read of an element told before: renamed, it reads the new words.
        const bool renamed = toldAt_ != 0 && words != words_;
        words_ = words;
        toldAt_ = order;
        if (renamed) {
            QAccessibleEvent named(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&named);
        }
        QAccessibleEvent event(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&event);
    }

    OLAccessibleDescription accessibleDescription() const override {
        OLAccessibleDescription description;
        description.role = QAccessible::Notification;
        description.name = words_;
        return description;
    }

    qulonglong toldAt() const { return toldAt_; }

private:
    QString words_;
    qulonglong toldAt_ = 0;
};

// Tells `words` from an element of the window's own.
void tellNow(QWidget* window, const QString& words) {
    // A reader reads the words when it comes to the event, which may be after the next announcement: each
    // is told by an element of its own, the least recently told one reused once the window has several.
    std::vector<AnnouncementElement*> elements;
    for (QWidget* child :
         window->findChildren<QWidget*>(QStringLiteral("keldra_announcement"), Qt::FindDirectChildrenOnly)) {
        if (auto* element = dynamic_cast<AnnouncementElement*>(child))
            elements.push_back(element);
    }
    const auto byOrder = [](const AnnouncementElement* a, const AnnouncementElement* b) {
        return a->toldAt() < b->toldAt();
    };
    const qulonglong order =
        elements.empty() ? 1 : (*std::max_element(elements.begin(), elements.end(), byOrder))->toldAt() + 1;
    AnnouncementElement* element = elements.size() < keptAnnouncements
                                       ? new AnnouncementElement(window)
                                       : *std::min_element(elements.begin(), elements.end(), byOrder);
    element->tell(words, order);
}

// When a window of the application other than `window` last told a reader anything (a dialog over it).
std::optional<std::chrono::steady_clock::time_point> lastToldElsewhere(const QWidget* window) {
    std::optional<std::chrono::steady_clock::time_point> last;
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == window)
            continue;
        if (const auto told = olLastToldAt(other); told && (!last || *told > *last))
            last = told;
    }
    return last;
}

// Announcements wait, in order, until the application has told a reader nothing for a moment, or for two
// seconds at most of the window's own telling (a run's figures keep changing). A reader comes to an event
// after every one before it, and Orca 43 skips a notification when more than 50 events have come after it
// by then, and prunes its queue in a flood: told before a burst (a page made anew as a run ends, a notice
// appears, a file dialog's selection as it closes), it would be lost; told after, it is the last thing the
// reader has to read. Another window's burst is waited out longer, until the dialog is quiet or gone.
// An announcement whose screen went meanwhile (a step replaced, a heading that says otherwise now) is
// not told: it would tell of what is no longer there.
class WaitingAnnouncements : public QObject {
public:
    explicit WaitingAnnouncements(QWidget* window) : QObject(window), window_(window) {
        setObjectName(QStringLiteral("keldra_waiting_announcements"));
        timer_.setInterval(quietCheck);
        connect(&timer_, &QTimer::timeout, this, &WaitingAnnouncements::tellWhenQuiet);
    }

    void add(const QString& words, std::function<bool()> current) {
        if (waiting_.empty())
            since_ = Clock::now();
        waiting_.push_back({words, std::move(current)});
        timer_.start();
    }

    // Tells what waits at once, in order: something told now comes after it.
    void tellAll() {
        timer_.stop();
        for (const Waiting& waiting : std::exchange(waiting_, {})) {
            if (waiting.current())
                tellNow(window_, waiting.words);
        }
    }

    static WaitingAnnouncements* of(const QWidget* window) {
        return window->findChild<WaitingAnnouncements*>(QStringLiteral("keldra_waiting_announcements"),
                                                        Qt::FindDirectChildrenOnly);
    }

private:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds quietCheck{100};
    static constexpr std::chrono::milliseconds quiet{300};
    static constexpr std::chrono::seconds longest{2};
    static constexpr std::chrono::seconds longestElsewhere{10};

    struct Waiting {
        QString words;
        std::function<bool()> current;
    };

    void tellWhenQuiet() {
        const Clock::time_point now = Clock::now();
        const auto busy = [&](std::optional<Clock::time_point> told, std::chrono::seconds atMost) {
            return told && now - *told < quiet && now - since_ < atMost;
        };
        if (busy(olLastToldAt(window_), longest) || busy(lastToldElsewhere(window_), longestElsewhere))
            return;
        tellAll();
    }

    QWidget* window_;
    QTimer timer_;
    std::vector<Waiting> waiting_;
    Clock::time_point since_;
};

void announce(QWidget* window, const QString& words, std::function<bool()> current) {
    auto* waiting = WaitingAnnouncements::of(window);
    (waiting != nullptr ? waiting : new WaitingAnnouncements(window))->add(words, std::move(current));
}

// Whether `widget` is still there and part of what its window shows.
template <typename Widget> bool stillShown(const QPointer<Widget>& widget) {
    return widget && (widget->isWindow() || widget->isVisibleTo(widget->window()));
}

// The heading of a screen that arrived. In the active window it is told on the next turn, and the control
// that took the focus meanwhile after it: a reader hears where it is, then what it is on. A window opening
// tells it once it is the active one, after the focus its activation brings.
class ArrivalAnnouncement : public QObject {
public:
    ArrivalAnnouncement(OLText* heading, QWidget* window)
        : QObject(window), window_(window), words_(heading->text()),
          // A screen that went again meanwhile (a step left at once, a heading that says otherwise now) is
          // not told, now or once its turn among the waiting announcements comes.
          current_([heading = QPointer<OLText>(heading), words = words_] {
              return stillShown(heading) && heading->text() == words;
          }) {
        if (window->isActiveWindow()) {
            // What waited to be told comes before; what is told from now on, after.
            if (auto* waiting = WaitingAnnouncements::of(window))
                waiting->tellAll();
            focusHold_ = new QObject(this);
            olHoldFocusWhile(focusHold_, window);
            QTimer::singleShot(0, this, &ArrivalAnnouncement::tellBeforeFocus);
        } else {
            window->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::WindowActivate) {
            window_->removeEventFilter(this);
            QTimer::singleShot(0, this, &ArrivalAnnouncement::tell);
        }
        return false;
    }

private:
    void tell() {
        if (current_())
            announce(window_, words_, current_);
        deleteLater();
    }

    // Told at once; the focus held meanwhile is told as this goes.
    void tellBeforeFocus() {
        if (current_())
            tellNow(window_, words_);
        delete focusHold_;
        deleteLater();
    }

    QObject* focusHold_ = nullptr;
    QWidget* window_;
    QString words_;
    std::function<bool()> current_;
};

} // namespace

void olAnnounce(QWidget* from, const QString& words) {
    // Made whether or not a reader listens: without one the bridge sends nothing, and the words cost a
    // hidden element.
    if (from == nullptr || words.isEmpty())
        return;
    announce(from->window(), words, [told = QPointer<QWidget>(from)] { return stillShown(told); });
}

OLText* olAnnounceArrival(QWidget* arrived) {
    if (arrived == nullptr)
        return nullptr;
    for (OLText* text : arrived->findChildren<OLText*>()) {
        if (text->isHeading() && !text->text().isEmpty() && text->isVisibleTo(arrived)) {
            new ArrivalAnnouncement(text, arrived->window());
            return text;
        }
    }
    return nullptr;
}

} // namespace keldra

#include "design/access/Announcement.h"

#include "design/access/OLAccessibleControl.h"
#include "design/access/ReaderEvents.h"
#include "design/text/OLText.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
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

// Announcements wait, in order, until the window has told a reader nothing for a moment, or for two seconds
// at most. A reader comes to an event after every one before it, and Orca 43 skips a notification when more
// than 50 events have come after it by then: told before a burst (a page made anew as a run ends, a notice
// appears), it would be lost; told after, it is the last thing the reader has to read.
class WaitingAnnouncements : public QObject {
public:
    explicit WaitingAnnouncements(QWidget* window) : QObject(window), window_(window) {
        setObjectName(QStringLiteral("keldra_waiting_announcements"));
        timer_.setInterval(quietCheck);
        connect(&timer_, &QTimer::timeout, this, &WaitingAnnouncements::tellWhenQuiet);
    }

    void add(const QString& words) {
        if (waiting_.empty())
            since_ = Clock::now();
        waiting_.push_back(words);
        timer_.start();
    }

    // Tells what waits at once, in order: something told now comes after it.
    void tellAll() {
        timer_.stop();
        for (const QString& words : std::exchange(waiting_, {}))
            tellNow(window_, words);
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

    void tellWhenQuiet() {
        const Clock::time_point now = Clock::now();
        const auto told = olLastToldAt(window_);
        if (told && now - *told < quiet && now - since_ < longest)
            return;
        tellAll();
    }

    QWidget* window_;
    QTimer timer_;
    std::vector<QString> waiting_;
    Clock::time_point since_;
};

// The heading of a screen that arrived. In the active window it is told on the next turn, and the control
// that took the focus meanwhile after it: a reader hears where it is, then what it is on. A window opening
// tells it once it is the active one, after the focus its activation brings.
class ArrivalAnnouncement : public QObject {
public:
    ArrivalAnnouncement(QWidget* arrived, QWidget* window, QString words)
        : QObject(window), arrived_(arrived), window_(window), words_(std::move(words)) {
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
    // A screen that went again meanwhile (a step left at once) is not told.
    void tell() {
        if (arrived_ && arrived_->isVisible())
            olAnnounce(window_, words_);
        deleteLater();
    }

    // Told at once; the focus held meanwhile is told as this goes.
    void tellBeforeFocus() {
        if (arrived_ && arrived_->isVisible())
            tellNow(window_, words_);
        delete focusHold_;
        deleteLater();
    }

    QPointer<QWidget> arrived_;
    QObject* focusHold_ = nullptr;
    QWidget* window_;
    QString words_;
};

} // namespace

void olAnnounce(QWidget* from, const QString& words) {
    if (from == nullptr || words.isEmpty() || !QAccessible::isActive())
        return;
    QWidget* window = from->window();
    auto* waiting = WaitingAnnouncements::of(window);
    (waiting != nullptr ? waiting : new WaitingAnnouncements(window))->add(words);
}

void olAnnounceArrival(QWidget* arrived) {
    if (arrived == nullptr || !QAccessible::isActive())
        return;
    for (const OLText* text : arrived->findChildren<OLText*>()) {
        if (text->isHeading() && !text->text().isEmpty() && text->isVisibleTo(arrived)) {
            new ArrivalAnnouncement(arrived, arrived->window(), text->text());
            return;
        }
    }
}

} // namespace keldra

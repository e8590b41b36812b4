#include "design/access/Announcement.h"

#include "design/access/OLAccessibleControl.h"
#include "design/text/OLText.h"

#include <QWidget>

namespace keldra {
namespace {

// Never drawn and never focused: a reader meets it only in the notifications it is told of.
class AnnouncementElement : public QWidget, public OLAccessibleControl {
public:
    explicit AnnouncementElement(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("keldra_announcement"));
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

    void tell(const QString& words) {
        words_ = words;
        QAccessibleEvent event(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&event);
    }

    OLAccessibleDescription accessibleDescription() const override {
        OLAccessibleDescription description;
        description.role = QAccessible::Notification;
        description.name = words_;
        return description;
    }

private:
    QString words_;
};

} // namespace

void olAnnounce(QWidget* from, const QString& words) {
    if (from == nullptr || words.isEmpty() || !QAccessible::isActive())
        return;
    QWidget* window = from->window();
    auto* element = dynamic_cast<AnnouncementElement*>(
        window->findChild<QWidget*>(QStringLiteral("keldra_announcement"), Qt::FindDirectChildrenOnly));
    if (element == nullptr)
        element = new AnnouncementElement(window);
    element->tell(words);
}

void olAnnounceArrival(QWidget* arrived) {
    if (arrived == nullptr)
        return;
    for (const OLText* text : arrived->findChildren<OLText*>()) {
        if (text->isHeading() && !text->text().isEmpty() && text->isVisibleTo(arrived)) {
            olAnnounce(arrived, text->text());
            return;
        }
    }
}

} // namespace keldra

#include "screens/root/ScreenHost.h"

#include "design/motion/CrossFade.h"

#include <QApplication>
#include <QVBoxLayout>

namespace keldra {

ScreenHost::ScreenHost(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void ScreenHost::replace(QWidget* next, std::optional<OLAnimationTiming> fade) {
    QPointer<QWidget> old = screen_;
    QWidget* fading = fade ? crossFadeFrom(old, *fade, false) : nullptr;
    if (old) {
        layout()->removeWidget(old);
        if (old->isAncestorOf(QApplication::focusWidget())) {
            // Hidden, it hands its focus on as Qt does.
            old->hide();
        } else {
            // Out of sight rather than hidden: hiding tells a reader of every element of the old screen
            // going, hundreds of events heard before the new screen's; deleted, it leaves the reader's tree
            // without them.
            old->setGeometry(QRect());
            old->lower();
        }
        old->deleteLater();
    }
    screen_ = next;
    if (next) {
        next->setParent(this);
        layout()->addWidget(next);
        next->show();
    }
    if (fading) {
        fading->raise();
    }
}

} // namespace keldra

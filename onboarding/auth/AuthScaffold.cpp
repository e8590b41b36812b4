#include "onboarding/auth/AuthScaffold.h"

#include "design/brand/KeldraWordmark.h"
#include "design/status/StatusChip.h"

#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>

namespace keldra {

AuthScaffold::AuthScaffold(QWidget* parent) : ScrollingPage(PageFrame{}, parent) {
    QVBoxLayout* stack = column();
    stack->addWidget(new KeldraWordmark(false), 0, Qt::AlignLeft);
    stack->addSpacing(40);

    // The screen's content lives in a box made before the chips, so that it is read before them, in the
    // order it is seen.
    auto* contentBox = new QWidget;
    content_ = new QVBoxLayout(contentBox);
    content_->setSpacing(22);
    content_->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(contentBox);

    stack->addSpacing(40);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addWidget(new StatusChip(QStringLiteral("Encrypted on your computer"), StatusTone::secure, false));
    chips->addWidget(new StatusChip(QStringLiteral("Zero-knowledge"), StatusTone::secure, false));
    chips->addWidget(new StatusChip(QStringLiteral("Human support"), StatusTone::info, false));
    chips->addStretch(1);
    stack->addLayout(chips);
    stack->addStretch(1);
}

} // namespace keldra

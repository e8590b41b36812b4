/*
 * Lays out one settings row and keeps the label lined up with its control. Spacer items above the
 * label and above the content are resized so the two first baselines meet. They are re-measured on
 * every layout request and resize, and after a theme change. The constructor also names unlabelled
 * choice controls inside the content after the row's label, and the paint event draws the optional
 * divider.
 */
#include "design/layout/FormRow.h"

#include "design/access/OLAccessibleControl.h"
#include "design/layout/FirstBaseline.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <cmath>

namespace keldra {

namespace {

constexpr int labelColumnWidth = 220;

} // namespace

FormRow::FormRow(const QString& label, std::optional<QString> detail, bool showDivider, QWidget* content,
                 QWidget* parent)
    : OLWidget(parent), label_(new OLText(label, OLTextStyle::bodyStrong, OLColor::textPrimary, this)),
      content_(content), showDivider_(showDivider),
      labelOffset_(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed)),
      contentOffset_(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed)) {
    // The spacer comes first, so that changing its height moves the label down. The stretch at the
    // end keeps the label at the top.
    auto* labelColumn = new QVBoxLayout;
    labelColumn->setContentsMargins(0, 0, 0, 0);
    labelColumn->setSpacing(3);
    labelColumn->addSpacerItem(labelOffset_);
    labelColumn->addWidget(label_);
    if (detail) {
        detail_ = new OLText(*detail, OLTextStyle::caption, OLColor::textMuted, this);
        labelColumn->addWidget(detail_);
    }
    labelColumn->addStretch(1);
    auto* labelBox = new QWidget(this);
    labelBox->setFixedWidth(labelColumnWidth);
    labelBox->setLayout(labelColumn);
    // Re-parents the label texts, which were created on the row, into the label box whose layout
    // holds them.
    label_->setParent(labelBox);
    if (detail_)
        detail_->setParent(labelBox);

    auto* contentColumn = new QVBoxLayout;
    contentColumn->setContentsMargins(0, 0, 0, 0);
    contentColumn->setSpacing(0);
    contentColumn->addSpacerItem(contentOffset_);
    // A control that wants the width takes the rest of the row; any other sits at the leading edge.
    const bool stretches = content_->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
    contentColumn->addWidget(content_, 0, stretches ? Qt::Alignment() : Qt::AlignLeft);
    contentColumn->addStretch(1);

    auto* row = new QHBoxLayout(this);
    // With a divider the bottom margin gains 1 px, which the hairline painted on the row's last
    // pixel row takes up.
    row->setContentsMargins(0, 14, 0, showDivider_ ? 15 : 14);
    row->setSpacing(16);
    row->addWidget(labelBox, 0, Qt::AlignTop);
    // The content column gets stretch 1, so it takes all the width left after the fixed label box
    // and the 16 px gap.
    row->addLayout(contentColumn, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Runs once, here, so controls added to the content later are not named.
    nameChoices(label);
    // The qualified call runs this class's version even while it is being constructed. It sets the
    // themed label style and makes the first baseline alignment.
    FormRow::applyTheme(theme());
}

// A choice in the row without a label of its own (a segmented control, a picker) is read by the row's.
void FormRow::nameChoices(const QString& label) {
    // The content itself is checked first, then all its descendants.
    QList<QWidget*> widgets = content_->findChildren<QWidget*>();
    widgets.prepend(content_);
    for (QWidget* widget : widgets) {
        const auto* control = dynamic_cast<const OLAccessibleControl*>(widget);
        // Widgets that are not OLAccessibleControl, and any that already have a name, are left
        // alone.
        if (!control || !widget->accessibleName().isEmpty())
            continue;
        const QAccessible::Role role = control->accessibleDescription().role;
        // A Grouping counts as choices only when it has items, so an empty group stays unnamed.
        const bool choices = role == QAccessible::PageTabList ||
                             (role == QAccessible::Grouping && control->accessibleItemCount() > 0);
        if (choices || role == QAccessible::ComboBox)
            widget->setAccessibleName(label);
    }
}

void FormRow::applyTheme(const OLTheme& theme) {
    const bool glass = isGlass(theme);
    label_->setStyle(glass ? OLTextStyle::bodyStrong : OLTextStyle::eyebrow);
    label_->setColor(glass ? OLColor::textPrimary : OLColor::textMuted);
    // The label's style sets its font and therefore its baseline, so the alignment is redone.
    alignBaselines();
}

// The label's and the content's first baselines meet: whichever sits higher moves down.
void FormRow::alignBaselines() {
    const double label = label_->baseline();
    // The label's font metrics are passed for content that has no text baseline of its own.
    const double content = firstBaseline(content_, QFontMetricsF(label_->styleFont(), label_));
    // Example: label baseline 14 and content baseline 18 give the label a 4 px shift and the
    // content none.
    const int labelShift = static_cast<int>(std::round(std::max(0.0, content - label)));
    const int contentShift = static_cast<int>(std::round(std::max(0.0, label - content)));
    // Leaving unchanged spacers alone means the invalidations below, which request a new layout,
    // cannot set off this method again from that request.
    if (labelOffset_->sizeHint().height() == labelShift &&
        contentOffset_->sizeHint().height() == contentShift)
        return;
    labelOffset_->changeSize(0, labelShift, QSizePolicy::Fixed, QSizePolicy::Fixed);
    contentOffset_->changeSize(0, contentShift, QSizePolicy::Fixed, QSizePolicy::Fixed);
    labelOffset_->invalidate();
    contentOffset_->invalidate();
    // The label column keeps its own size: without this the label box stays at its old height and the
    // shifted label is cut off at the bottom.
    label_->parentWidget()->layout()->invalidate();
    layout()->invalidate();
}

bool FormRow::event(QEvent* event) {
    // The base class runs first, so this measures the layout it has just applied.
    const bool result = OLWidget::event(event);
    switch (event->type()) {
    case QEvent::LayoutRequest:
    case QEvent::Resize:
        // The content's baseline can change with its width, for wrapping text, as well as on
        // re-layout.
        alignBaselines();
        break;
    default:
        break;
    }
    return result;
}

void FormRow::paintEvent(QPaintEvent*) {
    if (!showDivider_)
        return;
    QPainter p(this);
    p.fillRect(QRectF(0, height() - 1, width(), 1), OLColor::hairline.qcolor());
}

} // namespace keldra

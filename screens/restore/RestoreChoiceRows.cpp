/*
 * Builds the two hand-painted choosable rows of the restore detail card, a backup version and a
 * restore destination, plus the selection ring they both draw at their left. Both rows lay out
 * from the same left offsets: the focus-ring clearance, then the 16 px ring, then a 10 px gap,
 * then the text. A VersionRow stays checked once clicked, and on each resize it places its
 * optional "Latest" chip just after the measured date. A DestinationOption sets itself back to the
 * checked state it was built with after any toggle, so what it shows changes only when it is built
 * again from the model.
 */
#include "screens/restore/RestoreChoiceRows.h"

#include "design/status/StatusChip.h"
#include "design/text/OLFont.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "design/theme/ThemeScope.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace keldra {

namespace {

// Side of the square the ring is drawn in. Both rows centre it on half the row height.
constexpr double ringSide = 16;
// The focus ring is drawn over the whole row: the selection circle and the texts keep clear of it.
constexpr double clearance = 3 * focusRingWidth;

// The date and title font, shared by painting and by the chip placement so that the chip lands
// just after the date as drawn.
QFont calloutFont() {
    return olFont(OLTextStyle::callout);
}

} // namespace

// The stroke is inset by half its width so that it stays inside the 16 px square. Selected, a 5 px
// stroke on an ellipse of 16 − 5 = 11 px leaves a 6 px hollow centre.
void drawSelectionRing(QPainter& painter, const QRectF& rect, bool selected, const QColor& accent) {
    const double width = selected ? 5 : 1.5;
    // The painter belongs to the caller's paintEvent, so antialiasing, brush and pen are undone
    // before the text is drawn with it.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(selected ? accent : OLColor::borderStrong.qcolor(), width));
    // A stroke centred on a circle inset by half its width lies inside the edge.
    painter.drawEllipse(rect.adjusted(width / 2, width / 2, -width / 2, -width / 2));
    painter.restore();
}

// Checkable, so that isChecked drives both the ring and the accessible "selected" state. chip_ is
// created only for the latest version and otherwise stays null, which resizeEvent checks before
// using it.
VersionRow::VersionRow(QString date, QString size, bool latest, bool selected, QWidget* parent)
    : OLAbstractButton(parent), date_(std::move(date)), size_(std::move(size)) {
    setCheckable(true);
    setChecked(selected);
    setText(date_);
    setCursor(Qt::PointingHandCursor);
    setFocusRingOver(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Same height as sizeHint, with a fixed vertical policy, so that stacked rows never stretch.
    setFixedHeight(36);
    if (latest) {
        chip_ = new StatusChip(QStringLiteral("Latest"), StatusTone::secure, true, false, this);
    }
    // The row is chosen by its action; a click never unchecks it.
    connect(this, &QAbstractButton::clicked, this, [this] { setChecked(true); });
    // Each toggle is passed to the accessibility layer so that a screen reader sees the new
    // selected state.
    connect(this, &QAbstractButton::toggled, this, [this] { olAccessibleUpdate(this); });
}

OLAccessibleDescription VersionRow::accessibleDescription() const {
    // The accessible text is built from the date and the size, the same strings the row paints.
    OLAccessibleDescription description{QAccessible::Button, date_, size_};
    description.selected = isChecked();
    description.selectable = true;
    return description;
}

QSize VersionRow::sizeHint() const {
    return {300, 36};
}

// The chip's x is clearance + 16 + 10 + the date advance + 10, the date's left edge from
// paintEvent plus a 10 px gap. A 90 px date puts the chip at clearance + 126, centred vertically
// and truncated to whole pixels.
void VersionRow::resizeEvent(QResizeEvent* event) {
    OLAbstractButton::resizeEvent(event);
    if (chip_) {
        const QSize chipSize = chip_->sizeHint();
        const double dateWidth = QFontMetricsF(calloutFont()).horizontalAdvance(date_);
        chip_->setGeometry(static_cast<int>(clearance + ringSide + 10 + dateWidth + 10),
                           (height() - chipSize.height()) / 2, chipSize.width(), chipSize.height());
    }
}

void VersionRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const OLTheme theme = olTheme(this);
    // Half the row height, used to centre the ring: at 36 px, the ring spans 10 to 26.
    const double middle = height() / 2.0;
    drawSelectionRing(painter, QRectF(clearance, middle - ringSide / 2, ringSide, ringSide), isChecked(),
                      accentColor(theme).qcolor());
    const QFont mono = olFont(OLTextStyle::mono);
    const double sizeWidth = QFontMetricsF(mono).horizontalAdvance(size_);
    painter.setFont(calloutFont());
    painter.setPen(OLColor::textPrimary.qcolor());
    const double dateLeft = clearance + ringSide + 10;
    // The size is right-aligned against the right clearance. The date gets what is left, minus a
    // 10 px gap, and never less than zero. For example, at 300 px wide with a 50 px size, the date
    // is 250 − clearance − (clearance + 26) − 10 = 214 − 2·clearance px wide.
    const double sizeLeft = width() - clearance - sizeWidth;
    painter.drawText(QRectF(dateLeft, 0, std::max(0.0, sizeLeft - dateLeft - 10), height()),
                     Qt::AlignLeft | Qt::AlignVCenter, date_);
    painter.setFont(mono);
    painter.setPen(OLColor::textMuted.qcolor());
    painter.drawText(QRectF(sizeLeft, 0, sizeWidth, height()), Qt::AlignRight | Qt::AlignVCenter, size_);
    // A one-pixel hairline along the bottom edge separates stacked rows.
    painter.fillRect(QRectF(0, height() - 1, width(), 1), OLColor::hairline.qcolor());
}

// `selected` is captured by value, so any toggle, whether a click or Space, is set straight back
// to the model's value. The choice itself is made through the action, and the row shows the change
// once it is rebuilt.
DestinationOption::DestinationOption(QString title, QString subtitle, bool selected, QWidget* parent)
    : OLAbstractButton(parent), title_(std::move(title)), subtitle_(std::move(subtitle)) {
    setCheckable(true);
    setChecked(selected);
    setText(title_);
    setCursor(Qt::PointingHandCursor);
    setFocusRingOver(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Choosing is the action's business: the option shows what the model says.
    connect(this, &QAbstractButton::toggled, this, [this, selected](bool) { setChecked(selected); });
}

OLAccessibleDescription DestinationOption::accessibleDescription() const {
    OLAccessibleDescription description{QAccessible::Button, title_, subtitle_};
    description.selected = isChecked();
    description.selectable = true;
    return description;
}

QSize DestinationOption::sizeHint() const {
    // The height is the clearance above, the title line, a 1 px gap, the subtitle line and the
    // clearance below, rounded up. paintEvent uses the same line heights.
    const double title = OLTextStyle::callout.size * OLTextStyle::callout.lineHeight;
    const double subtitle = OLTextStyle::caption.size * OLTextStyle::caption.lineHeight;
    return {300, static_cast<int>(std::ceil(clearance + title + 1 + subtitle + clearance))};
}

void DestinationOption::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const OLTheme theme = olTheme(this);
    const double middle = height() / 2.0;
    drawSelectionRing(painter, QRectF(clearance, middle - ringSide / 2, ringSide, ringSide), isChecked(),
                      accentColor(theme).qcolor());
    const double left = clearance + ringSide + 10;
    // The text runs from after the ring to the right clearance, clamped at zero for very narrow
    // rows.
    const double textWidth = std::max(0.0, width() - left - clearance);
    const double titleHeight = OLTextStyle::callout.size * OLTextStyle::callout.lineHeight;
    const double subtitleHeight = OLTextStyle::caption.size * OLTextStyle::caption.lineHeight;
    // The two lines are centred as one block. On a row shorter than the block, top clamps to 0 so
    // the title starts at the top edge.
    const double top = std::max(0.0, middle - (titleHeight + 1 + subtitleHeight) / 2);
    painter.setFont(calloutFont());
    painter.setPen(OLColor::textPrimary.qcolor());
    painter.drawText(QRectF(left, top, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter, title_);
    const QFont caption = olFont(OLTextStyle::caption);
    painter.setFont(caption);
    painter.setPen(OLColor::textMuted.qcolor());
    // Only the subtitle is elided, in the middle, so that both the start and the end of a long
    // path stay visible.
    painter.drawText(QRectF(left, top + titleHeight + 1, textWidth, subtitleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(caption).elidedText(subtitle_, Qt::ElideMiddle, textWidth));
}

} // namespace keldra

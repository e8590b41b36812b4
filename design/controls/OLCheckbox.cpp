/*
 * A checkable button drawn as a rounded box, with a check icon while on, then a one-line title and
 * an optional word-wrapped subtitle beneath it. Its height depends on its width: heightForWidth
 * wraps the subtitle to the column that textWidth leaves beside the box, and paintEvent uses the
 * same textWidth and subtitleHeight, so the space laid out and the text drawn agree. Toggling
 * repaints and tells the accessibility layer, which hears On or Off with the subtitle as the
 * description.
 */
#include "design/controls/OLCheckbox.h"

#include "design/icon/OLIcon.h"
#include "design/shape/ContinuousRect.h"
#include "design/text/OLFont.h"
#include "design/theme/OLColor.h"
#include "design/theme/ThemeScope.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace keldra {

namespace {

constexpr double boxSize = 18;
constexpr double boxRadius = 5;
// Room around the box for the focus ring and the gap that keeps it off the box.
constexpr double ringRoom = 2 * focusRingWidth;
// With a subtitle the box lines up with the title's first line, 1 px below the title's top.
constexpr double subtitleTop = ringRoom - 1;
constexpr double spacing = 10;
constexpr double lineGap = 2;
constexpr double checkSize = 13;
// Wide enough that the subtitle wraps onto as few lines as it can, so minimumSizeHint asks for the
// shortest height the text allows.
constexpr double unboundedWidth = 10000;

} // namespace

OLCheckbox::OLCheckbox(QString title, bool isOn, QString subtitle, QWidget* parent)
    : OLAbstractButton(parent), subtitle_(std::move(subtitle)) {
    setText(title);
    setCheckable(true);
    setChecked(isOn);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Runs on every change of state, whether from a click, the keyboard or setChecked.
    connect(this, &QAbstractButton::toggled, this, [this] {
        update();
        olAccessibleUpdate(this);
    });
}

void OLCheckbox::setSubtitle(const QString& subtitle) {
    subtitle_ = subtitle;
    updateGeometry();
    update();
}

double OLCheckbox::textWidth(int width) const {
    // The text column is what is left after the ring room, the box and the gap. It is clamped to 1
    // so that a narrow or zero width never gives a zero or negative wrap width.
    return std::max(1.0, width - ringRoom - boxSize - spacing);
}

double OLCheckbox::subtitleHeight(double available) const {
    if (subtitle_.isEmpty())
        return 0;
    const QFontMetricsF metrics(olFont(OLTextStyle::caption));
    // The rectangle is made very tall so that its height never cuts the measurement; only the
    // width decides where lines wrap.
    return metrics.boundingRect(QRectF(0, 0, available, 100000), Qt::TextWordWrap, subtitle_).height();
}

int OLCheckbox::heightForWidth(int width) const {
    const double title = QFontMetricsF(olFont(OLTextStyle::callout)).height();
    // With a subtitle, the box sits at subtitleTop + 1 and needs ring room below it, so the
    // control is never shorter than this even when the text is.
    const double boxed = subtitleTop + 1 + boxSize + ringRoom;
    // Without a subtitle, everything is centred: the taller of the title line and the box with
    // ring room on both sides.
    double height = std::max(title, boxSize + 2 * ringRoom);
    if (!subtitle_.isEmpty())
        height = std::max(subtitleTop + title + lineGap + subtitleHeight(textWidth(width)), boxed);
    return static_cast<int>(std::ceil(height));
}

QSize OLCheckbox::sizeHint() const {
    const double title = QFontMetricsF(olFont(OLTextStyle::callout)).horizontalAdvance(text());
    const double subtitle =
        subtitle_.isEmpty() ? 0 : QFontMetricsF(olFont(OLTextStyle::caption)).horizontalAdvance(subtitle_);
    const int width = static_cast<int>(
        std::ceil(ringRoom + boxSize + spacing + std::min(std::max(title, subtitle), 420.0)));
    return {width, heightForWidth(width)};
}

QSize OLCheckbox::minimumSizeHint() const {
    // Leaves 40 px for text; the title is elided and the subtitle wraps to fit.
    return {static_cast<int>(ringRoom + boxSize + spacing + 40),
            heightForWidth(static_cast<int>(unboundedWidth))};
}

OLAccessibleDescription OLCheckbox::accessibleDescription() const {
    OLAccessibleDescription description{QAccessible::CheckBox, text(), isChecked() ? tr("On") : tr("Off"),
                                        true, isChecked()};
    // The hint below the title, said after the box's state.
    description.description = subtitle_;
    return description;
}

void OLCheckbox::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF titleMetrics(olFont(OLTextStyle::callout));
    const bool hasSubtitle = !subtitle_.isEmpty();
    // With a subtitle, the text starts at subtitleTop and fills the rest of the height; without
    // one, the single title line is centred vertically.
    const double contentHeight = hasSubtitle ? height() - subtitleTop : titleMetrics.height();
    const double top = hasSubtitle ? subtitleTop : (height() - contentHeight) / 2;

    // With a subtitle the box lines up with the title's first line (1 px down); without, it is centred.
    const double boxTop = hasSubtitle ? subtitleTop + 1 : (height() - boxSize) / 2;
    const QRectF box(ringRoom, boxTop, boxSize, boxSize);
    fillContinuousRect(p, box, boxRadius,
                       (isChecked() ? OLColor::buttonPrimary : OLColor::textPrimary.opacity(0.95)).qcolor());
    if (isChecked()) {
        // The 13 px check is centred in the 18 px box, which leaves 2.5 px on each side.
        const QRectF check(box.center().x() - checkSize / 2, box.center().y() - checkSize / 2, checkSize,
                           checkSize);
        olDrawIcon(p, check, QStringLiteral("icon-check"), OLColor::textOnFill.qcolor());
    }
    // Around the box with a gap, as on the other controls: drawn on the box, it would read as its border.
    if (showsFocusRing())
        drawFocusRing(p, box.adjusted(-ringRoom, -ringRoom, ringRoom, ringRoom), boxRadius + ringRoom);

    const double x = ringRoom + boxSize + spacing;
    const double available = textWidth(width());
    p.setFont(olFont(OLTextStyle::callout));
    p.setPen(OLColor::textPrimary.qcolor());
    const QRectF titleBox(x, top, available, titleMetrics.height());
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
               titleMetrics.elidedText(text(), Qt::ElideRight, available));
    if (hasSubtitle) {
        p.setFont(olFont(OLTextStyle::caption));
        p.setPen(OLColor::textMuted.qcolor());
        p.drawText(QRectF(x, titleBox.bottom() + lineGap, available, subtitleHeight(available)),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, subtitle_);
    }
}

double OLCheckbox::firstBaseline() const {
    const QFontMetricsF metrics(olFont(OLTextStyle::callout));
    if (!subtitle_.isEmpty())
        return subtitleTop + metrics.ascent();
    // Before the widget is laid out its height is 0, so the height from sizeHint is used to place
    // the centred baseline.
    return centredBaseline(height() > 0 ? height() : sizeHint().height(), metrics.ascent(),
                           metrics.descent());
}

} // namespace keldra

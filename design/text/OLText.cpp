/*
 * Lays out and paints its own text: it wraps to the width, shrinks the font in steps of 0.02 down
 * to a minimum scale and, if the text still overflows, elides it. compute builds a Layout for one
 * width; layoutFor keeps one for the current width, natural_ the unbounded one for sizeHint, and
 * heights_ a small ring of heightForWidth answers. invalidate clears all three whenever something
 * that shapes the layout changes. Painting, baseline and inkRect read the same cached layout, so
 * what is drawn matches what is measured. An accessibility factory installed once gives texts
 * their heading or notification role.
 */
#include "design/text/OLText.h"

#include "design/access/OLAccessibleControl.h"
#include "design/access/ReaderEvents.h"
#include "design/text/OLFont.h"
#include "design/text/TextElision.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

namespace keldra {
namespace {

// The line width used when no width is given, so the text breaks only at its own line breaks.
constexpr double unbounded = 1e6;

// A text reads as a plain widget, as a heading where it heads a screen or a group, or, as an alert, as a
// notification: the role whose showing Orca speaks (an alert's it leaves unsaid unless it is focused).
class OLTextAccessible : public QAccessibleWidget {
public:
    explicit OLTextAccessible(OLText* text) : QAccessibleWidget(text, QAccessible::Client) {}
    QAccessible::Role role() const override {
        const auto* text = static_cast<const OLText*>(widget());
        if (text->isHeading())
            return QAccessible::Heading;
        return text->isAlert() ? QAccessible::Notification : QAccessibleWidget::role();
    }
};

QAccessibleInterface* textFactory(const QString&, QObject* object) {
    // A text that describes itself as a kit control is left to the kit's factory.
    auto* text = qobject_cast<OLText*>(object);
    // Returning null leaves every other object to the other factories.
    if (text != nullptr && dynamic_cast<OLAccessibleControl*>(text) == nullptr)
        return new OLTextAccessible(text);
    return nullptr;
}

struct Broken {
    QStringList lines;
    QList<int> starts;
    double widest = 0;
    bool overflow = false; // more lines than allowed, or one line wider than the width
};

Broken breakLines(const QString& text, const QFont& font, double width, int maxLines,
                  const QPaintDevice* device) {
    Broken out;
    // Newlines become line separators, which QTextLayout breaks at; the swap is one character for
    // one, so line starts index the original text too.
    QString prepared = text;
    prepared.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(prepared, font, const_cast<QPaintDevice*>(device));
    QTextOption option;
    option.setWrapMode(maxLines == 1 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width > 0 ? width : unbounded);
        out.starts.append(line.textStart());
        QString piece = prepared.mid(line.textStart(), line.textLength());
        // Trailing spaces and separators are trimmed from each line; the widest width still comes
        // from the line's natural width.
        while (!piece.isEmpty() && (piece.back() == QChar::LineSeparator || piece.back().isSpace()))
            piece.chop(1);
        out.lines.append(piece);
        out.widest = std::max(out.widest, line.naturalTextWidth());
    }
    layout.endLayout();
    // Empty text still yields one empty line, so it measures one line high.
    if (out.lines.isEmpty()) {
        out.lines.append(QString());
        out.starts.append(0);
    }
    if (maxLines > 0 && out.lines.size() > maxLines)
        out.overflow = true;
    // The 0.01 allows for floating-point noise in the line's width.
    if (width > 0 && out.widest > width + 0.01)
        out.overflow = true;
    return out;
}

// The first of `forms` that fits `room`, whole or cut keeping its tail with enough of its start; else the
// last, cut as it must be.
QString shortestFitting(const std::vector<OLTextForm>& forms, bool uppercase, const QFontMetricsF& metrics,
                        double room) {
    const QChar ellipsis(0x2026);
    QString cut;
    for (const OLTextForm& form : forms) {
        const QString shown = uppercase ? form.text.toUpper() : form.text;
        if (metrics.horizontalAdvance(shown) <= room)
            return shown;
        if (form.keptTail < 0) {
            cut = metrics.elidedText(shown, Qt::ElideMiddle, room);
            continue;
        }
        cut = elideKeepingTail(shown, form.keptTail, metrics, room);
        const qsizetype head = cut.indexOf(ellipsis);
        // A tail-keeping cut is taken only if the whole tail survives and the ellipsis falls at or
        // after headFloor; otherwise the next form is tried. With no forms the result is empty.
        if (cut.endsWith(shown.mid(form.keptTail)) && head >= form.headFloor)
            return cut;
    }
    return cut;
}

} // namespace

OLText::OLText(QWidget* parent) : QWidget(parent) {
    static std::once_flag installed;
    // Installed once per process, however many texts are made.
    std::call_once(installed, [] { QAccessible::installFactory(textFactory); });
    olFilterReaderEvents();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

OLText::OLText(const QString& text, const OLTextStyle& style, const OLRgba& color, QWidget* parent)
    : OLText(parent) {
    style_ = style;
    color_ = color;
    setText(text);
}

void OLText::setText(const QString& text) {
    if (text == text_)
        return;
    text_ = text;
    setAccessibleName(text);
    invalidate();
}

void OLText::setHeading(bool heading) {
    heading_ = heading;
}

void OLText::setAlert(bool alert) {
    alert_ = alert;
}

void OLText::announce() {
    // Qt's AT-SPI bridge tells a shown element as "showing", which is what a reader speaks a notification on.
    if (alert_ && isVisible() && QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&event);
    }
}

QString OLText::shownText() const {
    return style_.uppercase ? text_.toUpper() : text_;
}

void OLText::setStyle(const OLTextStyle& style) {
    if (style == style_)
        return;
    style_ = style;
    invalidate();
}

void OLText::setColor(const OLRgba& color) {
    if (color == color_)
        return;
    color_ = color;
    update();
}

void OLText::setMaxLines(int lines) {
    // Negative counts become 0, which every check treats as no limit.
    maxLines_ = std::max(0, lines);
    invalidate();
}

void OLText::setElideMode(Qt::TextElideMode mode) {
    elide_ = mode;
    invalidate();
}

void OLText::setKeepsNumbersWhole(bool keep) {
    numbersWhole_ = keep;
    invalidate();
}

void OLText::setKeptTail(int position) {
    keptTail_ = position;
    invalidate();
}

void OLText::setShorterForms(std::vector<OLTextForm> forms) {
    if (forms == shorterForms_)
        return;
    shorterForms_ = std::move(forms);
    invalidate();
}

void OLText::setMinimumScale(double scale) {
    // Kept within 0.05 … 1, so the shrink loop in compute always ends.
    minimumScale_ = std::clamp(scale, 0.05, 1.0);
    invalidate();
}

void OLText::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

QFont OLText::styleFont() const {
    return olFont(style_);
}

void OLText::invalidate() {
    cache_ = Layout{};
    natural_.reset();
    // The width -2 matches no cache entry.
    heights_.fill({-2, 0});
    updateGeometry();
    update();
}

OLText::Layout OLText::compute(double width) const {
    ++layouts_;
    Layout out;
    out.width = width;
    const QString shown = shownText();
    double scale = 1;
    Broken broken;
    // With a minimum scale of 0.9 this tries 1, 0.98, 0.96, 0.94, 0.92 and 0.9: at most six
    // layouts. The 1e-9 allows for the rounding of repeated subtraction.
    for (;;) {
        out.font = olFont(style_, scale);
        broken = breakLines(shown, out.font, width, maxLines_, this);
        if (!broken.overflow || scale <= minimumScale_ + 1e-9)
            break;
        scale = std::max(minimumScale_, scale - 0.02);
    }
    const QFontMetricsF metrics(out.font, this);
    out.lineHeight = metrics.height();
    out.ascent = metrics.ascent();
    out.spacing = style_.lineSpacing() * scale;
    out.naturalWidth = broken.widest;
    out.lines = broken.lines;
    // Only the lines kept are shown; the text from the start of the last kept line on, with
    // newlines as spaces, is elided into that line. With a two-line limit and five lines, line two
    // gets the rest of the text, cut.
    if (broken.overflow && elide_ != Qt::ElideNone) {
        const int keep = maxLines_ > 0 ? std::min<int>(maxLines_, static_cast<int>(out.lines.size()))
                                       : static_cast<int>(out.lines.size());
        QString prepared = shown;
        prepared.replace(QLatin1Char('\n'), QLatin1Char(' '));
        QString rest = prepared.mid(broken.starts.at(keep - 1));
        out.lines = out.lines.mid(0, keep);
        const double room = width > 0 ? width : unbounded;
        // Shorter forms apply only to a one-line limit; a kept tail applies to a single kept line;
        // otherwise a plain elision, optionally moved so no number is split.
        if (!shorterForms_.empty() && keep == 1 && maxLines_ == 1) {
            out.lines[0] = shortestFitting(shorterForms_, style_.uppercase, metrics, room);
        } else if (keptTail_ >= 0 && keep == 1) {
            out.lines[0] = elideKeepingTail(rest, keptTail_, metrics, room);
        } else {
            const QString cut = metrics.elidedText(rest, elide_, room);
            out.lines[keep - 1] = numbersWhole_ ? keepNumbersWhole(rest, cut) : cut;
        }
        out.elided = true;
    } else if (maxLines_ > 0 && out.lines.size() > maxLines_) {
        out.lines = out.lines.mid(0, maxLines_);
    }
    const auto count = static_cast<double>(out.lines.size());
    out.height = count * out.lineHeight + std::max(0.0, count - 1) * out.spacing;
    return out;
}

const OLText::Layout& OLText::layoutFor(double width) const {
    // One entry, keyed by width; heightForWidth reads it without replacing it, so asking other
    // widths does not throw out what paint uses.
    if (cache_.width != width)
        cache_ = compute(width);
    return cache_;
}

double OLText::baseline() const {
    const Layout& laid = layoutFor(width());
    double top = 0;
    // The block of lines is placed by the vertical alignment inside the widget's height; by
    // default at the top.
    if (alignment_ & Qt::AlignVCenter)
        top = (height() - laid.height) / 2;
    else if (alignment_ & Qt::AlignBottom)
        top = height() - laid.height;
    return top + laid.ascent;
}

bool OLText::isElided() const {
    return layoutFor(width()).elided;
}

QStringList OLText::drawnLines() const {
    return layoutFor(width()).lines;
}

namespace {

// Where a line of `advance` starts in a label `width` wide, as it is drawn.
double lineStart(Qt::Alignment alignment, double width, double advance) {
    if (alignment & Qt::AlignHCenter)
        return (width - advance) / 2;
    if (alignment & Qt::AlignRight)
        return width - advance;
    return 0;
}

} // namespace

QRectF OLText::inkRect() const {
    const Layout& laid = layoutFor(width());
    const QFontMetricsF metrics(laid.font, this);
    QRectF ink;
    double top = baseline() - laid.ascent;
    for (const QString& line : laid.lines) {
        const double advance = metrics.horizontalAdvance(line);
        const double x = lineStart(alignment_, width(), advance);
        ink |= QRectF(x, top, advance, laid.lineHeight);
        top += laid.lineHeight + laid.spacing;
    }
    return ink;
}

QSize OLText::sizeHint() const {
    if (!natural_)
        natural_ = compute(-1);
    const Layout& natural = *natural_;
    return {static_cast<int>(std::ceil(natural.naturalWidth)), static_cast<int>(std::ceil(natural.height))};
}

QSize OLText::minimumSizeHint() const {
    const QSize natural = sizeHint();
    // Only a single-line text that can neither elide nor shrink insists on its natural width; any
    // other may narrow down to "M…" at its smallest scale.
    if (elide_ == Qt::ElideNone && minimumScale_ >= 1 && maxLines_ == 1)
        return natural;
    const QFontMetricsF metrics(olFont(style_, minimumScale_), this);
    const int least = static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("M\u2026"))));
    return {std::min(natural.width(), least), natural.height()};
}

bool OLText::hasHeightForWidth() const {
    // A single-line text has the same height at any width.
    return maxLines_ != 1;
}

int OLText::heightForWidth(int width) const {
    // A layout asks with the width of its column, but never lays the text out wider than its maximum (a
    // centred item gets at most that): its lines are counted at the width it will have.
    width = std::min(width, maximumWidth());
    // Up to the size of heights_ recent widths are answered from the ring; the next slot
    // overwrites the oldest. A miss reuses cache_ when its width matches, else lays out afresh
    // without touching cache_.
    for (const auto& [asked, height] : heights_) {
        if (asked == width)
            return height;
    }
    const int height = static_cast<int>(
        std::ceil((cache_.width == width ? cache_ : compute(static_cast<double>(width))).height));
    heights_[nextHeight_] = {width, height};
    nextHeight_ = (nextHeight_ + 1) % heights_.size();
    return height;
}

bool OLText::event(QEvent* event) {
    // A shortened name shows whole in its tooltip; a reader has it whole in the text's name.
    if (event->type() == QEvent::ToolTip && !shorterForms_.empty() && toolTip().isEmpty()) {
        if (isElided())
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text_, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void OLText::changeEvent(QEvent* event) {
    // Both change the font metrics, so every cached layout is stale.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ScreenChangeInternal)
        invalidate();
    QWidget::changeEvent(event);
}

void OLText::paintEvent(QPaintEvent*) {
    const Layout& laid = layoutFor(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(laid.font);
    painter.setPen(color_.qcolor());
    const QFontMetricsF metrics(laid.font, this);
    // The first baseline, after alignment; each further line sits one line height plus the spacing
    // lower.
    double y = baseline();
    for (const QString& line : laid.lines) {
        const double advance = metrics.horizontalAdvance(line);
        const double x = lineStart(alignment_, width(), advance);
        painter.drawText(QPointF(x, y), line);
        y += laid.lineHeight + laid.spacing;
    }
}

} // namespace keldra

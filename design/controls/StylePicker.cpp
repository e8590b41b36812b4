/*
 * A picker with two rows of choices: style cards that preview each style, and round accent
 * swatches. Each row is a ChoiceGroup of PickerButtons that a reader hears as radio buttons.
 * Clicking a card or swatch only calls the host's onStyle or onAccent. The drawn choice changes
 * when the host calls setStyleChoice or setAccentChoice, which store the value and run refresh to
 * mark the chosen buttons and retint the card previews. Arrow keys go through stepChoice, which
 * clicks the neighbour in the same row, so they report through the same callbacks as a click.
 */
#include "design/controls/StylePicker.h"

#include "design/access/OLAccessibleControl.h"
#include "design/button/OLAbstractButton.h"
#include "design/focus/FocusRing.h"
#include "design/focus/ReadingOrder.h"
#include "design/icon/OLIcon.h"
#include "design/orb/HaloImage.h"
#include "design/shape/ContinuousRect.h"
#include "design/text/OLFont.h"
#include "design/text/OLText.h"
#include "design/text/PaintedText.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "design/theme/ThemeScope.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

namespace keldra {

namespace {

// A card's preferred and widest width; the layout may shrink it down to narrowestCardWidth.
constexpr double cardWidth = 260;
// Where the row is too narrow for two full cards (a small window) they give way down to this width.
constexpr double narrowestCardWidth = 196;
constexpr double previewHeight = 100;
constexpr double swatchSize = 24;
// The margin left around each swatch for its chosen ring, so a swatch widget is 24 + 2 × 3 = 30 px
// square.
constexpr double swatchRing = 3;

// A card or swatch: a kit button that is drawn chosen or not, read as one choice of its group: checked and
// selected when chosen (a reader says a radio button's checked state, "selected", and no button's). As in a
// group of radio buttons, only the chosen one is a Tab stop, and the arrows choose within the group.
class PickerButton : public OLAbstractButton, public OLAccessibleControl {
public:
    // A button starts outside the Tab order; setChosen makes the chosen one a Tab stop.
    explicit PickerButton(QWidget* parent) : OLAbstractButton(parent) { setFocusPolicy(Qt::NoFocus); }

    void setChosen(bool chosen) {
        // Returning early keeps a refresh that changes nothing from repainting or notifying a
        // reader.
        if (chosen_ == chosen)
            return;
        chosen_ = chosen;
        setFocusPolicy(chosen ? Qt::TabFocus : Qt::NoFocus);
        update();
        olAccessibleUpdate(this);
    }
    bool chosen() const { return chosen_; }
    // What an arrow does: -1 for Left and Up, +1 for Right and Down.
    void setOnArrow(std::function<void(int)> onArrow) { onArrow_ = std::move(onArrow); }

    OLAccessibleDescription accessibleDescription() const override {
        OLAccessibleDescription description{
            QAccessible::RadioButton, accessibleName(), {}, true, chosen_, chosen_};
        description.selectable = true;
        return description;
    }
    void accessiblePress() override { click(); }
    bool hasAccessiblePress() const override { return true; }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Only bare arrows act here, or keypad arrows, which carry the keypad modifier. An arrow
        // with Shift or Ctrl goes on to the base class.
        const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
        const int key = event->key();
        if (plain && onArrow_ &&
            (key == Qt::Key_Left || key == Qt::Key_Up || key == Qt::Key_Right || key == Qt::Key_Down)) {
            onArrow_(key == Qt::Key_Left || key == Qt::Key_Up ? -1 : 1);
            event->accept();
            return;
        }
        OLAbstractButton::keyPressEvent(event);
    }

private:
    bool chosen_ = false;
    std::function<void(int)> onArrow_;
};

// The cards, or the swatches: a group of choices, read as a panel named by what it chooses with its choices
// inside (a radio group reads so over AT-SPI).
class ChoiceGroup : public QWidget, public OLAccessibleControl {
public:
    ChoiceGroup(const QString& name, QWidget* parent) : QWidget(parent) {
        setAccessibleName(name);
        row_ = new QHBoxLayout(this);
        row_->setContentsMargins(0, 0, 0, 0);
    }

    QHBoxLayout* row() const { return row_; }
    // The buttons are also kept in a list, so the reader's children are exactly the choices and
    // never the row's stretch.
    void add(PickerButton* choice) {
        choices_.push_back(choice);
        row_->addWidget(choice);
    }

    OLAccessibleDescription accessibleDescription() const override {
        return {QAccessible::Grouping, accessibleName()};
    }
    std::vector<QWidget*> accessibleChildWidgets() const override {
        return {choices_.begin(), choices_.end()};
    }

private:
    QHBoxLayout* row_;
    std::vector<PickerButton*> choices_;
};

// An arrow from `from` among `choices`: the neighbour it points at, chosen (a click, so the host hears of it)
// and given the focus; none past either end, and never a choice of the other group. The host hears of the
// choice before the focus moves: one that rebuilds the window for it (a style) holds back what the focus
// tells until the new window has it.
void stepChoice(const std::vector<QAbstractButton*>& choices, const QAbstractButton* from, int direction) {
    const auto at = std::find(choices.begin(), choices.end(), from);
    // A button that is not among the choices, for instance one from the other group, does nothing.
    if (at == choices.end())
        return;
    // For example, from index 1 with direction +1: among three swatches this gives 2, but with two
    // cards it is past the end, so nothing happens.
    const auto index = (at - choices.begin()) + direction;
    if (index < 0 || index >= static_cast<std::ptrdiff_t>(choices.size()))
        return;
    // Held in a QPointer because the click may lead the host to rebuild the window and delete the
    // button; the check below then skips setFocus.
    QPointer<QAbstractButton> next = choices[static_cast<std::size_t>(index)];
    next->click();
    // Keyboard focus, with its ring.
    if (next)
        next->setFocus(Qt::TabFocusReason);
}

constexpr OLTextStyle glassWord{17, OLFontWeight::heavy, 1.2, 0, false, false, OLRelativeTextStyle::headline};
constexpr OLTextStyle signalWord{
    28, OLFontWeight::heavy, 1.2, -1.2 / 28, false, false, OLRelativeTextStyle::largeTitle};

class StyleCard : public PickerButton, public PaintedTexts {
public:
    StyleCard(OLStyle style, QWidget* parent) : PickerButton(parent), style_(style) {
        setAccessibleName(style == OLStyle::glass ? StylePicker::tr("Glass style")
                                                  : StylePicker::tr("Signal style"));
        // The fixed height is the 100 px preview plus the title and subtitle block under it.
        setFixedHeight(static_cast<int>(std::ceil(previewHeight + textBlockHeight())));
        setMinimumWidth(static_cast<int>(narrowestCardWidth));
        setMaximumWidth(static_cast<int>(cardWidth));
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    // The card prefers its full width. minimumHeight equals the fixed height set in the
    // constructor.
    QSize sizeHint() const override { return {static_cast<int>(cardWidth), minimumHeight()}; }

    void setPreviewAccent(OLAccent accent) {
        accent_ = accent;
        // Clearing the cached glow makes the next paint rebuild it in the new accent.
        glow_ = QImage();
        update();
    }

    // The card's lines as drawn at its width: the title, the subtitle and, in signal, the miniature's two
    // lines; each ends in "…" where the card is too narrow for it.
    std::vector<PaintedLine> paintedLines() const override {
        std::vector<PaintedLine> lines;
        // The same lines and elision as paintLines, so the lines reported match the lines drawn.
        for (const Line& line : textLines()) {
            lines.push_back(elidedLine(line.font, line.box, line.text));
        }
        return lines;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto theme = olTheme(this);
        const double r = radius(theme);
        const QRectF card = rect();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The clip to the card's rounded shape lasts only for the fill, the preview and the text.
        // The border, badge and focus ring after restore are not clipped.
        p.save();
        p.setClipPath(continuousRect(card, r));
        p.fillRect(card, OLColor::surface.qcolor());
        paintPreview(p, QRectF(0, 0, card.width(), previewHeight));
        paintLines(p);
        p.restore();

        strokeInside(p, card, r, (chosen() ? accentColor(theme) : OLColor::borderStrong).qcolor(), 2);
        if (chosen()) {
            // A 22 px badge placed 8 px in from the top and right edges, holding a 14 px check at
            // its centre.
            const QRectF badge(card.right() - 8 - 22, 8, 22, 22);
            p.setPen(Qt::NoPen);
            p.setBrush(accentColor(theme).qcolor());
            p.drawEllipse(badge);
            olDrawIcon(p, QRectF(badge.center().x() - 7, badge.center().y() - 7, 14, 14),
                       QStringLiteral("icon-check"), OLColor::inkOnLight.qcolor());
        }
        if (showsFocusRing())
            drawFocusRing(p, card.adjusted(3, 3, -3, -3), std::max(0.0, r - 3));
    }

private:
    QString title() const {
        return style_ == OLStyle::glass ? QStringLiteral("Glass") : QStringLiteral("Signal");
    }
    QString subtitle() const {
        return style_ == OLStyle::glass ? QStringLiteral("Calm. One click to back up.")
                                        : QStringLiteral("Every detail, live.");
    }

    static double textBlockHeight() {
        // 12 above, the title, 2 between, the caption, then 12 below. This must match the inner
        // rectangle and the 2 px gap in textLines, or the subtitle is cut.
        return 12 + QFontMetricsF(olFont(OLTextStyle::bodyStrong)).height() + 2 +
               QFontMetricsF(olFont(OLTextStyle::caption)).height() + 12;
    }

    // A line the card draws itself, in the card's coordinates.
    struct Line {
        QFont font;
        QColor color;
        QRectF box;
        QString text;
    };

    // Every line but the glass miniature's word, which is drawn whole beside its ring.
    std::vector<Line> textLines() const {
        std::vector<Line> lines;
        // Below the preview, with 16 px of side margin and 12 px at the top and bottom.
        const QRectF inner =
            QRectF(0, previewHeight, width(), height() - previewHeight).adjusted(16, 12, -16, -12);
        const QFont titleFont = olFont(OLTextStyle::bodyStrong);
        const QFont captionFont = olFont(OLTextStyle::caption);
        const double titleHeight = QFontMetricsF(titleFont).height();
        lines.push_back({titleFont, OLColor::textPrimary.qcolor(),
                         QRectF(inner.left(), inner.top(), inner.width(), titleHeight), title()});
        lines.push_back({captionFont, OLColor::textSecondary.qcolor(),
                         QRectF(inner.left(), inner.top() + titleHeight + 2, inner.width(),
                                QFontMetricsF(captionFont).height()),
                         subtitle()});
        if (style_ == OLStyle::signal) {
            const QRectF area(0, 0, width(), previewHeight);
            const QFont wordFont = olFont(signalWord);
            const QFont metaFont = olFont(OLTextStyle::eyebrow);
            const double wordHeight = QFontMetricsF(wordFont).height();
            const double metaHeight = QFontMetricsF(metaFont).height();
            // Centres the block of word, 6 px gap and meta line vertically in the preview.
            const double top = area.center().y() - (wordHeight + 6 + metaHeight) / 2;
            lines.push_back({wordFont, accentColor(accent_).qcolor(),
                             QRectF(area.left() + 18, top, area.width() - 36, wordHeight),
                             StylePicker::tr("Protected.")});
            lines.push_back(
                {metaFont, OLColor::textSecondary.qcolor(),
                 QRectF(area.left() + 18, top + wordHeight + 6, area.width() - 36, metaHeight),
                 olShownText(OLTextStyle::eyebrow, StylePicker::tr("LAST 14:02 · 12,408 FILES"))});
        }
        return lines;
    }

    void paintLines(QPainter& p) const {
        for (const Line& line : textLines()) {
            p.setPen(line.color);
            drawPaintedLine(p, line.font, elidedLine(line.font, line.box, line.text));
        }
    }

    void paintPreview(QPainter& p, const QRectF& area) {
        p.fillRect(area, OLColor::background.qcolor());
        const QColor accent = accentColor(accent_).qcolor();
        if (style_ == OLStyle::glass) {
            const QString word = StylePicker::tr("Protected");
            const QFont font = olFont(glassWord);
            const double wordWidth = QFontMetricsF(font).horizontalAdvance(word);
            const double orb = 58;
            // Centres the 58 px ring, a 16 px gap and the word as one group across the preview.
            const double left = area.center().x() - (orb + 16 + wordWidth) / 2;
            const QRectF ring(left, area.center().y() - orb / 2, orb, orb);
            const double dpr = devicePixelRatioF();
            // The glow is rebuilt when it was cleared for a new accent, or when the device pixel
            // ratio has changed, for instance when the window moves to another screen.
            if (glow_.isNull() || glow_.devicePixelRatio() != dpr)
                glow_ = haloImage(orb, 14, accentColor(accent_).opacity(0.22).qcolor(), dpr);
            // The image's size is in device pixels; dividing by the ratio gives the logical size
            // used to centre it on the ring.
            const QSizeF glowSize = QSizeF(glow_.size()) / dpr;
            p.drawImage(
                QPointF(ring.center().x() - glowSize.width() / 2, ring.center().y() - glowSize.height() / 2),
                glow_);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(accent, 1.2));
            // Inset by half the 1.2 px pen, so the stroke lies inside the ring's rectangle.
            p.drawEllipse(ring.adjusted(0.6, 0.6, -0.6, -0.6));
            p.setFont(font);
            p.setPen(OLColor::textPrimary.qcolor());
            // 2 px of slack beyond the measured width keeps drawText from cutting the word's last
            // glyph.
            p.drawText(QRectF(ring.right() + 16, area.top(), wordWidth + 2, area.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, word);
        }
    }

    OLStyle style_;
    OLAccent accent_ = OLAccent::frost;
    QImage glow_;
};

class AccentSwatch : public PickerButton {
public:
    AccentSwatch(OLAccent accent, QWidget* parent) : PickerButton(parent), accent_(accent) {
        setAccessibleName(StylePicker::tr("%1 accent").arg(QString::fromUtf8(displayName(accent).data())));
        const int side = static_cast<int>(swatchSize + 2 * swatchRing);
        setFixedSize(side, side);
    }

protected:
    bool hitButton(const QPoint& pos) const override {
        // Adds 0.5 so the test uses the pixel's centre. Only points within 12 + 3 = 15 px of the
        // centre hit, so the corners of the 30 px square do not click.
        const QPointF d = QPointF(pos) + QPointF(0.5, 0.5) - QRectF(rect()).center();
        return std::hypot(d.x(), d.y()) <= swatchSize / 2 + swatchRing;
    }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF swatch(swatchRing, swatchRing, swatchSize, swatchSize);
        p.setPen(Qt::NoPen);
        p.setBrush(accentColor(accent_).qcolor());
        p.drawEllipse(swatch);
        const QRectF ring = rect();
        if (chosen()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(OLColor::textPrimary.qcolor(), 2));
            // A 2 px pen inset by 1 lies in the swatchRing margin, just inside the widget's edge.
            p.drawEllipse(ring.adjusted(1, 1, -1, -1));
        }
        if (showsFocusRing()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(OLColor::focusRing.qcolor(), 1));
            // The focus ring is a 1 px circle on the widget's very edge, outside the chosen ring.
            p.drawEllipse(ring.adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }

private:
    OLAccent accent_;
};

} // namespace

StylePicker::StylePicker(OLStyle style, OLAccent accent, std::function<void(OLStyle)> onStyle,
                         std::function<void(OLAccent)> onAccent, QWidget* parent)
    : QWidget(parent), style_(style), accent_(accent), onStyle_(std::move(onStyle)),
      onAccent_(std::move(onAccent)),
      accentName_(new OLText(QString(), OLTextStyle::callout, OLColor::textSecondary, this)) {
    auto* cards = new ChoiceGroup(tr("Style"), this);
    cards->row()->setSpacing(12);
    for (size_t i = 0; i < allStyles.size(); ++i) {
        const OLStyle cardStyle = allStyles[i];
        auto* card = new StyleCard(cardStyle, cards);
        connect(card, &QAbstractButton::clicked, this, [this, cardStyle] {
            if (onStyle_)
                onStyle_(cardStyle);
        });
        card->setOnArrow([this, card](int direction) {
            // The list is read from cards_ when an arrow is pressed; by then the loop has filled
            // it.
            stepChoice({cards_[0], cards_[1]}, card, direction);
        });
        cards_[i] = card;
        cards->add(card);
    }
    cards->row()->addStretch(1);

    auto* swatches = new ChoiceGroup(tr("Accent"), this);
    // 12 between the 24 px swatches; each widget carries its 3 px selection ring on both sides.
    swatches->row()->setSpacing(static_cast<int>(12 - 2 * swatchRing));
    for (size_t i = 0; i < allAccents.size(); ++i) {
        const OLAccent swatchAccent = allAccents[i];
        auto* swatch = new AccentSwatch(swatchAccent, swatches);
        connect(swatch, &QAbstractButton::clicked, this, [this, swatchAccent] {
            if (onAccent_)
                onAccent_(swatchAccent);
        });
        swatch->setOnArrow([this, swatch](int direction) {
            stepChoice({swatches_[0], swatches_[1], swatches_[2]}, swatch, direction);
        });
        swatches_[i] = swatch;
        swatches->add(swatch);
    }
    // Kept at its own width, so the accent's name sits just after the last swatch instead of being
    // pushed right.
    swatches->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* accentRow = new QHBoxLayout;
    accentRow->setSpacing(swatches->row()->spacing());
    accentRow->addWidget(swatches);
    // 12 - 3 + 6 = 15 px from the last widget's edge, which is 18 px from the drawn swatch once
    // its 3 px ring margin is counted.
    accentRow->addSpacing(static_cast<int>(12 - swatchRing + 6));
    accentRow->addWidget(accentName_, 0, Qt::AlignVCenter);
    accentRow->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // 18 - 3 = 15 px, so the drawn swatches sit 18 px under the cards once the ring margin is
    // counted.
    layout->setSpacing(static_cast<int>(18 - swatchRing));
    layout->addWidget(cards);
    layout->addLayout(accentRow);
    // Draws the initial style and accent; the buttons start unchosen and outside the Tab order
    // until this runs.
    refresh();
    // The accent's name is made before the cards above it.
    keepReadingOrder(this);
}

void StylePicker::setStyleChoice(OLStyle style) {
    style_ = style;
    refresh();
}

void StylePicker::setAccentChoice(OLAccent accent) {
    accent_ = accent;
    refresh();
}

QAbstractButton* StylePicker::styleCard(OLStyle style) const {
    // Any style other than glass maps to the second card.
    return cards_[style == OLStyle::glass ? 0 : 1];
}

QAbstractButton* StylePicker::accentSwatch(OLAccent accent) const {
    for (size_t i = 0; i < allAccents.size(); ++i) {
        if (allAccents[i] == accent)
            return swatches_[i];
    }
    // An accent not in allAccents falls back to the first swatch.
    return swatches_[0];
}

void StylePicker::refresh() {
    for (size_t i = 0; i < allStyles.size(); ++i) {
        auto* card = static_cast<StyleCard*>(cards_[i]);
        card->setChosen(allStyles[i] == style_);
        // Every card previews the current accent, whichever style is chosen.
        card->setPreviewAccent(accent_);
    }
    for (size_t i = 0; i < allAccents.size(); ++i)
        static_cast<AccentSwatch*>(swatches_[i])->setChosen(allAccents[i] == accent_);
    // displayName's bytes are read as UTF-8.
    accentName_->setText(QString::fromUtf8(displayName(accent_).data()));
}

} // namespace keldra

/*
 * Draws a radio-style choice row: a rounded surface with a ring at the left, a title and an
 * optional caption. Rows that share a parent widget act as one group. group finds them in layout
 * order, and updateTabStops lets Tab reach only the chosen row, or every row when none is chosen.
 * Arrow keys step to the neighbouring row and click it. Selection is set from outside through
 * setSelected, which also updates the tab stops and the accessible state.
 */
#include "onboarding/setup/ChoiceRow.h"

#include "design/shape/ContinuousRect.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace keldra {

namespace {

// Row geometry in pixels; the text's left margin, 14 + 16 + 12 = 42, leaves room for the ring.
constexpr double padding = 14;
constexpr double ringSize = 16;
constexpr double ringTop = 2;
constexpr double spacing = 12;
constexpr double radius = 12;

} // namespace

ChoiceRow::ChoiceRow(const QString& title, const QString& subtitle, QWidget* parent)
    : OLAbstractButton(parent), title_(new OLText(title, OLTextStyle::bodyStrong, OLColor::textPrimary)) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setText(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(static_cast<int>(padding + ringSize + spacing), static_cast<int>(padding),
                            static_cast<int>(padding), static_cast<int>(padding));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(title_);
    // An empty subtitle adds no caption, so the row holds only the title.
    if (!subtitle.isEmpty()) {
        texts->addWidget(new OLText(subtitle, OLTextStyle::caption, OLColor::textMuted));
    }
    row->addLayout(texts, 1);
    // Clicks anywhere on the row choose it.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

void ChoiceRow::setSelected(bool selected) {
    // An unchanged selection returns early, skipping the tab-stop pass over the group.
    if (selected == selected_) {
        return;
    }
    selected_ = selected;
    updateTabStops();
    olAccessibleUpdate(this);
    update();
}

std::vector<ChoiceRow*> ChoiceRow::group() const {
    QWidget* parent = parentWidget();
    // Without a parent, the row is its own one-row group.
    if (parent == nullptr) {
        return {const_cast<ChoiceRow*>(this)};
    }
    std::vector<ChoiceRow*> rows;
    for (ChoiceRow* row : parent->findChildren<ChoiceRow*>(Qt::FindDirectChildrenOnly)) {
        rows.push_back(row);
    }
    if (const QLayout* layout = parent->layout()) {
        // Sorted by layout position so the arrows follow the order on screen; rows missing from
        // the layout get index -1 and sort first, keeping their child order.
        std::stable_sort(rows.begin(), rows.end(), [layout](const ChoiceRow* a, const ChoiceRow* b) {
            return layout->indexOf(a) < layout->indexOf(b);
        });
    }
    return rows;
}

void ChoiceRow::updateTabStops() const {
    const std::vector<ChoiceRow*> rows = group();
    const bool anyChosen =
        std::any_of(rows.begin(), rows.end(), [](const ChoiceRow* row) { return row->selected_; });
    for (ChoiceRow* row : rows) {
        // For example, with three rows and the second chosen, only the second takes Tab; with none
        // chosen, all three do.
        row->setFocusPolicy(row->selected_ || !anyChosen ? Qt::TabFocus : Qt::NoFocus);
    }
}

void ChoiceRow::keyPressEvent(QKeyEvent* event) {
    // Keypad arrows count as plain; any other modifier, or any other key, goes to the button's own
    // handling.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    const int key = event->key();
    if (!plain || (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left && key != Qt::Key_Right)) {
        OLAbstractButton::keyPressEvent(event);
        return;
    }
    // As in a group of radio buttons, the arrow chooses the row it moves to; none past either end.
    event->accept();
    const std::vector<ChoiceRow*> rows = group();
    const auto at = std::find(rows.begin(), rows.end(), this);
    // For example, Up on the first row gives index -1, and nothing happens.
    const std::ptrdiff_t index = (at - rows.begin()) + (key == Qt::Key_Up || key == Qt::Key_Left ? -1 : 1);
    if (at == rows.end() || index < 0 || index >= static_cast<std::ptrdiff_t>(rows.size())) {
        return;
    }
    ChoiceRow* next = rows[static_cast<std::size_t>(index)];
    // Keyboard focus, with its ring; chosen as a click chooses, so the step hears of it.
    next->setFocus(Qt::TabFocusReason);
    // A row that does not accept clicks still gets focus but is not chosen.
    if (next->acceptsClicks()) {
        next->click();
    }
}

QString ChoiceRow::title() const {
    return title_->text();
}

OLAccessibleDescription ChoiceRow::accessibleDescription() const {
    OLAccessibleDescription description;
    // Reported as a radio button that is checked and selected exactly when the row is chosen.
    description.role = QAccessible::RadioButton;
    description.name = title();
    description.checkable = true;
    description.checked = selected_;
    description.selected = selected_;
    description.selectable = true;
    return description;
}

QRectF ChoiceRow::ringRect() const {
    // The ring's square is at x 14, y 16, 16 px wide, beside the title's first line.
    return {padding, padding + ringTop, ringSize, ringSize};
}

void ChoiceRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillContinuousRect(painter, rect(), radius, OLColor::surface.qcolor());
    // The ring is drawn inside its circle: a thick accent band when chosen, a faint hairline otherwise.
    const double stroke = selected_ ? 5 : 1.5;
    const QColor color = selected_ ? OLColor::focusRing.qcolor() : OLColor::borderStrong.qcolor();
    // Inset by half the stroke so the pen stays inside the 16 px square; with the chosen stroke of
    // 5, the ellipse is 11 px across.
    const QRectF ring = ringRect().adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    painter.setPen(QPen(color, stroke));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(ring);
    // The focus outline is inset by 1 px so its 2 px pen is not clipped at the widget's edge.
    if (showsFocusRing()) {
        painter.setPen(QPen(OLColor::focusRing.qcolor(), 2));
        painter.drawPath(continuousRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius));
    }
}

} // namespace keldra

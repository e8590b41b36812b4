/*
 * Builds one run's row as a line of cells: start time over trigger, a result cell with a coloured
 * dot and title, the amount uploaded and the time taken, with a rule under it and a focus ring
 * when one shows. setRun refreshes the cells in place and tells accessibility only when a text
 * changed, and accessibleDescription reads the cells back as the row's name. The run's id goes to
 * the action on a left release inside the row, on Space, Return or Enter, and on an accessible
 * press. RunColumnHeader lays out matching titles with the same margins, spacing and widths, so
 * the columns line up.
 */
#include "screens/activity/RunRow.h"

#include "core/events/Formatters.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "screens/activity/RunTexts.h"
#include "screens/activity/ScrollToFocus.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace keldra {

namespace {
constexpr int headerHeight = 38;
constexpr int dotSide = 6;

// The result cell: a status dot before the title.
class StatusDot final : public QWidget {
public:
    StatusDot(const OLRgba& color, QWidget* parent) : QWidget(parent), color_(color) {
        // A fixed square; the ellipse fills it.
        setFixedSize(dotSide, dotSide);
    }
    void setColor(const OLRgba& color) {
        // Repaints only when the colour differs.
        if (!(color_ == color)) {
            color_ = color;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // No outline: the dot is only its fill.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_.qcolor());
        painter.drawEllipse(rect());
    }

private:
    OLRgba color_;
};

void drawBottomRule(QWidget* widget, const OLRgba& color) {
    QPainter painter(widget);
    // One pixel along the bottom edge, over whatever was painted before.
    painter.fillRect(QRect(0, widget->height() - 1, widget->width(), 1), color.qcolor());
}
} // namespace

RunRow::RunRow(const RunRecord& run, bool selected, SystemTime now, std::function<void(std::int64_t)> action,
               QWidget* parent)
    : OLWidget(parent), run_(run), now_(now), selected_(selected), action_(std::move(action)) {
    // Fixed, so RunList can place a run at index times runRowHeight.
    setFixedHeight(runRowHeight);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);

    auto* layout = new QHBoxLayout(this);
    // Margins and spacing equal the header's, so the cells sit under their titles.
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(12);

    // The two lines sit as one block in the row's middle, as the one-line cells do.
    auto* startedColumn = new QVBoxLayout;
    startedColumn->setSpacing(1);
    startedColumn->addStretch(1);
    started_ = new OLText(QString::fromStdString(formatLogTimestamp(run.startedAt, now)),
                          OLTextStyle::callout, OLColor::textPrimary, this);
    started_->setMaxLines(1);
    trigger_ =
        new OLText(QString::fromStdString(run.trigger), OLTextStyle::caption, OLColor::textMuted, this);
    trigger_->setMaxLines(1);
    // A drive told apart by its folder ("Manual · Backup (~/drives/b/Backup)") keeps both ends in sight.
    trigger_->setElideMode(Qt::ElideMiddle);
    // Watched for tooltip events (see eventFilter).
    trigger_->installEventFilter(this);
    startedColumn->addWidget(started_);
    startedColumn->addWidget(trigger_);
    startedColumn->addStretch(1);
    // The started column alone stretches; the other cells have fixed widths, so any extra width
    // goes to it.
    layout->addLayout(startedColumn, 1);

    auto* resultCell = new QWidget(this);
    resultCell_ = resultCell;
    // Starts at runResultWidth; setResultWidth may set it to the width the list chooses.
    resultCell->setFixedWidth(runResultWidth);
    auto* resultLayout = new QHBoxLayout(resultCell);
    resultLayout->setContentsMargins(0, 0, 0, 0);
    resultLayout->setSpacing(8);
    dot_ = new StatusDot(runStatusDotColor(run.status), resultCell);
    resultLayout->addWidget(dot_, 0, Qt::AlignVCenter);
    result_ =
        new OLText(runStatusTitle(run.status), OLTextStyle::callout, OLColor::textSecondary, resultCell);
    result_->setMaxLines(1);
    resultLayout->addWidget(result_, 1, Qt::AlignVCenter);
    layout->addWidget(resultCell);

    uploaded_ = new OLText(runUploadedCell(run), OLTextStyle::mono, OLColor::textSecondary, this);
    uploaded_->setMaxLines(1);
    // The same width as the header's Uploaded title.
    uploaded_->setFixedWidth(runUploadedWidth);
    uploaded_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(uploaded_);

    took_ = new OLText(runDurationText(run), OLTextStyle::mono, OLColor::textMuted, this);
    took_->setMaxLines(1);
    // The same width as the header's Took title.
    took_->setFixedWidth(runTookWidth);
    took_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(took_);
}

void RunRow::setRun(const RunRecord& run, SystemTime now, std::optional<SystemTime> clock) {
    // Nothing is touched when run, now and clock are all unchanged.
    if (run == run_ && now == now_ && clock == clock_) {
        return;
    }
    run_ = run;
    now_ = now;
    clock_ = clock;
    // The dot's colour does not count as a change: only the texts make up what a reader hears.
    static_cast<StatusDot*>(dot_)->setColor(runStatusDotColor(run.status));
    bool changed = false;
    // Sets a cell only when its text differs, and marks that something changed.
    const auto show = [&changed](OLText* cell, const QString& text) {
        if (cell->text() != text) {
            cell->setText(text);
            changed = true;
        }
    };
    show(started_, QString::fromStdString(formatLogTimestamp(run.startedAt, now)));
    show(trigger_, QString::fromStdString(run.trigger));
    show(result_, runStatusTitle(run.status));
    show(uploaded_, runUploadedCell(run));
    show(took_, runDurationText(run, clock));
    if (changed) {
        // One accessibility update, however many cells changed.
        olAccessibleUpdate(this);
    }
}

void RunRow::setSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        update();
        olAccessibleUpdate(this);
    }
}

OLAccessibleDescription RunRow::accessibleDescription() const {
    OLAccessibleDescription description;
    description.role = QAccessible::Button;
    // What the row's cells say, in their order.
    QStringList cells{started_->text(), trigger_->text(), result_->text()};
    // An em dash cell has no value and is left out of the name, so a run with neither figure is
    // named by its start time, trigger and result.
    if (uploaded_->text() != QStringLiteral("\u2014")) {
        cells << QStringLiteral("Uploaded ") + uploaded_->text();
    }
    if (took_->text() != QStringLiteral("\u2014")) {
        cells << QStringLiteral("Took ") + took_->text();
    }
    description.name = cells.join(QStringLiteral(", "));
    description.selected = selected_;
    description.selectable = true;
    return description;
}

void RunRow::accessiblePress() {
    if (action_) {
        action_(run_.id);
    }
}

// With a start time 140 wide, a trigger 300 wide and a floor of 200, the least width is 200; a
// start time 240 wide makes it 240.
int RunRow::startedMinimumWidth() const {
    // The start time is never cut; the trigger below it gives way down to a floor (cut in the middle with
    // "…"), so a drive told apart by its folder never pushes the run's card below the list.
    return std::max(started_->sizeHint().width(), std::min(trigger_->sizeHint().width(), runTriggerFloor));
}

int RunRow::resultMinimumWidth(RunStatus status) const {
    // Measured with the result label's font, for any status: dot plus spacing plus the title
    // rounded up plus 1; with a dot of 6, spacing of 8 and a title 50.3 wide, 6 + 8 + 51 + 1 = 66.
    const QFontMetricsF metrics(result_->styleFont(), result_);
    const int title = static_cast<int>(std::ceil(metrics.horizontalAdvance(runStatusTitle(status))));
    return dotSide + resultCell_->layout()->spacing() + title + 1;
}

void RunRow::setResultWidth(int width) {
    // Set only when the width or the minimum differs, so an unchanged width causes no relayout.
    if (resultCell_->width() != width || resultCell_->minimumWidth() != width) {
        resultCell_->setFixedWidth(width);
    }
}

void RunRow::setTriggerForms(std::vector<OLTextForm> forms) {
    trigger_->setShorterForms(std::move(forms));
}

bool RunRow::eventFilter(QObject* watched, QEvent* event) {
    // A trigger cut to fit shows its whole text in its tooltip; a reader hears it whole in the row's name.
    if (watched == trigger_ && event->type() == QEvent::ToolTip) {
        trigger_->drawnLines();
        // The tooltip event is consumed either way; a trigger that is not cut hides any tooltip
        // already showing.
        if (trigger_->isElided()) {
            QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), trigger_->text(), trigger_);
        } else {
            QToolTip::hideText();
            event->ignore();
        }
        return true;
    }
    return OLWidget::eventFilter(watched, event);
}

QString RunRow::startedText() const {
    return started_->text();
}
QString RunRow::resultText() const {
    return result_->text();
}
QString RunRow::uploadedText() const {
    return uploaded_->text();
}
QString RunRow::tookText() const {
    return took_->text();
}

void RunRow::paintEvent(QPaintEvent*) {
    const OLTheme current = theme();
    {
        // Scoped, so this painter ends before drawBottomRule opens its own on the same widget: Qt
        // allows one active painter per device.
        QPainter painter(this);
        // Selection wins over hover.
        if (selected_) {
            painter.fillRect(rect(), selectionFill(current).qcolor());
        } else if (hovering_) {
            painter.fillRect(rect(), OLColor::surfaceRaised.opacity(0.4).qcolor());
        }
    }
    drawBottomRule(this, OLColor::hairline);
    // The ring is drawn last, over the fill and the rule.
    if (showsFocusRing()) {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        drawFocusRing(painter, QRectF(rect()), radiusSmall(current));
    }
}

void RunRow::mouseReleaseEvent(QMouseEvent* event) {
    // Only a release inside the row counts, so a press dragged off it picks nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && action_) {
        action_(run_.id);
        return;
    }
    OLWidget::mouseReleaseEvent(event);
}

void RunRow::keyPressEvent(QKeyEvent* event) {
    // These keys are taken only when the row has an action; otherwise they go to the base class.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        action_) {
        action_(run_.id);
        return;
    }
    OLWidget::keyPressEvent(event);
}

void RunRow::focusInEvent(QFocusEvent* event) {
    OLWidget::focusInEvent(event);
    // After the base class, so the focused row is brought into view.
    scrollToFocus(this);
}

void RunRow::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    OLWidget::enterEvent(event);
}

void RunRow::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    OLWidget::leaveEvent(event);
}

RunColumnHeader::RunColumnHeader(QWidget* parent) : OLWidget(parent) {
    setFixedHeight(headerHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 0, 16, 0);
    layout->setSpacing(12);
    // A width of 0 marks the column that stretches (Started); the others are fixed like the row's
    // cells.
    const struct {
        const char* title;
        int width;
        Qt::Alignment alignment;
    } columns[] = {{"Started", 0, Qt::AlignLeft},
                   {"Result", runResultWidth, Qt::AlignLeft},
                   {"Uploaded", runUploadedWidth, Qt::AlignRight},
                   {"Took", runTookWidth, Qt::AlignRight}};
    for (const auto& column : columns) {
        auto* label =
            new OLText(QString::fromLatin1(column.title), OLTextStyle::caption, OLColor::textMuted, this);
        label->setMaxLines(1);
        label->setAlignment(column.alignment | Qt::AlignVCenter);
        if (column.width > 0) {
            label->setFixedWidth(column.width);
            layout->addWidget(label, 0, Qt::AlignVCenter);
        } else {
            layout->addWidget(label, 1, Qt::AlignVCenter);
        }
        labels_.push_back(label);
    }
    // Styles the labels once at construction.
    RunColumnHeader::applyTheme(theme());
}

int RunColumnHeader::resultTitleWidth() const {
    // Index 1 is Result, as in the columns table.
    return labels_.at(1)->sizeHint().width();
}

void RunColumnHeader::setResultWidth(int width) {
    labels_.at(1)->setFixedWidth(width);
}

void RunColumnHeader::applyTheme(const OLTheme& theme) {
    OLTextStyle style = metaTextStyle(theme);
    // Titles are upper case except in the glass theme.
    style.uppercase = !isGlass(theme);
    for (OLText* label : labels_) {
        label->setStyle(style);
    }
}

void RunColumnHeader::paintEvent(QPaintEvent*) {
    // The rule is a hairline in the glass theme and a border colour otherwise.
    drawBottomRule(this, isGlass(theme()) ? OLColor::hairline : OLColor::border);
}

} // namespace keldra

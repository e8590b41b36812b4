#include "screens/activity/RunDetailCard.h"

#include "design/data/DataList.h"
#include "design/focus/ReadingOrder.h"
#include "design/layout/SectionLabel.h"
#include "design/layout/WrapRow.h"
#include "design/status/StatusChip.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "screens/activity/FailureRow.h"
#include "screens/activity/RunTexts.h"

#include <QFocusEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace keldra {

namespace {

// Filling the card's width.
QWidget* cardContent() {
    auto* content = new QWidget;
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return content;
}

// Whether `shown` are the first of `failures`: a run going on adds failures after those shown, and the
// history read again as it ends gives the same ones (numbered by the history).
bool continues(const std::vector<RunFailure>& failures, const std::vector<RunFailure>& shown) {
    return failures.size() >= shown.size() && std::equal(shown.begin(), shown.end(), failures.begin(),
                                                         [](const RunFailure& a, const RunFailure& b) {
                                                             return a.path == b.path && a.reason == b.reason;
                                                         });
}

} // namespace

RunDetailCard::RunDetailCard(RunDetail detail, std::function<void(const RunFailure&)> reveal, QWidget* parent)
    : OLCard(20, false, cardContent(), parent), shown_(std::move(detail)), reveal_(std::move(reveal)) {
    QWidget* inside = content();
    layout_ = new QVBoxLayout(inside);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(14);
    // The status goes under the start time where the card is too narrow for both on one line.
    auto* top = new WrapRow(12, 8, true, inside);
    started_ =
        new OLText(QString::fromStdString(shown_.started), OLTextStyle::headline, OLColor::textPrimary);
    top->addWidget(started_);
    chip_ = new StatusChip(runStatusTitle(shown_.run.status), runStatusTone(shown_.run.status), true, false);
    top->addWidget(chip_);
    layout_->addWidget(top);
    showMessage();
    rows_ = new DataList(shown_.rows, 38, inside);
    showTriggerForms();
    layout_->addWidget(rows_);
    if (shown_.failureCount > 0) {
        addFailureSection();
    }
}

void RunDetailCard::showMessage() {
    if (!shown_.run.message) {
        delete message_;
        message_ = nullptr;
        return;
    }
    if (message_) {
        message_->setText(QString::fromStdString(*shown_.run.message));
        return;
    }
    // Under the start time: a run's message comes as it ends, and is read where it is seen.
    message_ = new OLText(QString::fromStdString(*shown_.run.message), OLTextStyle::callout,
                          OLColor::textSecondary, content());
    layout_->insertWidget(1, message_);
    keepReadingOrder(content());
}

void RunDetailCard::addFailureSection() {
    failuresLabel_ = new SectionLabel(failuresHeading(shown_.failureCount), content());
    layout_->addSpacing(6);
    layout_->addWidget(failuresLabel_);
    failureList_ = new QVBoxLayout;
    failureList_->setSpacing(0);
    layout_->addLayout(failureList_);
}

void RunDetailCard::showTriggerForms() {
    for (std::size_t i = 0; i < shown_.rows.size(); ++i) {
        if (shown_.rows[i].label == QStringLiteral("Trigger")) {
            rows_->setShorterForms(static_cast<int>(i), shown_.triggerForms);
        }
    }
}

bool RunDetailCard::update(RunDetail detail) {
    if (detail.run.id != shown_.run.id || (detail.failureCount == 0 && shown_.failureCount > 0) ||
        !continues(detail.failuresShown, shown_.failuresShown)) {
        return false;
    }
    // The rows made show the first failures, which stay: those that came are made as they come into reach.
    shown_ = std::move(detail);
    started_->setText(QString::fromStdString(shown_.started));
    chip_->setLabel(runStatusTitle(shown_.run.status));
    chip_->setTone(runStatusTone(shown_.run.status));
    showMessage();
    rows_->setRows(shown_.rows);
    showTriggerForms();
    if (shown_.failureCount > 0 && !failuresLabel_) {
        addFailureSection();
    } else if (failuresLabel_) {
        failuresLabel_->setText(failuresHeading(shown_.failureCount));
    }
    return true;
}

void RunDetailCard::addFailureRowsInReach(const QScrollArea* column) {
    if (!failureList_ || shown_.failuresShown.empty()) {
        return;
    }
    if (failureRows_ == 0) {
        addFailureRows(1);
    }
    // The first row tells how tall a row is and where the rows start in the column; a card not laid out
    // yet counts from the column's top, which makes more rows, never fewer.
    const QWidget* first = failureList_->itemAt(0)->widget();
    const int rowHeight = std::max(first->sizeHint().height(), 1);
    const int top = std::max(0, first->mapTo(column->widget(), QPoint(0, 0)).y());
    const int reach = column->verticalScrollBar()->value() + 2 * column->viewport()->height();
    const int wanted = reach <= top ? 1 : (reach - top) / rowHeight + 1;
    if (wanted > failureRows_) {
        addFailureRows(static_cast<std::size_t>(wanted - failureRows_));
    }
}

void RunDetailCard::addFailureRows(std::size_t count) {
    const std::vector<RunFailure>& failures = shown_.failuresShown;
    auto made = static_cast<std::size_t>(failureRows_);
    const std::size_t end = std::min(failures.size(), made + count);
    // Rows go after those made: the card's last children, in the order they are read and Tab visits them.
    for (; made < end; ++made) {
        auto* row = new FailureRow(
            failures[made], [this, failure = failures[made]] { reveal_(failure); }, content());
        row->installEventFilter(this);
        failureList_->addWidget(row);
    }
    failureRows_ = static_cast<int>(made);
}

bool RunDetailCard::eventFilter(QObject* watched, QEvent* event) {
    // Shift+Tab come round to the rows from below meets the last row made: the rows after it are made and
    // the last of them takes focus, as it would with every row made.
    if (event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() == Qt::BacktabFocusReason && failureList_ &&
        failureRows_ > 0 && static_cast<std::size_t>(failureRows_) < shown_.failuresShown.size() &&
        watched == failureList_->itemAt(failureRows_ - 1)->widget()) {
        addFailureRows(shown_.failuresShown.size());
        QWidget* last = failureList_->itemAt(failureRows_ - 1)->widget();
        QMetaObject::invokeMethod(
            last, [last] { last->setFocus(Qt::BacktabFocusReason); }, Qt::QueuedConnection);
    }
    return OLCard::eventFilter(watched, event);
}

} // namespace keldra

/*
 * Keeps a scroll area whose host widget is as tall as every run's row, and places RunRow widgets
 * only at the indexes placeRows picks: the shown part, the selected run and the focused run.
 * setRuns stores the runs and measures the started and result columns with a hidden probe row.
 * placeRows matches built rows to wanted indexes by run id, reuses the rest, and sets each row's
 * geometry, Tab order and reading order. Scrolling, resizes of the host or of the page's
 * ancestors, and selection all lead back to placeRows. show fills a row, taking the live run's
 * figures from the tally.
 */
#include "screens/activity/RunList.h"

#include "core/events/Formatters.h"
#include "core/events/RunTally.h"
#include "design/focus/FocusRing.h"
#include "design/focus/ReadingOrder.h"
#include "screens/activity/RunRow.h"

#include <QEvent>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>
#include <map>
#include <set>

namespace keldra {

// The host's resizes are watched, and so is the list's own scroll bar, so a wider host or a moved
// view re-places the rows.
RunList::RunList(std::function<void(std::int64_t)> select, const RunTally& tally, QWidget* parent)
    : TransparentScroll(new QWidget, parent), select_(std::move(select)), tally_(tally) {
    host_ = widget();
    host_->installEventFilter(this);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &RunList::placeRows);
}

void RunList::setRuns(const std::vector<RunRecord>& runs, SystemTime now) {
    runs_ = runs;
    now_ = now;
    // Both clocks take `now`: the live row's duration counts from here until followTally moves
    // `clock_` on.
    clock_ = now;
    if (!runs_.empty()) {
        if (!probe_) {
            // Made once from the first run, kept hidden and reused for every measurement after.
            probe_ = new RunRow(runs_.front(), false, now_, {}, host_);
            probe_->hide();
        }
        int widest = 0;
        for (const RunRecord& run : runs_) {
            // The cache key joins the formatted start time and the trigger with a newline, so runs
            // with the same texts are measured once; `now_` matters only through the formatted
            // text.
            const QString texts = QString::fromStdString(formatLogTimestamp(run.startedAt, now_)) + u'\n' +
                                  QString::fromStdString(run.trigger);
            auto found = measured_.find(texts);
            if (found == measured_.end()) {
                probe_->setRun(run, now_);
                found = measured_.emplace(texts, probe_->startedMinimumWidth()).first;
            }
            widest = std::max(widest, found->second);
        }
        startedWidth_ = widest;
        // A run going on may end with any result: the column holds the widest meanwhile.
        std::set<RunStatus> statuses;
        for (const RunRecord& run : runs_) {
            if (run.status == RunStatus::running || tally_.isLive(run.id)) {
                statuses.insert({RunStatus::succeeded, RunStatus::partial, RunStatus::failed,
                                 RunStatus::cancelled, RunStatus::paused, RunStatus::blocked});
            }
            statuses.insert(run.status);
        }
        resultNeeded_ = 0;
        for (const RunStatus status : statuses) {
            resultNeeded_ = std::max(resultNeeded_, probe_->resultMinimumWidth(status));
        }
        // Capped at runResultWidth: with needs of 70 and 110 and a cap below 110, the cap wins.
        resultNeeded_ = std::min(resultNeeded_, runResultWidth);
    } else {
        startedWidth_ = 0;
        resultNeeded_ = 0;
    }
    // The scroll range covers all runs, though only a few rows exist: 300 runs make the host 300
    // row heights tall.
    host_->setMinimumHeight(static_cast<int>(runs_.size()) * runRowHeight);
    updateHeight();
    placeRows();
}

void RunList::setResultWidth(int width) {
    resultWidth_ = width;
    // Only built rows are set here; rows built later get the width in show, once it is above zero.
    for (const auto& [index, row] : built_) {
        row->setResultWidth(width);
    }
}

void RunList::setTriggerForms(std::function<std::vector<OLTextForm>(const std::string&)> forms) {
    triggerForms_ = std::move(forms);
    // The cache is dropped because the new function may give other forms; built rows are shown
    // again now, and others take the forms when built.
    formsOf_.clear();
    for (const auto& [index, row] : built_) {
        show(row, runs_[index]);
    }
}

void RunList::followPage(QScrollArea* page) {
    page_ = page;
    // The part that shows changes when the page scrolls (its content moves), when the page's view changes
    // size and when something above the list in the page moves it.
    connect(page_->verticalScrollBar(), &QScrollBar::valueChanged, this, &RunList::placeRows);
    page_->viewport()->installEventFilter(this);
    // Each ancestor up to the page's viewport is watched: a Move or Resize of any of them shifts
    // where the list sits in the page's view.
    for (QWidget* up = parentWidget(); up && up != page_->viewport(); up = up->parentWidget()) {
        up->installEventFilter(this);
    }
}

void RunList::setGrown(bool grown) {
    // Growing needs a page to follow; without one, setGrown(true) does nothing.
    if (grown_ == grown || (grown && !page_)) {
        return;
    }
    grown_ = grown;
    // The list's own scroll goes back to the top, so a list shrinking back starts at its first
    // run.
    verticalScrollBar()->setValue(0);
    setVerticalScrollBarPolicy(grown_ ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    updateHeight();
    placeRows();
}

void RunList::updateHeight() {
    if (grown_) {
        // Grown: exactly the host's height, so the page scrolls instead of the list; otherwise the
        // limits are lifted and the layout sizes it.
        setFixedHeight(host_->minimumHeight());
    } else {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

QRect RunList::shownPart() const {
    if (grown_) {
        const QWidget* view = page_->viewport();
        // The page viewport's origin mapped into the host, clipped to the host: with the host 200
        // below the page's content top and the page scrolled by 500, the part starts at y 300.
        return QRect(host_->mapFrom(view, QPoint(0, 0)), view->size()) & host_->rect();
    }
    // At least 1 tall, so a viewport not laid out yet still yields a part and the first row is
    // built.
    return QRect(0, verticalScrollBar()->value(), host_->width(), std::max(viewport()->height(), 1));
}

void RunList::setSelected(std::optional<std::int64_t> runID) {
    selected_ = runID;
    // Taken before placeRows, which keeps the focused run wanted, so both the old and the newly
    // selected row exist when focus is carried.
    RunRow* focused = focusedRow();
    placeRows();
    // Focus in the list is on the selected run: a run selected for the user (a new run started from a
    // banner over the list) takes it from the row that had it, ring and all.
    if (focused && runID && focused->run().id != *runID) {
        if (RunRow* row = rowOf(*runID))
            carryFocus(row, showsFocusRing(focused));
    }
}

std::optional<std::size_t> RunList::indexOf(std::int64_t runID) const {
    // Linear search by id; nullopt when the run is not listed.
    const auto found =
        std::find_if(runs_.begin(), runs_.end(), [runID](const RunRecord& run) { return run.id == runID; });
    if (found == runs_.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - runs_.begin());
}

RunRow* RunList::focusedRow() const {
    for (const auto& [index, row] : built_) {
        if (row->hasFocus()) {
            return row;
        }
    }
    return nullptr;
}

void RunList::placeRows() {
    // The runs that show in the viewport, the selected run and the run whose row has focus get a row.
    std::set<std::size_t> wanted;
    const QRect shown = shownPart();
    // Top and bottom divided by the row height give the first and last index, with negative
    // coordinates as 0 and both capped at the last run: with rows 50 tall, a part from 120 to 319
    // gives indexes 2 to 6.
    if (!runs_.empty() && !shown.isEmpty()) {
        const int top = shown.top();
        const int bottom = shown.bottom();
        const std::size_t last = runs_.size() - 1;
        for (std::size_t i = std::min(last, static_cast<std::size_t>(std::max(top, 0) / runRowHeight));
             i <= std::min(last, static_cast<std::size_t>(std::max(bottom, 0) / runRowHeight)); ++i) {
            wanted.insert(i);
        }
    }
    if (!runs_.empty()) {
        if (selected_) {
            if (const auto at = indexOf(*selected_)) {
                wanted.insert(*at);
            }
        }
        if (RunRow* focused = focusedRow()) {
            if (const auto at = indexOf(focused->run().id)) {
                wanted.insert(*at);
            }
        }
    }

    // A row whose run is still wanted stays that run's row; the others are free to show another run.
    std::map<std::int64_t, RunRow*> byID;
    for (const auto& [index, row] : built_) {
        byID.emplace(row->run().id, row);
    }
    std::vector<std::pair<std::size_t, RunRow*>> next;
    std::vector<std::size_t> missing;
    for (const std::size_t index : wanted) {
        const auto found = byID.find(runs_[index].id);
        if (found != byID.end()) {
            next.emplace_back(index, found->second);
            byID.erase(found);
        } else {
            missing.push_back(index);
        }
    }
    std::vector<RunRow*> spare;
    for (const auto& [id, row] : byID) {
        spare.push_back(row);
    }
    for (const std::size_t index : missing) {
        RunRow* row = nullptr;
        // A missing index takes a spare row first and a new row only when none is left.
        if (!spare.empty()) {
            row = spare.back();
            spare.pop_back();
        } else {
            row = new RunRow(runs_[index], false, now_, select_, host_);
        }
        next.emplace_back(index, row);
    }
    for (RunRow* row : spare) {
        row->hide();
        // Deferred deletion: the row is hidden at once but freed only when control returns to the
        // event loop.
        row->deleteLater();
    }
    // Sorted by index, so the Tab chain and the reading order follow the runs' order.
    std::sort(next.begin(), next.end());

    // One Tab stop: the selected run's row, else the first built; rows follow the list in the Tab chain.
    QWidget* previous = host_;
    const bool anySelected = std::any_of(next.begin(), next.end(), [this](const auto& entry) {
        return selected_ && runs_[entry.first].id == *selected_;
    });
    for (std::size_t i = 0; i < next.size(); ++i) {
        const auto [index, row] = next[i];
        const RunRecord& run = runs_[index];
        show(row, run);
        const bool selected = selected_ && run.id == *selected_;
        row->setSelected(selected);
        // All other rows take ClickFocus: Tab skips them, a click still focuses them.
        row->setFocusPolicy(selected || (!anySelected && i == 0) ? Qt::StrongFocus : Qt::ClickFocus);
        row->setGeometry(0, static_cast<int>(index) * runRowHeight, host_->width(), runRowHeight);
        row->show();
        // The chain runs from the host through each row in index order.
        QWidget::setTabOrder(previous, row);
        previous = row;
    }
    built_ = std::move(next);
    // A reader reads the rows in the runs' order, the running row made last on top.
    std::vector<QWidget*> inOrder;
    for (const auto& [index, row] : built_) {
        inOrder.push_back(row);
    }
    stackInReadingOrder(inOrder);
}

void RunList::followTally(SystemTime now) {
    // Only the tallied run's row is refreshed, and only when it is built; an unbuilt row takes the
    // figures when placeRows shows it.
    clock_ = now;
    if (const std::optional<RunRecord>& run = tally_.run()) {
        if (RunRow* row = rowOf(run->id)) {
            show(row, *run);
        }
    }
}

void RunList::show(RunRow* row, const RunRecord& run) const {
    const bool live = tally_.isLive(run.id);
    // Only a live run gets the clock, so only its duration runs on; RunRow::setRun returns early
    // when nothing differs, so showing a row again is cheap.
    row->setRun(tally_.shown(run), now_, live ? std::optional(clock_) : std::nullopt);
    if (resultWidth_ > 0) {
        row->setResultWidth(resultWidth_);
    }
    // Each trigger's forms are asked for once and cached (mutable, as show is const).
    if (triggerForms_) {
        auto found = formsOf_.find(run.trigger);
        if (found == formsOf_.end()) {
            found = formsOf_.emplace(run.trigger, triggerForms_(run.trigger)).first;
        }
        row->setTriggerForms(found->second);
    }
}

std::vector<RunRow*> RunList::rows() const {
    std::vector<RunRow*> rows;
    rows.reserve(built_.size());
    for (const auto& [index, row] : built_) {
        rows.push_back(row);
    }
    return rows;
}

RunRow* RunList::rowOf(std::int64_t runID) const {
    for (const auto& [index, row] : built_) {
        if (row->run().id == runID) {
            return row;
        }
    }
    return nullptr;
}

void RunList::focusRun(std::size_t index) {
    // An index past the last run is ignored.
    if (index >= runs_.size()) {
        return;
    }
    // A grown list's row is brought into the page's view once it is built.
    const int top = static_cast<int>(index) * runRowHeight;
    QScrollBar* bar = verticalScrollBar();
    // Scrolls just enough: a row above goes to the top, a row below has its bottom meet the
    // viewport's bottom; with a viewport 300 tall, rows 50 tall and scroll 100, index 10 (top 500)
    // scrolls to 250.
    if (!grown_ && top < bar->value()) {
        bar->setValue(top);
    } else if (!grown_ && top + runRowHeight > bar->value() + viewport()->height()) {
        bar->setValue(top + runRowHeight - viewport()->height());
    }
    const std::int64_t id = runs_[index].id;
    if (select_) {
        select_(id);
    }
    placeRows();
    // The row exists only if placeRows wanted it (shown, selected or focused); otherwise focus
    // stays where it was.
    if (RunRow* row = rowOf(id)) {
        if (grown_) {
            // A grown list asks the page to scroll the row into view, with no margin.
            page_->ensureWidgetVisible(row, 0, 0);
        }
        row->setFocus(Qt::TabFocusReason);
    }
}

bool RunList::eventFilter(QObject* watched, QEvent* event) {
    const bool hostResized = watched == host_ && event->type() == QEvent::Resize;
    // Moves and resizes of the page's viewport and ancestors matter only while grown; the event
    // always goes on to the base class.
    const bool pageMoved =
        grown_ && watched != host_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize);
    if (hostResized || pageMoved) {
        placeRows();
    }
    return TransparentScroll::eventFilter(watched, event);
}

void RunList::keyPressEvent(QKeyEvent* event) {
    RunRow* focused = focusedRow();
    const auto at = focused ? indexOf(focused->run().id) : std::nullopt;
    // Handled only when a built row has focus and no modifier beyond the keypad is held:
    // Shift+Down goes to the base class.
    if (!at || runs_.empty() || event->modifiers() & ~Qt::KeypadModifier) {
        TransparentScroll::keyPressEvent(event);
        return;
    }
    const int shown = grown_ ? page_->viewport()->height() : viewport()->height();
    // The rows that fit, less one, at least 1: a view 300 tall with rows 50 tall moves 5, so one
    // row stays in view across the jump.
    const std::size_t page = static_cast<std::size_t>(std::max(1, shown / runRowHeight - 1));
    const std::size_t last = runs_.size() - 1;
    switch (event->key()) {
    case Qt::Key_Down:
        focusRun(std::min(last, *at + 1));
        break;
    case Qt::Key_Up:
        // Held at 0 rather than stepping below, as the index is unsigned.
        focusRun(*at > 0 ? *at - 1 : 0);
        break;
    case Qt::Key_PageDown:
        focusRun(std::min(last, *at + page));
        break;
    case Qt::Key_PageUp:
        focusRun(*at > page ? *at - page : 0);
        break;
    case Qt::Key_Home:
        focusRun(0);
        break;
    case Qt::Key_End:
        focusRun(last);
        break;
    default:
        TransparentScroll::keyPressEvent(event);
        return;
    }
    // Accepted, so the key does not reach the parent.
    event->accept();
}

} // namespace keldra

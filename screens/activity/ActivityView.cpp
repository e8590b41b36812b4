#include "screens/activity/ActivityView.h"

#include "app/async/Workers.h"
#include "app/model/AppModelView.h"
#include "core/events/Formatters.h"
#include "core/settings/BackupSource.h"
#include "design/access/ReaderPace.h"
#include "design/button/OLButton.h"
#include "design/controls/OLProgressBar.h"
#include "design/data/RunLogList.h"
#include "design/focus/FocusRing.h"
#include "design/focus/ReadingOrder.h"
#include "design/layout/OLCard.h"
#include "design/layout/SectionLabel.h"
#include "design/shape/ContinuousRect.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "screens/activity/RunDetailCard.h"
#include "screens/activity/RunList.h"
#include "screens/activity/RunRow.h"
#include "screens/activity/RunTexts.h"
#include "screens/common/TransparentScroll.h"
#include "screens/presentation/RunPresentation.h"
#include "screens/presentation/ShownDriveNames.h"
#include "screens/run/RunBar.h"
#include "screens/shell/BannerSlot.h"
#include "screens/shell/PageHeader.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace keldra {

namespace {

// The side column's width where the run list keeps room for every cell, else a narrower one; where even
// that leaves the list too little, the side column goes below the list.
constexpr int sideWidth = 420;
constexpr int narrowSideWidth = 300;
constexpr int bodySpacing = 24;
constexpr int logLimit = 40;

// The run list's frame: a rounded card in glass, the run list clipped to it so that a selected or hovered
// row keeps the card's corners; nothing in signal.
class RunListPanel final : public OLWidget {
public:
    explicit RunListPanel(QWidget* parent) : OLWidget(parent) {}

    void clipToShape(QWidget* content) {
        content_ = content;
        content->installEventFilter(this);
        updateClip();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const OLTheme current = theme();
        if (!isGlass(current)) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = continuousRect(QRectF(rect()), radiusLarge(current));
        painter.fillPath(shape, OLColor::surface.qcolor());
        painter.setPen(QPen(OLColor::hairline.qcolor(), 1));
        painter.drawPath(continuousRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radiusLarge(current)));
    }
    void resizeEvent(QResizeEvent* event) override {
        OLWidget::resizeEvent(event);
        updateClip();
    }
    void themeChanged(const OLTheme& theme) override {
        OLWidget::themeChanged(theme);
        updateClip();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == content_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
            updateClip();
        }
        return OLWidget::eventFilter(watched, event);
    }

private:
    void updateClip() {
        if (!content_) {
            return;
        }
        const OLTheme current = theme();
        if (!isGlass(current)) {
            content_->clearMask();
            return;
        }
        // Inside the hairline, so the card's edge stays drawn over every row.
        const QPainterPath shape =
            continuousRect(QRectF(rect()).adjusted(1, 1, -1, -1), radiusLarge(current) - 1);
        content_->setMask(QRegion(shape.translated(-QPointF(content_->pos())).toFillPolygon().toPolygon()));
    }

    QPointer<QWidget> content_;
};

} // namespace

ActivityView::ActivityView(AppModelView& app, QWidget* parent)
    : OLWidget(parent), app_(app), moreRows_(this, [this] {
          addFailureRowsInReach();
          addLogRowsInReach();
      }) {
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* action = new QWidget(this);
    auto* actionLayout = new QHBoxLayout(action);
    actionLayout->setContentsMargins(0, 0, 0, 0);
    pause_ = new OLButton(QStringLiteral("Pause"), OLButtonKind::secondary, action);
    pause_->setIconName(QStringLiteral("icon-pause"));
    backUp_ = new OLButton(QStringLiteral("Back up now"), OLButtonKind::primary, action);
    backUp_->setIconName(QStringLiteral("icon-upload"));
    actionLayout->addWidget(pause_);
    actionLayout->addWidget(backUp_);
    connect(pause_, &OLButton::clicked, this, [this] {
        // The model's pause cancels the run it has going.
        app_.setPaused(true);
    });
    connect(backUp_, &OLButton::clicked, this, [this] {
        if (app_.pausedByUser()) {
            app_.setPaused(false);
        }
        app_.runBackup("Manual", false, false, true, std::nullopt);
    });
    page->addWidget(new PageHeader(QStringLiteral("Activity"), action, this));

    // The body scrolls as one where the side column stands below the list; beside it, the body fits the
    // page and the list and the side column scroll each on its own.
    auto* content = new QWidget;
    body_ = new QBoxLayout(QBoxLayout::LeftToRight, content);
    body_->setContentsMargins(32, 0, 32, 32);
    body_->setSpacing(bodySpacing);
    pageScroll_ = new TransparentScroll(content, this);
    pageScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    page->addWidget(pageScroll_, 1);

    left_ = new QVBoxLayout;
    left_->setSpacing(16);
    left_->addWidget(new BannerSlot(app_, content));
    auto* panel = new RunListPanel(content);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->setSpacing(0);
    header_ = new RunColumnHeader(panel);
    panelLayout->addWidget(header_);
    emptyHolder_ = new QWidget(panel);
    auto* emptyLayout = new QVBoxLayout(emptyHolder_);
    emptyLayout->setContentsMargins(16, 16, 16, 16);
    empty_ =
        new OLText(QStringLiteral("No backups yet."), OLTextStyle::callout, OLColor::textMuted, emptyHolder_);
    emptyLayout->addWidget(empty_);
    panelLayout->addWidget(emptyHolder_);
    runList_ = new RunList([this](std::int64_t id) { pick(id); }, app_.runTally(), panel);
    panelLayout->addWidget(runList_, 1);
    panel->clipToShape(runList_);
    panelLayout->addStretch(0);
    left_->addWidget(panel, 1);
    body_->addLayout(left_, 1);
    runList_->followPage(pageScroll_);
    // A trigger that names a drive sharing its name with another keeps, cut to fit, what tells them apart.
    const auto triggerForms = [this] {
        runList_->setTriggerForms(
            [this](const std::string& trigger) { return shownFormsIn(trigger, app_.destinations()); });
    };
    triggerForms();
    connect(&app_, &AppModelView::destinationsChanged, this, triggerForms);

    side_ = new QWidget(content);
    sideLayout_ = new QVBoxLayout(side_);
    sideLayout_->setContentsMargins(0, 0, 0, 0);
    sideLayout_->setSpacing(20);

    auto* liveContent = new QWidget(side_);
    auto* liveLayout = new QVBoxLayout(liveContent);
    liveLayout->setContentsMargins(0, 0, 0, 0);
    liveLayout->setSpacing(12);
    auto* liveTop = new QHBoxLayout;
    liveTop->addWidget(new SectionLabel(QStringLiteral("Running now"), liveContent));
    liveTop->addStretch(1);
    percent_ = new OLText(QStringLiteral("0%"), OLTextStyle::mono, OLColor::toneWarning, liveContent);
    liveTop->addWidget(percent_);
    liveLayout->addLayout(liveTop);
    bar_ = new OLProgressBar(0, OLColor::toneWarning, 4, QStringLiteral("Backup progress"), liveContent);
    liveLayout->addWidget(bar_);
    liveLine_ = new OLText(QString(), OLTextStyle::mono, OLColor::textMuted, liveContent);
    liveLine_->setMaxLines(1);
    liveLine_->setElideMode(Qt::ElideMiddle);
    liveLayout->addWidget(liveLine_);
    liveContent->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    live_ = new OLCard(20, false, liveContent, side_);
    sideLayout_->addWidget(live_);

    auto* logSection = new QWidget(side_);
    auto* logLayout = new QVBoxLayout(logSection);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->setSpacing(10);
    logLayout->addWidget(new SectionLabel(QStringLiteral("Log \u00B7 this session"), logSection));
    // One row at first: the rows in reach are made once the column tells how far it reaches.
    log_ = new RunLogList(app_.log(), logLimit, 1, logSection);
    logLayout->addWidget(log_);
    sideLayout_->addWidget(logSection);
    sideLayout_->addStretch(1);
    sideScroll_ = new TransparentScroll(side_, content);
    // The run panel's values end clear of the scroll bar (a signal card has no padding of its own).
    sideScroll_->keepClearOfScrollBar(scrollBarClearance);
    sideScroll_->setFixedWidth(sideWidth);
    body_->addWidget(sideScroll_, 0);

    // The column scrolled (a row taking focus scrolls it too) reaches failure and log rows not made yet.
    for (const TransparentScroll* column : {pageScroll_, sideScroll_}) {
        connect(column->verticalScrollBar(), &QScrollBar::valueChanged, this,
                [this] { moreRows_.schedule(); });
    }

    connect(&app_, &AppModelView::isRunningChanged, this, [this] {
        // A new run: the newest run is shown again once it is recorded.
        if (app_.isRunning()) {
            named_.reset();
            focusNamed_ = false;
        }
        updateHeaderAction();
        updateLiveCard();
    });
    connect(&app_, &AppModelView::statusChanged, this, &ActivityView::updateHeaderAction);
    connect(&app_, &AppModelView::progressChanged, this, &ActivityView::followRun);
    connect(&app_, &AppModelView::logChanged, this, [this] {
        log_->setLines(app_.log());
        // The rows that came may be shorter than the column's reach was counted in.
        if (log_->unmadeRows() > 0) {
            moreRows_.schedule();
        }
    });
    connect(&app_, &AppModelView::runsChanged, this, &ActivityView::onRunsChanged);

    updateHeaderAction();
    updateLiveCard();
    rebuildRows();
    // On appear: the run a command named, else the newest run is selected; then the history is read again.
    firstID_ = app_.runs().empty() ? std::nullopt : std::optional<std::int64_t>(app_.runs().front().id);
    named_ = takeNamedRun();
    select(named_ && isListed(*named_) ? named_ : firstID_);
    // Named while the page shows ("Show recent activity" on the banner above the list, the run "Back up
    // anyway" started): selected, and its row takes focus as a command's target does.
    connect(&app_, &AppModelView::activityRunChanged, this, [this] {
        if (const std::optional<std::int64_t> named = takeNamedRun()) {
            named_ = named;
            focusNamed_ = true;
            showNamedRun();
        }
    });
    addLogRowsInReach();
    detachTask(app_.refreshRuns());
}

std::optional<std::int64_t> ActivityView::takeNamedRun() {
    const std::optional<std::int64_t> named = app_.activityRun();
    if (named) {
        app_.setActivityRun(std::nullopt);
    }
    return named;
}

bool ActivityView::isListed(std::int64_t runID) const {
    const std::vector<RunRecord>& runs = app_.runs();
    return std::any_of(runs.begin(), runs.end(), [runID](const RunRecord& run) { return run.id == runID; });
}

void ActivityView::showNamedRun() {
    if (!named_ || !isListed(*named_)) {
        return;
    }
    if (selectedID_ != named_) {
        select(named_);
    }
    if (!std::exchange(focusNamed_, false)) {
        return;
    }
    // Focus moved on to another part of the window meanwhile stays there.
    QWidget* focused = window()->focusWidget();
    if (focused && focused != window() && !isAncestorOf(focused)) {
        return;
    }
    focusArrival(this, keyboardActedLast(this), true);
}

int ActivityView::listMinimumWidth() const {
    // Every cell at its least width: the widest start time (a long trigger gives way to it), and the three
    // fixed columns.
    const int started = runList_->startedMinimumWidth();
    const int cells = 2 * 16 + 3 * 12 + resultWidth_ + runUploadedWidth + runTookWidth;
    return cells + started + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

void ActivityView::arrange() {
    const QMargins margins = body_->contentsMargins();
    const int inside = width() - margins.left() - margins.right();
    const int list = listMinimumWidth();
    int side = 0;
    if (inside - bodySpacing - sideWidth >= list) {
        side = sideWidth;
    } else if (inside - bodySpacing - narrowSideWidth >= list) {
        side = narrowSideWidth;
    }
    placeSide(side == 0);
    if (side > 0) {
        sideScroll_->setFixedWidth(side);
    }
}

void ActivityView::placeSide(bool below) {
    if (below == isSideBelow()) {
        return;
    }
    // A reader reads the moved parts where they are now seen.
    const KeepReadingOrder kept(this);
    // Focus in the side column stays where it is while the column moves, ring and all.
    QWidget* focused = QApplication::focusWidget();
    if (focused && !side_->isAncestorOf(focused)) {
        focused = nullptr;
    }
    const bool ring = focused && keldra::showsFocusRing(focused);
    if (below) {
        // Below the list, as wide as the page, in the page's one scroll: the list as tall as its rows
        // above, the side column taking the rest. The live card goes above the list, where a run going on
        // is seen on arrival.
        left_->insertWidget(1, live_);
        sideScroll_->takeWidget();
        sideScroll_->hide();
        body_->setDirection(QBoxLayout::TopToBottom);
        body_->addWidget(side_, 1);
        body_->setStretch(0, 0);
        side_->show();
        pageScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        runList_->setGrown(true);
    } else {
        body_->removeWidget(side_);
        sideLayout_->insertWidget(0, live_);
        body_->setDirection(QBoxLayout::LeftToRight);
        body_->setStretch(0, 1);
        sideScroll_->setWidget(side_);
        side_->show();
        sideScroll_->show();
        pageScroll_->verticalScrollBar()->setValue(0);
        pageScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        runList_->setGrown(false);
    }
    // A moved widget shows again only when the event loop gets to it; the live card shows only while a run
    // is going.
    updateLiveCard();
    if (focused) {
        carryFocus(focused, ring);
    }
}

bool ActivityView::isSideBelow() const {
    return body_->direction() == QBoxLayout::TopToBottom;
}

void ActivityView::resizeEvent(QResizeEvent* event) {
    OLWidget::resizeEvent(event);
    arrange();
    moreRows_.schedule();
}

QWidget* ActivityView::liveCard() const {
    return live_;
}

void ActivityView::updateHeaderAction() {
    const bool running = app_.isRunning();
    pause_->setVisible(running);
    backUp_->setVisible(!running && app_.canBackUpNow());
}

void ActivityView::updateLiveCard() {
    const bool running = app_.isRunning();
    // A run reads from nothing as it starts, never the last run's figure; one that ends tells its last figure
    // while the card still shows.
    if (running && live_->isHidden()) {
        bar_->startOver();
    } else if (!running) {
        olTellHeld(bar_);
    }
    live_->setVisible(running);
    if (!running) {
        return;
    }
    const RunProgress& progress = app_.progress();
    const RunMeter& meter = app_.runMeter();
    percent_->setText(QString::fromStdString(runAmount(meter, progress)));
    showRunOn(*bar_, meter, progress);
    liveLine_->setText(progress.currentPath ? QString::fromStdString(*progress.currentPath)
                                            : runPhaseLabel(progress.phase));
}

std::vector<RunRow*> ActivityView::rows() const {
    return runList_->rows();
}

void ActivityView::rebuildRows() {
    const std::vector<RunRecord>& runs = app_.runs();
    runList_->setRuns(runs, app_.now());
    // The result column as wide as its widest result: the room it leaves goes to the triggers.
    resultWidth_ = std::max(runList_->resultMinimumWidth(), header_->resultTitleWidth());
    header_->setResultWidth(resultWidth_);
    runList_->setResultWidth(resultWidth_);
    emptyHolder_->setVisible(runs.empty());
    runList_->setVisible(!runs.empty());
    arrange();
}

void ActivityView::onRunsChanged() {
    rebuildRows();
    const std::optional<std::int64_t> first =
        app_.runs().empty() ? std::nullopt : std::optional<std::int64_t>(app_.runs().front().id);
    if (named_ && isListed(*named_)) {
        // A run a command named stays shown while newer runs arrive.
        firstID_ = first;
        const bool selecting = selectedID_ != named_;
        showNamedRun();
        if (selecting) {
            return;
        }
    } else if (first != firstID_) {
        firstID_ = first;
        // A run going on keeps the user's selection where it is; otherwise the newest run is shown.
        if (!(selectedID_ && app_.isRunning())) {
            select(first);
            return;
        }
    }
    rebuildDetail();
}

QWidget* ActivityView::linkTarget() const {
    // The run shown: the selected run's row, which is the list's one Tab stop.
    for (RunRow* row : runList_->rows()) {
        if (row->isVisible() && row->focusPolicy() == Qt::StrongFocus) {
            return row;
        }
    }
    return nullptr;
}

void ActivityView::select(std::optional<std::int64_t> runID) {
    selectedID_ = runID;
    failures_ = {};
    const std::uint64_t serial = ++loadSerial_;
    const RunTally& tally = app_.runTally();
    tallied_ = runID && tally.run() && tally.run()->id == *runID;
    endRead_ = false;
    runList_->setSelected(runID);
    rebuildDetail();
    if (runID && !tally.isLive(*runID)) {
        detachTask(loadFailures(QPointer<ActivityView>(this), &app_, *runID, serial));
    }
}

void ActivityView::followRun() {
    updateLiveCard();
    runList_->followTally(app_.now());
    if (!selectedID_ || !tallied_) {
        return;
    }
    rebuildDetail();
    // Ended: the history holds every failure now. Until it answers, the card keeps those shown.
    if (!app_.runTally().isLive(*selectedID_) && !std::exchange(endRead_, true)) {
        detachTask(loadFailures(QPointer<ActivityView>(this), &app_, *selectedID_, loadSerial_));
    }
}

void ActivityView::pick(std::int64_t runID) {
    select(runID);
    // Where the detail stands below the list, a run picked with the pointer brings its detail into view; a
    // row picked from the keyboard stays in view with its ring.
    const RunRow* row = runList_->rowOf(runID);
    if (!isSideBelow() || !detail_ || !row || !row->hasFocus() || keldra::showsFocusRing(row)) {
        return;
    }
    // The new card is the side column's first part once the column is laid out.
    side_->layout()->activate();
    const int top = detail_->mapTo(pageScroll_->widget(), QPoint(0, 0)).y();
    const int tall =
        detail_->hasHeightForWidth() ? detail_->heightForWidth(side_->width()) : detail_->sizeHint().height();
    QScrollBar* bar = pageScroll_->verticalScrollBar();
    const int shown = pageScroll_->viewport()->height();
    const int bottom = top + std::min(tall, shown);
    if (top < bar->value()) {
        bar->setValue(top);
    } else if (bottom > bar->value() + shown) {
        bar->setValue(bottom - shown);
    }
}

QCoro::Task<> ActivityView::loadFailures(QPointer<ActivityView> view, AppModelView* app, std::int64_t runID,
                                         std::uint64_t serial) {
    auto loading = app->failures(runID);
    RunFailures loaded = co_await loading;
    // A newer selection owns the card now; this answer is dropped.
    if (!view || view->loadSerial_ != serial) {
        co_return;
    }
    view->failures_ = std::move(loaded);
    view->tallied_ = false;
    view->rebuildDetail();
}

RunDetail ActivityView::detailOf(const RunRecord& listed) const {
    const RunTally& tally = app_.runTally();
    const RunRecord& run = tally.shown(listed);
    // The run going on: how long it has taken so far.
    const std::optional<SystemTime> now = tally.isLive(run.id) ? std::optional(app_.now()) : std::nullopt;
    RunDetail detail{run, formatLogTimestamp(run.startedAt, app_.now()), runDetailRows(run, now), 0,
                     {},  shownFormsIn(run.trigger, app_.destinations())};
    if (tallied_ && tally.run() && tally.run()->id == run.id) {
        detail.failureCount = static_cast<std::size_t>(tally.failureCount());
        detail.failuresShown = tally.failures();
    } else if (tallied_ && detail_ && detail_->detail().run.id == run.id) {
        // The next run took over the tally before the history answered.
        detail.failureCount = detail_->detail().failureCount;
        detail.failuresShown = detail_->detail().failuresShown;
    } else {
        detail.failureCount = static_cast<std::size_t>(failures_.count);
        detail.failuresShown = failures_.first;
    }
    return detail;
}

void ActivityView::rebuildDetail() {
    const std::vector<RunRecord>& runs = app_.runs();
    const auto found = std::find_if(runs.begin(), runs.end(), [&](const RunRecord& run) {
        return selectedID_ && run.id == *selectedID_;
    });
    std::optional<RunDetail> shown;
    if (found != runs.end()) {
        shown = detailOf(*found);
    }
    if (detail_ && shown && detail_->update(*shown)) {
        // Failures that came get rows as far as the column reaches.
        if (static_cast<std::size_t>(detail_->failureRowCount()) < detail_->detail().failuresShown.size()) {
            addFailureRowsInReach();
        }
        return;
    }
    const KeepReadingOrder kept(this);
    if (detail_) {
        detail_->hide();
        detail_->deleteLater();
    }
    detail_ = nullptr;
    if (!shown) {
        return;
    }
    detail_ = new RunDetailCard(std::move(*shown), [this](const RunFailure& failure) {
        app_.revealInFiles(BackupSource::expandPath(failure.path));
    });
    // Between the live card (when it is in the side column) and the log section.
    sideLayout_->insertWidget(sideLayout_->indexOf(live_) + 1, detail_);
    addFailureRowsInReach();
}

void ActivityView::addFailureRowsInReach() {
    if (detail_) {
        detail_->addFailureRowsInReach(isSideBelow() ? pageScroll_ : sideScroll_);
    }
}

QWidget* ActivityView::detailCard() const {
    return detail_;
}

int ActivityView::failureRowCount() const {
    return detail_ ? detail_->failureRowCount() : 0;
}

OLText* ActivityView::failuresLabel() const {
    return detail_ ? detail_->failuresLabel() : nullptr;
}

void ActivityView::addLogRowsInReach() {
    if (log_->unmadeRows() == 0) {
        return;
    }
    // The shortest row made tells how many more fit (a wrapped line is taller): more rows, never fewer.
    int rowHeight = 0;
    for (const QWidget* row : log_->rowWidgets()) {
        const int tall = row->sizeHint().height();
        rowHeight = rowHeight == 0 ? tall : std::min(rowHeight, tall);
    }
    rowHeight = std::max(rowHeight, 1);
    const TransparentScroll* column = isSideBelow() ? pageScroll_ : sideScroll_;
    const int top = std::max(0, log_->mapTo(column->widget(), QPoint(0, 0)).y());
    const int reach = column->verticalScrollBar()->value() + 2 * column->viewport()->height();
    log_->reachRows(reach <= top ? 1 : (reach - top) / rowHeight + 1);
}

} // namespace keldra

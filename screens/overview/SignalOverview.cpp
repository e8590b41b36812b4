#include "screens/overview/SignalOverview.h"

#include "app/model/AppModelView.h"
#include "core/events/Formatters.h"
#include "design/access/ReaderEvents.h"
#include "design/button/HoldButton.h"
#include "design/button/OLButton.h"
#include "design/data/DataList.h"
#include "design/data/RunLogList.h"
#include "design/data/StatusHeadline.h"
#include "design/data/ThroughputChart.h"
#include "design/focus/ReadingOrder.h"
#include "design/health/HealthPresentation.h"
#include "design/layout/OLRule.h"
#include "design/shape/ContinuousRect.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "design/update/Refresh.h"
#include "onboarding/common/FocusCarry.h"
#include "screens/chrome/Navigation.h"
#include "screens/chrome/PlainButton.h"
#include "screens/presentation/ActionPresentation.h"
#include "screens/presentation/ScreenFormats.h"
#include "screens/presentation/ShownDriveNames.h"
#include "screens/presentation/SourcePresentation.h"
#include "screens/run/RunPanelText.h"
#include "screens/shell/BannerSlot.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace keldra {

namespace {

HealthPresentation presentationOf(const AppModelView& app) {
    return HealthPresentation{app.health(), OLTheme{app.style(), app.accent(), 999}};
}

// A column in its own vertical scroll area. Its scroll bar is a short rounded thumb held off the column's
// edges, so it never reads as one of the hairlines between the columns.
//
// A fitted column is no taller than its content: what follows it in its parent comes right after the
// content while it fits, and the column scrolls only when the parent is too short for both.
class Column : public QScrollArea {
public:
    Column(int padding, int spacing, QWidget* parent, bool fitted = false)
        : QScrollArea(parent), fitted_(fitted) {
        setFrameShape(QFrame::NoFrame);
        setFocusPolicy(Qt::NoFocus);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setStyleSheet(
            QStringLiteral("QScrollBar:vertical { width: 10px; margin: 12px 2px 12px 4px; }"
                           "QScrollBar::handle:vertical { border-radius: 3px; min-height: 32px; }"));
        viewport()->setAutoFillBackground(false);
        auto* content = new QWidget;
        layout_ = new QVBoxLayout(content);
        layout_->setContentsMargins(padding, padding, padding, padding);
        layout_->setSpacing(spacing);
        setWidget(content);
        // The scroll area fills its content with the window colour; the page's own background shows.
        content->setAutoFillBackground(false);
        if (fitted_) {
            setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
            content->installEventFilter(this);
        }
    }
    QVBoxLayout* stack() const { return layout_; }

    QSize sizeHint() const override {
        if (!fitted_) {
            return QScrollArea::sizeHint();
        }
        const QWidget* content = widget();
        const int width = viewport()->width() > 0 ? viewport()->width() : content->sizeHint().width();
        const int height =
            content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
        return {QScrollArea::sizeHint().width(), height};
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (fitted_ && watched == widget() && event->type() == QEvent::LayoutRequest) {
            updateGeometry();
        }
        return QScrollArea::eventFilter(watched, event);
    }

private:
    QVBoxLayout* layout_;
    bool fitted_;
};

// The hairline between two columns: a widget of its own, so no column's content paints over it.
class ColumnRule final : public QWidget {
public:
    explicit ColumnRule(QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), OLColor::hairline.qcolor()); }
};

// The upload card's rounded surface.
class Card : public OLWidget {
public:
    explicit Card(QWidget* parent) : OLWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRect(QRectF(rect()), radiusLarge(theme())), OLColor::surface.qcolor());
    }
};

// A 44 px line with a 26 px state word, a name and figures, ruled below.
class TerseLine : public QWidget {
public:
    TerseLine(OLText* state, const QString& name, const QString& figures, const OLRgba& figuresColor,
              QWidget* parent, std::vector<OLTextForm> shorter = {})
        : QWidget(parent) {
        setFixedHeight(44);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        state->setParent(this);
        state->setFixedWidth(26);
        // Each text at the middle of the line's height.
        row->addWidget(state, 0, Qt::AlignVCenter);
        auto* nameText = new OLText(name, OLTextStyle::mono, OLColor::textPrimary, this);
        nameText->setMaxLines(1);
        nameText->setShorterForms(std::move(shorter));
        row->addWidget(nameText, 1, Qt::AlignVCenter);
        row->addSpacing(4);
        auto* figuresText = new OLText(figures, OLTextStyle::mono, figuresColor, this);
        figuresText->setMaxLines(1);
        row->addWidget(figuresText, 0, Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(0, height() - 1, width(), 1), OLColor::hairline.qcolor());
    }
};

// "BACKUP SETS" … "FILES · SIZE", then a border-coloured rule.
QWidget* header(const QString& title, const QString& right, int above, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, above, 0, 0);
    stack->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->addWidget(new OLText(title, OLTextStyle::eyebrow, OLColor::textMuted, box));
    row->addStretch(1);
    row->addWidget(new OLText(right, OLTextStyle::eyebrow, OLColor::textMuted, box));
    stack->addLayout(row);
    stack->addWidget(new OLRule(box));
    return box;
}

PlainButton* link(const QString& title, const OLRgba& color, std::function<void()> action, QWidget* parent) {
    auto* button = new PlainButton(parent);
    button->setText(title);
    auto* row = new QHBoxLayout(button);
    // The ring is drawn around the whole link: its words keep clear of it.
    const int clearance = 3 * static_cast<int>(focusRingWidth);
    row->setContentsMargins(clearance, clearance, clearance, clearance);
    row->addWidget(new OLText(title, OLTextStyle::eyebrow, color, button));
    row->addStretch(1);
    button->setAction(std::move(action));
    return button;
}

} // namespace

SignalOverview::SignalOverview(AppModelView& app, QWidget* parent)
    : OLWidget(parent), app_(app),
      headline_(new StatusHeadline(presentationOf(app), OLTextStyle::hero, qtext(app.statusSentence()), 296)),
      facts_(new DataList(runPanelRows(app, app.now()), 38)),
      speed_(new OLText({}, OLTextStyle::mono, OLColor::textMuted)),
      chart_(new ThroughputChart(app.throughput(), 300, true, 220)),
      path_(new OLText({}, OLTextStyle::mono, OLColor::textMuted)), log_(new RunLogList(app.log(), 14)),
      lists_(new QVBoxLayout) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // The left column's primary action stays in view: right after the facts while they fit, at the
    // column's foot with the facts scrolling above it on a short window.
    auto* left = new QWidget(this);
    left->setFixedWidth(359);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    auto* leftScroll = new Column(24, 28, left, true);
    left_ = leftScroll->stack();
    left_->addWidget(headline_);
    left_->addWidget(facts_);
    left_->addStretch(1);
    leftLayout->addWidget(leftScroll);
    // The stack's bottom padding and this make the stack's spacing above the action.
    actionHolder_ = new QWidget(left);
    actionSlot_ = new QVBoxLayout(actionHolder_);
    actionSlot_->setContentsMargins(24, 28 - 24, 24, 24);
    leftLayout->addWidget(actionHolder_);
    leftLayout->addStretch(1);

    auto* middle = new Column(32, 28, this);
    auto* mid = middle->stack();
    mid->addWidget(new BannerSlot(app_, middle->widget()));
    auto* card = new Card(middle->widget());
    auto* cardStack = new QVBoxLayout(card);
    cardStack->setContentsMargins(18, 18, 18, 18);
    cardStack->setSpacing(14);
    auto* cardHeader = new QHBoxLayout;
    cardHeader->addWidget(
        new OLText(QStringLiteral("UPLOAD · LAST 5 MIN"), OLTextStyle::eyebrow, OLColor::textMuted, card));
    cardHeader->addStretch(1);
    // The speed is one figure and never breaks; on a narrow column the title takes two lines instead.
    speed_->setMaxLines(1);
    speed_->setElideMode(Qt::ElideNone);
    cardHeader->addWidget(speed_, 0, Qt::AlignTop);
    cardStack->addLayout(cardHeader);
    cardStack->addWidget(chart_);
    path_->setMaxLines(1);
    path_->setElideMode(Qt::ElideMiddle);
    cardStack->addWidget(path_);
    mid->addWidget(card);
    auto* logBox = new QVBoxLayout;
    logBox->setSpacing(10);
    logBox->addWidget(
        new OLText(QStringLiteral("RUN LOG"), OLTextStyle::eyebrow, OLColor::textMuted, middle->widget()));
    logBox->addWidget(log_);
    mid->addLayout(logBox);
    mid->addStretch(1);

    auto* right = new Column(24, 0, this);
    right->setFixedWidth(299);
    auto* rightStack = right->stack();
    lists_->setContentsMargins(0, 0, 0, 0);
    lists_->setSpacing(0);
    rightStack->addLayout(lists_);
    rightStack->addSpacing(18);
    manage_ = link(
        QStringLiteral("MANAGE BACKUP SETS →"), accentColor(theme()),
        [this] { goToSection(app_, AppSection::backups); }, right->widget());
    rightStack->addWidget(manage_);
    rightStack->addSpacing(12);
    restore_ = link(
        QStringLiteral("RESTORE FILES →"), accentColor(theme()),
        [this] { followLinkTo(app_, AppSection::restore, restore_); }, right->widget());
    rightStack->addWidget(restore_);
    rightStack->addStretch(1);

    row->addWidget(left);
    row->addWidget(new ColumnRule(this));
    row->addWidget(middle, 1);
    row->addWidget(new ColumnRule(this));
    row->addWidget(right);

    connect(&app_, &AppModelView::statusChanged, this, &SignalOverview::refreshStatus);
    connectEach(&app_,
                {&AppModelView::progressChanged, &AppModelView::isRunningChanged,
                 &AppModelView::lastSuccessChanged, &AppModelView::indexFiguresChanged,
                 &AppModelView::keldraStatusChanged, &AppModelView::unattendedChanged,
                 &AppModelView::settingsChanged, &AppModelView::lastRunChanged,
                 &AppModelView::pausedByUserChanged},
                this, &SignalOverview::refreshFacts);
    connectEach(
        &app_,
        {&AppModelView::currentSpeedChanged, &AppModelView::isRunningChanged, &AppModelView::progressChanged},
        this, &SignalOverview::refreshSpeed);
    connect(&app_, &AppModelView::throughputChanged, this, [this] { chart_->setSamples(app_.throughput()); });
    connect(&app_, &AppModelView::logChanged, this, [this] { log_->setLines(app_.log()); });
    connectEach(&app_,
                {&AppModelView::sourcesChanged, &AppModelView::destinationsChanged,
                 &AppModelView::driveStatesChanged, &AppModelView::indexFiguresChanged,
                 &AppModelView::unavailableSourcesChanged},
                this, &SignalOverview::rebuildLists);
    refreshAction();
    refreshSpeed();
    rebuildLists();
}

void SignalOverview::refreshStatus() {
    headline_->setPresentation(presentationOf(app_));
    headline_->setSentence(qtext(app_.statusSentence()));
    refreshFacts();
    refreshAction();
}

void SignalOverview::refreshFacts() {
    facts_->setRows(runPanelRows(app_, app_.now()));
}

void SignalOverview::refreshAction() {
    const auto action = app_.primaryAction();
    // Rebuilt only when the action changes, so a hold in progress is never cut short by a refresh.
    const QString wanted = action ? qtext(primaryActionTitle(*action)) : QString();
    if (action_ && action_->property("action").toString() == wanted) {
        return;
    }
    // The control that replaces the one with the focus (or that its window gives the focus back to, as the
    // hold button's confirmation closes) takes the focus, with the ring the old one showed: "Resume" after a
    // pause.
    const FocusCarry focus(actionHolder_);
    if (action_) {
        actionSlot_->removeWidget(action_);
        action_->hide();
        action_->deleteLater();
        action_ = nullptr;
    }
    if (!action) {
        focus.restoreIn(nullptr);
        return;
    }
    if (*action == PrimaryAction::pause) {
        action_ = new HoldButton(QStringLiteral("Hold to pause"), QStringLiteral("Pause backup"),
                                 [this] { app_.perform(PrimaryAction::pause); });
    } else {
        auto* button = new OLButton(wanted, OLButtonKind::primary);
        button->setFullWidth(true);
        button->setAction([this, button, performed = *action] { performFrom(app_, performed, button); });
        action_ = button;
    }
    action_->setProperty("action", wanted);
    actionSlot_->addWidget(action_);
    // Shown now, not on the next turn, so that it can take the focus.
    action_->show();
    focus.restoreIn(actionHolder_);
}

void SignalOverview::refreshSpeed() {
    if (app_.isRunning()) {
        const ThroughputText speed = formatThroughput(app_.currentSpeed());
        speed_->setText(qtext(speed.number) + QStringLiteral(" ↑ ") + qtext(speed.unit));
        speed_->setColor(accentColor(theme()));
    } else {
        speed_->setText(QStringLiteral("— ↑"));
        speed_->setColor(OLColor::textMuted);
    }
    const auto& current = app_.progress().currentPath;
    path_->setVisible(app_.isRunning() && current.has_value());
    path_->setText(current ? shownName(*current) : QString());
}

// Everything the lists show, to tell a rebuild that would change nothing.
QStringList SignalOverview::listsContent() const {
    QStringList content;
    for (const auto& source : app_.sources()) {
        const SourceStats stats = app_.sourceStats(source.id);
        content << (app_.unavailableSources().contains(source.id) ? QStringLiteral("OFF")
                                                                  : QStringLiteral("ON"))
                << shownName(sourceName(source)) << countText(stats.count) << byteText(stats.bytes);
    }
    const auto now = app_.now();
    const auto names = shownDriveNames(app_.destinations());
    for (const auto& destination : app_.destinations()) {
        const auto found = app_.driveStates().find(destination.id);
        const DriveState drive = found != app_.driveStates().end() ? found->second : DriveState{};
        content << names.at(destination.id).text << QString::number(destination.enabled && drive.connected)
                << QString::number(drive.problem.has_value())
                << (lastCopyShown(drive) ? qtext(formatLogTimestamp(*lastCopyShown(drive), now)) : QString());
    }
    return content;
}

void SignalOverview::rebuildLists() {
    // The lists are refreshed on every change of the index's figures and the drives' states: rows made anew
    // with what they already show would only tell a screen reader the same again.
    QStringList content = listsContent();
    if (lists_->count() > 0 && content == listsShown_) {
        return;
    }
    listsShown_ = std::move(content);
    const KeepReadingOrder kept(this);
    while (auto* entry = lists_->takeAt(0)) {
        if (auto* widget = entry->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete entry;
    }
    sourceStates_.clear();
    QWidget* host = lists_->parentWidget();
    lists_->addWidget(header(QStringLiteral("BACKUP SETS"), QStringLiteral("FILES · SIZE"), 0, host));
    for (const auto& source : app_.sources()) {
        const bool off = app_.unavailableSources().contains(source.id);
        auto* state = new OLText(off ? QStringLiteral("OFF") : QStringLiteral("ON"), OLTextStyle::mono,
                                 off ? OLColor::toneWarning : accentColor(theme()));
        const SourceStats stats = app_.sourceStats(source.id);
        lists_->addWidget(
            new TerseLine(state, shownName(sourceName(source)),
                          countText(stats.count) + QStringLiteral(" · ") + byteText(stats.bytes),
                          OLColor::textSecondary, host));
        sourceStates_.push_back(state);
    }
    if (app_.destinations().empty()) {
        return;
    }
    lists_->addWidget(header(QStringLiteral("DRIVES"), QStringLiteral("LAST COPY"), 22, host));
    const auto now = app_.now();
    // Two drives of one name are told apart by their folders.
    const auto names = shownDriveNames(app_.destinations());
    for (const auto& destination : app_.destinations()) {
        const auto found = app_.driveStates().find(destination.id);
        const DriveState drive = found != app_.driveStates().end() ? found->second : DriveState{};
        // On only while it is both switched on and plugged in: a drive switched off is not copied to.
        const bool on = destination.enabled && drive.connected;
        auto* state = new OLText(on ? QStringLiteral("ON") : QStringLiteral("OFF"), OLTextStyle::mono,
                                 on ? accentColor(theme()) : OLColor::textMuted);
        // When the last copy ended, as the drive's row on Backups tells it.
        const std::optional<SystemTime> last = lastCopyShown(drive);
        const QString when = last ? qtext(formatLogTimestamp(*last, now)) : QStringLiteral("—");
        // A cut keeps the part of the folder that tells two drives of one name apart.
        const ShownDriveName& name = names.at(destination.id);
        lists_->addWidget(new TerseLine(state, name.text, when,
                                        drive.problem ? OLColor::toneWarning : OLColor::textSecondary, host,
                                        name.forms));
    }
}

} // namespace keldra

/*
 * The destinations part of the Backups page: a heading counting the drives plus the off-site
 * Keldra, an add-drive button, an optional error banner, a list of the off-site row and one
 * DriveRow per local destination, and a note. Model signals schedule a refresh that updates the
 * rows in place when the list still matches and rebuilds it otherwise. Adding a drive runs as
 * coroutines: the dialog's start folder is looked up ahead of time, the chosen folder is added,
 * then the new row is scrolled into view and backed up at once if plugged in. Each coroutine holds
 * the section only as a QPointer and checks it after its await.
 */
#include "screens/backups/DestinationsSection.h"

#include "app/async/Workers.h"
#include "app/model/AppModelView.h"
#include "core/platform/FolderChooser.h"
#include "design/button/OLButton.h"
#include "design/focus/ReadingOrder.h"
#include "design/layout/IconTile.h"
#include "design/layout/OLCard.h"
#include "design/layout/OLRule.h"
#include "design/layout/SectionLabel.h"
#include "design/status/StateBanner.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "onboarding/common/FocusCarry.h"
#include "screens/backups/DriveRow.h"
#include "screens/backups/DriveTexts.h"
#include "screens/common/Confirmation.h"
#include "screens/presentation/ScreenFormats.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace keldra {

namespace {

// Room kept below a row brought into view, so it does not sit flush on the window's edge.
constexpr int revealMargin = 24;

const QString driveNote = QStringLiteral(
    "Drive backups are encrypted with your Keldra key, free on every plan, and don't use Keldra storage. "
    "Restore from a drive in Restore, or without the app using keldra-drive-restore.");

// The Keldra's own row: where the copies live off-site, how full it is and when it was last used.
class OffsiteRow final : public OLWidget {
public:
    // The row's look is fixed by the theme at construction; a theme change reaches it through
    // DestinationsSection rebuilding the list.
    OffsiteRow(AppModelView& app, QWidget* parent) : OLWidget(parent), app_(app) {
        const OLTheme current = theme();
        const bool glass = isGlass(current);
        // Glass rows are taller to fit the 40-pixel icon tile and get side margins; the other
        // theme is flush.
        setFixedHeight(glass ? 64 : 48);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(glass ? 12 : 0, 0, glass ? 12 : 0, 0);
        layout->setSpacing(12);
        if (glass) {
            layout->addWidget(new IconTile(QStringLiteral("icon-keldra"), OLColor::success, 40, this), 0,
                              Qt::AlignVCenter);
        }
        // Each column's lines sit as one block in the row's middle.
        auto* left = new QVBoxLayout;
        left->setSpacing(2);
        // Stretches above and below keep the two lines together in the row's vertical middle.
        left->addStretch(1);
        left->addWidget(new OLText(QStringLiteral("Orlivane Keldra"), OLTextStyle::bodyStrong,
                                   OLColor::textPrimary, this));
        where_ = new OLText(QString(), OLTextStyle::caption, OLColor::textMuted, this);
        where_->setMaxLines(1);
        left->addWidget(where_);
        left->addStretch(1);
        layout->addLayout(left, 1);
        layout->addSpacing(8);
        auto* right = new QVBoxLayout;
        right->setSpacing(2);
        right->addStretch(1);
        usage_ = new OLText(QString(), OLTextStyle::mono, OLColor::textSecondary, this);
        right->addWidget(usage_, 0, Qt::AlignRight);
        last_ = new OLText(QString(), OLTextStyle::caption, OLColor::textMuted, this);
        right->addWidget(last_, 0, Qt::AlignRight);
        right->addStretch(1);
        layout->addLayout(right);
        refresh();
    }

    // Called at construction and from updateInPlace, so every text the row shows is set here.
    void refresh() {
        where_->setText(QStringLiteral("Backups \u203A ") +
                        QString::fromStdString(app_.settings().deviceName) +
                        QStringLiteral(" \u00B7 off-site, encrypted"));
        const auto usage = offsiteUsageText(app_.keldraStatus());
        usage_->setText(usage.value_or(QString()));
        // The usage line is hidden when offsiteUsageText has nothing to show.
        usage_->setHidden(!usage);
        last_->setText(offsiteLastText(app_.lastSuccess(), app_.now()));
    }

protected:
    void paintEvent(QPaintEvent*) override { paintDestinationRow(this, theme()); }

private:
    AppModelView& app_;
    OLText* where_;
    OLText* usage_;
    OLText* last_;
};

} // namespace

// The layout holds, in order: the header, the error banner at index 1 when shown, the list, and
// the note last.
DestinationsSection::DestinationsSection(AppModelView& app, QWidget* parent) : OLWidget(parent), app_(app) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(10);
    auto* header = new QHBoxLayout;
    heading_ = new SectionLabel(QString(), this);
    header->addWidget(heading_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    add_ = new OLButton(QStringLiteral("Add a backup drive\u2026"), OLButtonKind::secondary, this);
    add_->setIconName(QStringLiteral("icon-drive"));
    connect(add_, &OLButton::clicked, this, &DestinationsSection::chooseDrive);
    header->addWidget(add_, 0, Qt::AlignVCenter);
    layout_->addLayout(header);
    note_ = new OLText(driveNote, OLTextStyle::caption, OLColor::textMuted, this);
    layout_->addWidget(note_);

    // All six signals schedule one refresh turn.
    connectEach(&app_,
                {&AppModelView::destinationsChanged, &AppModelView::driveStatesChanged,
                 &AppModelView::isRunningChanged, &AppModelView::keldraStatusChanged,
                 &AppModelView::lastSuccessChanged, &AppModelView::settingsChanged},
                this, [this] { refreshTurn_.schedule(); });
    rebuild();
    // Started with the page so the start folder is often known before the add button is pressed.
    lookUpDriveStart();
}

void DestinationsSection::themeChanged(const OLTheme& theme) {
    OLWidget::themeChanged(theme);
    rebuild();
}

void DestinationsSection::refresh() {
    if (!updateInPlace()) {
        rebuild();
    }
}

// Updates the rows only when the list exists, has one row per destination, the ids match in order
// and each row accepts its new figures; all rows are checked before any is changed, so a mismatch
// leaves them untouched. A drive removed changes the count and forces a rebuild.
bool DestinationsSection::updateInPlace() {
    const std::vector<LocalDestination>& destinations = app_.destinations();
    if (!list_ || !offsite_ || rows_.size() != destinations.size()) {
        return false;
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i]->destination().id != destinations[i].id ||
            !rows_[i]->takesInPlace(destinations[i], stateOf(destinations[i].id))) {
            return false;
        }
    }
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rows_[i]->takeState(destinations[i], stateOf(destinations[i].id));
    }
    // The cast holds because rebuild only ever assigns an OffsiteRow to offsite_.
    static_cast<OffsiteRow*>(offsite_.data())->refresh();
    return true;
}

DriveState DestinationsSection::stateOf(const std::string& id) const {
    const auto found = app_.driveStates().find(id);
    // A destination with no recorded state gets a default DriveState.
    return found == app_.driveStates().end() ? DriveState{} : found->second;
}

void DestinationsSection::rebuild() {
    const KeepReadingOrder kept(this);
    const std::vector<LocalDestination>& destinations = app_.destinations();
    heading_->setText(QStringLiteral("Destinations \u00B7 ") +
                      countText(static_cast<std::int64_t>(destinations.size()) + 1));
    // Taken from the old list before it is deleted and restored into the new one, so focus stays
    // on the same row across a rebuild.
    const FocusCarry focus(list_);
    if (list_) {
        list_->hide();
        list_->deleteLater();
    }
    // The old DriveRows go with the old list; clearing rows_ keeps rowOf and updateInPlace from
    // reaching them.
    rows_.clear();

    const bool glass = isGlass(theme());
    auto* rows = new QWidget(this);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(8);
    offsite_ = new OffsiteRow(app_, rows);
    rowsLayout->addWidget(offsite_);
    for (const LocalDestination& destination : destinations) {
        const std::string id = destination.id;
        auto* row = new DriveRow(
            app_, destination, stateOf(id), [this, id] { confirmRemoval(id); }, rows);
        rowsLayout->addWidget(row);
        rows_.push_back(row);
    }

    QWidget* list = nullptr;
    // Glass wraps the rows in a card; the other theme puts them under a rule in a plain container.
    if (glass) {
        rows->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        list = new OLCard(12, false, rows, this);
    } else {
        list = new QWidget(this);
        auto* signalLayout = new QVBoxLayout(list);
        signalLayout->setContentsMargins(0, 0, 0, 0);
        signalLayout->setSpacing(0);
        signalLayout->addWidget(new OLRule(list));
        rows->setParent(list);
        signalLayout->addWidget(rows);
    }
    // Below the header and the notice, above the note.
    layout_->insertWidget(layout_->count() - 1, list);
    list_ = list;
    focus.restoreIn(list);
    // A reveal asked for before this rebuild finds its row now.
    revealPending();
}

void DestinationsSection::reveal(const std::string& id) {
    revealing_ = id;
    revealPending();
}

void DestinationsSection::revealPending() {
    // The row is not built yet: revealing_ is kept and tried again at the end of the next rebuild.
    if (!revealing_ || !rowOf(*revealing_)) {
        return; // the rows are rebuilt with it on the next turn
    }
    // After the page has laid the new row out: a row added at the foot of a page at its smallest size
    // lands below the fold, where nothing would show that the drive was added. The rows may be rebuilt
    // again before then (the first copy starts), so the row is looked up when the page scrolls.
    QTimer::singleShot(0, this, [this, id = *std::exchange(revealing_, std::nullopt)] {
        DriveRow* row = rowOf(id);
        // Walks up from the row to the nearest scroll area only and stops there; no row means no
        // scrolling.
        for (QWidget* parent = row ? row->parentWidget() : nullptr; parent; parent = parent->parentWidget()) {
            if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
                // The page's layouts settle first, so the scroll range already holds the new row.
                QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                // The vertical margin leaves revealMargin pixels below the row.
                scroll->ensureWidgetVisible(row, 0, revealMargin);
                return;
            }
        }
    });
}

DriveRow* DestinationsSection::rowOf(const std::string& id) const {
    const auto row = std::find_if(rows_.begin(), rows_.end(),
                                  [&id](const DriveRow* each) { return each->destination().id == id; });
    return row == rows_.end() ? nullptr : *row;
}

// Replaces any banner shown; nullopt just removes it.
void DestinationsSection::showAddError(std::optional<std::string> message) {
    addError_ = std::move(message);
    if (banner_) {
        banner_->hide();
        banner_->deleteLater();
    }
    banner_ = nullptr;
    if (!addError_) {
        return;
    }
    auto* banner = new StateBanner(
        StatusTone::warning, QStringLiteral("Couldn't add that drive"), QString::fromStdString(*addError_),
        std::nullopt, {}, std::nullopt, {},
        [this] { QTimer::singleShot(0, this, [this] { showAddError(std::nullopt); }); }, this);
    // Index 1 places the banner under the header, above the list.
    layout_->insertWidget(1, banner);
    banner_ = banner;
}

void DestinationsSection::chooseDrive() {
    // With the start folder known the dialog opens at once; otherwise it opens when the lookup
    // answers.
    if (driveStart_) {
        openDriveDialog();
    } else {
        // Looked up since the page opened: the dialog opens as soon as the answer is in.
        dialogWanted_ = true;
        lookUpDriveStart();
    }
}

void DestinationsSection::openDriveDialog() {
    // Cleared first so a lookup answering later does not open a second dialog.
    dialogWanted_ = false;
    FolderChoice choice;
    choice.chooseFiles = false;
    choice.multiple = false;
    choice.createFolders = true;
    choice.prompt = "Back up here";
    choice.message =
        "Choose a drive, or a folder on it. A \"Orlivane Keldra Backup\" folder is created inside.";
    // Only reached once driveStart_ holds a value: chooseDrive checks it, and the lookup task sets
    // it before calling here.
    choice.startIn = *driveStart_;
    // A drive plugged in meanwhile may have made its mount folder: looked up again for the next time.
    lookUpDriveStart();
    QPointer<DestinationsSection> self(this);
    app_.choosePaths(choice, [self](std::vector<std::filesystem::path> chosen) {
        // Cancelled: nothing changes, an earlier notice included.
        if (!self || chosen.empty()) {
            return;
        }
        // The dialog allows one folder, so only the first path is used; the task runs detached and
        // ends on its own.
        detachTask(self->addDrive(std::move(chosen.front())));
    });
}

void DestinationsSection::lookUpDriveStart() {
    // One lookup at a time; the flag is cleared only when the answer arrives with the section
    // still alive.
    if (lookingUp_) {
        return;
    }
    lookingUp_ = true;
    detachTask(lookUpDriveStartTask(QPointer<DestinationsSection>(this), &app_));
}

QCoro::Task<> DestinationsSection::lookUpDriveStartTask(QPointer<DestinationsSection> view,
                                                        AppModelView* app) {
    // The task holds the section only as a QPointer and the model as a plain pointer, and touches
    // neither field until the guard below.
    auto finding = app->driveDialogStart();
    std::filesystem::path start = co_await finding;
    if (!view) {
        co_return;
    }
    view->lookingUp_ = false;
    view->driveStart_ = std::move(start);
    // Opens the dialog that was asked for while the answer was pending.
    if (view->dialogWanted_) {
        view->openDriveDialog();
    }
}

QCoro::Task<> DestinationsSection::addDrive(std::filesystem::path folder) {
    return addDriveTask(QPointer<DestinationsSection>(this), &app_, std::move(folder));
}

QCoro::Task<> DestinationsSection::addDriveTask(QPointer<DestinationsSection> view, AppModelView* app,
                                                std::filesystem::path folder) {
    auto adding = app->addDestination(std::move(folder));
    std::optional<std::string> error = co_await adding;
    if (!view) {
        co_return;
    }
    // Called with the error or with nullopt, so a successful add also clears an earlier notice.
    view->showAddError(error);
    if (error || app->destinations().empty()) {
        co_return;
    }
    // The newest destination is taken to be the last one the model lists.
    const LocalDestination& added = app->destinations().back();
    view->reveal(added.id);
    // A drive that is plugged in gets its first copy at once.
    const auto state = app->driveStates().find(added.id);
    // A drive with no recorded state, or not connected, waits for its next copy.
    if (state != app->driveStates().end() && state->second.connected) {
        app->backUpDriveNow(added.id, false);
    }
}

void DestinationsSection::confirmRemoval(const std::string& id) {
    // While a confirmation is open, another removal request is ignored.
    if (dialog_) {
        return;
    }
    const auto& destinations = app_.destinations();
    const auto found = std::find_if(destinations.begin(), destinations.end(),
                                    [&](const LocalDestination& d) { return d.id == id; });
    if (found == destinations.end()) {
        return;
    }
    // The id is read by the confirm callback through a guarded pointer and cleared by the finished
    // handler below.
    removing_ = id;
    QPointer<DestinationsSection> self(this);
    dialog_ = openConfirmation(
        this,
        QStringLiteral("Stop backing up to ") + QString::fromStdString(found->name) + QStringLiteral("?"),
        QStringLiteral(
            "The backup folder on the drive is left as it is, so you can still restore from it or add "
            "the drive again later."),
        QStringLiteral("Stop using this drive"), [self] {
            if (self && self->removing_) {
                self->app_.removeDestination(*self->removing_);
            }
        });
    connect(dialog_, &QMessageBox::finished, this, [this] { removing_.reset(); });
}

} // namespace keldra

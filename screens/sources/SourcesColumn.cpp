/*
 * Fills a card whose content widget, made by contentWidget(), is handed to OLCard. The constructor
 * places the header, two nested layouts (source rows, then drive rows) and the schedule and folder
 * rows, then fills them. Each part refreshes from its own model signals: rebuildSources on source
 * changes, rebuildDrives on destination or drive-state changes, and refreshInfo on settings, pause
 * or status changes. Keeping sources and drives in nested layouts lets each be cleared and
 * refilled without touching the rest. rebuildDrives compares a flat list of what it would show
 * with the last one and skips identical rebuilds.
 */
#include "screens/sources/SourcesColumn.h"

#include "app/model/AppModelView.h"
#include "design/button/OLButton.h"
#include "design/focus/ReadingOrder.h"
#include "design/layout/IconTile.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "design/update/Refresh.h"
#include "screens/chrome/Navigation.h"
#include "screens/presentation/ScreenFormats.h"
#include "screens/presentation/ShownDriveNames.h"
#include "screens/presentation/SourcePresentation.h"
#include "screens/run/RunPanelText.h"
#include "screens/sources/SourceRow.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace keldra {

namespace {

// A hairline across the card, 4 px clear above and below.
class Divider : public QWidget {
public:
    // 9 = 4 clear + 1 hairline + 4 clear.
    explicit Divider(QWidget* parent) : QWidget(parent) { setFixedHeight(9); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(0, 4, width(), 1), OLColor::hairline.qcolor());
    }
};

void clear(QVBoxLayout* layout) {
    // Items are taken from the front until the layout is empty. Spacers, such as the one before
    // "Add folders", have no widget and are only deleted.
    while (auto* entry = layout->takeAt(0)) {
        if (auto* widget = entry->widget()) {
            widget->hide();
            // Deleted later, because a rebuild can run while one of these widgets is still
            // handling an event; hidden so it vanishes at once.
            widget->deleteLater();
        }
        delete entry;
    }
}

// An icon tile beside two texts: the first on one line, the second on at most `secondLines` (0: as many as
// it needs).
QWidget* infoRow(const QString& icon, std::optional<OLRgba> tint, double tileSize, OLText* first,
                 OLText* second, QWidget* parent, int secondLines = 1) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(new IconTile(icon, tint, tileSize, row), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The texts may be made without a parent (as in the constructor); the row adopts them here.
    first->setParent(row);
    second->setParent(row);
    first->setMaxLines(1);
    second->setMaxLines(secondLines);
    texts->addWidget(first);
    texts->addWidget(second);
    layout->addLayout(texts, 1);
    return row;
}

// Made without a parent: OLCard takes it as the card's content.
QWidget* contentWidget() {
    auto* content = new QWidget;
    // The rows, dividers and "Manage" span the card however wide the page makes it.
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    return content;
}

} // namespace

// These texts and buttons start without a parent and get one when they are placed in the content's
// layouts or in infoRow.
SourcesColumn::SourcesColumn(AppModelView& app, QWidget* parent)
    : OLCard(20, false, contentWidget(), parent), app_(app),
      count_(new OLText({}, OLTextStyle::headline, OLColor::textMuted)),
      manage_(new OLButton(QStringLiteral("Manage"), OLButtonKind::text)), sources_(new QVBoxLayout),
      drives_(new QVBoxLayout), schedule_(new OLText({}, OLTextStyle::bodyStrong, OLColor::textPrimary)),
      nextRun_(new OLText({}, OLTextStyle::caption, OLColor::textMuted)),
      folder_(new OLText({}, OLTextStyle::bodyStrong, OLColor::textPrimary)),
      folderNote_(
          new OLText(QStringLiteral("This computer's folder in your Keldra. File names are encrypted."),
                     OLTextStyle::caption, OLColor::textMuted)) {
    // The cast holds because contentWidget() gave the content a QVBoxLayout.
    auto* stack = static_cast<QVBoxLayout*>(content()->layout());
    auto* header = new QHBoxLayout;
    // The title and the count share a baseline, so "Backup sets" and "· n" line up despite their
    // different colours.
    header->addWidget(new OLText(QStringLiteral("Backup sets"), OLTextStyle::headline, OLColor::textPrimary),
                      0, Qt::AlignBaseline);
    header->addWidget(count_, 0, Qt::AlignBaseline);
    header->addStretch(1);
    header->addWidget(manage_, 0, Qt::AlignVCenter);
    manage_->setAction([this] { goToSection(app_, AppSection::backups); });
    stack->addLayout(header);

    // Source rows sit 8 apart; drive rows use 14, the card's own spacing.
    sources_->setContentsMargins(0, 0, 0, 0);
    sources_->setSpacing(8);
    stack->addLayout(sources_);
    drives_->setContentsMargins(0, 0, 0, 0);
    drives_->setSpacing(14);
    stack->addLayout(drives_);
    stack->addWidget(new Divider(content()));
    stack->addWidget(infoRow(QStringLiteral("icon-clock"), std::nullopt, 40, schedule_, nextRun_, content()));
    stack->addWidget(
        infoRow(QStringLiteral("icon-laptop"), std::nullopt, 40, folder_, folderNote_, content(), 0));

    connect(&app_, &AppModelView::sourcesChanged, this, &SourcesColumn::rebuildSources);
    connectEach(&app_, {&AppModelView::destinationsChanged, &AppModelView::driveStatesChanged}, this,
                &SourcesColumn::rebuildDrives);
    connectEach(
        &app_,
        {&AppModelView::settingsChanged, &AppModelView::pausedByUserChanged, &AppModelView::statusChanged},
        this, &SourcesColumn::refreshInfo);
    // Fills each part once; after this the signals keep them current.
    rebuildSources();
    rebuildDrives();
    refreshInfo();
}

void SourcesColumn::rebuildSources() {
    const KeepReadingOrder kept(this);
    clear(sources_);
    rows_.clear();
    addFolders_ = nullptr;
    const auto& sources = app_.sources();
    // The count follows sources.size(), so with no sources it counts zero beside the invitation.
    count_->setText(QStringLiteral("· ") + keldra::countText(static_cast<std::int64_t>(sources.size())));
    // Only this branch sets addFolders_; rows_ stays empty here.
    if (sources.empty()) {
        auto* invitation =
            new OLText(QStringLiteral("Nothing selected yet. Choose the folders you want to protect."),
                       OLTextStyle::callout, OLColor::textSecondary, content());
        sources_->addWidget(invitation);
        // The extra space is worked out from the layout's spacing: with 8 it adds 6, so it follows
        // any change to sources_'s spacing.
        sources_->addSpacing(14 - sources_->spacing());
        addFolders_ = new OLButton(QStringLiteral("Add folders"), OLButtonKind::primary, content());
        addFolders_->setIconName(QStringLiteral("icon-plus"));
        addFolders_->setAction([this] { goToSection(app_, AppSection::backups); });
        sources_->addWidget(addFolders_, 0, Qt::AlignLeft);
        return;
    }
    for (const auto& source : sources) {
        // Compact rows without a remove callback take no focus, show no remove button and read as
        // plain texts.
        auto* row = new SourceRow(app_, source, true, {}, content());
        sources_->addWidget(row);
        rows_.push_back(row);
    }
}

void SourcesColumn::rebuildDrives() {
    // Refreshed on every change of the drives' states: rows made anew with what they already show would only
    // tell a screen reader the same again.
    const auto now = app_.now();
    // Two drives of one name are told apart by their folders, as on Backups.
    const auto names = shownDriveNames(app_.destinations());
    QStringList shown;
    for (const auto& destination : app_.destinations()) {
        const auto found = app_.driveStates().find(destination.id);
        // A destination with no state entry shows as a default DriveState.
        const DriveState state = found != app_.driveStates().end() ? found->second : DriveState{};
        const DriveLine line = driveSecondLine(state, now);
        // Four strings per destination (name, second line, warning and connected flags), so two
        // drives give eight entries and a change of order also counts as a change.
        shown << names.at(destination.id).text << shownName(line.text) << QString::number(line.warning)
              << QString::number(state.connected);
    }
    // Without drivesBuilt_, a first call with no destinations would find two empty lists equal and
    // skip the build.
    if (drivesBuilt_ && shown == drivesShown_) {
        return;
    }
    drivesBuilt_ = true;
    drivesShown_ = std::move(shown);
    const KeepReadingOrder kept(this);
    clear(drives_);
    driveLines_.clear();
    const auto& destinations = app_.destinations();
    // With no destinations the block stays empty, leaving out even the divider.
    if (destinations.empty()) {
        return;
    }
    drives_->addWidget(new Divider(content()));
    for (const auto& destination : destinations) {
        const auto found = app_.driveStates().find(destination.id);
        const DriveState state = found != app_.driveStates().end() ? found->second : DriveState{};
        const DriveLine line = driveSecondLine(state, now);
        const ShownDriveName& shownDrive = names.at(destination.id);
        auto* name = new OLText(shownDrive.text, OLTextStyle::bodyStrong, OLColor::textPrimary);
        name->setShorterForms(shownDrive.forms);
        auto* second = new OLText(shownName(line.text), OLTextStyle::caption,
                                  line.warning ? OLColor::toneWarning : OLColor::textMuted);
        drives_->addWidget(infoRow(QStringLiteral("icon-drive"),
                                   state.connected ? std::nullopt : std::optional(OLColor::textFaint), 36,
                                   name, second, content()));
        driveLines_.push_back(second);
    }
}

// Sets texts in place; nothing here is rebuilt.
void SourcesColumn::refreshInfo() {
    schedule_->setText(qtext(app_.settings().schedule.summary()));
    nextRun_->setText(nextRunLine(app_, app_.now()));
    folder_->setText(QStringLiteral("Backups › ") + shownName(app_.settings().deviceName));
}

} // namespace keldra

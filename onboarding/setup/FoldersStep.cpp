/*
 * Runs the setup step that chooses what to back up: suggested folders that toggle on and off, the
 * other sources with a remove action, and an Add button that opens a file chooser. All changes go
 * to the model, and sourcesChanged brings them back to rebuild, which replaces the whole row list.
 * rebuild also keeps the screen-reader order and Tab order of the new rows ahead of the buttons,
 * and carries keyboard focus across the replacement.
 */
#include "onboarding/setup/FoldersStep.h"

#include "app/model/AppModelView.h"
#include "core/platform/FolderChooser.h"
#include "core/settings/BackupSource.h"
#include "design/button/OLButton.h"
#include "onboarding/auth/AuthTitle.h"
#include "onboarding/common/FocusCarry.h"
#include "onboarding/common/ReturnRouter.h"
#include "onboarding/common/ScreenParts.h"
#include "onboarding/setup/SourceRows.h"

#include <QDir>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>

namespace keldra {

namespace {

// Suggestions and sources are matched by this standardized path string, so rebuild and toggle must
// both compare through it.
std::string suggestionPath(const std::filesystem::path& folder) {
    return standardizedPath(folder).string();
}

// Files get the file icon, volume roots the drive icon, and any other source the folder icon.
QString sourceIcon(const BackupSource& source) {
    if (source.isFile) {
        return QStringLiteral("icon-file");
    }
    return BackupSource::volumeRoot(source) ? QStringLiteral("icon-drive") : QStringLiteral("icon-folder");
}

} // namespace

FoldersStep::FoldersStep(AppModelView& app, std::function<void()> next, QWidget* parent)
    : OLWidget(parent), app_(app), next_(std::move(next)), stack_(new QVBoxLayout(this)), list_(new QWidget),
      add_(new OLButton(QStringLiteral("Add another folder or drive…"), OLButtonKind::secondary)),
      continue_(makeMainButton(QStringLiteral("Continue"))), router_(new ReturnRouter(this)) {
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(22);
    stack_->addWidget(
        new AuthTitle(QStringLiteral("Choose what to back up"), QStringLiteral("Folders."),
                      QStringLiteral("Only new and changed files upload after the first backup. "
                                     "You can change this any time.")));
    stack_->addWidget(list_);
    add_->setIconName(QStringLiteral("icon-plus"));
    stack_->addWidget(add_, 0, Qt::AlignLeft);
    stack_->addWidget(continue_);

    add_->setAction([this] { addMore(); });
    // Continue needs no check of its own beyond its enabled state, which rebuild sets only while
    // there is a source.
    continue_->setAction([this] {
        if (next_) {
            next_();
        }
    });
    router_->setDefaultButton(continue_);
    connect(&app_, &AppModelView::sourcesChanged, this, &FoldersStep::rebuild);
    rebuild();
}

// The chooser accepts files as well as folders, allows several at once, offers no folder creation
// and opens in the home directory.
FolderChoice FoldersStep::sourceChoice() {
    FolderChoice choice;
    choice.chooseFiles = true;
    choice.multiple = true;
    choice.createFolders = false;
    choice.prompt = "Back up";
    choice.message = "Choose folders, files or drives to back up.";
    choice.startIn = QDir::homePath().toStdString();
    return choice;
}

void FoldersStep::addMore() {
    // The callback may come after the model is gone, so it holds a QPointer rather than the
    // reference.
    QPointer<AppModelView> model(&app_);
    app_.choosePaths(sourceChoice(), [model](std::vector<std::filesystem::path> chosen) {
        // A cancelled chooser changes nothing.
        if (model && !chosen.empty()) {
            model->addSources(std::move(chosen));
        }
    });
}

void FoldersStep::rebuild() {
    suggestions_.clear();
    sources_.clear();
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);

    const std::vector<BackupSource>& sources = app_.sources();
    // Each suggestion pairs a shown name (first) with a folder path (second).
    const AppModelView::SuggestedFolders suggested = app_.suggestedFolders();
    std::vector<std::string> suggestedPaths;
    for (std::size_t i = 0; i < suggested.size(); ++i) {
        const std::string path = suggestionPath(suggested[i].second);
        suggestedPaths.push_back(path);
        // A suggestion shows as on when some source's path equals its standardized path.
        const bool on = std::any_of(sources.begin(), sources.end(),
                                    [&](const BackupSource& source) { return source.path == path; });
        auto* row = new SuggestionRow(QString::fromStdString(suggested[i].first), on);
        // The row keeps its index and on-state from this build; toggle checks the index against
        // the suggestions of the moment.
        row->setAction([this, i, on] { toggle(i, on); });
        rows->addWidget(row);
        suggestions_.push_back(row);
    }
    for (const BackupSource& source : sources) {
        // A source that matches a suggestion gets no row of its own.
        if (std::find(suggestedPaths.begin(), suggestedPaths.end(), source.path) != suggestedPaths.end()) {
            continue; // shown as its suggestion
        }
        const std::filesystem::path path(source.path);
        // A path with no file name, such as "/", is shown whole.
        const QString name =
            QString::fromStdString(path.filename().empty() ? path.string() : path.filename().string());
        // The remove action holds a copy of the source and a weak pointer to the model.
        QPointer<AppModelView> model(&app_);
        auto* row =
            new SetupSourceRow(sourceIcon(source), name,
                               QString::fromStdString(BackupSource::abbreviatePath(path)), [model, source] {
                                   if (model) {
                                       model->removeSource(source.id);
                                   }
                               });
        rows->addWidget(row);
        sources_.push_back(row);
    }
    // A row toggled with Space is rebuilt: its replacement keeps the keyboard.
    const FocusCarry focus(list_);
    delete stack_->replaceWidget(list_, list);
    list_->hide();
    list_->deleteLater();
    list_ = list;
    // The replacement joins the children last; a screen reader reads them in that order, so the rows go
    // back before the buttons under them.
    list->stackUnder(add_);
    // Tab follows reading order: the new rows join the chain last, so they go back before the buttons.
    QWidget* lastRow = nullptr;
    // Walks the focus chain from the list through its descendants, keeping the last one that
    // accepts Tab, and stops at the first widget outside the list.
    for (QWidget* next = list->nextInFocusChain(); list->isAncestorOf(next);
         next = next->nextInFocusChain()) {
        if ((next->focusPolicy() & Qt::TabFocus) != 0) {
            lastRow = next;
        }
    }
    // A list with no tabbable row leaves only the Add-to-Continue link.
    if (lastRow != nullptr) {
        setTabOrder(lastRow, add_);
    }
    setTabOrder(add_, continue_);
    // Continue needs at least one source.
    continue_->setEnabled(!sources.empty());
    // Focus is restored after the new list is in place and linked into the chain.
    focus.restoreIn(list);
}

// A row that was on removes every source with the matching source's ID and persists the rest. If
// the source has since disappeared, it falls through and adds the suggestion back. A row that was
// off adds its path.
void FoldersStep::toggle(std::size_t suggestion, bool wasOn) {
    const AppModelView::SuggestedFolders suggested = app_.suggestedFolders();
    // A stale index from an older build does nothing.
    if (suggestion >= suggested.size()) {
        return;
    }
    const std::string path = suggestionPath(suggested[suggestion].second);
    if (wasOn) {
        const std::vector<BackupSource>& sources = app_.sources();
        const auto match = std::find_if(sources.begin(), sources.end(),
                                        [&](const BackupSource& source) { return source.path == path; });
        if (match != sources.end()) {
            // The ID is copied because match points into the list that persistSources replaces.
            const std::string id = match->id;
            std::vector<BackupSource> kept;
            for (const BackupSource& source : sources) {
                if (source.id != id) {
                    kept.push_back(source);
                }
            }
            app_.persistSources(std::move(kept));
            return;
        }
    }
    app_.addSources({suggested[suggestion].second});
}

} // namespace keldra

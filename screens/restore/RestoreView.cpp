/*
 * Puts the Restore screen together from a header (source picker, search field, refresh button), a
 * list pane over a RestoreRowsModel and the detail card, and keeps them in step with the host's
 * RestoreModel. attach connects the model's signals to refreshPicker, refreshList and
 * refreshSelection; user actions go back to the model (setQuery, setSelection, setSource) and
 * return through those signals. Loads and deletes run as detached coroutines that hold the model
 * and the view by QPointer and check both after awaiting. shownNodes_ and shownSearch_ remember
 * what the rows were built from, so a signal that leaves the list unchanged does not rebuild it.
 * The first show applies a handed-over search, focuses the search field if asked, and starts a
 * load.
 */
#include "screens/restore/RestoreView.h"

#include "app/async/Workers.h"
#include "app/model/RestoreModel.h"
#include "design/button/OLIconButton.h"
#include "design/controls/OLConfirmation.h"
#include "design/controls/OLMenuPicker.h"
#include "design/controls/OLSearchField.h"
#include "design/focus/FocusRing.h"
#include "design/focus/ReadingOrder.h"
#include "design/layout/OLCard.h"
#include "design/update/Refresh.h"
#include "onboarding/common/FocusCarry.h"
#include "screens/restore/RestoreDetailCard.h"
#include "screens/restore/RestoreList.h"
#include "screens/restore/RestoreListPane.h"
#include "screens/restore/RestoreRowsModel.h"
#include "screens/restore/RestoreScreenHost.h"
#include "screens/restore/RestoreTexts.h"
#include "screens/shell/PageHeader.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QResizeEvent>
#include <QScrollArea>
#include <algorithm>

namespace keldra {

namespace {

using SourceChoice = std::optional<RestoreSource>;

// The detail card's width, and the narrower one that leaves the list room for its names on a narrow page.
constexpr int detailWidth = 380;
constexpr int narrowDetailWidth = 320;
// resizeEvent switches at this width: a page 899 wide gets the 320 card, one 900 or wider gets
// 380.
constexpr int narrowPage = 900;

// The same text is the header's title and the list's accessible name, so the two always agree.
const QString pageTitle = QStringLiteral("Restore");

} // namespace

// The rows model reads the time through a QPointer to the host and falls back to the system clock
// once the host is gone.
RestoreView::RestoreView(RestoreScreenHost& host, QWidget* parent)
    : OLWidget(parent), host_(&host),
      rows_(new RestoreRowsModel(
          [host = QPointer<RestoreScreenHost>(&host)] { return host ? host->now() : SystemClock().now(); },
          this)),
      controls_(new QHBoxLayout),
      search_(new OLSearchField(QStringLiteral("Search backed-up files"), {}, QStringLiteral("Ctrl+K"))),
      refresh_(
          new OLIconButton(QStringLiteral("icon-refresh"), QStringLiteral("Refresh from the Keldra"), 34)),
      pane_(new RestoreListPane(rows_)), card_(new RestoreDetailCard(host)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* controls = new QWidget;
    controls->setLayout(controls_);
    controls_->setContentsMargins(0, 0, 0, 0);
    controls_->setSpacing(10);
    search_->setFixedWidth(280);
    controls_->addWidget(search_, 0, Qt::AlignVCenter);
    controls_->addWidget(refresh_, 0, Qt::AlignVCenter);
    layout->addWidget(new PageHeader(pageTitle, controls));
    // The list has no label of its own: a screen reader names it by the page's heading.
    pane_->list()->setAccessibleName(pageTitle);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(32, 0, 32, 32);
    body->setSpacing(24);
    body->addWidget(pane_, 1);
    // detailFrame_ keeps the card frame so resizeEvent can change its width.
    auto* card = new OLCard(20, false, card_);
    card->setFixedWidth(detailWidth);
    detailFrame_ = card;
    body->addWidget(card, 0, Qt::AlignTop);
    layout->addLayout(body, 1);

    // Only edits made in the field reach the model here; the model's queryChanged handler in
    // attach brings the field back in line when the query changes elsewhere.
    connect(search_, &OLSearchField::textEdited, this, [this](const QString& text) {
        if (model_) {
            model_->setQuery(text.toStdString());
        }
    });
    // Refresh forces a fresh read; the other loads pass false.
    refresh_->setAction([this] { startLoad(true); });
    connect(pane_->list(), &RestoreList::rowActivated, this, &RestoreView::activateRow);
    // Down in the search field goes on into the rows it filtered.
    search_->lineEdit()->installEventFilter(this);
    connect(card_, &RestoreDetailCard::deleteRequested, this, &RestoreView::confirmDelete);
    connect(card_, &RestoreDetailCard::deleteErrorDismissed, this, [this] { setDeleteError(std::nullopt); });
    connect(card_, &RestoreDetailCard::deleteNoteDismissed, this,
            [this] { card_->setDeleteNote(std::nullopt); });

    // When the host replaces its model, the view drops the old one's connections and shows the new
    // one.
    connect(&host, &RestoreScreenHost::restoreModelChanged, this, [this] {
        if (host_) {
            attach(host_->restoreModel());
        }
    });
    connect(&host, &RestoreScreenHost::restoreSearchChanged, this, &RestoreView::takeHandedOverSearch);
    connect(&host, &RestoreScreenHost::searchFocusRequestChanged, this, &RestoreView::focusSearch);
    // Attached last, once every widget that attach and the refresh methods touch exists.
    attach(host.restoreModel());
}

void RestoreView::resizeEvent(QResizeEvent* event) {
    OLWidget::resizeEvent(event);
    detailFrame_->setFixedWidth(width() < narrowPage ? narrowDetailWidth : detailWidth);
}

// The host is released only after the delegated constructor has finished with it, and from then on
// its Qt parent owns it.
RestoreView::RestoreView(std::unique_ptr<RestoreScreenHost> host, QWidget* parent)
    : RestoreView(*host, parent) {
    // Made the view's last child, so it outlives every part of the view that reads it.
    host.release()->setParent(this);
}

// A confirmation still open sends nothing more to this view while it is being destroyed.
RestoreView::~RestoreView() {
    if (dialog_) {
        dialog_->disconnect(this);
    }
}

// Every connection from the old model to this view goes, so a replaced model can no longer drive
// the screen.
void RestoreView::attach(RestoreModel* model) {
    if (model_) {
        disconnect(model_, nullptr, this, nullptr);
    }
    model_ = model;
    // Cleared so that refreshList rebuilds the rows for the new model, even if the node list
    // happens to compare equal.
    shownNodes_.clear();
    shownSearch_ = false;
    rows_->clear();
    card_->setModel(model);
    if (model) {
        connectEach(model,
                    {&RestoreModel::isLoadingChanged, &RestoreModel::loadProgressChanged,
                     &RestoreModel::loadErrorChanged, &RestoreModel::treeChanged,
                     &RestoreModel::catalogChanged, &RestoreModel::queryChanged},
                    this, &RestoreView::refreshList);
        connectEach(model, {&RestoreModel::sourceOptionsChanged, &RestoreModel::sourceChanged}, this,
                    &RestoreView::refreshPicker);
        connect(model, &RestoreModel::selectionChanged, this, &RestoreView::refreshSelection);
        // What a delete removed is news until the user turns to another file or place.
        connect(model, &RestoreModel::selectionChanged, this, [this] {
            // Only a selection that points at a node clears the note; a selection that becomes
            // empty keeps it.
            if (model_ && model_->selection()) {
                card_->setDeleteNote(std::nullopt);
            }
        });
        connect(model, &RestoreModel::sourceChanged, this, [this] { card_->setDeleteNote(std::nullopt); });
        // A backup that ends while the screen is open lists again, as a refresh would.
        connect(model, &RestoreModel::listingOutdated, this, [this] { startLoad(false); });
        // Compared first, so the model echoing the user's own edit leaves the field's text, cursor
        // and selection alone.
        connect(model, &RestoreModel::queryChanged, this, [this] {
            const QString query = QString::fromStdString(model_->query());
            if (search_->text() != query) {
                search_->setText(query);
            }
        });
        search_->setText(QString::fromStdString(model->query()));
    } else {
        search_->setText({});
    }
    // The selection is marked last, once the rows it marks have been built.
    refreshPicker();
    refreshList();
    refreshSelection();
}

// Runs once: a later show neither takes the search again nor starts another load. The handed-over
// query reaches the model before the load starts.
void RestoreView::showEvent(QShowEvent* event) {
    OLWidget::showEvent(event);
    if (appeared_) {
        return;
    }
    appeared_ = true;
    takeHandedOverSearch();
    if (host_ && host_->searchFocusRequest() >= 1) {
        focusSearch();
    }
    startLoad(false);
}

bool RestoreView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == search_->lineEdit() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Down from the numeric keypad counts as plain Down; other modifiers, or a pane that is
        // loading, empty or failed, leave the key to the field.
        if (key->key() == Qt::Key_Down && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            pane_->state() == RestoreListPane::State::listing && pane_->list()->isVisible()) {
            pane_->list()->enterFromKeyboard();
            // The key is consumed, so the field does not handle it as well.
            return true;
        }
    }
    return OLWidget::eventFilter(watched, event);
}

// Called both on first show and when the host's search changes, so the host's copy is emptied once
// taken: clearing it may signal again, and that call stops at the empty check.
void RestoreView::takeHandedOverSearch() {
    if (!host_ || !model_) {
        return;
    }
    std::string text = host_->restoreSearch();
    if (text.empty()) {
        return;
    }
    model_->setQuery(std::move(text));
    host_->setRestoreSearch({});
}

void RestoreView::focusSearch() {
    // The command's target, with the query selected so that typing replaces it.
    focusArrival(this, keyboardActedLast(this), true);
}

QWidget* RestoreView::linkTarget() const {
    return search_;
}

// The picker is rebuilt on every change of the options or the source; one option or none leaves
// picker_ null and shows no picker.
void RestoreView::refreshPicker() {
    const KeepReadingOrder kept(this);
    const std::vector<RestoreSourceOption> options =
        model_ ? model_->sourceOptions() : std::vector<RestoreSourceOption>{};
    // A source chosen in the picker's menu rebuilds the picker: focus stays on it.
    const FocusCarry focus(picker_);
    if (picker_) {
        controls_->removeWidget(picker_);
        picker_->hide();
        // Deleted later rather than now: choosing in this picker's menu calls setSource, whose
        // sourceChanged arrives here while the picker's own callback is still running.
        picker_->deleteLater();
        picker_ = nullptr;
    }
    if (options.size() < 2) {
        focus.restoreIn(nullptr);
        return;
    }
    OptionList<SourceChoice> choices;
    for (const RestoreSourceOption& option : options) {
        // Menu labels go through shownName; what is chosen is the option's id.
        choices.emplace_back(shownName(option.label), SourceChoice(option.id));
    }
    auto* picker = new OLMenuPickerOf<SourceChoice>(std::move(choices), model_->source(),
                                                    [this](const SourceChoice& chosen) {
                                                        if (model_) {
                                                            model_->setSource(chosen);
                                                            // A drive listed before and unchanged shows its
                                                            // list again without a second read.
                                                            startLoad(false);
                                                        }
                                                    });
    picker->setAccessibleName(QStringLiteral("Restore from"));
    // A computer or drive name may be long: the label takes the room the title and the other controls
    // leave, and the menu shows the whole names.
    picker->setLabelMayShrink(true);
    picker_ = picker;
    // Index 0 puts the picker before the search field and refresh button.
    controls_->insertWidget(0, picker_, 0, Qt::AlignVCenter);
    // First among the controls, where it is seen, also for a screen reader.
    picker_->lower();
    focus.restoreIn(picker_);
}

void RestoreView::refreshList() {
    if (!model_) {
        pane_->showEmpty();
        return;
    }
    const RestoreModel& model = *model_;
    // A reload over a tree already shown keeps the list; the skeleton rows appear only while
    // nothing has been listed.
    if (model.isLoading() && model.tree().empty()) {
        pane_->showLoading(loadingCaption(model.loadProgress()));
        return;
    }
    if (model.loadError()) {
        // The retry closure stays with the pane, so it holds the view by QPointer and does nothing
        // once the view is gone.
        QPointer<RestoreView> self = this;
        pane_->showFailure(shownName(*model.loadError()), [self] {
            if (self) {
                self->startLoad(true);
            }
        });
        return;
    }
    if (model.tree().empty()) {
        pane_->showEmpty();
        return;
    }
    // "a" still shows the tree; "ab" switches to the filtered results.
    const bool search = isSearchQuery(model.query());
    const std::vector<RestoreNodePtr>& nodes = search ? model.filteredTree() : model.tree();
    // Pointer lists are compared element by element, so a loading or catalog signal that leaves
    // the nodes as they were keeps the rows, and which folders are open, untouched.
    if (search != shownSearch_ || nodes != shownNodes_) {
        shownSearch_ = search;
        shownNodes_ = nodes;
        if (search) {
            rows_->showSearch(nodes);
        } else {
            rows_->showTree(nodes);
        }
    }
    std::optional<QString> noMatch;
    // The no-match text appears only for a search with no results; an empty tree was handled
    // above.
    if (search && nodes.empty()) {
        noMatch = noMatchText(model.query());
    }
    pane_->showListing(noMatch, static_cast<std::int64_t>(model.catalog().unreadable.size()));
}

void RestoreView::refreshSelection() {
    const RestoreNodePtr selection = model_ ? model_->selection() : nullptr;
    // A null selection clears the marked row.
    rows_->setSelectedId(selection ? std::optional<std::string>(selection->id) : std::nullopt);
}

void RestoreView::activateRow(int row) {
    // Row numbers from the list are checked against the rows model before use.
    if (!model_ || row < 0 || row >= rows_->rowCount()) {
        return;
    }
    const RestoreNodePtr node = rows_->row(row).node;
    model_->setSelection(node);
    // The first version in the node's list becomes the chosen version, or none when the node has
    // no versions.
    model_->setSelectedVersionID(
        node->versions.empty() ? std::nullopt : std::optional<FlexID>(node->versions.front().file.id));
    // Search results are a flat list, so folders open and close only in the tree.
    if (node->isFolder() && !rows_->isSearch()) {
        rows_->toggle(row);
    }
}

void RestoreView::startLoad(bool force) {
    if (!model_ || !host_) {
        return;
    }
    // The task runs on its own; nothing here waits for it.
    detachTask(loadTask(model_, host_->restoreContext(), force));
}

// A model deleted before the task starts leaves it with nothing to do.
QCoro::Task<> RestoreView::loadTask(QPointer<RestoreModel> model, RestoreContext context, bool force) {
    if (!model) {
        co_return;
    }
    auto loading = model->load(std::move(context), force);
    co_await std::move(loading);
}

void RestoreView::confirmDelete() {
    // Only one confirmation at a time.
    if (!model_ || dialog_) {
        return;
    }
    // The delete acts on the listing shown, so the wording names that listing's source.
    const std::optional<RestoreSource> source =
        model_->listedSource() ? model_->listedSource() : model_->source();
    const RestoreNodePtr selection = model_->selection();
    // The row and whether focus showed its ring are taken now, before the dialog takes focus.
    const DeleteFrom from{rows_->selectedRow(), keldra::showsFocusRing(QApplication::focusWidget())};
    dialog_ = openConfirmation(
        this, deleteDialogTitle(source), deleteDialogMessage(selection.get(), source),
        QStringLiteral("Delete every version"), QMessageBox::DestructiveRole, this,
        [this, from] {
            // Checked on acceptance, as the model or host may have changed while the question was
            // open.
            if (model_ && host_) {
                detachTask(deleteTask(model_, host_->restoreContext(), this, from));
            }
        },
        // Deleting every version cannot be undone: the question carries the warning
        // sign.
        QMessageBox::Warning);
    // The named button can be found by its object name.
    confirmingButton(dialog_)->setObjectName(QStringLiteral("deleteEveryVersion"));
}

QCoro::Task<> RestoreView::deleteTask(QPointer<RestoreModel> model, RestoreContext context,
                                      QPointer<RestoreView> view, DeleteFrom from) {
    if (!model) {
        co_return;
    }
    // Named as the dialog named it: the listing's source and the selection, taken before they go.
    const std::optional<RestoreSource> source =
        model->listedSource() ? model->listedSource() : model->source();
    // Taken before the await, since the delete can change the selection.
    const std::string name = model->selection() ? model->selection()->name : std::string();
    if (view) {
        view->card_->setDeleteNote(std::nullopt);
    }
    auto deleting = model->deleteSelected(std::move(context));
    const std::optional<std::string> error = co_await std::move(deleting);
    // Nothing is written into a view that has gone, or into one whose host has since given it
    // another model.
    if (view && view->model_ == model) {
        view->setDeleteError(error ? std::optional<QString>(shownName(*error)) : std::nullopt);
        // A note only after a delete without error of an item with a name.
        view->card_->setDeleteNote(error || name.empty() ? std::nullopt
                                                         : std::optional(deletedBanner(name, source)));
        if (!error) {
            view->focusListAfterDelete(from);
        }
    }
}

void RestoreView::focusListAfterDelete(DeleteFrom from) {
    // Focus the delete left in the card (on what took the delete button's place) or nowhere; or on the
    // window's return from the question.
    QWidget* focused = QApplication::focusWidget();
    // While focus is in another window, such as the closing dialog, the view's own window's focus
    // widget is used.
    if (!focused || focused->window() != window()) {
        focused = window()->focusWidget();
    }
    // Focus the user has moved outside the card stays where it is.
    if (focused && !card_->isAncestorOf(focused)) {
        return;
    }
    RestoreList* list = pane_->list();
    if (from.row < 0 || rows_->rowCount() == 0 || !list->isVisible()) {
        return;
    }
    // Clamped to the rows left: deleting row 4 of 5 leaves 4 rows, so row 3 is focused.
    list->focusRow(std::min(from.row, rows_->rowCount() - 1), from.ring);
}

void RestoreView::setDeleteError(std::optional<QString> text) {
    // The view keeps its copy for deleteError() and hands the same text to the card.
    deleteError_ = std::move(text);
    card_->setDeleteError(deleteError_);
}

} // namespace keldra

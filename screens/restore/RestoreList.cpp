#include "screens/restore/RestoreList.h"

#include "screens/restore/RestoreRowsModel.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopedValueRollback>

namespace keldra {

RestoreList::RestoreList(RestoreRowsModel* rows, QWidget* parent) : QListView(parent), rows_(rows) {
    setModel(rows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(rows, &RestoreRowsModel::selectedIdChanged, this, &RestoreList::followSelection);
    connect(rows, &QAbstractItemModel::modelReset, this, &RestoreList::followSelection);
    connect(this, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit rowActivated(index.row());
    });
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &RestoreList::selectedFromOutside);
}

void RestoreList::selectedFromOutside(const QItemSelection& selected) {
    if (following_)
        return;
    // Chosen from outside the view (a screen reader's action on a row, or its selection of the list's
    // children): the row is chosen as a click chooses it, and the view's selection stays the model's. After
    // the change that made it has ended.
    const QModelIndexList chosen = selected.indexes();
    const QPersistentModelIndex row(chosen.isEmpty() ? QModelIndex() : chosen.front());
    QMetaObject::invokeMethod(
        this,
        [this, row] {
            if (row.isValid() && row.row() != rows_->selectedRow())
                emit rowActivated(row.row());
            followSelection();
        },
        Qt::QueuedConnection);
}

void RestoreList::followSelection() {
    const int row = rows_->selectedRow();
    const QScopedValueRollback following(following_, true);
    if (row < 0) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = rows_->index(row);
    selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    // A row chosen elsewhere becomes the current one only when there is none: the keyboard's place stays.
    // Without focus the list has no current row (see focusOutEvent); the place waits for its return.
    if (!hasFocus()) {
        if (!place_.isValid())
            place_ = index;
        return;
    }
    if (!currentIndex().isValid())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void RestoreList::setCurrentRow(int row) {
    if (row < 0 || row >= rows_->rowCount())
        return;
    const QModelIndex index = rows_->index(row);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    scrollTo(index);
}

void RestoreList::enterFromKeyboard() {
    if (rows_->rowCount() == 0 || !isVisible())
        return;
    if (!currentIndex().isValid() && !place_.isValid()) {
        const int selected = rows_->selectedRow();
        place_ = rows_->index(selected >= 0 ? selected : 0);
    }
    setFocus(Qt::TabFocusReason);
}

void RestoreList::focusRow(int row, bool withRing) {
    if (row < 0 || row >= rows_->rowCount())
        return;
    place_ = rows_->index(row);
    if (hasFocus())
        setCurrentRow(row);
    carryFocus(this, withRing);
}

QItemSelectionModel::SelectionFlags RestoreList::selectionCommand(const QModelIndex&, const QEvent*) const {
    // Selecting is the model's: a click or a key asks for it through rowActivated.
    return QItemSelectionModel::NoUpdate;
}

void RestoreList::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (!plain || !current.isValid()) {
        QListView::keyPressEvent(event);
        return;
    }
    const int row = current.row();
    const RestoreRowsModel::Row& shown = rows_->row(row);
    const bool folder = shown.node->isFolder();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        emit rowActivated(row);
        event->accept();
        return;
    case Qt::Key_Right:
        if (folder && !shown.expanded && !rows_->isSearch())
            rows_->toggle(row);
        event->accept();
        return;
    case Qt::Key_Left:
        if (folder && shown.expanded) {
            rows_->toggle(row);
        } else {
            for (int above = row - 1; above >= 0; --above) {
                if (rows_->row(above).depth < shown.depth) {
                    setCurrentRow(above);
                    break;
                }
            }
        }
        event->accept();
        return;
    default:
        QListView::keyPressEvent(event);
    }
}

void RestoreList::focusInEvent(QFocusEvent* event) {
    keyboardFocus_.focusIn(*event);
    // Back where the keyboard left it; arriving anew starts at the selected row (Qt would take the first).
    if (!currentIndex().isValid()) {
        if (place_.isValid())
            setCurrentRow(place_.row());
        else if (rows_->selectedRow() >= 0)
            setCurrentRow(rows_->selectedRow());
    }
    place_ = QPersistentModelIndex();
    QListView::focusInEvent(event);
    viewport()->update();
}

void RestoreList::focusOutEvent(QFocusEvent* event) {
    keyboardFocus_.focusOut(*event);
    // The current row is what a screen reader reports as focused: a list without focus has none, so only
    // one element reads as focused. Its place is kept for focus coming back, and kept as it is while
    // focus is away for a moment in a menu or another window.
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && currentIndex().isValid()) {
        place_ = currentIndex();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    QListView::focusOutEvent(event);
    viewport()->update();
}

void RestoreList::mousePressEvent(QMouseEvent* event) {
    keyboardFocus_.pointerPressed();
    viewport()->update();
    QListView::mousePressEvent(event);
}

} // namespace keldra

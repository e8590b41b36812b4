#pragma once
// The Restore list's view: the rows of a RestoreRowsModel with a current row the keyboard moves. Up, Down,
// Home, End and the page keys move it; Right opens a folder, Left closes one or goes to the parent folder;
// Return and Space act on it as a click does. The view's own selection is the model's selected row, so what
// is highlighted is also what assistive technology reads as selected; the view never changes it itself. A
// selection made from outside (a screen reader's action on a row) chooses that row as a click does.

#include "design/focus/FocusRing.h"

#include <QListView>
#include <QPersistentModelIndex>

namespace keldra {

class RestoreRowsModel;

class RestoreList final : public QListView, public FocusRingOwner {
    Q_OBJECT
public:
    explicit RestoreList(RestoreRowsModel* rows, QWidget* parent = nullptr);

    // Whether the current row draws the focus ring: the list has focus from the keyboard.
    bool showsFocusRing() const override { return hasFocus() && keyboardFocus_.visible(); }
    bool keepsFocusRing() const override { return keyboardFocus_.visible(); }
    // Focus from a key pressed elsewhere (Down in the search field): the current row is the selected one,
    // else the first.
    void enterFromKeyboard();
    // Focus given by code on `row` (a deleted item's place), with the ring when `withRing`.
    void focusRow(int row, bool withRing);

signals:
    // A click, Return or Space on a row.
    void rowActivated(int row);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void followSelection();
    void selectedFromOutside(const QItemSelection& selected);
    void setCurrentRow(int row);

    RestoreRowsModel* rows_;
    KeyboardFocus keyboardFocus_;
    // The keyboard's row while the list is without focus.
    QPersistentModelIndex place_;
    // The view's selection is being set to the model's.
    bool following_ = false;
};

} // namespace keldra

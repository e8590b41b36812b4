#pragma once
// One file a run could not back up: its path on one line (shortened in the middle) and the reason below,
// ruled under. The row is a button whose action is "Show in Files": a click, Return or Space shows the file;
// its context menu offers the same, and the Menu key or Shift+F10 opens that menu with its item active.
// Tab reaches it, and its ring runs clear of the path and the reason.

#include "core/index/IndexRows.h"
#include "design/button/OLAbstractButton.h"

#include <functional>

class QMenu;

namespace keldra {

class FailureRow : public OLAbstractButton {
    Q_OBJECT
public:
    // `reveal` shows the failure's file (or its nearest existing folder) in the file manager.
    FailureRow(const RunFailure& failure, std::function<void()> reveal, QWidget* parent = nullptr);

    // The context menu; the caller owns it.
    QMenu* makeMenu(QWidget* parent) const;

    // Between the ring and the texts, on each side.
    static constexpr int ringClearance = 8;

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void openMenu(const QPoint& global, bool fromKeyboard);

    std::function<void()> reveal_;
};

} // namespace keldra

#include "design/controls/QuestionTitle.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>

namespace keldra {

void holdTitleWidth(QMessageBox* box) {
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (!grid) {
        return;
    }
    // A title bar's title is bold; its buttons and padding are those of the common desktops' themes.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    constexpr int titleBarButtons = 3 * 32;
    constexpr int titleBarPadding = 2 * 24;
    const int width = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) + titleBarButtons +
                      titleBarPadding - grid->contentsMargins().left() - grid->contentsMargins().right();
    // The message box sizes itself from its layout's minimum: a spacer across it holds the width.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

void readQuestionInOrder(QMessageBox* box) {
    auto* buttons = box->findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly);
    if (!buttons) {
        return;
    }
    buttons->setFocusProxy(nullptr);
    // Read in child order: the title, then the message, each stacked before the buttons in turn.
    for (const char* name : {"qt_msgbox_label", "qt_msgbox_informativelabel"}) {
        if (auto* label = box->findChild<QLabel*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly)) {
            label->stackUnder(buttons);
        }
    }
}

} // namespace keldra

#include "design/controls/QuestionTitle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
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

} // namespace keldra

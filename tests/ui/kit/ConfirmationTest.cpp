#include "design/controls/OLConfirmation.h"
#include "tests/support/QtApp.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPointer>
#include <gtest/gtest.h>

namespace keldra {
namespace {

// A window manager draws the dialog's title in its title bar, between up to three buttons on one side and
// its padding: the dialog is wide enough for the whole title there, in the bold window-title font.
TEST(Confirmation, TheDialogIsWideEnoughForItsTitleInATitleBar) {
    QWidget window;
    window.resize(1000, 640);
    window.show();
    test::drainEvents();
    QPointer<QMessageBox> box = openConfirmation(
        &window, QStringLiteral("Sign out of Orlivane Keldra?"),
        QStringLiteral(
            "Backups stop and the stored key is removed from this computer. Your files stay in the "
            "Keldra."),
        QStringLiteral("Sign out"), QMessageBox::DestructiveRole, &window, [] {});
    test::drainEvents();
    ASSERT_TRUE(box);
    ASSERT_TRUE(box->isVisible());
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const int buttons = 3 * 32;
    const int padding = 2 * 24;
    const int needed = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) + buttons + padding;
    EXPECT_GE(box->width(), needed) << "the title bar would cut \"" << box->windowTitle().toStdString()
                                    << "\"";
    box->reject();
    test::drainEvents();
}

} // namespace
} // namespace keldra

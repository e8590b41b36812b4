#include "screens/common/Confirmation.h"

#include "design/button/HoldButton.h"
#include "design/controls/OLConfirmation.h"
#include "tests/support/QtApp.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPointer>
#include <functional>
#include <gtest/gtest.h>

namespace keldra {
namespace {

// A window manager draws the dialog's title in its title bar, between up to three buttons on one side and
// its padding: every question the window asks (the kit's confirmation, a page's, a hold button's) is wide
// enough for the whole title there, in the bold window-title font.
TEST(Confirmation, EveryQuestionIsWideEnoughForItsTitleInATitleBar) {
    const QString message = QStringLiteral(
        "Backups stop and the stored key is removed from this computer. Your files stay in the Keldra.");
    const struct {
        const char* asker;
        std::function<QMessageBox*(QWidget*)> open;
    } askers[] = {
        {"the kit's confirmation",
         [&](QWidget* window) {
             return keldra::openConfirmation(window, QStringLiteral("Sign out of Orlivane Keldra?"), message,
                                             QStringLiteral("Sign out"), QMessageBox::DestructiveRole, window,
                                             [] {});
         }},
        // No message below a short title: only the title can make the box wide.
        {"a page's confirmation",
         [](QWidget* window) {
             return keldra::openConfirmation(window, QStringLiteral("Stop backing up Flood?"), QString(),
                                             QStringLiteral("Stop backing up"), [] {});
         }},
        {"a hold button's confirmation",
         [](QWidget* window) {
             auto* button = new HoldButton(
                 QStringLiteral("Hold to pause"), QStringLiteral("Pause backup"), [] {}, window);
             button->show();
             button->openConfirmation();
             return button->confirmation();
         }},
    };
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const int buttons = 3 * 32;
    const int padding = 2 * 24;
    for (const auto& asker : askers) {
        SCOPED_TRACE(asker.asker);
        QWidget window;
        window.resize(1000, 640);
        window.show();
        test::drainEvents();
        QPointer<QMessageBox> box = asker.open(&window);
        test::drainEvents();
        ASSERT_TRUE(box);
        ASSERT_TRUE(box->isVisible());
        const int needed = QFontMetrics(titleFont).horizontalAdvance(box->windowTitle()) + buttons + padding;
        EXPECT_GE(box->width(), needed)
            << "the title bar would cut \"" << box->windowTitle().toStdString() << "\"";
        box->reject();
        test::drainEvents();
    }
}

} // namespace
} // namespace keldra

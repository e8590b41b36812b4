#include "desktop/MainWindow.h"

#include "design/access/ReaderEvents.h"
#include "design/focus/ArrivalFocus.h"
#include "design/focus/FocusInView.h"
#include "design/focus/KeyboardHandBack.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace keldra {

namespace {
constexpr int refrontDelayMs = 150;

// A key or a click in a menu that may close it: Escape, or one that chooses an item (Return, Space, an item's
// letter, a click). The keys that move within the menus leave it open.
bool mayCloseMenu(const QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease)
        return true;
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return true;
    default:
        return !key->text().isEmpty() && key->text().front().isLetterOrNumber();
    }
}
} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Orlivane Keldra"));
    resize(defaultWidth, defaultHeight);
    new KeyboardIntent(this);
    new FocusInView(this);
    new KeyboardHandBack(this);
    menuBar()->installEventFilter(this);
    // F10 opens the first menu with its first item active, as Alt+F does and as on other desktop
    // applications.
    auto* firstMenu = new QAction(this);
    firstMenu->setShortcut(QKeySequence(Qt::Key_F10));
    connect(firstMenu, &QAction::triggered, this, [this] {
        const QList<QAction*> menus = menuBar()->actions();
        if (menus.isEmpty()) {
            return;
        }
        menuBar()->setActiveAction(menus.front());
        if (QMenu* menu = menus.front()->menu()) {
            for (QAction* item : menu->actions()) {
                if (item->isVisible() && item->isEnabled() && !item->isSeparator()) {
                    menu->setActiveAction(item);
                    break;
                }
            }
        }
    });
    addAction(firstMenu);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == menuBar() && event->type() == QEvent::ChildPolished) {
        if (auto* menu = qobject_cast<QMenu*>(static_cast<QChildEvent*>(event)->child())) {
            menu->installEventFilter(this);
        }
    } else if (qobject_cast<QMenu*>(watched) && mayCloseMenu(event)) {
        // What the window's focus does as the menu closes (back to the control that had it, by way of the bar
        // when the bar held the keyboard) is told a reader once the item chosen has done its work and the
        // turn after it: "Lock Keldra" removes that control, and the reader hears the passphrase field, not
        // the control going before it.
        const ReaderFocusHold hold = olHoldFocus(this);
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            // Escape in a menu opened from the bar closes the menu and leaves the bar too: focus goes back
            // to where it was, instead of the bar holding the keyboard with no menu open. A reader hears only
            // that focus, not the bar's first menu taking it on the way.
            QMetaObject::invokeMethod(
                this,
                [bar = QPointer<QMenuBar>(menuBar()), hold] {
                    if (bar && bar->hasFocus()) {
                        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                        QCoreApplication::sendEvent(bar, &escape);
                    }
                },
                Qt::QueuedConnection);
        } else {
            QMetaObject::invokeMethod(
                this, [hold] {}, Qt::QueuedConnection);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::setRootView(QWidget* root) {
    // QMainWindow deletes the previous central widget.
    setCentralWidget(root);
}

void MainWindow::openMainWindow() {
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
    QPointer<MainWindow> self(this);
    QTimer::singleShot(refrontDelayMs, this, [self] {
        if (self && self->isVisible()) {
            self->raise();
            self->activateWindow();
        }
    });
}

bool MainWindow::focusNextPrevChild(bool next) {
    QWidget* content = centralWidget();
    if (content && !handingTabToContent_ && !content->isAncestorOf(QApplication::focusWidget())) {
        // The content's own Tab handling is reached through the key it answers.
        QKeyEvent press(QEvent::KeyPress, next ? Qt::Key_Tab : Qt::Key_Backtab,
                        next ? Qt::NoModifier : Qt::ShiftModifier);
        handingTabToContent_ = true;
        QCoreApplication::sendEvent(content, &press);
        handingTabToContent_ = false;
        if (content->isAncestorOf(QApplication::focusWidget()))
            return true;
    }
    return QMainWindow::focusNextPrevChild(next);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    event->ignore();
    hide();
    emit closedByUser();
}

} // namespace keldra

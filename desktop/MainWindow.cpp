#include "desktop/MainWindow.h"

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
}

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
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
               qobject_cast<QMenu*>(watched)) {
        // Escape in a menu opened from the bar closes the menu and leaves the bar too: focus goes back to
        // where it was, instead of the bar holding the keyboard with no menu open.
        QMetaObject::invokeMethod(
            this,
            [bar = QPointer<QMenuBar>(menuBar())] {
                if (bar && bar->hasFocus()) {
                    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                    QCoreApplication::sendEvent(bar, &escape);
                }
            },
            Qt::QueuedConnection);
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

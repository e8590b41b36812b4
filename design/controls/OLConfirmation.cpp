#include "design/controls/OLConfirmation.h"

#include "design/access/ReaderEvents.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace keldra {

namespace {
const char* const confirmingName = "confirming";

// A window manager draws the title in the dialog's title bar, beside up to three buttons and its padding,
// and cuts it where the dialog is narrower: the dialog is at least that wide.
void holdTitleWidth(QMessageBox* box, const QString& title) {
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    if (!grid) {
        return;
    }
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    constexpr int titleBarButtons = 3 * 32;
    constexpr int titleBarPadding = 2 * 24;
    const int width = QFontMetrics(titleFont).horizontalAdvance(title) + titleBarButtons + titleBarPadding -
                      grid->contentsMargins().left() - grid->contentsMargins().right();
    // The message box sizes itself from its layout's minimum: a spacer across it holds the width.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}
} // namespace

QMessageBox* openConfirmation(QWidget* parent, const QString& title, const QString& message,
                              const QString& confirmTitle, QMessageBox::ButtonRole confirmRole,
                              QObject* context, std::function<void()> onConfirm) {
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setWindowTitle(title);
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(message);
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
    }
    box->setIcon(QMessageBox::NoIcon);
    QPushButton* confirm = box->addButton(confirmTitle, confirmRole);
    confirm->setObjectName(QString::fromLatin1(confirmingName));
    QPushButton* cancel = box->addButton(QMessageBox::Cancel);
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    holdTitleWidth(box, title);
    QPointer<QObject> target(context);
    QObject::connect(
        box, &QMessageBox::finished, box, [box, confirm, target, onConfirm = std::move(onConfirm)] {
            if (box->clickedButton() == confirm && target) {
                // What the action takes away (the page, the screen) is not told as the window
                // has the focus back: what takes its place is.
                afterThisEvent(target, [onConfirm, hold = olHoldFocus(box->parentWidget())] { onConfirm(); });
            }
        });
    box->open();
    return box;
}

QAbstractButton* confirmingButton(QMessageBox* box) {
    return box->findChild<QAbstractButton*>(QString::fromLatin1(confirmingName));
}

void afterThisEvent(QObject* context, std::function<void()> change) {
    QMetaObject::invokeMethod(context, std::move(change), Qt::QueuedConnection);
}

} // namespace keldra

/*
 * Opens a window-modal question whose Cancel button is both the default and the Escape button, so
 * Enter or Escape declines. The confirm callback runs only when the accept button is clicked.
 * open() does not block, so the box is returned at once and deletes itself when closed.
 * confirmButton and cancelButton find the two buttons again by the object names set here.
 */
#include "screens/common/Confirmation.h"

#include "design/access/ReaderEvents.h"
#include "design/controls/QuestionTitle.h"

#include <QLabel>
#include <QPushButton>

namespace keldra {

namespace {
const char* const confirmName = "confirm";
const char* const cancelName = "cancel";
} // namespace

QMessageBox* openConfirmation(QWidget* parent, const QString& title, const QString& message,
                              const QString& confirmTitle, std::function<void()> confirm) {
    auto* box = new QMessageBox(parent);
    // Deleted on close, so a caller must not use the returned pointer after the box is closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(message);
    // Looked up by the object name Qt gives the informative label; if no child has that name, this
    // step is skipped.
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
    }
    QPushButton* accept = box->addButton(confirmTitle, QMessageBox::AcceptRole);
    accept->setObjectName(QString::fromLatin1(confirmName));
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QString::fromLatin1(cancelName));
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    holdTitleWidth(box);
    readQuestionInOrder(box);
    // The box is the context object, so the connection ends with it; confirm is moved into the
    // lambda and lives as long as the box.
    QObject::connect(box, &QMessageBox::buttonClicked, box,
                     [box, accept, confirm = std::move(confirm)](QAbstractButton* button) {
                         // An empty confirm makes the accept button simply close the box.
                         if (button == accept && confirm) {
                             // The row the question was about goes: the window, active again, tells the
                             // control in its place, not the one going.
                             const ReaderFocusHold hold = olHoldFocus(box->parentWidget());
                             confirm();
                         }
                     });
    box->open();
    return box;
}

QAbstractButton* confirmButton(QMessageBox* box) {
    return box->findChild<QAbstractButton*>(QString::fromLatin1(confirmName));
}

QAbstractButton* cancelButton(QMessageBox* box) {
    return box->findChild<QAbstractButton*>(QString::fromLatin1(cancelName));
}

} // namespace keldra

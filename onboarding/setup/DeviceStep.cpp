/*
 * Runs the device step, where the user either picks an existing device folder to continue or names
 * a new one. The constructor builds one column of title, choice rows, name field, error line and
 * Continue button, and starts a detached coroutine that fetches the device list and preselects the
 * folder recorded in settings. rebuildRows replaces the whole row section each time the model's
 * device list changes. refresh derives everything shown from three fields: name_, reuse_ and
 * error_. continueSetup hands the name and choice to the model through the choosing coroutine,
 * which either calls next_ or shows the error.
 */
#include "onboarding/setup/DeviceStep.h"

#include "app/model/AppModelView.h"
#include "design/button/OLButton.h"
#include "design/controls/OLTextField.h"
#include "design/focus/ArrivalFocus.h"
#include "design/focus/FocusRing.h"
#include "design/layout/SectionLabel.h"
#include "design/text/OLText.h"
#include "onboarding/auth/AuthTitle.h"
#include "onboarding/common/ReturnRouter.h"
#include "onboarding/common/ScreenParts.h"
#include "onboarding/setup/ChoiceRow.h"

#include <QApplication>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace keldra {

namespace {

// The shown name is the chosen folder's name, the typed name, or an ellipsis while the name is
// empty; refresh picks which.
QString subtitleFor(const QString& shownName) {
    return QStringLiteral("Backups go in Backups › ") + shownName +
           QStringLiteral(
               " in your Keldra. Folder names aren't encrypted, so keep it generic: your files' real "
               "names and paths are.");
}

} // namespace

// nameField_ is built from name_, which is declared and so initialised before it, so the field
// opens holding the default device name.
DeviceStep::DeviceStep(AppModelView& app, std::function<void()> next, QWidget* parent)
    : OLWidget(parent), app_(app), next_(std::move(next)),
      name_(QString::fromStdString(BackupSettings::defaultDeviceName())),
      title_(
          new AuthTitle(QStringLiteral("Name this computer"), QStringLiteral("This computer."), QString())),
      stack_(new QVBoxLayout(this)), section_(new QWidget),
      nameField_(new OLTextField(QStringLiteral("Computer name"), name_)), errorLine_(makeErrorLine()),
      continue_(makeMainButton(QStringLiteral("Continue"))), router_(new ReturnRouter(this)) {
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->setSpacing(22);
    stack_->addWidget(title_);
    stack_->addWidget(section_);
    stack_->addWidget(nameField_);
    stack_->addWidget(errorLine_);
    stack_->addWidget(continue_);

    // Return in the name field and the default button both end in continueSetup, so either key
    // path submits the same way.
    router_->addField(nameField_, [this] { continueSetup(); });
    router_->setDefaultButton(continue_);
    continue_->setAction([this] { continueSetup(); });
    // textEdited keeps name_ in step with the field, and refresh then re-derives the subtitle and
    // the Continue button's enabled state.
    connect(nameField_, &OLTextField::textEdited, this, [this](const QString& text) {
        name_ = text;
        refresh();
    });
    // Every change to the model's list rebuilds the rows; the chosen folder in reuse_ survives the
    // rebuild.
    connect(&app_, &AppModelView::existingDevicesChanged, this, &DeviceStep::rebuildRows);
    connect(&app_, &AppModelView::isWorkingChanged, this, &DeviceStep::refresh);
    // The first build uses whatever list the model holds already; an empty list hides the section.
    rebuildRows();
    // The device list is fetched once for this step.
    if (!loaded_) {
        loaded_ = true;
        runDetached(loading(this, app_));
    }
}

// Static, with a QPointer for the step and one for the model, because either may be destroyed
// while the list loads; both are checked after the await.
QCoro::Task<> DeviceStep::loading(QPointer<DeviceStep> self, AppModelView& app) {
    QPointer<AppModelView> model(&app);
    auto listing = app.loadDevices();
    co_await listing;
    if (!self || !model) {
        co_return;
    }
    // Only a folder ID recorded in settings and found in the loaded list preselects a row; without
    // one, the new-backup row stays chosen.
    const std::optional<std::string>& chosen = model->settings().deviceFolderID;
    if (!chosen) {
        co_return;
    }
    for (const KeldraFolder& folder : model->existingDevices()) {
        if (folder.id.raw == *chosen) {
            self->choose(folder);
            break;
        }
    }
}

// An empty folder means a new backup; refresh then selects the new-backup row and shows the name
// field.
void DeviceStep::choose(std::optional<KeldraFolder> folder) {
    reuse_ = std::move(folder);
    refresh();
}

void DeviceStep::rebuildRows() {
    // The section is made afresh from the model's list; the one it replaces goes later, off screen.
    rows_.clear();
    auto* section = new QWidget;
    auto* sectionStack = new QVBoxLayout(section);
    sectionStack->setContentsMargins(0, 0, 0, 0);
    sectionStack->setSpacing(8);
    // The delete frees only the layout item that replaceWidget returns; the old widget lives on,
    // hidden, until deleteLater runs.
    delete stack_->replaceWidget(section_, section);
    section_->hide();
    section_->deleteLater();
    section_ = section;
    sectionStack_ = sectionStack;
    const std::vector<KeldraFolder>& devices = app_.existingDevices();
    // A hidden section takes no room in the column.
    section_->setVisible(!devices.empty());
    if (devices.empty()) {
        refresh();
        return;
    }
    sectionStack_->addWidget(new SectionLabel(QStringLiteral("Continue an existing backup")));
    for (const KeldraFolder& folder : devices) {
        // The name is data: shown as typed, never as markup.
        auto* row = new ChoiceRow(QStringLiteral("Continue \u201C") + QString::fromStdString(folder.name) +
                                      QStringLiteral("\u201D"),
                                  QStringLiteral("Use this if it's the same computer, or you've reinstalled. "
                                                 "Files already there aren't uploaded twice."));
        // Only "Continue" rows carry folderID; refresh tells the new-backup row apart by its
        // missing property.
        row->setProperty("folderID", QString::fromStdString(folder.id.raw));
        // The lambda holds its own copy of the folder, so the choice stays valid after the model's
        // list changes.
        row->setAction([this, folder] { choose(folder); });
        sectionStack_->addWidget(row);
        rows_.push_back(row);
    }
    auto* fresh = new ChoiceRow(QStringLiteral("Start a new backup for this computer"), QString());
    fresh->setAction([this] { choose(std::nullopt); });
    sectionStack_->addWidget(fresh);
    rows_.push_back(fresh);
    // Made after the field and the button, the rows would come after them in Tab's order: they are read
    // first, as they are seen.
    setTabOrder(fresh, nameField_);
    setTabOrder(nameField_, continue_);
    refresh();
}

void DeviceStep::showEvent(QShowEvent* event) {
    OLWidget::showEvent(event);
    QWidget* focused = window()->focusWidget();
    // The name field takes focus only when it is shown (no folder chosen) and nothing inside the
    // step already has focus.
    if (nameField_->isVisibleTo(this) && (focused == nullptr || !isAncestorOf(focused))) {
        nameField_->lineEdit()->setFocus();
    }
}

void DeviceStep::refresh() {
    // For example, with a folder "Office" chosen the subtitle names "Office"; with no folder and
    // an empty name it shows "…".
    const QString shown =
        reuse_ ? QString::fromStdString(reuse_->name) : (name_.isEmpty() ? QStringLiteral("\u2026") : name_);
    title_->setSubtitle(subtitleFor(shown));
    for (ChoiceRow* row : rows_) {
        const QVariant id = row->property("folderID");
        // A continue row is selected when its ID matches the chosen folder's. The new-backup row
        // is selected exactly when no folder is chosen.
        row->setSelected(id.isValid() ? (reuse_ && QString::fromStdString(reuse_->id.raw) == id.toString())
                                      : !reuse_.has_value());
    }
    // The name field goes with a folder chosen to continue (by the user, or as the list arrived with the
    // folder set before): focus in it moves to the row chosen rather than on to whatever Qt finds next.
    if (QWidget* focused = QApplication::focusWidget(); reuse_ && nameField_->isAncestorOf(focused)) {
        // The row found here is the one just marked selected above.
        const auto chosen =
            std::find_if(rows_.begin(), rows_.end(), [](const ChoiceRow* row) { return row->isSelected(); });
        if (chosen != rows_.end()) {
            carryFocus(*chosen, keyboardActedLast(this));
        }
    }
    // The field is hidden only after any focus in it has been carried to a row.
    nameField_->setVisible(!reuse_.has_value());
    // std::exchange hands over errorAnew_ and resets it, so an error from a new attempt is told by
    // this refresh only.
    showError(errorLine_, error_, std::exchange(errorAnew_, false));
    // A name of spaces alone disables Continue, as an empty one does; a chosen folder enables it
    // whatever the name.
    continue_->setEnabled(reuse_.has_value() || !name_.trimmed().isEmpty());
    continue_->setLoading(app_.isWorking());
}

void DeviceStep::continueSetup() {
    // This guard stops a second request while one is running; the button also shows its loading
    // state then.
    if (app_.isWorking()) {
        return;
    }
    // The name and choice are copied into the task, so edits made while it runs don't alter the
    // request.
    runDetached(choosing(this, app_, name_.toStdString(), reuse_));
}

QCoro::Task<> DeviceStep::choosing(QPointer<DeviceStep> self, AppModelView& app, std::string name,
                                   std::optional<KeldraFolder> reuse) {
    auto choosingFolder = app.chooseDeviceFolder(std::move(name), std::move(reuse));
    // chooseDeviceFolder yields an error message, or nothing on success.
    std::optional<std::string> error = co_await choosingFolder;
    if (!self) {
        co_return;
    }
    self->error_ = std::move(error);
    // Marked anew so that the next refresh tells the error even when its text matches the last
    // one.
    self->errorAnew_ = self->error_.has_value();
    if (!self->error_) {
        // On success the step moves on without a refresh.
        if (self->next_) {
            self->next_();
        }
        co_return;
    }
    self->refresh();
}

} // namespace keldra

/*
 * Builds the "Restore to" section of the detail card: two destination options, an optional "Change
 * folder…" button, and a Keep both / Replace picker for files that already exist. Each control
 * writes to the model through a guarded pointer, and the section reflects a new choice only once
 * it is built again. Choosing a folder runs the model's chooseFolder as a detached coroutine.
 */
#include "screens/restore/RestoreDestinationChoice.h"

#include "app/async/Workers.h"
#include "core/settings/BackupSource.h"
#include "design/button/OLButton.h"
#include "design/controls/OLSegmented.h"
#include "design/layout/SectionLabel.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "screens/restore/RestoreChoiceRows.h"
#include "screens/restore/RestoreTexts.h"

#include <QBoxLayout>

namespace keldra {

namespace {

// The task is detached and may run after the model is gone, so the pointer is checked before
// chooseFolder is called. The model is not touched after the await.
QCoro::Task<> chooseFolderTask(QPointer<RestoreModel> model) {
    if (!model) {
        co_return;
    }
    auto choosing = model->chooseFolder();
    co_await std::move(choosing);
}

} // namespace

// Without a selection there is no destination to choose, so the section is left out.
bool fillDestinationChoice(QVBoxLayout* stack, const RestoreDetailSource& source) {
    if (!source.model || !source.model->selection()) {
        return false;
    }
    QWidget* section = detailColumn(10);
    QVBoxLayout* inner = detailStack(section);
    inner->addWidget(new SectionLabel(QStringLiteral("Restore to")));
    QPointer<RestoreModel> model = source.model;
    // Decides which option is built checked. The options hold this state until the section is
    // rebuilt.
    const bool original = model->destinationIsOriginal();
    const std::optional<std::filesystem::path>& folder = model->destinationFolder();

    auto* first = new DestinationOption(QStringLiteral("Original location"),
                                        QStringLiteral("Where it was on this computer"), original);
    first->setObjectName(QStringLiteral("originalOption"));
    // Only the model is written here. The checked ring moves when the section is rebuilt from the
    // model.
    first->setAction([model] {
        if (model) {
            model->setDestinationIsOriginal(true);
        }
    });
    inner->addWidget(first);

    // The subtitle shows the abbreviated folder once one is set, and a prompt otherwise.
    auto* second = new DestinationOption(QStringLiteral("Another folder\u2026"),
                                         folder ? shownName(BackupSource::abbreviatePath(*folder))
                                                : QStringLiteral("Choose where to put it"),
                                         !original);
    second->setObjectName(QStringLiteral("folderOption"));
    // If a folder is already known, choosing this option just switches to it. Without one, the
    // folder chooser is opened instead.
    second->setAction([model] {
        if (!model) {
            return;
        }
        if (model->destinationFolder()) {
            model->setDestinationIsOriginal(false);
        } else {
            detachTask(chooseFolderTask(model));
        }
    });
    inner->addWidget(second);

    // Shown only when another folder is both chosen and set, so that the folder can be changed
    // without first switching back.
    if (!original && folder) {
        auto* change = new OLButton(QStringLiteral("Change folder\u2026"), OLButtonKind::text);
        change->setObjectName(QStringLiteral("changeFolderButton"));
        change->setAction([model] { detachTask(chooseFolderTask(model)); });
        inner->addWidget(change, 0, Qt::AlignLeft);
    }

    auto* conflict = new QWidget;
    auto* row = new QHBoxLayout(conflict);
    row->setContentsMargins(0, 0, 0, 0);
    // The label at the middle of the picker's height.
    const QString conflictLabel = QStringLiteral("If a file already exists");
    row->addWidget(detailText(conflictLabel, OLTextStyle::caption, OLColor::textMuted), 0, Qt::AlignVCenter);
    row->addStretch(1);
    // Starts at the model's current policy, and writes each pick back to the model while the model
    // still exists.
    auto* segmented = new OLSegmentedOf<ConflictPolicy>(
        {{QStringLiteral("Keep both"), ConflictPolicy::keepBoth},
         {QStringLiteral("Replace"), ConflictPolicy::replace}},
        model->conflictPolicy(),
        [model](const ConflictPolicy& policy) {
            if (model) {
                model->setConflictPolicy(policy);
            }
        },
        false, 30);
    segmented->setObjectName(QStringLiteral("conflictControl"));
    // The picker takes its accessible name from the caption beside it, so that a screen reader
    // names it by that text.
    segmented->setAccessibleName(conflictLabel);
    row->addWidget(segmented);
    inner->addWidget(conflict);
    stack->addWidget(section);
    return true;
}

} // namespace keldra

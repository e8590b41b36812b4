/*
 * Builds the Restore detail's action area: a full-width Restore button while no restore runs, or a
 * progress bar, a progress line and a Stop button while one does. fillActionBlock returns whether
 * it added anything and fills the RestoreProgressLine the caller keeps for later
 * showRestoreProgress calls. Button actions hold the model through a QPointer and check it at
 * click time, so a click after the model is gone does nothing.
 */
#include "screens/restore/RestoreActionBlock.h"

#include "app/async/Workers.h"
#include "design/button/OLButton.h"
#include "design/controls/OLProgressBar.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "design/theme/ThemeScope.h"
#include "screens/restore/RestoreTexts.h"

#include <QBoxLayout>

namespace keldra {

namespace {

constexpr OLTextStyle progressStyle{12,    OLFontWeight::regular,       1.4, 0, true,
                                    false, OLRelativeTextStyle::caption};

// The bar in the accent of the scope it is drawn in, also after an accent change.
class AccentProgressBar final : public OLProgressBar {
public:
    AccentProgressBar()
        : OLProgressBar(0, accentColor(defaultTheme), 4, QStringLiteral("Restore progress")) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        // Comparing on each paint picks up an accent change, or a move into another theme scope,
        // without any signal; setTint runs only when the colour differs.
        const OLRgba accent = accentColor(theme());
        if (!(accent == tint_)) {
            tint_ = accent;
            setTint(accent);
        }
        OLProgressBar::paintEvent(event);
    }

private:
    OLRgba tint_ = accentColor(defaultTheme);
};

QCoro::Task<> startRestoreTask(QPointer<RestoreModel> model, RestoreContext context) {
    if (!model) {
        co_return;
    }
    // The model is checked once before starting; the task that startRestore returns is then
    // awaited to its end.
    auto starting = model->startRestore(std::move(context));
    co_await std::move(starting);
}

} // namespace

bool fillActionBlock(QVBoxLayout* stack, const RestoreDetailSource& source, RestoreProgressLine& progress) {
    // progress is reset first, so in the button state bar and text stay null and
    // showRestoreProgress does nothing.
    progress = {};
    if (!source.model || !source.model->selection()) {
        return false;
    }
    QPointer<RestoreModel> model = source.model;
    if (!model->isRestoring()) {
        auto* button = new OLButton(restoreButtonTitle(*model->selection()), OLButtonKind::primary);
        button->setObjectName(QStringLiteral("restoreButton"));
        button->setIconName(QStringLiteral("icon-restore"));
        button->setFullWidth(true);
        button->setAction([model, host = source.host] {
            if (model && host) {
                // The restore context is read from the host when the button is clicked, not when
                // it is made.
                detachTask(startRestoreTask(model, host->restoreContext()));
            }
        });
        stack->addWidget(button);
        return true;
    }
    QWidget* block = detailColumn(8);
    progress.bar = new AccentProgressBar;
    progress.bar->setObjectName(QStringLiteral("progressBar"));
    detailStack(block)->addWidget(progress.bar);
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    progress.text = detailText(QString(), progressStyle, OLColor::textSecondary, "progressText");
    row->addWidget(progress.text);
    row->addStretch(1);
    auto* stop = new OLButton(QStringLiteral("Stop"), OLButtonKind::text);
    stop->setObjectName(QStringLiteral("stopButton"));
    stop->setAction([model] {
        if (model && model->restoreTask()) {
            // Stop does nothing once the model is gone or it holds no restore task.
            model->restoreTask()->cancel();
        }
    });
    row->addWidget(stop);
    detailStack(block)->addWidget(line);
    // The new bar and line are filled at once, so they show the current progress before any later
    // update.
    showRestoreProgress(progress, model);
    stack->addWidget(block);
    return true;
}

void showRestoreProgress(const RestoreProgressLine& progress, const RestoreModel* model) {
    // A null part makes this a no-op, which covers the button state where progress was reset.
    if (!model || !progress.bar || !progress.text) {
        return;
    }
    progress.bar->setFraction(progressFraction(model->progress()));
    progress.text->setText(progressText(model->progress()));
}

} // namespace keldra

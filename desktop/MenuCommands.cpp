/*
 * Builds the File, Backup and Go menus on the given bar and ties each item to the model. Every
 * handler checks the model's state when it fires, so an item that fires at the wrong moment does
 * nothing. `update` keeps each item's text and enabled state in step with the model: it runs once
 * at construction and again on each `statusChanged`. The items must exist before that first
 * `update`, which is why the constructor creates them all first.
 */
#include "desktop/MenuCommands.h"

#include "app/model/AppModel.h"
#include "design/focus/ArrivalFocus.h"
#include "screens/shell/SectionNames.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace keldra {

// Parented to the bar, so the commands are destroyed with it; `quit` is moved into the Quit item's
// handler and is not kept elsewhere.
MenuCommands::MenuCommands(QMenuBar& bar, AppModel& model, std::function<void()> quit)
    : QObject(&bar), model_(&model) {
    // Each menu and item has its mnemonic (Alt+F, Alt+B, Alt+G, then the underlined letter), as Linux
    // desktops expect; the letters are unique within their menu.
    QMenu* file = bar.addMenu(QStringLiteral("&File"));
    quit_ = file->addAction(QStringLiteral("&Quit"));
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit_, &QAction::triggered, this, [quit = std::move(quit)] { quit(); });

    QMenu* backup = bar.addMenu(QStringLiteral("&Backup"));
    backUpNow_ = backup->addAction(QStringLiteral("&Back up now"));
    backUpNow_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    connect(backUpNow_, &QAction::triggered, this, [this] {
        if (model_ && model_->canBackUpNow()) {
            model_->perform(PrimaryAction::backUpNow);
        }
    });
    pauseOrResume_ = backup->addAction(QStringLiteral("&Pause backups"));
    pauseOrResume_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P));
    connect(pauseOrResume_, &QAction::triggered, this, [this] {
        // Outside the ready phase the toggle does nothing; inside it, a user pause is resumed and
        // anything else is paused.
        if (model_ && model_->phase() == AppPhase::ready) {
            model_->perform(model_->pausedByUser() ? PrimaryAction::resume : PrimaryAction::pause);
        }
    });
    backup->addSeparator();
    lock_ = backup->addAction(QStringLiteral("&Lock Keldra"));
    lock_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L));
    connect(lock_, &QAction::triggered, this, [this] {
        if (model_ && model_->keldraKey()) {
            model_->lock();
        }
    });

    QMenu* go = bar.addMenu(QStringLiteral("&Go"));
    for (std::size_t i = 0; i < allSections.size(); ++i) {
        const AppSection section = allSections[i];
        // The leading '&' makes the section title's first character its mnemonic.
        QAction* item = go->addAction(QLatin1Char('&') + sectionTitle(section));
        item->setShortcut(sectionShortcut(section));
        connect(item, &QAction::triggered, this, [this, section] {
            if (model_ && model_->phase() == AppPhase::ready) {
                model_->setSection(section);
            }
        });
        // `sections_[i]` is always the item for `allSections[i]`; `section()` relies on this index
        // pairing.
        sections_[i] = item;
    }
    go->addSeparator();
    search_ = go->addAction(QStringLiteral("Search backed-up &files"));
    search_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    connect(search_, &QAction::triggered, this, [this, &bar] {
        if (model_ && model_->phase() == AppPhase::ready) {
            // The command names its target: the search field takes focus on Restore, not its navigation item.
            if (model_->section() != AppSection::restore) {
                followLink(&bar, keyboardActedLast(&bar));
            }
            model_->requestSearchFocus();
        }
    });

    // The first `update` below sets each item's state before any status change arrives.
    connect(&model, &AppModel::statusChanged, this, &MenuCommands::update);
    update();
}

// A linear scan over the sections, which gives nullptr for a section not in `allSections`.
QAction* MenuCommands::section(AppSection section) const {
    for (std::size_t i = 0; i < allSections.size(); ++i) {
        if (allSections[i] == section) {
            return sections_[i];
        }
    }
    return nullptr;
}

void MenuCommands::update() {
    if (!model_) {
        return;
    }
    const bool ready = model_->phase() == AppPhase::ready;
    backUpNow_->setEnabled(model_->canBackUpNow());
    // The text follows `pausedByUser` even while the item is disabled, so it reads right once the
    // ready phase returns.
    pauseOrResume_->setText(model_->pausedByUser() ? QStringLiteral("&Resume backups")
                                                   : QStringLiteral("&Pause backups"));
    pauseOrResume_->setEnabled(ready);
    lock_->setEnabled(model_->keldraKey().has_value());
    for (QAction* item : sections_) {
        item->setEnabled(ready);
    }
    search_->setEnabled(ready);
}

} // namespace keldra

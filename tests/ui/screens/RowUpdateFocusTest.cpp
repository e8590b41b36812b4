// Where keyboard focus goes when the model updates the Backups page's rows under it (a drive's state read
// again, a run's figures, a drive or a folder gone): it stays on the same drive's or folder's control while
// that control stands, ring and all, and goes to its neighbour when the control goes.

#include "design/button/OLButton.h"
#include "design/button/OLIconButton.h"
#include "design/controls/OLSwitch.h"
#include "design/focus/FocusRing.h"
#include "gallery/fake/FakeAppModel.h"
#include "screens/backups/BackupsView.h"
#include "screens/backups/DestinationsSection.h"
#include "screens/backups/DriveRow.h"
#include "screens/root/RootView.h"
#include "screens/shell/MainShell.h"
#include "screens/sources/SourceRow.h"
#include "tests/support/QtApp.h"
#include "tests/ui/screens/ShownSection.h"

#include <QAbstractButton>
#include <QApplication>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace keldra {
namespace {

BackupsView* backupsOf(RootView& root) {
    auto* shell = qobject_cast<MainShell*>(root.screen());
    return shell ? qobject_cast<BackupsView*>(shell->page()) : nullptr;
}

// The row of the drive `id` shown now.
DriveRow* driveRow(RootView& root, const std::string& id) {
    BackupsView* page = backupsOf(root);
    if (!page) {
        return nullptr;
    }
    for (DriveRow* row : page->destinations()->rows()) {
        if (row->destination().id == id) {
            return row;
        }
    }
    return nullptr;
}

// The row of the folder `id` shown now.
QWidget* sourceRow(RootView& root, const std::string& id) {
    BackupsView* page = backupsOf(root);
    if (!page) {
        return nullptr;
    }
    for (QWidget* row : page->sourceRows()) {
        if (static_cast<SourceRow*>(row)->source().id == id) {
            return row;
        }
    }
    return nullptr;
}

// Both drives of the fake state wait for a review: each row has its own "Copy anyway".
void bothAwaitReview(FakeAppModel& model) {
    auto states = model.driveStates();
    for (auto& [id, state] : states) {
        state.needsReview = true;
    }
    model.setDriveStates(states);
}

void editDrive(FakeAppModel& model, const std::string& id, const std::function<void(DriveState&)>& edit) {
    auto states = model.driveStates();
    edit(states[id]);
    model.setDriveStates(states);
}

void withoutDrive(FakeAppModel& model, const std::string& id) {
    std::vector<LocalDestination> drives = model.destinations();
    std::erase_if(drives, [&](const LocalDestination& drive) { return drive.id == id; });
    model.setDestinations(drives);
}

// What `widget` is to a reader of a failure: its kind, its name and the drive or folder of its row.
std::string describe(const QWidget* widget) {
    if (!widget) {
        return "nothing";
    }
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    const QString name = button && !button->text().isEmpty() ? button->text() : widget->accessibleName();
    const std::string text =
        std::string(widget->metaObject()->className()) + " \"" + name.toStdString() + "\"";
    for (const QWidget* up = widget; up; up = up->parentWidget()) {
        if (const auto* drive = qobject_cast<const DriveRow*>(up)) {
            return text + " of drive " + drive->destination().id;
        }
        if (const auto* folder = qobject_cast<const SourceRow*>(up)) {
            return text + " of folder " + folder->source().id;
        }
    }
    return text;
}

using Control = std::function<QWidget*(RootView&)>;

Control copyAnywayOf(const std::string& id) {
    return [id](RootView& root) -> QWidget* {
        DriveRow* row = driveRow(root, id);
        return row ? row->copyAnywayButton() : nullptr;
    };
}
Control switchOf(const std::string& id) {
    return [id](RootView& root) -> QWidget* {
        DriveRow* row = driveRow(root, id);
        return row ? row->enabledSwitch() : nullptr;
    };
}
Control sourceRowOf(const std::string& id) {
    return [id](RootView& root) {
        return sourceRow(root, id);
    };
}

// One step: focus put on a control by the keyboard, the model's update, and where focus is to be after it.
struct Step {
    const char* name;
    const char* state;
    Control focused;
    std::function<void(FakeAppModel&)> update;
    Control expected;
    // Whether the control focus is on after the update must be the very widget it was on.
    bool sameWidget;
};

TEST(RowUpdateFocus, AModelUpdateKeepsFocusOnItsControlOrHandsItToTheNeighbour) {
    const std::vector<Step> steps{
        // The refresh a drive run's end or a mount event brings: new figures, the same controls.
        {"the drives' figures read again, on the second drive's \"Copy anyway\"", "ready-drive-problem",
         copyAnywayOf("D2"),
         [](FakeAppModel& m) {
             editDrive(m, "D1", [](DriveState& s) { s.files += 10; });
             editDrive(m, "D2",
                       [](DriveState& s) { s.lastSuccess = *s.lastSuccess + std::chrono::hours(1); });
         },
         copyAnywayOf("D2"), true},
        {"a run starts and ends, on the second drive's switch", "ready-drive-problem", switchOf("D2"),
         [](FakeAppModel& m) {
             m.setIsRunning(true);
             test::drainEvents();
             m.setIsRunning(false);
         },
         switchOf("D2"), true},
        // Another drive's row changes its controls: the rows are built again, focus kept by drive.
        {"the first drive unplugged, on the second drive's \"Copy anyway\"", "ready-drive-problem",
         copyAnywayOf("D2"),
         [](FakeAppModel& m) { editDrive(m, "D1", [](DriveState& s) { s.connected = false; }); },
         copyAnywayOf("D2"), false},
        // The control goes: its neighbour in its own row, never another drive's control of that name.
        {"the second drive's review settled, on its \"Copy anyway\"", "ready-drive-problem",
         copyAnywayOf("D2"),
         [](FakeAppModel& m) { editDrive(m, "D2", [](DriveState& s) { s.needsReview = false; }); },
         switchOf("D2"), false},
        {"the first drive removed, on its switch", "ready-drive-problem", switchOf("D1"),
         [](FakeAppModel& m) { withoutDrive(m, "D1"); }, switchOf("D2"), false},
        // A folder's row follows its own figures: the run's end does not replace it.
        {"the index's figures read again, on the third folder's row", "ready-seven-sources",
         sourceRowOf("S3"),
         [](FakeAppModel& m) { m.setIndexFigures(m.backedUpFileCount() + 10, 5'000'000, {}); },
         sourceRowOf("S3"), true},
        {"a folder's drive unplugged, on the third folder's row", "ready-seven-sources", sourceRowOf("S3"),
         [](FakeAppModel& m) {
             m.setUnavailableSources({{"S5", BackupSource::Availability::driveDisconnected("Archive")}});
         },
         sourceRowOf("S3"), true},
        {"the third folder stopped elsewhere, on its row", "ready-seven-sources", sourceRowOf("S3"),
         [](FakeAppModel& m) {
             std::vector<BackupSource> sources = m.sources();
             std::erase_if(sources, [](const BackupSource& s) { return s.id == "S3"; });
             m.setSources(sources);
         },
         sourceRowOf("S4"), false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        test::inEachStyle(step.state, [&](FakeAppModel& model, OLStyle style) {
            bothAwaitReview(model);
            auto root = test::showSection(model, style, AppSection::backups);
            QWidget* before = step.focused(*root);
            ASSERT_NE(before, nullptr);
            before->setFocus(Qt::TabFocusReason);
            test::drainEvents();
            ASSERT_EQ(QApplication::focusWidget(), before);
            ASSERT_TRUE(showsFocusRing(before));

            step.update(model);
            test::drainEvents();

            QWidget* expected = step.expected(*root);
            ASSERT_NE(expected, nullptr);
            QWidget* focused = QApplication::focusWidget();
            EXPECT_EQ(focused, expected)
                << "focus is on " << describe(focused) << ", not on " << describe(expected);
            if (step.sameWidget) {
                EXPECT_EQ(focused, before) << "the control was replaced";
            }
            EXPECT_TRUE(focused && showsFocusRing(focused)) << "the ring stays with the keyboard's focus";
        });
    }
}

} // namespace
} // namespace keldra

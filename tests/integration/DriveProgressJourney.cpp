#include "app/model/AppModel.h"
#include "app/model/RestoreModel.h"
#include "design/button/OLButton.h"
#include "design/controls/OLProgressBar.h"
#include "design/data/DataList.h"
#include "design/data/StatusHeadline.h"
#include "design/status/StatusChip.h"
#include "design/text/OLText.h"
#include "desktop/DesktopApplication.h"
#include "desktop/MainWindow.h"
#include "screens/activity/ActivityView.h"
#include "screens/backups/BackupsView.h"
#include "screens/backups/DestinationsSection.h"
#include "screens/backups/DriveRow.h"
#include "screens/overview/GlassOverview.h"
#include "screens/overview/SignalOverview.h"
#include "screens/restore/RestoreView.h"
#include "tests/integration/KeldraSession.h"
#include "tests/integration/WindowSteps.h"
#include "tests/support/QtApp.h"
#include "tests/support/SlowScanFileSystem.h"

#include <QApplication>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <set>

namespace keldra::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A drive run on the real window whose scan is slowed through the scan's file-system seam, so its copies
// begin long before its scan ends, as on a source of hundreds of thousands of files.
class DriveProgressJourney : public KeldraSession {
protected:
    fs::path projects() const { return home() / "Projects"; }

    // Launches with the slowed scan, sets up the account with one file (its cloud run quick), then gives the
    // source `manyFiles` more tiny files and slows each file's metadata read by `delay`.
    AppModel& launchWithManyFiles(int manyFiles, std::chrono::microseconds delay) {
        writeFile(projects() / "plan.txt", "sail west\n");
        KeldraInstance& keldra = launch({}, KeldraSeams{&slowScan_, nullptr, &slowCount_});
        AppModel& model = keldra.model();
        setUpAccount(projects(), true);
        EXPECT_TRUE(runUntil([&] { return model.lastRun() && !model.isRunning(); }, 60s));
        EXPECT_TRUE(runUntil([&] { return keldra.shell().window().isVisible(); }));
        for (int file = 0; file < manyFiles; ++file) {
            writeFile(projects() / "many" / ("note-" + std::to_string(file) + ".txt"), std::to_string(file));
        }
        slowScan_.delay = delay;
        return model;
    }

    // The folder the cases use as their drive, beside the home folder.
    fs::path driveFolder() const { return home().parent_path() / "drive"; }

    // Makes the drive folder and adds it as a drive; its id.
    std::string addNewDrive() {
        fs::create_directories(driveFolder());
        return addDrive(driveFolder());
    }

    // Adds `folder` as a drive on the Backups page (the app copies to it at once); its id.
    std::string addDrive(const fs::path& folder) {
        AppModel& model = keldra().model();
        auto* backups = goTo<BackupsView>(keldra().shell().window(), AppSection::backups);
        EXPECT_TRUE(backups);
        if (!backups) {
            return {};
        }
        const std::size_t before = model.destinations().size();
        QTest::mouseClick(backups->destinations()->addButton(), Qt::LeftButton);
        EXPECT_TRUE(answerFolderDialog(folder));
        EXPECT_TRUE(runUntil([&] { return model.destinations().size() == before + 1; }));
        return model.destinations().size() == before + 1 ? model.destinations().back().id : std::string();
    }

    SlowScanFileSystem slowScan_;
    // The count of a drive run's work ahead of its scan, at the real file system's pace unless slowed.
    SlowScanFileSystem slowCount_;
};

// While the scan goes on and copies are made, the bar the window is given shows a fraction of the run's
// total, counted ahead of the scan, and every sample is busy (while no total is known) or a fraction at least
// as large as the one before it, and the stage reads copying; once the scan ends it goes up to full.
TEST_F(DriveProgressJourney, TheBarNeverGoesBackAndTheStageSaysCopying) {
    constexpr int manyFiles = 2500;
    AppModel& model = launchWithManyFiles(manyFiles, 1500us);
    MainWindow& window = keldra().shell().window();

    // Every progress the screens receive, as the model's meter shows it.
    struct Sample {
        RunProgress progress;
        std::optional<double> fraction;
    };
    std::vector<Sample> received;
    QObject::connect(&model, &AppModel::progressChanged, &model, [&] {
        if (model.isRunning()) {
            received.push_back({model.progress(), model.runMeter().fraction()});
        }
    });

    const std::string driveID = addNewDrive();
    ASSERT_FALSE(driveID.empty());
    auto* activity = goTo<ActivityView>(window, AppSection::activity);
    ASSERT_TRUE(activity);
    // The Activity page's running card, every 100 ms.
    struct Shown {
        bool busy = false;
        double fraction = 0;
        QString stage;
        bool stillLooking = false;
        std::int64_t copied = 0;
        std::int64_t scanned = 0;
    };
    std::vector<Shown> shown;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (model.isRunning() && activity->liveCard()->isVisible()) {
            shown.push_back({activity->liveBar()->isBusy(), activity->liveBar()->fraction(),
                             activity->liveLine()->text(), model.progress().stillLooking,
                             model.progress().filesDone, model.progress().scanned});
        }
    });
    sampler.start(100);
    ASSERT_TRUE(runUntil([&] { return driveCopied(model, driveID); }, 180s)) << "the drive got no copy";
    sampler.stop();
    EXPECT_EQ(model.driveStates().at(driveID).files, manyFiles + 1);

    ASSERT_FALSE(received.empty());
    std::optional<double> last;
    bool shareWhileScanning = false;
    for (const Sample& sample : received) {
        if (sample.progress.stillLooking) {
            EXPECT_EQ(sample.fraction, std::nullopt) << "a fraction of a total that may still grow";
        }
        shareWhileScanning = shareWhileScanning ||
                             (sample.progress.phase == RunPhase::copying && sample.progress.filesDone >= 1 &&
                              sample.progress.scanned < manyFiles && sample.fraction > 0.0);
        if (sample.fraction) {
            EXPECT_GE(*sample.fraction, last.value_or(0)) << "the bar went back";
            last = sample.fraction;
        }
    }
    EXPECT_TRUE(shareWhileScanning) << "no share of the copies was told while the scan went on";
    EXPECT_EQ(last, 1.0);

    double shownLast = 0;
    bool stageSaidCopying = false;
    for (const Shown& sample : shown) {
        if (!sample.busy) {
            EXPECT_GE(sample.fraction, shownLast) << "the running card's bar went back";
            shownLast = sample.fraction;
        }
        if (sample.stillLooking) {
            EXPECT_TRUE(sample.busy) << "a fraction shown while the scan goes on";
        }
        if (sample.copied >= 1 && sample.scanned < manyFiles) {
            stageSaidCopying = stageSaidCopying || sample.stage == QStringLiteral("Copying to drive");
        }
    }
    EXPECT_TRUE(stageSaidCopying) << "the running card never said it was copying while the scan went on";
}

// The drive's folder moved away while a run walks unchanged files (nothing written on the drive that could
// fail first): the run ends within seconds as disconnected, and the drive shows as gone.
TEST_F(DriveProgressJourney, ADriveFolderMovedAwayWhileTheRunWalksUnchangedFilesEndsItAtOnce) {
    AppModel& model = launchWithManyFiles(1200, 0us);
    const std::string driveID = addNewDrive();
    ASSERT_FALSE(driveID.empty());
    ASSERT_TRUE(runUntil([&] { return driveCopied(model, driveID); }, 180s)) << "the drive got no first copy";

    // Walking the unchanged files takes 24 seconds, so a run that waits for the walk's end is far past the
    // bound even on a loaded machine.
    slowScan_.delay = 20000us;
    model.backUpDriveNow(driveID, false);
    ASSERT_TRUE(runUntil(
        [&] {
            const RunProgress& progress = model.progress();
            return model.isRunning() && progress.destination && progress.phase == RunPhase::scanning &&
                   progress.scanned >= 200;
        },
        60s))
        << "the drive run's scan never got going";
    fs::rename(driveFolder(), home().parent_path() / "drive moved");
    const auto moved = std::chrono::steady_clock::now();
    ASSERT_TRUE(runUntil([&] { return !model.isRunning(); }, 60s));
    const auto took = std::chrono::steady_clock::now() - moved;
    EXPECT_LE(took, 6s) << "the run went on "
                        << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                        << " ms after its drive went";
    bool toldDisconnected = false;
    for (const LogLine& line : model.log()) {
        toldDisconnected =
            toldDisconnected || line.text.find("The drive was disconnected.") != std::string::npos;
    }
    EXPECT_TRUE(toldDisconnected);

    // The drive's row and the Overview's drive list say it is gone.
    EXPECT_TRUE(runUntil([&] { return !model.driveStates().at(driveID).connected; }));
    auto* backups = goTo<BackupsView>(keldra().shell().window(), AppSection::backups);
    ASSERT_TRUE(backups);
    EXPECT_TRUE(runUntil([&] {
        const auto& rows = backups->destinations()->rows();
        return rows.size() == 1 && rows.front()->chip()->label() == QStringLiteral("Not connected");
    }));
}

// Two folders of one name on this computer's disk, added as drives: two rows and two Restore sources that
// read differently, each naming its folder.
TEST_F(DriveProgressJourney, TwoFolderDrivesAreToldApart) {
    writeFile(projects() / "plan.txt", "sail west\n");
    KeldraInstance& keldra = launch();
    AppModel& model = keldra.model();
    setUpAccount(projects(), true);
    ASSERT_TRUE(runUntil([&] { return model.lastRun() && !model.isRunning(); }, 60s));
    ASSERT_TRUE(runUntil([&] { return keldra.shell().window().isVisible(); }));
    const fs::path one = home().parent_path() / "one" / "Backups";
    const fs::path two = home().parent_path() / "two" / "Backups";
    fs::create_directories(one);
    fs::create_directories(two);

    std::vector<std::string> ids;
    for (const fs::path& folder : {one, two}) {
        ids.push_back(addDrive(folder));
        ASSERT_FALSE(ids.back().empty());
        ASSERT_TRUE(runUntil([&] { return driveCopied(model, ids.back()); }, 60s));
    }

    auto* backups = goTo<BackupsView>(keldra.shell().window(), AppSection::backups);
    ASSERT_TRUE(backups);
    ASSERT_TRUE(runUntil([&] { return backups->destinations()->rows().size() == 2; }));
    std::set<QString> rowNames;
    for (const DriveRow* row : backups->destinations()->rows()) {
        const QString name = row->nameText()->text();
        EXPECT_TRUE(
            name.contains(QString::fromStdString((row->destination().id == ids[0] ? one : two).string())))
            << name.toStdString();
        rowNames.insert(name);
    }
    EXPECT_EQ(rowNames.size(), 2U);

    auto* view = goTo<RestoreView>(keldra.shell().window(), AppSection::restore);
    ASSERT_TRUE(view);
    RestoreModel& restore = *view->model();
    std::set<std::string> labels;
    ASSERT_TRUE(runUntil([&] {
        labels.clear();
        for (const RestoreSourceOption& option : restore.sourceOptions()) {
            if (option.id.isDrive()) {
                labels.insert(option.label);
            }
        }
        return labels.size() == 2;
    })) << "the two drives are not offered as two sources";
    for (const fs::path& folder : {one, two}) {
        EXPECT_EQ(std::count_if(labels.begin(), labels.end(),
                                [&](const std::string& label) {
                                    return label.find(folder.string()) != std::string::npos;
                                }),
                  1)
            << folder;
    }

    // Both Overviews name them so too, and a name cut to fit keeps its own folder: "one" or "two".
    ASSERT_TRUE(goTo<GlassOverview>(keldra.shell().window(), AppSection::overview));
    for (const OLStyle style : {OLStyle::glass, OLStyle::signal}) {
        SCOPED_TRACE(style == OLStyle::glass ? "glass" : "signal");
        model.persistStyle(style);
        MainWindow& window = keldra.shell().window();
        ASSERT_TRUE(runUntil([&] { return settled(window); }));
        if (style == OLStyle::signal) {
            ASSERT_TRUE(shownWidget<SignalOverview>(window));
        }
        // The drive names as drawn, each with the folder of the drive it names.
        std::set<QString> drawn;
        ASSERT_TRUE(runUntil([&] {
            drawn.clear();
            for (const OLText* text : window.findChildren<OLText*>()) {
                if (text->isVisible() && text->text().startsWith(QStringLiteral("Backups ("))) {
                    const QStringList lines = text->drawnLines();
                    const QString folder = text->text().contains(QStringLiteral("/one/"))
                                               ? QStringLiteral("one/")
                                               : QStringLiteral("two/");
                    if (lines.size() == 1 && lines.front().contains(folder)) {
                        drawn.insert(lines.front());
                    }
                }
            }
            return drawn.size() == 2;
        })) << "the Overview does not tell the two drives apart";
    }
}

// "Resume backups" pressed while the paused run is still stopping (its scan is inside a slow read): the
// next run starts once that run has ended, so the changed file is backed up, and meanwhile the Overview
// never says the computer is protected.
TEST_F(DriveProgressJourney, AResumePressedWhileTheRunStopsStartsTheNextRun) {
    AppModel& model = launchWithManyFiles(0, 0us);
    MainWindow& window = keldra().shell().window();
    QApplication::setActiveWindow(&window);
    GlassOverview* overview = shownWidget<GlassOverview>(window);
    ASSERT_TRUE(overview);
    const std::size_t storedBefore = control().files(email).size();
    writeFile(projects() / "log.txt", "day two\n");
    slowScan_.delay = std::chrono::microseconds(2s);
    // The runs that end from here on, as each ends (the history list is read again later, off this thread).
    std::vector<RunRecord> ended;
    QObject::connect(&model, &AppModel::lastRunChanged, &model, [&] {
        if (model.lastRun()) {
            ended.push_back(*model.lastRun());
        }
    });
    const auto nextRunSucceeded = [&] {
        return !ended.empty() && ended.back().status == RunStatus::succeeded;
    };

    OLButton* primary = overview->primaryButton();
    const auto press = [&](const char* title) {
        ASSERT_TRUE(runUntil([&] { return primary->isVisible() && primary->title() == title; })) << title;
        QTest::mouseClick(primary, Qt::LeftButton, {}, primary->rect().center());
    };
    ASSERT_NO_FATAL_FAILURE(press("Back up now"));
    ASSERT_TRUE(runUntil([&] { return model.isRunning() && model.progress().phase == RunPhase::scanning; }));
    ASSERT_NO_FATAL_FAILURE(press("Pause"));
    ASSERT_NO_FATAL_FAILURE(press("Resume backups"));
    ASSERT_TRUE(model.hasRunTask()) << "the paused run ended before the resume: nothing was tested";
    slowScan_.delay = 0us;

    // The Overview's title until the next run has backed the change up.
    QStringList titles;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (!nextRunSucceeded()) {
            titles << overview->titleText()->text();
        }
    });
    sampler.start(50);
    ASSERT_TRUE(runUntil([&] { return nextRunSucceeded() && !model.hasRunTask(); }, 60s))
        << "the resume started no run";
    sampler.stop();
    ASSERT_EQ(ended.size(), 2U);
    EXPECT_EQ(ended.front().status, RunStatus::cancelled);
    EXPECT_EQ(control().files(email).size(), storedBefore + 1) << "the changed file is in the Keldra";
    EXPECT_FALSE(titles.contains(QStringLiteral("Protected")))
        << titles.join(QStringLiteral(", ")).toStdString();
}

// The signal Overview while a drive run copies before its total is known (its count held back): no
// sentence states a total the scan may still raise, and the copies and the files checked are figures of
// their own.
TEST_F(DriveProgressJourney, TheSignalOverviewStatesNoTotalWhileTheScanGoesOn) {
    AppModel& model = launchWithManyFiles(1000, 5000us);
    slowCount_.delay = 200ms;
    const std::string driveID = addNewDrive();
    ASSERT_FALSE(driveID.empty());
    model.persistStyle(OLStyle::signal);
    model.setSection(AppSection::overview);
    MainWindow& window = keldra().shell().window();
    SignalOverview* overview = shownWidget<SignalOverview>(window);
    ASSERT_TRUE(overview);

    struct Shown {
        QString sentence;
        std::vector<DataRowModel> rows;
    };
    std::vector<Shown> shown;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const RunProgress& progress = model.progress();
        if (model.isRunning() && progress.stillLooking && progress.phase == RunPhase::copying &&
            progress.filesDone >= 1) {
            shown.push_back({overview->headline()->sentenceText()->text(), overview->facts()->rows()});
        }
    });
    sampler.start(100);
    // Two seconds of copying while the scan goes on are enough; the rest of the run is not this test's.
    ASSERT_TRUE(runUntil([&] { return shown.size() >= 20 || driveCopied(model, driveID); }, 180s))
        << "the drive got no copy";
    sampler.stop();

    ASSERT_FALSE(shown.empty()) << "no copy was made while the scan went on";
    const QRegularExpression total(QStringLiteral("\\d of \\d"));
    bool saidSoFar = false;
    for (const Shown& sample : shown) {
        EXPECT_FALSE(total.match(sample.sentence).hasMatch()) << sample.sentence.toStdString();
        saidSoFar = saidSoFar || sample.sentence.contains(QStringLiteral("copied so far"));
        bool checkedRow = false;
        for (const DataRowModel& row : sample.rows) {
            EXPECT_FALSE(row.value.contains(QStringLiteral("copied")) &&
                         row.value.contains(QStringLiteral("checked")))
                << "two figures in one value: " << row.value.toStdString();
            EXPECT_FALSE(row.value.contains(QStringLiteral(" / "))) << row.value.toStdString();
            checkedRow = checkedRow || row.label == QStringLiteral("Checked");
        }
        EXPECT_TRUE(checkedRow);
    }
    EXPECT_TRUE(saidSoFar);
}

} // namespace
} // namespace keldra::test

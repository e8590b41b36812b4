#include "app/model/NumberLocale.h"
#include "design/controls/OLProgressBar.h"
#include "gallery/fake/FakeAppModel.h"
#include "screens/activity/ActivityView.h"
#include "screens/overview/GlassOverview.h"
#include "screens/popover/TrayPopover.h"
#include "tests/support/QtApp.h"

#include <QAccessible>
#include <QLocale>
#include <functional>
#include <gtest/gtest.h>

namespace keldra {
namespace {

// What a reader reads of a bar through its text interface.
QString readWords(OLProgressBar* bar) {
    QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(bar)->textInterface();
    return text->text(0, text->characterCount());
}

// A view that shows the run on a bar, made over the model, and its bar as it stands.
struct BarView {
    const char* name;
    std::function<QWidget*(FakeAppModel& app)> make;
    std::function<OLProgressBar*(QWidget* view)> bar;
};

const BarView barViews[] = {
    {"the glass Overview", [](FakeAppModel& app) { return new GlassOverview(app); },
     [](QWidget* view) {
         return static_cast<GlassOverview*>(view)->runBar();
     }},
    {"the Activity card", [](FakeAppModel& app) { return new ActivityView(app); },
     [](QWidget* view) {
         return static_cast<ActivityView*>(view)->liveBar();
     }},
    {"the popover",
     [](FakeAppModel& app) {
         return new TrayPopover(
             app, [] {}, [] {});
     },
     [](QWidget* view) {
         return static_cast<TrayPopover*>(view)->progressBar();
     }},
};

// While a run's total is not known, every bar that shows it is busy and tells a reader what is known, the
// files copied or checked so far; once the total is known, its share. The next run's bar tells none of the
// last run's words.
TEST(RunBar, WhileTheTotalIsNotKnownEveryBarTellsTheCountInWords) {
    const std::locale previous = installNumberFormat(QLocale(QLocale::English, QLocale::UnitedStates));
    RunProgress scanning;
    scanning.phase = RunPhase::scanning;
    scanning.scanned = 120'500;
    scanning.destination = "d1";
    RunProgress copying = scanning;
    copying.phase = RunPhase::copying;
    copying.stillLooking = true;
    copying.filesDone = 12'040;
    copying.filesTotal = 12'100;
    RunProgress known = copying;
    known.stillLooking = false;
    known.filesTotal = 40'000;
    known.bytesTotal = 1000;
    known.bytesDone = 410;
    const struct {
        const char* name;
        RunProgress progress;
        bool busy;
        const char* words;
    } steps[] = {
        {"preparing", RunProgress{}, true, "busy"},
        {"scanning", scanning, true, "120,500 files checked"},
        {"copying as the scan goes on", copying, true, "12,040 files copied"},
        {"the total known", known, false, "41 percent"},
    };
    for (const BarView& shown : barViews) {
        SCOPED_TRACE(shown.name);
        FakeAppModel app;
        app.setPhase(AppPhase::ready);
        const std::unique_ptr<QWidget> view(shown.make(app));
        view->resize(900, 640);
        view->show();
        app.setIsRunning(true);
        for (const auto& step : steps) {
            SCOPED_TRACE(step.name);
            app.setProgress(step.progress);
            test::drainEvents();
            OLProgressBar* bar = shown.bar(view.get());
            ASSERT_TRUE(bar);
            EXPECT_EQ(bar->isBusy(), step.busy);
            EXPECT_EQ(readWords(bar), QString::fromLatin1(step.words));
        }
        // A run ends while its total is not known; the next one starts.
        app.setProgress(copying);
        test::drainEvents();
        app.setIsRunning(false);
        app.setProgress(RunProgress{});
        test::drainEvents();
        app.setIsRunning(true);
        test::drainEvents();
        ASSERT_TRUE(shown.bar(view.get()));
        EXPECT_EQ(readWords(shown.bar(view.get())), QStringLiteral("busy")) << "the last run's count";
    }
    std::locale::global(previous);
}

} // namespace
} // namespace keldra

#include "app/model/RestoreModel.h"
#include "screens/restore/ModelRestoreHost.h"
#include "screens/restore/RestoreView.h"
#include "tests/app/model/RunFixture.h"
#include "tests/ui/kit/KitTest.h"

#include <QBoxLayout>

namespace keldra::test {
namespace {

class RestoreFollowsRuns : public RunFixture {};

// A backup that ends while the Restore screen is open shows its files there without a refresh; one that
// ends while the screen is closed shows them when it opens again.
TEST_F(RestoreFollowsRuns, TheListingReadsWhatEachEndedBackupAdded) {
    writeHomeFile("a.txt", "alpha");
    AppModel& m = ready();
    runAndWait(m);
    RestoreModel& restore = *m.restoreModel();
    const auto listedFiles = [&] {
        return restore.catalog().byPath.size();
    };
    const auto open = [&] {
        auto window = std::make_unique<QWidget>();
        auto* layout = new QHBoxLayout(window.get());
        auto* host = new ModelRestoreHost(m, window.get());
        layout->addWidget(new RestoreView(*host));
        window->resize(1400, 760);
        window->show();
        return window;
    };

    auto window = open();
    ASSERT_TRUE(runUntil([&] { return restore.loadedAt() && !restore.isLoading() && listedFiles() == 1; }));

    writeHomeFile("b.txt", "beta");
    clock.advance(std::chrono::seconds(60));
    runAndWait(m);
    EXPECT_TRUE(runUntil([&] { return !restore.isLoading() && listedFiles() == 2; }))
        << "still " << listedFiles() << " files listed after the backup";

    window.reset();
    writeHomeFile("c.txt", "gamma");
    clock.advance(std::chrono::seconds(60));
    runAndWait(m);
    window = open();
    EXPECT_TRUE(runUntil([&] { return !restore.isLoading() && listedFiles() == 3; }))
        << "still " << listedFiles() << " files listed after reopening";
}

} // namespace
} // namespace keldra::test

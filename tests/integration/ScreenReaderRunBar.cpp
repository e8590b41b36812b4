#include "tests/integration/ScreenReaderSession.h"
#include "tests/integration/WindowSteps.h"

namespace keldra::test {
namespace {

using namespace std::chrono_literals;

class KeldraScreenReaderRunBar : public KeldraScreenReader {
protected:
    static constexpr const char* barName = "Backup progress";

    // The Overview's run bar as shown, if it is.
    static const Element* shownBar(const std::vector<Element>& tree) {
        for (const Element& element : tree) {
            if (element.role == QLatin1String("progress_bar") && element.name == QLatin1String(barName) &&
                element.has(QStringLiteral("showing"))) {
                return &element;
            }
        }
        return nullptr;
    }

    // Every value the bar was told to read in `sent`.
    static std::vector<double> valuesTold(const QJsonArray& sent) {
        std::vector<double> values;
        for (const QJsonValue event : sent) {
            const QJsonObject e = event.toObject();
            if (e[QStringLiteral("name")].toString() == QLatin1String(barName) &&
                e.contains(QStringLiteral("value"))) {
                values.push_back(e[QStringLiteral("value")].toDouble());
            }
        }
        return values;
    }

    // The program started on the Overview with one file backed up.
    pid_t startWithOneBackedUp() {
        writeFile(home() / "Projects" / "plan.txt", "first plan");
        backedUpOnce(home() / "Projects");
        if (HasFatalFailure())
            return 0;
        placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
        const pid_t keldra = start();
        treeWhen(keldra, [](const auto& tree) {
            return find(tree, "label", QStringLiteral("Files protected, 1, …")) != nullptr;
        });
        return keldra;
    }

    // A run that sends one of its two new files, the second held: its bar, shown, reads a figure between.
    Element runHeldHalfway(pid_t keldra) {
        writeFile(home() / "Projects" / "notes.txt", "notes");
        writeFile(home() / "Projects" / "draft.txt", "a draft of some length");
        control().addFault({{"endpoint", "upload-url"}, {"hold", true}, {"skip", 1}, {"count", -1}});
        press(QStringLiteral("ctrl+b"));
        const std::vector<Element> elements = treeWhen(keldra, [](const auto& tree) {
            const Element* bar = shownBar(tree);
            return bar && bar->value > 0;
        });
        return *shownBar(elements);
    }

    // A run starts and is held before it has sent anything (the portal keeps the passphrase check waiting):
    // its bar shows busy and reads from the start of its range, and no figure of the run before it is told.
    void expectANewRunReadsFromNothing(pid_t keldra, const QString& key, double before) {
        SCOPED_TRACE(key.toStdString());
        control().addFault({{"endpoint", "verifier-get"}, {"hold", true}, {"count", -1}});
        const QJsonArray sent = events(keldra, 5, [&] {
            press(key);
            treeWhen(keldra, [](const auto& tree) {
                const Element* bar = shownBar(tree);
                return bar && bar->has(QStringLiteral("busy"));
            });
        });
        const std::vector<Element> now = tree(keldra);
        const Element* bar = shownBar(now);
        ASSERT_TRUE(bar && bar->value);
        EXPECT_EQ(*bar->value, 0) << describe(*bar) << " reads the last run's figure";
        for (const double value : valuesTold(sent)) {
            EXPECT_NE(value, before) << "the last run's figure told as the new run's";
        }
        control().clearFaults();
    }
};

// The Overview's run bar tells a reader only figures of the run going on: a run that follows a finished run
// does not start at the last one's 100 percent, and the run a Resume starts does not start at the paused
// run's figure (heard falling as the new run's figure comes).
TEST_F(KeldraScreenReaderRunBar, ANewRunNeverReadsTheLastRunsFigure) {
    pid_t keldra = 0;
    ASSERT_NO_FATAL_FAILURE(keldra = startWithOneBackedUp());
    const double paused = *runHeldHalfway(keldra).value;
    press(QStringLiteral("ctrl+shift+p"));
    treeWhen(keldra, [](const auto& tree) { return shownBar(tree) == nullptr; });
    control().clearFaults();
    // Resumed once the paused run has stopped (Activity lists it so): the Resume starts the next run at once.
    press(QStringLiteral("ctrl+4"));
    treeWhen(keldra, [](const auto& tree) {
        return std::any_of(tree.begin(), tree.end(), [](const Element& element) {
            return element.name.contains(QStringLiteral("Stopped"));
        });
    });
    press(QStringLiteral("ctrl+1"));
    treeWhenPageShown(keldra, QStringLiteral("Overview"));
    ASSERT_NO_FATAL_FAILURE(expectANewRunReadsFromNothing(keldra, QStringLiteral("ctrl+shift+p"), paused));

    // The resumed run ends with both files sent, its bar full; the next run starts from nothing again.
    treeWhen(keldra, [](const auto& tree) {
        return find(tree, "label", QStringLiteral("Files protected, 3, …")) != nullptr;
    });
    writeFile(home() / "Projects" / "later.txt", "later");
    ASSERT_NO_FATAL_FAILURE(expectANewRunReadsFromNothing(keldra, QStringLiteral("ctrl+b"), 100));
    stop(keldra);
}

// A reader behind the program comes to the bar's last figures after the bar went with the run's end: Orca
// reads no value of an element with no size, so the bar that went keeps the place it had, and its states
// tell it is not showing. The run's last figure is read there.
TEST_F(KeldraScreenReaderRunBar, ABarThatWentKeepsItsPlace) {
    pid_t keldra = 0;
    ASSERT_NO_FATAL_FAILURE(keldra = startWithOneBackedUp());
    const Element running = runHeldHalfway(keldra);
    const QRect place = running.extents;
    ASSERT_FALSE(place.isEmpty()) << describe(running);

    control().clearFaults();
    const std::vector<Element> ended = treeWhen(keldra, [](const auto& tree) {
        return find(tree, "label", QStringLiteral("Files protected, 3, …")) != nullptr && !shownBar(tree);
    });
    const auto gone = std::find_if(ended.begin(), ended.end(), [](const Element& element) {
        return element.role == QLatin1String("progress_bar") && element.name == QLatin1String(barName);
    });
    ASSERT_NE(gone, ended.end());
    EXPECT_EQ(gone->extents.size(), place.size()) << describe(*gone);
    EXPECT_FALSE(gone->has(QStringLiteral("showing"))) << describe(*gone);
    ASSERT_TRUE(gone->value);
    EXPECT_EQ(*gone->value, 100) << describe(*gone);
    stop(keldra);
}

} // namespace
} // namespace keldra::test

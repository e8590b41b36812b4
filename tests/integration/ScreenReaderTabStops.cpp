#include "tests/integration/ScreenReaderSession.h"

namespace keldra::test {
namespace {

using namespace std::chrono_literals;

class ScreenReaderTabStops : public KeldraScreenReader {
protected:
    // The focused element after each Tab, read from outside, once round the window: until the first stop
    // comes again.
    std::vector<Element> tabCycle(pid_t pid) {
        std::vector<Element> stops;
        const auto same = [](const Element& a, const Element& b) {
            return a.role == b.role && a.name == b.name && a.extents == b.extents;
        };
        std::optional<Element> last;
        for (int presses = 0; presses < 40; ++presses) {
            press(QStringLiteral("Tab"));
            std::vector<Element> elements;
            const bool moved = runUntil(
                [&] {
                    elements = focusedElements(pid);
                    const Element* now = focused(elements);
                    return now && (!last || !same(*now, *last));
                },
                20s);
            EXPECT_TRUE(moved) << "Tab moved no focus; focused:\n" << outline(elements);
            if (!moved)
                break;
            last = *focused(elements);
            if (!stops.empty() && same(*last, stops.front()))
                return stops;
            stops.push_back(*last);
        }
        ADD_FAILURE() << "Tab never came round";
        return stops;
    }

    static std::string names(const std::vector<Element>& stops) {
        std::string all;
        for (const Element& stop : stops)
            all += describe(stop) + "\n";
        return all;
    }
};

// The Overview with a storage banner, walked with Tab as a keyboard user meets it, in each state the banner
// has: every action of the hero is one stop (the orb is pressed as its main button is, and is no stop
// beside it), a banner that can be dismissed has its close button among the stops, and the sidebar's
// current page says so in words a reader speaks (Orca says no selected state of a button).
TEST_F(ScreenReaderTabStops, OverviewWithAStorageBanner) {
    writeFile(home() / "Documents" / "letter.txt", "dear");
    ASSERT_NO_FATAL_FAILURE(backedUpOnce(home() / "Documents"));
    std::int64_t used = 0;
    for (const auto& file : control().files(email)) {
        used += file.at("object_size").get<std::int64_t>();
    }
    control().updateAccount({{"email", email}, {"quota_bytes", used + used / 20 + 1}});
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    const pid_t keldra = start();

    struct Case {
        const char* banner;
        const char* action; // the hero's main action, a stop once in the hero
        int actionStops;    // in the whole cycle, the banner's own button included
        bool dismissable;
    };
    const Case cases[] = {
        {"Keldra is …", "Back up now", 1, true},
        {"Keldra storage is full", "See plans", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.banner);
        if (c.actionStops == 2) {
            // The Keldra fills up: what is stored fills it but for a few bytes, and a new file needs more.
            control().updateAccount({{"email", email}, {"quota_bytes", used + 16}});
            writeFile(home() / "Documents" / "scan.pdf", std::string(64 * 1024, 's'));
            press(QStringLiteral("ctrl+b"));
        }
        const std::vector<Element> elements = treeWhen(keldra, [&](const auto& tree) {
            const Element* hero = find(tree, "push_button", QString::fromUtf8(c.action));
            return hero && std::any_of(tree.begin(), tree.end(), [&](const Element& element) {
                       return matches(element, "panel", QString::fromUtf8(c.banner)) &&
                              element.has(QStringLiteral("showing"));
                   });
        });
        const Element* overview = find(elements, "push_button", QStringLiteral("Overview"));
        const Element* backups = find(elements, "push_button", QStringLiteral("Backups"));
        ASSERT_TRUE(overview && backups);
        EXPECT_EQ(overview->description.toStdString(), "Current page") << describe(*overview);
        EXPECT_TRUE(backups->description.isEmpty()) << describe(*backups);

        const std::vector<Element> stops = tabCycle(keldra);
        const auto count = [&](const QString& name) {
            return std::count_if(stops.begin(), stops.end(),
                                 [&](const Element& stop) { return stop.name == name; });
        };
        EXPECT_EQ(count(QString::fromUtf8(c.action)), c.actionStops) << names(stops);
        EXPECT_EQ(count(QStringLiteral("Dismiss")), c.dismissable ? 1 : 0) << names(stops);
    }
    stop(keldra);
}

} // namespace
} // namespace keldra::test

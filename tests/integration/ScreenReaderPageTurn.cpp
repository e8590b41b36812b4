#include "tests/integration/ScreenReaderSession.h"

#include <map>

namespace keldra::test {
namespace {

using namespace std::chrono_literals;

// The pages turned with the keyboard, heard from outside as a screen reader hears them: the page arriving
// tells a reader that it shows once, not each of its elements (a page of hundreds of elements turned during
// a run kept a reader busy past the next key), and the page going tells nothing element by element.
TEST_F(KeldraScreenReader, APageTurnedTellsItsShowingOnceNotPerElement) {
    writeFile(home() / "Projects" / "plan.txt", "first plan");
    ASSERT_NO_FATAL_FAILURE(backedUpOnce(home() / "Projects"));
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    const pid_t keldra = start();
    treeWhenPageShown(keldra, QStringLiteral("Overview"));

    const std::pair<const char*, const char*> pages[] = {
        {"ctrl+4", "Activity"}, {"ctrl+2", "Backups"}, {"ctrl+1", "Overview"}};
    for (const auto& [keys, page] : pages) {
        SCOPED_TRACE(page);
        // Long enough for a loaded machine to turn the page within it: its arrival must be among what was
        // heard. What the turn tells comes with the arrival; two quiet seconds after it, the turn is over.
        const QJsonArray sent = eventsUntilArrived(keldra, 8, QString::fromLatin1(page), 2,
                                                   [&] { press(QString::fromLatin1(keys)); });
        std::map<QString, int> showing;
        int told = 0;
        bool arrived = false;
        for (const QJsonValue event : sent) {
            const QJsonObject e = event.toObject();
            const QString type = e[QStringLiteral("type")].toString();
            if (type == QStringLiteral("object:state-changed:showing")) {
                ++told;
                ++showing[e[QStringLiteral("role")].toString() + QStringLiteral(" '") +
                          e[QStringLiteral("name")].toString() + QStringLiteral("' ") +
                          QString::number(e[QStringLiteral("detail1")].toInt())];
            }
            arrived = arrived || (type == QStringLiteral("object:state-changed:selected") &&
                                  e[QStringLiteral("detail1")].toInt() == 1 &&
                                  e[QStringLiteral("name")].toString() == QString::fromLatin1(page));
        }
        ASSERT_TRUE(arrived) << "the page's arrival was not heard";
        const std::vector<Element> elements = tree(keldra);
        QString heard;
        for (const auto& [what, times] : showing) {
            heard += what + QStringLiteral(" x") + QString::number(times) + QStringLiteral("; ");
        }
        std::printf("figure: %s: %d showing events for a page of %zu elements\n", page, told,
                    elements.size());
        // The new page, the old one, and a few single elements (a notification) at most.
        EXPECT_LE(told, 6) << heard.toStdString();
    }
    stop(keldra);
}

// A screen that takes the window's place, heard from outside: its heading's notification, then one focus,
// its control's. No focus for a control of the screen that went (defunct by the time a reader reads it, it
// took the reader's focus without a word), and no caret or selection of the new field before its focus (a
// reader meeting a caret moved in a field already focused takes it for the focus, unsaid).
TEST_F(KeldraScreenReader, AnArrivalTellsItsHeadingThenItsControlsFocusAlone) {
    writeFile(home() / "Projects" / "plan.txt", "first plan");
    ASSERT_NO_FATAL_FAILURE(backedUpOnce(home() / "Projects"));
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    const pid_t keldra = start();
    treeWhenPageShown(keldra, QStringLiteral("Overview"));
    const QString passphraseField = QStringLiteral("Keldra passphrase");
    const QString searchField = QStringLiteral("Search backed-up files");
    // Locked from the Overview; unlocked, the passphrase typed into its field; locked again from the
    // Overview's search field, which had the focus.
    const struct {
        const char* keys;
        QString heading;
        QString field;
    } arrivals[] = {{"ctrl+shift+l", QStringLiteral("Unlock your Keldra"), passphraseField},
                    {"Return", QStringLiteral("Overview"), searchField},
                    {"ctrl+shift+l", QStringLiteral("Unlock your Keldra"), passphraseField}};
    for (const auto& arrival : arrivals) {
        SCOPED_TRACE(arrival.heading.toStdString() + " after " + arrival.keys);
        if (arrival.field == searchField) {
            treeWhen(keldra, [&](const auto& tree) {
                const Element* field = find(tree, "password_text", passphraseField);
                return field && field->has(QStringLiteral("focused"));
            });
            type(QString::fromLatin1(passphrase));
        }
        const QJsonArray sent = eventsUntilFocused(keldra, 30, arrival.field, 1,
                                                   [&] { press(QString::fromLatin1(arrival.keys)); });
        int heading = -1;
        int focus = -1;
        for (int at = 0; at < sent.size(); ++at) {
            const QJsonObject e = sent[at].toObject();
            const QString type = e[QStringLiteral("type")].toString();
            const QString name = e[QStringLiteral("name")].toString();
            if (isFocusEvent(e)) {
                EXPECT_EQ(name, arrival.field) << "a focus told for another element, at " << at;
                focus = focus < 0 && name == arrival.field ? at : focus;
            }
            if (type == QStringLiteral("object:state-changed:showing") &&
                e[QStringLiteral("role")].toString() == QStringLiteral("notification") &&
                name == arrival.heading && heading < 0) {
                heading = at;
            }
            if ((type == QStringLiteral("object:text-caret-moved") ||
                 type == QStringLiteral("object:text-selection-changed")) &&
                name == arrival.field) {
                EXPECT_GE(focus, 0) << type.toStdString() << " before the field's focus, at " << at;
            }
        }
        ASSERT_GE(focus, 0) << "the field's focus was not told";
        EXPECT_GE(heading, 0) << "the heading was not told";
        EXPECT_LT(heading, focus) << "the heading comes before the focus";
    }
    stop(keldra);
}

} // namespace
} // namespace keldra::test

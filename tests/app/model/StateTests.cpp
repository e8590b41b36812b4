/*
 * Tests AppModel's state handling. They cover when setters announce changes, how derived status
 * notices are batched, and how appearance and country-rule preferences are read and written. They
 * also cover when "Back up now" is offered, log trimming and hold notices, run history, and the
 * restore summary. Each test gets a model from start() and drives it through public methods or
 * through AppModelTestAccess setters that reach its state directly. It then checks getters, signal
 * counts, the defaults store, the API client or the notifier. A test that builds several models
 * resets `model` before calling start() again, so each model reads the store afresh.
 */
#include "app/model/EngineFactory.h"
#include "tests/app/model/AppModelFixture.h"
#include "tests/support/AppModelTestAccess.h"

#include <QObject>

using namespace keldra;
using namespace keldra::test;
using namespace std::chrono_literals;

namespace {

// An empty subclass gives these tests their own suite name while they share the fixture's members
// and setup.
class AppModelState : public AppModelFixture {};

// Builds a key whose every byte equals fill. This lets keyOf(1) and keyOf(2) give two keys that
// compare unequal.
KeldraKey keyOf(std::uint8_t fill) {
    SymmetricKey bytes{};
    bytes.fill(fill);
    return KeldraKey(bytes);
}

} // namespace

// Each case sets value A twice and then value B. A setter that compares before emitting fires for
// the first A and for B, but not for the repeated A, so the expected count is 2. Cases marked
// alwaysAnnounced must fire on all three calls, so they expect 3. That holds for index even though
// nullptr is passed every time.
TEST_F(AppModelState, EachRealChangeIsAnnouncedOnceAndEqualValuesNever) {
    AppModel& m = start();
    struct Case {
        const char* name;
        // A pointer to the signal the case's setters should emit; QObject::connect accepts it
        // directly.
        void (AppModel::*signal)();
        std::function<void()> setA;
        std::function<void()> setB;
        // True for a setter that emits on every call, even when the new value equals the old one.
        bool alwaysAnnounced = false;
    };
    // Declared before the cases so the lastRun lambda can capture it by reference; it outlives
    // every call.
    RunRecord run;
    run.id = 7;
    const std::vector<Case> cases{
        {"phase", &AppModel::phaseChanged, [&] { m.setPhase(AppPhase::setup); },
         [&] {
             m.setPhase(AppPhase::ready);
         }},
        {"section", &AppModel::sectionChanged, [&] { m.setSection(AppSection::restore); },
         [&] {
             m.setSection(AppSection::activity);
         }},
        {"isWorking", &AppModel::isWorkingChanged, [&] { AppModelTestAccess::setIsWorking(m, true); },
         [&] {
             AppModelTestAccess::setIsWorking(m, false);
         }},
        {"pendingEmail", &AppModel::pendingEmailChanged, [&] { m.setPendingEmail("a@b.c"); },
         [&] {
             m.setPendingEmail("d@e.f");
         }},
        {"session", &AppModel::sessionChanged,
         [&] {
             // The two sessions differ only in their second field (nullopt against
             // fromUnixSeconds(5)), so the change check must compare that field too.
             AppModelTestAccess::setSession(m, StoredSession{"t", std::nullopt, "a@b.c"});
         },
         [&] {
             AppModelTestAccess::setSession(m, StoredSession{"t", fromUnixSeconds(5), "a@b.c"});
         }},
        {"block", &AppModel::blockChanged,
         [&] { AppModelTestAccess::setBlock(m, BlockReason::geoRisk("RU")); },
         [&] {
             // Same reason kind with a different country code, so equality must look at the
             // payload and not only the kind.
             AppModelTestAccess::setBlock(m, BlockReason::geoRisk("BY"));
         }},
        {"lastRun", &AppModel::lastRunChanged, [&] { AppModelTestAccess::setLastRun(m, run); },
         [&] {
             AppModelTestAccess::setLastRun(m, std::nullopt);
         }},
        {"geoRule", &AppModel::geoRuleChanged,
         [&] { AppModelTestAccess::setGeoRule(m, GeoGuard::Rule::block({"RU"})); },
         [&] {
             // Same code set but a different rule mode, so the mode must take part in the
             // comparison.
             AppModelTestAccess::setGeoRule(m, GeoGuard::Rule::allowOnly({"RU"}));
         }},
        {"driveStates", &AppModel::driveStatesChanged,
         [&] {
             DriveState d;
             d.connected = true;
             AppModelTestAccess::setDriveStates(m, {{"D", d}});
         },
         [&] {
             DriveState d;
             d.connected = true;
             d.files = 1;
             // Differs from A only in files, so the map comparison must reach into the DriveState
             // values.
             AppModelTestAccess::setDriveStates(m, {{"D", d}});
         }},
        {"verifierState", &AppModel::verifierStateChanged,
         [&] { AppModelTestAccess::setVerifierState(m, VerifierState::unavailable("offline")); },
         [&] {
             // Only the text carried by the reason differs.
             AppModelTestAccess::setVerifierState(m, VerifierState::unavailable("timeout"));
         }},
        {"review", &AppModel::reviewChanged,
         [&] {
             AppModelTestAccess::setReview(m,
                                           MassChangeReview{MassChangeReview::Kind::localChanges, 1, 2, 3});
         },
         [&] {
             // Only the review kind differs; the three counts are the same.
             AppModelTestAccess::setReview(
                 m, MassChangeReview{MassChangeReview::Kind::missingFromKeldra, 1, 2, 3});
         }},
        {"keldraKey", &AppModel::keldraKeyChanged, [&] { AppModelTestAccess::setKeldraKey(m, keyOf(1)); },
         [&] { AppModelTestAccess::setKeldraKey(m, keyOf(2)); }, true},
        {"index", &AppModel::indexChanged, [&] { AppModelTestAccess::setIndex(m, nullptr); },
         [&] { AppModelTestAccess::setIndex(m, nullptr); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int count = 0;
        // The connection is removed after the three calls, so one case's emissions never count
        // towards the next case.
        auto connection = QObject::connect(&m, c.signal, [&] { ++count; });
        c.setA();
        // Repeating A must emit nothing unless the case is alwaysAnnounced.
        c.setA();
        c.setB();
        QObject::disconnect(connection);
        // For example, phase: setup emits (1), setup again emits nothing, ready emits (2).
        EXPECT_EQ(count, c.alwaysAnnounced ? 3 : 2);
    }
}

// statusChanged is batched. Three setter calls in one turn emit nothing until drainEvents runs the
// queued work, and then they emit exactly once.
TEST_F(AppModelState, DerivedValuesHearOfManyChangesOnceATurn) {
    AppModel& m = start();
    // Flushes notices queued during start(), so they don't count against this test.
    drainEvents();
    int status = 0;
    QObject::connect(&m, &AppModel::statusChanged, [&] { ++status; });
    AppModelTestAccess::setIsRunning(m, true);
    AppModelTestAccess::setStorageFull(m, true);
    AppModelTestAccess::setPausedByUser(m, true);
    // Nothing is emitted synchronously; the notice waits for the event loop.
    EXPECT_EQ(status, 0);
    drainEvents();
    EXPECT_EQ(status, 1);
    AppModelTestAccess::setIsRunning(m, true); // no change, no notice
    drainEvents();
    // Setting the current value queues no notice, so the count stays at one.
    EXPECT_EQ(status, 1);
}

// Each case writes raw JSON under the three appearance keys and starts a fresh model to see what
// it read. Reading is case-sensitive: "Signal" is rejected. Each key falls back on its own to
// glass, frost or match when the text is unknown, the type is wrong or the key is absent.
TEST_F(AppModelState, AppearancePreferencesReadStrictlyAndPersistEveryTime) {
    struct Case {
        nlohmann::json style, accent, popover;
        OLStyle expectStyle;
        OLAccent expectAccent;
        PopoverStyle expectPopover;
    };
    const std::vector<Case> cases{
        {"signal", "teal", "glass", OLStyle::signal, OLAccent::teal, PopoverStyle::glass},
        {"Signal", "TEAL", "Glass", OLStyle::glass, OLAccent::frost, PopoverStyle::match},
        {nullptr, "ember", 3, OLStyle::glass, OLAccent::frost, PopoverStyle::match},
        {"glass", "snow", "signal", OLStyle::glass, OLAccent::snow, PopoverStyle::signal},
    };
    for (const Case& c : cases) {
        // The trace label is the three JSON dumps joined, which identifies the failing case.
        SCOPED_TRACE(c.style.dump() + c.accent.dump() + c.popover.dump());
        for (auto [key, value] :
             {std::pair{"ol.style", c.style}, {"ol.accent", c.accent}, {"ol.popoverStyle", c.popover}}) {
            // A null entry removes the key, so the missing-key path is tested rather than a stored
            // JSON null.
            value.is_null() ? defaults->remove(key) : defaults->setValue(key, value);
        }
        // start() reads the preferences, so the store has to be prepared first.
        AppModel& m = start();
        EXPECT_EQ(m.style(), c.expectStyle);
        EXPECT_EQ(m.accent(), c.expectAccent);
        EXPECT_EQ(m.popoverStyle(), c.expectPopover);
        // Dropping the model lets the next start() build a new one that re-reads the store.
        model.reset();
    }

    AppModel& m = start();
    AppModelTestAccess::setStyle(m, OLStyle::signal); // the plain setter writes nothing
    // The last case left "glass" in the store, and the plain setter must not have overwritten it.
    EXPECT_EQ(defaults->value("ol.style"), nlohmann::json("glass"));
    // The persist calls both change the model and write the store.
    m.persistStyle(OLStyle::signal);
    m.persistAccent(OLAccent::teal);
    m.persistPopoverStyle(PopoverStyle::signal);
    m.persistHideDockIcon(true);
    EXPECT_EQ(defaults->value("ol.style"), nlohmann::json("signal"));
    EXPECT_EQ(defaults->value("ol.accent"), nlohmann::json("teal"));
    EXPECT_EQ(defaults->value("ol.popoverStyle"), nlohmann::json("signal"));
    EXPECT_EQ(defaults->value("hideDockIcon"), nlohmann::json(true));
    // Unchanged values are written anyway (the file is the user's record).
    defaults->remove("ol.accent");
    m.persistAccent(OLAccent::teal);
    EXPECT_EQ(defaults->value("ol.accent"), nlohmann::json("teal"));
}

TEST_F(AppModelState, PopoverThemeFollowsTheWindowOnlyWhenMatching) {
    AppModel& m = start();
    AppModelTestAccess::setStyle(m, OLStyle::signal);
    AppModelTestAccess::setAccent(m, OLAccent::snow);
    EXPECT_EQ(m.popoverTheme(), (OLTheme{OLStyle::signal, OLAccent::snow, 999}));
    AppModelTestAccess::setPopoverStyle(m, PopoverStyle::glass);
    EXPECT_EQ(m.popoverTheme().style, OLStyle::glass);
    AppModelTestAccess::setStyle(m, OLStyle::glass);
    AppModelTestAccess::setPopoverStyle(m, PopoverStyle::signal);
    EXPECT_EQ(m.popoverTheme().style, OLStyle::signal);
}

// Rules are stored per account under scopeKey(email). On loading, codes are upper-cased, an empty
// list becomes off, and an unknown or absent kind becomes off even when codes are present.
TEST_F(AppModelState, CountryRulesLoadAndPersistPerAccount) {
    AppModel& m = start();
    const std::string scope = scopeKey(email);
    struct Load {
        nlohmann::json kind, codes;
        GeoGuard::Rule expected;
    };
    const std::vector<Load> loads{
        {"block", nlohmann::json::array(), GeoGuard::Rule::off()},
        {"block", {"ru", "By"}, GeoGuard::Rule::block({"RU", "BY"})},
        {"allowOnly", {"de"}, GeoGuard::Rule::allowOnly({"DE"})},
        {"destroy", {"DE"}, GeoGuard::Rule::off()},
        {nullptr, {"DE"}, GeoGuard::Rule::off()},
    };
    for (const Load& l : loads) {
        SCOPED_TRACE(l.kind.dump() + l.codes.dump());
        // A null kind removes the key to test the absent case; the codes are written in every
        // case.
        l.kind.is_null() ? defaults->remove("geoRule.kind." + scope)
                         : defaults->setValue("geoRule.kind." + scope, l.kind);
        defaults->setValue("geoRule.codes." + scope, l.codes);
        // loadGeoRule reads both keys and hands the result to the model and to the API client.
        m.loadGeoRule(scope);
        EXPECT_EQ(m.geoRule(), l.expected);
        EXPECT_EQ(api->geo(), l.expected); // handed to the client too
    }

    // Without a session a reported rule is kept but written nowhere.
    defaults->remove("geoRule.kind." + scope);
    defaults->remove("geoRule.codes." + scope);
    // No session is set yet, so applying a rule changes the model but not the store.
    m.applyGeoRule(GeoGuard::Rule::block({"RU"}));
    EXPECT_EQ(m.geoRule(), GeoGuard::Rule::block({"RU"}));
    // The kind key, removed just above, must still be absent.
    EXPECT_FALSE(defaults->value("geoRule.kind." + scope));

    // A session for the same email makes later rule changes write under this account's scope.
    AppModelTestAccess::setSession(m, StoredSession{"t", std::nullopt, email});
    m.applyGeoRule(GeoGuard::Rule::block({"RU", "BY"}));
    EXPECT_EQ(defaults->value("geoRule.kind." + scope), nlohmann::json("block"));
    // Codes are stored sorted: {"RU", "BY"} is written as ["BY", "RU"].
    EXPECT_EQ(defaults->value("geoRule.codes." + scope), nlohmann::json({"BY", "RU"}));
    // The rule in force again writes nothing.
    defaults->remove("geoRule.kind." + scope);
    // The same set in another order equals the rule in force, so nothing is written and the
    // removed kind key stays absent.
    m.applyGeoRule(GeoGuard::Rule::block({"BY", "RU"}));
    EXPECT_FALSE(defaults->value("geoRule.kind." + scope));
    // Switching to off leaves no kind key and stores an empty code list.
    m.applyGeoRule(GeoGuard::Rule::off());
    EXPECT_FALSE(defaults->value("geoRule.kind." + scope));
    EXPECT_EQ(defaults->value("geoRule.codes." + scope), nlohmann::json::array());
}

// canBackUpNow requires phase ready, a key, and no run in progress. It also requires somewhere to
// write: an enabled, mounted drive, or a cloud engine not held back by noPlan, serverNotReady or
// signedOut.
TEST_F(AppModelState, BackUpNowNeedsAReadyUnlockedModelAndSomewhereToWrite) {
    const std::filesystem::path driveRoot = temp / "drive";
    std::filesystem::create_directories(driveRoot);
    AppModel& m = start();
    BackupSource source{"S1", "/home/ada/Documents", false, clock.now()};
    LocalDestination drive;
    drive.id = "D1";
    drive.name = "Backup";
    drive.volumeUUID = "UUID-1";
    drive.volumePathAtAdd = driveRoot.string();
    // The mounted volume carries the same UUID as the destination, so the drive-state refresh can
    // match them.
    volumes.mount(MountedVolume{driveRoot, "UUID-1", "Backup", false});

    m.setPhase(AppPhase::ready);
    AppModelTestAccess::setKeldraKey(m, keyOf(3));
    // Sources are persisted here, so the missing destination is the only thing keeping the answer
    // false.
    m.persistSources({source});
    EXPECT_FALSE(m.canBackUpNow()); // nowhere to back up to

    BackupSettings withFolder = m.settings();
    withFolder.deviceFolderID = "42";
    // A device folder ID alone does not enable the cloud path; an engine is needed too, and one is
    // set later.
    AppModelTestAccess::setSettings(m, withFolder);
    EXPECT_FALSE(m.canBackUpNow()) << "a device folder without a cloud engine cannot back up";

    drive.enabled = false;
    AppModelTestAccess::setDestinations(m, {drive});
    // Drive states are refreshed once; enabling the drive afterwards takes effect without another
    // refresh.
    await(m.refreshDriveStatesNow());
    EXPECT_FALSE(m.canBackUpNow()) << "the only mounted drive is disabled";
    drive.enabled = true;
    AppModelTestAccess::setDestinations(m, {drive});
    EXPECT_TRUE(m.canBackUpNow());
    AppModelTestAccess::setIsRunning(m, true);
    EXPECT_FALSE(m.canBackUpNow());
    AppModelTestAccess::setIsRunning(m, false);

    // With its engine the cloud part alone is enough.
    AppModelTestAccess::setDestinations(m, {});
    // The engine gets its own index under temp so it shares no files with other tests.
    AppModelTestAccess::setEngine(
        m, makeCloudEngine(m.services(), std::make_shared<BackupIndex>(temp / "idx", logger), m.meter()));
    EXPECT_TRUE(m.canBackUpNow());
    // A hold keeps the cloud part back, so "Back up now" would start nothing: it is not offered (the run
    // finds out about being offline itself); a drive plugged in can still be copied.
    const struct {
        BlockReason reason;
        bool offered;
    } holds[] = {{BlockReason::noPlan(), false},
                 {BlockReason::serverNotReady("x"), false},
                 {BlockReason::signedOut(), false},
                 {BlockReason::offline(), true}};
    // offline is the only hold that still offers the button. With the drive added, every hold
    // allows a backup, because the drive copy can still run.
    for (const auto& hold : holds) {
        SCOPED_TRACE(hold.reason.title());
        AppModelTestAccess::setBlock(m, hold.reason);
        EXPECT_EQ(m.canBackUpNow(), hold.offered);
        AppModelTestAccess::setDestinations(m, {drive});
        EXPECT_TRUE(m.canBackUpNow()) << "the drive is copied";
        AppModelTestAccess::setDestinations(m, {});
    }
    AppModelTestAccess::setBlock(m, std::nullopt);
    AppModelTestAccess::setKeldraKey(m, std::nullopt);
    // The engine is still set and no hold remains, but without the key nothing is offered.
    EXPECT_FALSE(m.canBackUpNow());
}

// Every section and popover style round-trips through its raw text. Near misses (different case, a
// trailing space, another word, empty text) parse to nothing.
TEST(AppModelValues, SectionsAndPopoverStylesReadOnlyTheirExactTexts) {
    for (auto section : allSections) {
        EXPECT_EQ(sectionFromRaw(rawValue(section)), section);
    }
    for (auto style : allPopoverStyles) {
        EXPECT_EQ(popoverStyleFromRaw(rawValue(style)), style);
    }
    for (const char* other : {"", "Overview", "overview ", "history"}) {
        EXPECT_FALSE(sectionFromRaw(other)) << other;
        EXPECT_FALSE(popoverStyleFromRaw(other)) << other;
    }
}

// The log keeps at most 400 lines. The 401st append drops the oldest and still emits logChanged
// once. handleBlock stores every reason, but posts a notice only for some kinds.
TEST_F(AppModelState, TheLogKeepsTheLast400LinesAndHoldsPostTheirNotices) {
    AppModel& m = start();
    int changes = 0;
    QObject::connect(&m, &AppModel::logChanged, [&] { ++changes; });
    for (int i = 0; i < 400; ++i) {
        m.appendLog("line " + std::to_string(i), LogLine::Tone::info);
    }
    EXPECT_EQ(changes, 400);
    m.appendLog("line 400", LogLine::Tone::ok);
    EXPECT_EQ(changes, 401) << "the append and the trim are one change";
    ASSERT_EQ(m.log().size(), 400u);
    EXPECT_EQ(m.log().front().text, "line 1");
    EXPECT_EQ(m.log().back().text, "line 400");

    struct Hold {
        BlockReason reason;
        const char* identifier; // empty: no notice
        std::string title;
    };
    const std::vector<Hold> holds{
        {BlockReason::geoBlocked(true), "geo-blocked", "Keldra wiped"},
        {BlockReason::geoBlocked(false), "geo-blocked", "Blocked by country rule"},
        {BlockReason::geoRisk("RU"), "geo-risk", "Backups held for safety"},
        {BlockReason::suspended(), "suspended", "Keldra suspended"},
        {BlockReason::signedOut(), "signed-out", "Sign in to keep backing up"},
        {BlockReason::noPlan(), "", ""},
        {BlockReason::offline(), "", ""},
        {BlockReason::accountDisabled(), "", ""},
    };
    for (const Hold& h : holds) {
        SCOPED_TRACE(h.reason.title());
        // The size is taken before the call, so each case checks only the notice it caused.
        const auto before = notifier.posted().size();
        m.handleBlock(h.reason);
        EXPECT_EQ(m.block(), h.reason);
        const auto posted = notifier.posted();
        // An empty identifier marks a reason that must post nothing.
        if (std::string(h.identifier).empty()) {
            EXPECT_EQ(posted.size(), before);
        } else {
            ASSERT_EQ(posted.size(), before + 1);
            // The notice body is the reason's own message; the title depends on the kind and, for
            // geoBlocked, on its flag.
            EXPECT_EQ(posted.back(), (RecordingNotifier::Posted{h.identifier, h.title, h.reason.message()}));
        }
    }
}

// refreshRuns reads runs from the index newest first. It fills lastRun only when none is set, so
// an earlier value survives.
TEST_F(AppModelState, RunHistoryComesFromTheIndexAndKeepsAnEarlierLastRun) {
    AppModel& m = start();
    RunRecord earlier;
    earlier.id = 99;
    AppModelTestAccess::setLastRun(m, earlier);
    await(m.refreshRuns()); // no index
    EXPECT_TRUE(m.runs().empty());
    // Without an index, runs stays empty and the earlier lastRun is kept.
    EXPECT_EQ(m.lastRun(), earlier);

    auto index = std::make_shared<BackupIndex>(temp / "idx", logger);
    index->startRun("Manual", clock.now());
    // One second later, so this run sorts first.
    index->startRun("Scheduled", clock.now() + 1s);
    AppModelTestAccess::setIndex(m, index);
    await(m.refreshRuns());
    ASSERT_EQ(m.runs().size(), 2u);
    EXPECT_EQ(m.runs().front().trigger, "Scheduled");
    // An existing lastRun is not replaced by the index's newest run.
    EXPECT_EQ(m.lastRun(), earlier);
    AppModelTestAccess::setLastRun(m, std::nullopt);
    await(m.refreshRuns());
    // Once lastRun is cleared, the next refresh fills it from the newest run.
    EXPECT_EQ(m.lastRun(), m.runs().front());
}

// A restore's result banner belongs to the visit to the Restore page it was made in.
TEST_F(AppModelState, LeavingRestoreDropsTheLastRestoresSummary) {
    AppModel& m = start();
    m.setSection(AppSection::restore);
    RestoreSummary summary;
    summary.restored = 1;
    m.restoreModel()->setSummary(summary);
    // Choosing the same section again keeps the summary; only moving to another section clears it.
    m.setSection(AppSection::restore);
    EXPECT_TRUE(m.restoreModel()->summary().has_value());
    m.setSection(AppSection::activity);
    EXPECT_FALSE(m.restoreModel()->summary().has_value());
}

/*
 * Drives the four setup steps (key, device, folders, schedule) against a real model built by the
 * onboarding fixture. The fixture supplies the account control, per-endpoint request counts, a
 * scripted folder chooser, a login-item recorder and the settings store. Tests either show the
 * whole SetupFlowView and inspect whichever step view it holds, or build one step widget directly.
 * A step built directly gets the model and a callback that records that it advanced. Asynchronous
 * model work is awaited with runUntil on model state, followed by drainEvents or settle before
 * widgets are checked. The parameterised SetupResume suite starts the app with different saved
 * settings, sources and keys. It then checks which step the root view opens on and which control
 * has the keyboard.
 */
#include "design/controls/OLCheckbox.h"
#include "design/controls/OLSegmented.h"
#include "design/text/OLText.h"
#include "onboarding/auth/AuthTitle.h"
#include "onboarding/auth/SignInView.h"
#include "onboarding/setup/ChoiceRow.h"
#include "onboarding/setup/DeviceStep.h"
#include "onboarding/setup/FoldersStep.h"
#include "onboarding/setup/KeyStep.h"
#include "onboarding/setup/ScheduleStep.h"
#include "onboarding/setup/SetupFlowView.h"
#include "onboarding/setup/SourceRows.h"
#include "onboarding/setup/StrengthMeter.h"
#include "screens/root/RootView.h"
#include "tests/support/ScopedEnv.h"
#include "tests/ui/onboarding/realmodel/OnboardingFixture.h"
#include "tests/ui/support/AnnouncementsTold.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <fstream>

namespace keldra::test {
namespace {

// Fixture for the setup tests. It adds helpers that show the whole flow and fetch its key step, on
// top of the onboarding fixture's account and model set-up.
class SetupFlow : public OnboardingFixture {
protected:
    // The flow shown in an active window, its key step past its verifier check.
    std::unique_ptr<SetupFlowView> showFlow() {
        // The key step's layout follows the verifier state: absent gives the create layout with a
        // confirm field, exists gives the unlock layout, and unavailable gives the waiting layout.
        // This helper therefore waits until the state has left unknown before any test looks at
        // the step.
        auto flow = std::make_unique<SetupFlowView>(*model);
        showActive(*flow);
        EXPECT_TRUE(runUntil([&] { return model->verifierState().kind != VerifierState::Kind::unknown; }));
        drainEvents();
        return flow;
    }
    // Gives null whenever the flow shows any other step. Tests use this to tell which step is
    // current.
    static KeyStep* keyStep(SetupFlowView& flow) { return qobject_cast<KeyStep*>(flow.stepView()); }

    // Reads the file's bytes into a string. Comparing two reads shows whether a later action
    // rewrote the saved defaults.
    static std::string readFile(const std::filesystem::path& path) {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

TEST_F(SetupFlow, NewAccountCreatesOnePassphrase) {
    AppModel& m = startSignedIn();
    ASSERT_EQ(m.phase(), AppPhase::setup);
    auto flow = showFlow();
    KeyStep* step = keyStep(*flow);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(flow->stepLabel()->text(), "STEP 1 OF 4");
    ASSERT_EQ(m.verifierState().kind, VerifierState::Kind::absent);
    ASSERT_NE(step->confirmField(), nullptr) << "the create layout";

    // Nine characters, confirmed and acknowledged: still too short, and Return sends nothing.
    type(step->passphraseField(), QStringLiteral("ninechars"));
    type(step->confirmField(), QStringLiteral("ninechars"));
    step->understoodBox()->click();
    // Continue stays disabled with matching text and the acknowledgement ticked, so the
    // nine-character length alone holds it back.
    EXPECT_FALSE(step->mainButton()->isEnabled());
    pressReturnIn(step->confirmField());
    // A hidden error line and an idle model show that Return on a disabled step neither submits
    // nor reports.
    EXPECT_FALSE(step->errorLine()->isVisible());
    EXPECT_FALSE(m.isWorking());

    // Twelve characters against another text: the mismatch is named on Return.
    type(step->passphraseField(), QStringLiteral("twelve chars"));
    type(step->confirmField(), QStringLiteral("twelve charz"));
    // Both texts are long enough here, so Return gets as far as the match check and shows its
    // message.
    pressReturnIn(step->confirmField());
    EXPECT_EQ(step->errorLine()->text(), "The passphrases don't match.");
    EXPECT_TRUE(step->errorLine()->isVisible());

    // Ten emoji are ten characters: enough, whatever the meter says.
    const QString emoji = QString::fromUtf8("\U0001F332\U0001F332\U0001F332\U0001F332\U0001F332"
                                            "\U0001F332\U0001F332\U0001F332\U0001F332\U0001F332");
    // Paste puts in the emoji whole. Each one is several UTF-16 units but one character, which is
    // how ten of them meet the minimum length.
    paste(step->passphraseField(), emoji);
    paste(step->confirmField(), emoji);
    EXPECT_TRUE(step->canCreate());
    EXPECT_TRUE(step->mainButton()->isEnabled());

    // No verifier has been uploaded yet, so the count below measures only what the submissions
    // cause.
    EXPECT_EQ(requests("verifier-post"), 0);
    type(step->passphraseField(), QString::fromUtf8(passphrase));
    type(step->confirmField(), QString::fromUtf8(passphrase));
    // The meter inside the step and the static score agree on the fixture's passphrase.
    EXPECT_EQ(step->meter()->score(), StrengthMeter::score(passphrase));
    // Return in the field, Return again and a click: one derivation, one upload.
    pressReturnIn(step->confirmField());
    pressReturnIn(step->confirmField());
    step->mainButton()->click();
    EXPECT_TRUE(runUntil([&] { return flow->step() == 1; }));
    settle();
    // Three triggers sent back to back must produce exactly one upload.
    EXPECT_EQ(requests("verifier-post"), 1);
    EXPECT_TRUE(m.keldraKey().has_value());
    EXPECT_NE(qobject_cast<DeviceStep*>(flow->stepView()), nullptr);
    EXPECT_EQ(flow->stepLabel()->text(), "STEP 2 OF 4");
}

TEST_F(SetupFlow, SecondComputerUnlocksWithThePassphraseInUse) {
    createAccount();
    storeVerifier(email, passphrase);
    const auto theirs = portalVerifier(email);
    ASSERT_TRUE(theirs.has_value());
    // Taken after the other computer's upload, so the later comparison counts only posts made by
    // this app.
    const auto posted = requests("verifier-post"); // the other computer's
    storeSession(signedInSession());
    AppModel& m = start();
    auto flow = showFlow();
    KeyStep* step = keyStep(*flow);
    // The verifier already exists, so the step offers unlock and not create.
    ASSERT_EQ(m.verifierState().kind, VerifierState::Kind::exists);
    EXPECT_EQ(step->confirmField(), nullptr) << "the unlock layout";
    EXPECT_FALSE(step->mainButton()->isEnabled()) << "an empty field disables Continue";

    type(step->passphraseField(), QStringLiteral("not the passphrase"));
    pressReturnIn(step->passphraseField());
    settle();
    // A wrong passphrase shows the step's own error text, stays on step 0, and leaves the text in
    // place and fully selected.
    EXPECT_TRUE(step->errorLine()->isVisible());
    EXPECT_EQ(step->errorLine()->text(), QString::fromStdString(*step->error()));
    EXPECT_EQ(step->passphraseField()->text(), "not the passphrase") << "kept for correcting";
    EXPECT_EQ(step->passphraseField()->lineEdit()->selectedText(), "not the passphrase")
        << "typing would add to it";
    EXPECT_EQ(flow->step(), 0);

    // Typed straight after, it replaces the refused one.
    QTest::keyClicks(step->passphraseField()->lineEdit(), QString::fromUtf8(passphrase));
    EXPECT_EQ(step->passphraseField()->text(), QString::fromUtf8(passphrase));
    step->mainButton()->click();
    EXPECT_TRUE(runUntil([&] { return flow->step() == 1; }));
    settle();
    EXPECT_TRUE(m.keldraKey().has_value());
    // Unlocking derives the key locally. The upload count and the stored verifier must both stay
    // unchanged.
    EXPECT_EQ(requests("verifier-post"), posted) << "unlocking uploads nothing";
    EXPECT_EQ(portalVerifier(email), theirs) << "the verifier in use stays as it was";
}

TEST_F(SetupFlow, BlockedCountryWaitsAndRetries) {
    // The geo rule blocks FR and the control reports FR. Sign-in still reaches setup, but the
    // verifier state comes back unavailable.
    createAccount(email, {{"geo_rule", {{"enabled", true}, {"action", "block"}, {"countries", {"FR"}}}}});
    control().setCountry("FR");
    storeSession(signedInSession());
    AppModel& m = start();
    ASSERT_EQ(m.phase(), AppPhase::setup) << "signed in all the same";
    auto flow = showFlow();
    KeyStep* step = keyStep(*flow);
    ASSERT_EQ(m.verifierState().kind, VerifierState::Kind::unavailable);
    auto* title = flow->stepView()->findChild<AuthTitle*>();
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->heading()->text(), "Backups aren't available yet");
    ASSERT_NE(title->subtitle(), nullptr);
    EXPECT_EQ(title->subtitle()->text(), QString::fromStdString(m.verifierState().message));
    // In the waiting layout the step has no main button, so Return has nothing default to press.
    EXPECT_EQ(step->mainButton(), nullptr) << "\"Try again\" is no default button";

    // Once the country changes to one the rule allows, retry reruns the check and the state
    // becomes absent.
    control().setCountry("DE");
    step->retry();
    EXPECT_TRUE(runUntil([&] { return m.verifierState().kind == VerifierState::Kind::absent; }));
    drainEvents();
    // The key step is fetched from the flow again rather than reused, so the check covers whatever
    // key step the flow holds now.
    EXPECT_NE(keyStep(*flow)->confirmField(), nullptr) << "the create layout";
}

// The step that waits arrives as the common ones do, whatever keeps backups from being had: its heading
// told, its one control, "Try again", focused, so a reader hears a control and Space tries again.
TEST_F(SetupFlow, TheStepThatWaitsArrivesOnTryAgain) {
    // A rule that destroys the Keldra is checked here before the Keldra is called: where the location
    // can't be confirmed, the Keldra is not called at all.
    struct Case {
        // Case label, shown through SCOPED_TRACE.
        const char* name;
        // The geo rule's action for this case.
        const char* action;
        // Country reported by the control. Empty means no location is given.
        std::optional<std::string> country;
        // Each case signs in to its own account, so the second one does not meet the first one's
        // rule.
        const char* address;
    };
    // Two ways to reach the waiting step: a blocking rule with a matching country, and a destroy
    // rule with no country at all.
    for (const Case& c : {Case{"a country rule that blocks", "block", "FR", email},
                          Case{"a location not confirmed", "destroy", {}, "bo@example.com"}}) {
        SCOPED_TRACE(c.name);
        createAccount(c.address,
                      {{"geo_rule", {{"enabled", true}, {"action", c.action}, {"countries", {"FR"}}}}});
        control().setCountry(c.country);
        storeSession(signedInSession(c.address));
        AppModel& m = start();
        ASSERT_EQ(m.phase(), AppPhase::setup);
        auto flow = showFlow();
        ASSERT_EQ(m.verifierState().kind, VerifierState::Kind::unavailable);
        KeyStep* step = keyStep(*flow);
        ASSERT_NE(step->retryButton(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), step->retryButton());
        // Announcements may arrive some time after showing, so they are polled. On failure the
        // announcements heard so far are printed.
        EXPECT_TRUE(runUntil([&] {
            return announcementsTold(*flow).contains(QStringLiteral("Backups aren't available yet"));
        })) << announcementsTold(*flow).join(u'\n').toStdString();

        control().setCountry("DE");
        // Space on the focused button is used instead of calling retry, so the keyboard path is
        // what gets checked.
        QTest::keyClick(step->retryButton(), Qt::Key_Space);
        ASSERT_TRUE(runUntil([&] { return m.verifierState().kind == VerifierState::Kind::absent; }));
        drainEvents();
        // After the retry succeeds, the create layout opens with the keyboard in the passphrase
        // field.
        EXPECT_EQ(QApplication::focusWidget(), step->passphraseField()->lineEdit());
    }
}

// The device step's rows are a group of radio buttons to the keyboard: the arrows choose the row they move
// to (the name field going and coming with the choice), stopping at the ends, and only the chosen row is a
// Tab stop.
TEST_F(SetupFlow, TheArrowsChooseAmongTheDeviceRows) {
    createAccount();
    const auto backups = control().createFolder(email, "Backups");
    // An Office folder under Backups gives one existing-device row next to the new-backup row.
    control().createFolder(email, "Office", backups.at("id").get<std::int64_t>());
    storeSession(signedInSession());
    AppModel& m = start();
    // The advance callback does nothing because this test only checks keyboard selection.
    DeviceStep step(m, [] {});
    showActive(step);
    // The rows arrive from an asynchronous folder listing, so the test waits for both of them.
    ASSERT_TRUE(runUntil([&] { return step.rows().size() == 2; }));
    drainEvents();
    ChoiceRow* office = step.rows()[0];
    ChoiceRow* fresh = step.rows()[1];
    ASSERT_TRUE(fresh->isSelected());
    // Roving Tab stop: only the selected row accepts Tab focus, and the others take no focus.
    EXPECT_EQ(office->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(fresh->focusPolicy(), Qt::TabFocus);

    fresh->setFocus(Qt::BacktabFocusReason);
    // Up moves the selection and the focus together. Choosing Office makes it the reused folder
    // and hides the name field, and the Tab stop follows the selection.
    QTest::keyClick(fresh, Qt::Key_Up);
    EXPECT_TRUE(office->isSelected());
    EXPECT_FALSE(fresh->isSelected());
    EXPECT_TRUE(office->hasFocus());
    ASSERT_TRUE(step.reuse().has_value());
    EXPECT_EQ(step.reuse()->name, "Office");
    EXPECT_FALSE(step.nameField()->isVisible());
    EXPECT_EQ(office->focusPolicy(), Qt::TabFocus);
    EXPECT_EQ(fresh->focusPolicy(), Qt::NoFocus);
    // Past the first row, nothing moves.
    QTest::keyClick(office, Qt::Key_Left);
    EXPECT_TRUE(office->isSelected());
    EXPECT_TRUE(office->hasFocus());

    // Down returns to the new-backup row. That clears the reuse choice and shows the name field
    // again.
    QTest::keyClick(office, Qt::Key_Down);
    EXPECT_TRUE(fresh->isSelected());
    EXPECT_TRUE(fresh->hasFocus());
    EXPECT_FALSE(step.reuse().has_value());
    EXPECT_TRUE(step.nameField()->isVisible());
    // Right on the last row changes nothing.
    QTest::keyClick(fresh, Qt::Key_Right);
    EXPECT_TRUE(fresh->isSelected());
}

TEST_F(SetupFlow, ContinuingABackupPreselectsTheStoredDeviceFolder) {
    createAccount();
    const auto backups = control().createFolder(email, "Backups");
    const std::int64_t parent = backups.at("id").get<std::int64_t>();
    control().createFolder(email, "Office", parent);
    // A name made of markup checks that row titles and the subtitle show it as literal text.
    const auto tagged = control().createFolder(email, "<b>x</b>", parent);
    BackupSettings settings;
    // The stored device folder is the new folder's numeric id written as a decimal string. The
    // step is expected to preselect the matching row.
    settings.deviceFolderID = std::to_string(tagged.at("id").get<std::int64_t>());
    saveSettings(email, settings);
    storeSession(signedInSession());
    AppModel& m = start();

    bool advanced = false;
    DeviceStep step(m, [&] { advanced = true; });
    showActive(step);
    // The rows and the preselection may arrive apart, so the test waits for both.
    EXPECT_TRUE(runUntil([&] { return step.rows().size() == 3 && step.reuse().has_value(); }));
    ASSERT_EQ(step.rows().size(), 3u);
    // Existing folders come first, each titled "Continue" with the name in curly quotes. The
    // new-backup row comes last.
    EXPECT_EQ(step.rows()[0]->title(), QString::fromUtf8("Continue \u201COffice\u201D"));
    EXPECT_EQ(step.rows()[1]->title(), QString::fromUtf8("Continue \u201C<b>x</b>\u201D"))
        << "as typed, never markup";
    EXPECT_EQ(step.rows()[2]->title(), "Start a new backup for this computer");
    EXPECT_TRUE(step.rows()[1]->isSelected());
    EXPECT_FALSE(step.rows()[2]->isSelected());
    EXPECT_FALSE(step.nameField()->isVisible()) << "a chosen folder needs no name";
    EXPECT_TRUE(
        step.title()->subtitle()->text().contains(QStringLiteral("Backups › <b>x</b> in your Keldra")));
    // Plain text format is what keeps the subtitle's "<b>" from being rendered as markup.
    EXPECT_EQ(step.title()->subtitle()->textFormat(), Qt::PlainText);

    // A new backup shows the field again; an empty name disables Continue and shows "…".
    step.rows()[2]->click();
    EXPECT_TRUE(step.nameField()->isVisible());
    type(step.nameField(), QString());
    // Clearing the line edit from code does not emit QLineEdit's textEdited, so the field's own
    // signal is emitted by hand for the step to react to the empty name.
    step.nameField()->lineEdit()->clear();
    emit step.nameField()->textEdited(QString());
    EXPECT_FALSE(step.continueButton()->isEnabled());
    // With no name, the subtitle path ends in an ellipsis instead of a folder name.
    EXPECT_TRUE(step.title()->subtitle()->text().contains(QString::fromUtf8("Backups › \u2026 in")));

    // Choosing the stored folder again enables Continue without a name. After advancing, the saved
    // device folder equals the stored one.
    step.rows()[1]->click();
    EXPECT_TRUE(step.continueButton()->isEnabled());
    step.continueButton()->click();
    EXPECT_TRUE(runUntil([&] { return advanced; }));
    settle();
    EXPECT_EQ(m.settings().deviceFolderID, settings.deviceFolderID);
}

TEST_F(SetupFlow, ScheduleSegmentSavesOnceAndStartFinishesOnce) {
    AppModel& m = startSignedIn();
    ScheduleStep step(m);
    showActive(step);
    const std::filesystem::path defaultsFile = temp / "defaults.json";
    // Of the three segments, the middle one starts selected.
    EXPECT_EQ(step.kindPicker()->selected(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(step.sentence()->text(), QString::fromStdString(m.settings().schedule.summary()) +
                                           ". Change the time in Settings › Backup.");

    int changes = 0;
    // Counts settingsChanged, so each save caused by a choice is visible.
    QObject::connect(&m, &AppModel::settingsChanged, &step, [&] { ++changes; });
    // Emitting activated stands in for the user picking the first segment.
    emit step.kindPicker()->activated(0); // "Hourly"
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(m.settings().schedule.kind, ScheduleKind::hourly);
    // Reloading from the defaults store shows the choice was written, not only held in the model.
    EXPECT_EQ(BackupSettings::load(*defaults, scopeKey(email)).schedule.kind, ScheduleKind::hourly);
    EXPECT_EQ(step.sentence()->text(), "Every hour. Change the time in Settings › Backup.");
    // Flushing before reading makes the file hold what was saved. Re-choosing the same segment
    // must leave the bytes identical.
    ASSERT_TRUE(defaults->flush());
    const std::string saved = readFile(defaultsFile);
    emit step.kindPicker()->activated(0); // chosen again
    EXPECT_EQ(changes, 1) << "re-choosing writes nothing";
    ASSERT_TRUE(defaults->flush());
    EXPECT_EQ(readFile(defaultsFile), saved);

    // The test expects these clicks to leave the launch-at-login box cleared, which the login-item
    // check below relies on.
    step.launchAtLoginBox()->click();
    step.notificationsBox()->click();
    const int loginChanges = loginItem.changes();
    // Return, a click and a direct start in a row must together finish set-up once. The test
    // expects the phase to reach ready, setup to be marked complete, and no login-item change to
    // be recorded.
    QTest::keyClick(&step, Qt::Key_Return);
    step.startButton()->click();
    step.start();
    EXPECT_TRUE(runUntil([&] { return m.phase() == AppPhase::ready; }));
    drainEvents();
    EXPECT_EQ(loginItem.changes(), loginChanges) << "no login item with the box cleared";
    EXPECT_TRUE(m.settings().setupComplete);
}

TEST_F(SetupFlow, FoldersFollowTheModelsSources) {
    AppModel& m = startSignedIn();
    const std::filesystem::path home = temp / "home";
    // A fake home with three suggested folders, a subfolder and a file. HOME is redirected only
    // while homeFolder lives, so the suggestions are built from it.
    std::filesystem::create_directories(home / "Documents" / "Taxes");
    std::filesystem::create_directories(home / "Desktop");
    std::filesystem::create_directories(home / "Pictures");
    std::ofstream(home / "notes.txt") << "notes";
    const ScopedEnv homeFolder("HOME", home.string());

    bool advanced = false;
    FoldersStep step(m, [&] { advanced = true; });
    showActive(step);
    ASSERT_EQ(step.suggestionRows().size(), 3u);
    for (SuggestionRow* row : step.suggestionRows()) {
        EXPECT_FALSE(row->isOn());
    }
    EXPECT_TRUE(step.sourceRows().empty());
    EXPECT_FALSE(step.continueButton()->isEnabled());
    // With no source chosen, Continue is disabled and Return does not advance.
    QTest::keyClick(&step, Qt::Key_Return);
    EXPECT_FALSE(advanced) << "Return does nothing without a source";

    // A suggested folder that is switched on counts as a source, but it is not listed again among
    // the added rows.
    step.suggestionRows()[0]->click(); // Documents on
    ASSERT_TRUE(runUntil([&] { return m.sources().size() == 1u; }));
    drainEvents();
    EXPECT_TRUE(step.suggestionRows()[0]->isOn());
    EXPECT_TRUE(step.sourceRows().empty()) << "a suggested folder is never listed twice";
    EXPECT_TRUE(step.continueButton()->isEnabled());

    // The chooser's places: a subfolder of Documents and a file, listed as their own rows.
    folderChooser.pathChoices.push_back({home / "Documents" / "Taxes", home / "notes.txt"});
    step.addButton()->click();
    ASSERT_TRUE(runUntil([&] { return m.sources().size() == 2u; })) << "Taxes is inside Documents";
    drainEvents();
    // The chooser was asked once, allowing files and several choices, and started in the fake
    // home.
    ASSERT_EQ(folderChooser.pathRequests.size(), 1u);
    const FolderChoice& asked = folderChooser.pathRequests.front();
    EXPECT_TRUE(asked.chooseFiles && asked.multiple);
    EXPECT_EQ(asked.prompt, "Back up");
    EXPECT_EQ(asked.message, "Choose folders, files or drives to back up.");
    EXPECT_EQ(asked.startIn, home);
    // Taxes lies inside Documents, which is already backed up, so only the file is new: one row, with the
    // file icon.
    std::vector<QString> names;
    std::vector<QString> icons;
    std::vector<QString> paths;
    for (SetupSourceRow* row : step.sourceRows()) {
        names.push_back(row->nameText()->text());
        icons.push_back(row->iconName());
        paths.push_back(row->pathText()->text());
    }
    EXPECT_EQ(names, std::vector<QString>{QStringLiteral("notes.txt")});
    EXPECT_EQ(icons, std::vector<QString>{QStringLiteral("icon-file")});
    // The row shows the path relative to home with a tilde prefix.
    EXPECT_EQ(paths, std::vector<QString>{QStringLiteral("~/notes.txt")});
    EXPECT_EQ(m.sources().size(), 2u);

    // Switching Documents off removes it from the sources and leaves only the file.
    step.suggestionRows()[0]->click(); // Documents off again
    drainEvents();
    EXPECT_FALSE(step.suggestionRows()[0]->isOn());

    // A cancelled chooser changes nothing.
    const auto sources = m.sources();
    step.addButton()->click();
    drainEvents();
    EXPECT_EQ(m.sources(), sources);

    // The file is still a source, so Return goes on.
    ASSERT_EQ(m.sources().size(), 1u);
    // The remaining source is the file, which is still enough for Return to advance.
    EXPECT_TRUE(m.sources().front().isFile);
    QTest::keyClick(&step, Qt::Key_Return);
    EXPECT_TRUE(advanced);
}

// Return on a focused checkbox runs the step's default action and leaves the box as it was; the next step
// opens in its first field, so what is typed lands there.
TEST_F(SetupFlow, ReturnOnACheckboxGoesOnAndTheNextStepOpensInItsField) {
    startSignedIn();
    auto flow = showFlow();
    KeyStep* key = keyStep(*flow);
    ASSERT_NE(key, nullptr);
    type(key->passphraseField(), QString::fromUtf8(passphrase));
    type(key->confirmField(), QString::fromUtf8(passphrase));
    key->understoodBox()->click();
    // Focus is given with a Tab reason, as a keyboard user would give it.
    key->rememberBox()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(key->rememberBox(), Qt::Key_Return);
    // The remember box was never clicked, so a cleared box shows that Return did not tick it.
    EXPECT_FALSE(key->rememberBox()->isOn()) << "Return toggled the box";
    ASSERT_TRUE(runUntil([&] { return flow->step() == 1; })) << "Return ran the step's default action";
    settle();

    auto* device = qobject_cast<DeviceStep*>(flow->stepView());
    ASSERT_NE(device, nullptr);
    // Focus lands after the new step is installed, so it is polled.
    EXPECT_TRUE(runUntil([&] { return QApplication::focusWidget() == device->nameField()->lineEdit(); }))
        << "the device step opens in its name field";
}

// Space on a folder keeps the keyboard on it through the rebuild, and Tab goes through the folders and the
// buttons in reading order.
TEST_F(SetupFlow, FoldersKeepTheKeyboardInReadingOrder) {
    AppModel& m = startSignedIn();
    const std::filesystem::path home = temp / "home";
    for (const char* folder : {"Documents", "Desktop", "Pictures"}) {
        std::filesystem::create_directories(home / folder);
    }
    const ScopedEnv homeFolder("HOME", home.string());
    // The step sits below a field, as below the flow's header.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    layout->addWidget(before);
    auto* step = new FoldersStep(m, {}, &window);
    layout->addWidget(step);
    showActive(window);
    ASSERT_EQ(step->suggestionRows().size(), 3u);
    step->suggestionRows()[0]->setFocus(Qt::TabFocusReason);
    // Space switches Documents on. The rows are then rebuilt from the model, so the first row is
    // fetched again below.
    QTest::keyClick(step->suggestionRows()[0], Qt::Key_Space);
    ASSERT_TRUE(runUntil([&] { return m.sources().size() == 1u; }));
    drainEvents();
    SuggestionRow* documents = step->suggestionRows()[0];
    EXPECT_TRUE(documents->isOn());
    EXPECT_EQ(QApplication::focusWidget(), documents) << "the rebuilt row keeps the keyboard";
    EXPECT_TRUE(documents->showsFocusRing());

    // Starting from the field above, each Tab must land on the next stop in reading order.
    before->setFocus(Qt::TabFocusReason);
    const std::vector<QWidget*> readingOrder{step->suggestionRows()[0], step->suggestionRows()[1],
                                             step->suggestionRows()[2], step->addButton(),
                                             step->continueButton()};
    for (QWidget* next : readingOrder) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
}

TEST_F(SetupFlow, WalksFromSignedOutToTheFirstRun) {
    createAccount();
    AppModel& m = start();
    {
        // The scope destroys the sign-in view before the flow is shown, so only one screen is
        // alive after this point.
        SignInView signIn(m);
        showActive(signIn);
        type(signIn.emailField(), QString::fromUtf8(email));
        type(signIn.passwordField(), QString::fromUtf8(password));
        pressReturn();
        EXPECT_TRUE(runUntil([&] { return m.phase() == AppPhase::setup; }));
        settle();
    }
    auto flow = showFlow();
    KeyStep* key = keyStep(*flow);
    type(key->passphraseField(), QString::fromUtf8(passphrase));
    type(key->confirmField(), QString::fromUtf8(passphrase));
    key->understoodBox()->click();
    pressReturnIn(key->confirmField());
    EXPECT_TRUE(runUntil([&] { return flow->step() == 1; }));
    settle();

    auto* device = qobject_cast<DeviceStep*>(flow->stepView());
    ASSERT_NE(device, nullptr);
    // Return in the name field creates the device folder and saves its id before the flow moves
    // on.
    type(device->nameField(), QStringLiteral("Studio"));
    pressReturnIn(device->nameField());
    EXPECT_TRUE(runUntil([&] { return flow->step() == 2; }));
    settle();
    EXPECT_TRUE(m.settings().deviceFolderID.has_value());

    auto* folders = qobject_cast<FoldersStep*>(flow->stepView());
    ASSERT_NE(folders, nullptr);
    // A folder with one file, so the first run has something to back up.
    const std::filesystem::path photos = temp / "Photos";
    std::filesystem::create_directories(photos);
    std::ofstream(photos / "a.txt") << "first run";
    folderChooser.pathChoices.push_back({photos});
    folders->addButton()->click();
    ASSERT_TRUE(runUntil([&] { return m.sources().size() == 1u; }));
    drainEvents();
    // Continue moves to the schedule step at once, without waiting on the model.
    folders->continueButton()->click();
    drainEvents();
    EXPECT_EQ(flow->step(), 3);
    EXPECT_EQ(flow->stepLabel()->text(), "STEP 4 OF 4");

    auto* schedule = qobject_cast<ScheduleStep*>(flow->stepView());
    ASSERT_NE(schedule, nullptr);
    schedule->startButton()->click();
    EXPECT_TRUE(runUntil([&] { return m.phase() == AppPhase::ready; }));
    // First wait until a run has begun or already recorded its end, then allow up to 60 seconds
    // for it to finish.
    EXPECT_TRUE(runUntil([&] { return m.isRunning() || m.lastRun().has_value(); }));
    EXPECT_TRUE(runUntil([&] { return !m.isRunning(); }, std::chrono::seconds(60)));
    drainEvents();
}

// Set-up stopped part way and the app started again: the window's set-up screen goes on at the first step
// not yet done once the key is there (unlocked on its first step, or kept in the keyring), and that step
// arrives with its first control focused.
struct Resumed {
    // Test name suffix and printed form of the case.
    const char* name;
    // Whether a derived key is stored before start, so no unlock is needed.
    bool keyKept;
    // Whether a source is saved before start.
    bool foldersChosen;
    // Step label the flow must show once the key is there.
    QString label;
    // Returns the control expected to hold focus from the shown step view, or null when that view
    // is a different step.
    QWidget* (*firstControl)(QWidget* step);
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo(const Resumed& resumed, std::ostream* out) {
    *out << resumed.name;
}

class SetupResume : public SetupFlow, public ::testing::WithParamInterface<Resumed> {};

TEST_P(SetupResume, OpensAtTheFirstStepNotDoneWithItsFirstControlFocused) {
    const Resumed& resumed = GetParam();
    createAccount();
    storeVerifier(email, passphrase);
    const auto device = control().createFolder(email, "Studio");
    BackupSettings settings;
    settings.deviceFolderID = std::to_string(device.at("id").get<std::int64_t>());
    // A saved device folder with local device and host ids, which the expected labels treat as a
    // finished device step.
    settings.localDeviceID = "7f0c1f6e-0000-4000-8000-000000000002";
    settings.deviceHostID = "host-a";
    saveSettings(email, settings);
    if (resumed.foldersChosen) {
        const std::filesystem::path photos = temp / "Photos";
        std::filesystem::create_directories(photos);
        // One saved folder source, which counts as the folders step being done.
        BackupSource::saveAll(*defaults, scopeKey(email), {BackupSource{"S1", photos.string(), false, {}}});
    }
    if (resumed.keyKept) {
        // The key is derived from the fixture's passphrase and stored, so the model starts with
        // it.
        storeKey(email, KeldraKey::derive(passphrase));
    }
    storeSession(signedInSession());
    AppModel& m = start();
    ASSERT_EQ(m.phase(), AppPhase::setup);

    // RootView picks its screen from the model's phase, so the flow here is the one the app itself
    // would show.
    RootView root(m);
    showActive(root);
    auto* flow = qobject_cast<SetupFlowView*>(root.screen());
    ASSERT_NE(flow, nullptr);
    // Without a kept key the flow must begin at step 1. After the unlock, it must jump to the
    // first step not yet done.
    if (!resumed.keyKept) {
        ASSERT_TRUE(runUntil([&] { return m.verifierState().kind == VerifierState::Kind::exists; }));
        drainEvents();
        KeyStep* key = keyStep(*flow);
        ASSERT_NE(key, nullptr) << "no key yet: set-up asks for the passphrase first";
        EXPECT_EQ(flow->stepLabel()->text(), "STEP 1 OF 4");
        type(key->passphraseField(), QString::fromUtf8(passphrase));
        pressReturnIn(key->passphraseField());
        ASSERT_TRUE(runUntil([&] { return flow->step() != 0; }));
        settle();
        EXPECT_TRUE(m.keldraKey().has_value());
    }
    EXPECT_EQ(flow->stepLabel()->text().toStdString(), resumed.label.toStdString());
    QWidget* first = resumed.firstControl(flow->stepView());
    ASSERT_NE(first, nullptr) << "the step shown is not the one expected";
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_EQ(m.phase(), AppPhase::setup);
}

// Gives the schedule kind picker, or null when the step is not the schedule step.
QWidget* schedulePicker(QWidget* step) {
    auto* schedule = qobject_cast<ScheduleStep*>(step);
    return schedule ? schedule->kindPicker() : nullptr;
}

// Gives the first suggested folder, or null when the step is not the folders step or has no
// suggestions.
QWidget* firstSuggestion(QWidget* step) {
    auto* folders = qobject_cast<FoldersStep*>(step);
    return folders && !folders->suggestionRows().empty() ? folders->suggestionRows().front() : nullptr;
}

// Three starts: unlocked with folders chosen, unlocked without them, and a kept key with folders
// chosen. The lambda uses each name as its test name.
INSTANTIATE_TEST_SUITE_P(
    SetupFlow, SetupResume,
    ::testing::Values(Resumed{"UnlockedAfterFolders", false, true, "STEP 4 OF 4", schedulePicker},
                      Resumed{"UnlockedAfterDevice", false, false, "STEP 3 OF 4", firstSuggestion},
                      Resumed{"KeyKeptAfterFolders", true, true, "STEP 4 OF 4", schedulePicker}),
    [](const ::testing::TestParamInfo<Resumed>& info) { return std::string(info.param.name); });

} // namespace
} // namespace keldra::test

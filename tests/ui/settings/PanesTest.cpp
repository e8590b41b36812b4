/*
 * Drives the Settings page's panes against the fixture's model, window and fakes, checking that
 * each control shows, and changes, the state it stands for. Each test opens the page on a tab and
 * fetches the typed pane with pane<T>. It then clicks or types on the pane's widgets and pumps the
 * event loop with drainEvents or runUntil. Only then does it read the model, the keyring, the
 * defaults or files on disk. Work done off the GUI thread, such as the autostart entry and the
 * keyring, is awaited by polling, and a LoginItem wrapper can hold a write half-way to show the
 * page never waits for it. The Account pane's text helpers are checked with table-driven cases.
 */
#include "app/model/AppModel.h"
#include "core/events/ByteCount.h"
#include "core/platform/LoginItem.h"
#include "core/secrets/KeychainItems.h"
#include "design/button/OLButton.h"
#include "design/controls/OLCheckbox.h"
#include "design/controls/OLMenuPicker.h"
#include "design/controls/OLProgressBar.h"
#include "design/controls/OLSwitch.h"
#include "design/controls/StylePicker.h"
#include "design/layout/FormRow.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"
#include "design/theme/OLThemeValues.h"
#include "onboarding/settings/AccountFigures.h"
#include "onboarding/settings/AccountSettings.h"
#include "onboarding/settings/AppearanceSettings.h"
#include "onboarding/settings/EncryptionSettings.h"
#include "onboarding/settings/GeneralSettings.h"
#include "service/types/PortalLinks.h"
#include "tests/support/AppModelTestAccess.h"
#include "tests/ui/settings/SettingsFixture.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <condition_variable>
#include <mutex>

namespace keldra::test {
namespace {

// Fixture that adds, on top of SettingsFixture, the two helpers these pane tests share.
class SettingsPanes : public SettingsFixture {
protected:
    // Presses the button titled `title` in the open question.
    static void answer(QMessageBox* box, const QString& title) {
        // The question must exist and be window-modal before a button is looked for. The button is
        // matched by its visible text, so a renamed button fails here instead of clicking
        // something else.
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == title) {
                button->click();
                // Draining events lets the box's answer handler run before the caller checks the
                // model.
                drainEvents();
                return;
            }
        }
        // Reached only when no button carries the title. The failure is non-fatal, so the test
        // still runs its later checks.
        ADD_FAILURE() << "no button " << title.toStdString();
    }
    // Reads the key the unattended switch keeps in the keyring, under the account derived from the
    // signed-in e-mail; the optional is empty when nothing is stored.
    std::optional<Bytes> storedKey() { return secrets.read(keldraKeyAccount(scopeKey(email))); }
};

// Open at login maps onto the autostart entry file, not onto an account setting. Every change runs
// on a worker, so each check first waits until isChangingLoginItem is false.
TEST_F(SettingsPanes, OpenAtLoginIsTheAutostartEntry) {
    showReady();
    SettingsView& view = openSettings(SettingsTab::general);
    auto* general = &pane<GeneralSettings>(view);
    // A new pane reads the entry asynchronously, and the box's state means nothing until that read
    // has come back.
    ASSERT_TRUE(runUntil([&] { return !general->isChangingLoginItem(); }));
    EXPECT_FALSE(general->openAtLoginBox()->isOn());
    EXPECT_TRUE(general->openAtLoginBox()->isEnabled());

    general->openAtLoginBox()->click();
    ASSERT_TRUE(runUntil([&] { return !general->isChangingLoginItem(); }));
    EXPECT_TRUE(std::filesystem::exists(autostartEntry()));
    EXPECT_TRUE(general->openAtLoginBox()->isOn());
    // Zero settings writes shows that the toggle left the account's stored settings untouched.
    EXPECT_EQ(settingsWrites(), 0) << "not a setting of the account";

    // A pane built afresh reads the entry on the worker and shows it ticked once the answer is in.
    choose(*view.tabStrip(), static_cast<int>(SettingsTab::backup));
    // Leaving the tab and coming back builds a new pane, so the pointer is fetched again; the old
    // one points at a pane that is gone.
    choose(*view.tabStrip(), static_cast<int>(SettingsTab::general));
    general = &pane<GeneralSettings>(view);
    ASSERT_TRUE(runUntil([&] { return !general->isChangingLoginItem(); }));
    EXPECT_TRUE(general->openAtLoginBox()->isOn());
    EXPECT_TRUE(general->openAtLoginBox()->isEnabled());

    // Removed behind the page's back: the tab chosen again reads the entry afresh.
    std::filesystem::remove(autostartEntry());
    choose(*view.tabStrip(), static_cast<int>(SettingsTab::backup));
    choose(*view.tabStrip(), static_cast<int>(SettingsTab::general));
    // Draining first lets the old pane go before the new one is looked up and its fresh read is
    // awaited.
    drainEvents();
    general = &pane<GeneralSettings>(view);
    ASSERT_TRUE(runUntil([&] { return !general->isChangingLoginItem(); }));
    EXPECT_FALSE(general->openAtLoginBox()->isOn());

    // Ticking and then unticking covers the removal path: the second write must delete the entry
    // it just created.
    general->openAtLoginBox()->click();
    ASSERT_TRUE(runUntil([&] { return !general->isChangingLoginItem(); }));
    general->openAtLoginBox()->click();
    ASSERT_TRUE(runUntil([&] { return !general->isChangingLoginItem(); }));
    EXPECT_FALSE(std::filesystem::exists(autostartEntry()));
    EXPECT_FALSE(general->openAtLoginBox()->isOn());
}

// What General shows is what happens: after set-up's "Notify me about problems" was unticked nothing is
// posted, so every kind shows off; turning one on there allows notifications again, with that kind only.
TEST_F(SettingsPanes, NotificationBoxesShowWhatIsPosted) {
    // Both kinds are on in the stored settings, but notifications as a whole are disallowed, so
    // the boxes must show off anyway.
    AppModel& m = showReady();
    ASSERT_TRUE(m.settings().notifyFailures && m.settings().notifyStorage);
    m.persistNotificationsAllowed(false);
    SettingsView& view = openSettings(SettingsTab::general);
    auto* general = &pane<GeneralSettings>(view);
    EXPECT_FALSE(general->failuresBox()->isOn());
    EXPECT_FALSE(general->storageBox()->isOn());
    // While notifications are disallowed, the stale reminder picker shows Never; notifyStaleDays
    // is still 0 after re-allowing below.
    EXPECT_EQ(general->staleReminderPicker()->shownLabel(), "Never");

    // One box clicked re-allows notifications as a whole, persisted as "notifications": true in
    // the defaults, and turns on only that kind.
    general->failuresBox()->click();
    drainEvents();
    EXPECT_TRUE(m.notificationsAllowed());
    EXPECT_EQ(defaults->value("notifications"), nlohmann::json(true));
    EXPECT_TRUE(m.settings().notifyFailures);
    // The storage kind was on in the settings but shown off, so re-allowing writes it off rather
    // than bringing it back silently.
    EXPECT_FALSE(m.settings().notifyStorage) << "shown off, so kept off";
    EXPECT_EQ(m.settings().notifyStaleDays, 0);
    EXPECT_TRUE(general->failuresBox()->isOn());
    EXPECT_FALSE(general->storageBox()->isOn());

    // Allowed, the boxes are the kinds' own settings again.
    general->storageBox()->click();
    drainEvents();
    EXPECT_TRUE(m.settings().notifyStorage);
    EXPECT_TRUE(general->storageBox()->isOn());
}

namespace {

// The autostart entry, whose writes can be held half-way (a slow disk).
class HeldLoginItem final : public LoginItem {
public:
    // Wraps the fixture's real entry; reads and writes both end up on `inner_`, which must outlive
    // this wrapper.
    explicit HeldLoginItem(LoginItem& inner) : inner_(inner) {}
    // Counts the write and wakes waitUntilWriting, then parks the calling worker while `holding_`
    // is set. The lock is dropped before delegating, so the real write never runs under `mutex_`
    // and hold/release stay usable meanwhile.
    bool setLoginItemEnabled(bool enabled) override {
        std::unique_lock lock(mutex_);
        ++writing_;
        changed_.notify_all();
        changed_.wait(lock, [this] { return !holding_; });
        lock.unlock();
        return inner_.setLoginItemEnabled(enabled);
    }
    // Reads pass straight through and are never held, so the test can poll the real state while a
    // write is parked.
    bool isLoginItemEnabled() const override { return inner_.isLoginItemEnabled(); }
    // Only writes that reach the wait after this call are parked; a write already past it finishes
    // normally.
    void hold() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    // Blocks the calling thread until some write has entered setLoginItemEnabled. `writing_` never
    // goes down, so after the first write this returns at once.
    void waitUntilWriting() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return writing_ > 0; });
    }
    // The flag is cleared under the lock and the notify is sent after it, so a woken writer
    // rechecks `holding_` and sees false.
    void release() {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
        }
        changed_.notify_all();
    }

private:
    LoginItem& inner_;
    std::mutex mutex_;
    std::condition_variable changed_;
    // Set by hold and cleared by release; every write waits while it is true.
    bool holding_ = false;
    // Number of writes started so far; it only grows.
    int writing_ = 0;
};

} // namespace

TEST_F(SettingsPanes, LeavingSettingsNeverWaitsForTheAutostartEntry) {
    // The wrapper sits between the model and the fixture's real autostart item, so the test
    // controls when the worker's write may finish.
    HeldLoginItem held(*autostart);
    ready(countedServices(&held));
    showWindow();
    SettingsView& view = openSettings(SettingsTab::general);
    auto* general = &pane<GeneralSettings>(view);
    ASSERT_TRUE(runUntil([&] { return !general->isChangingLoginItem(); }));

    // Holding before the click parks the worker inside the write this click starts.
    held.hold();
    general->openAtLoginBox()->click();
    // The test thread waits here, not the GUI; the write is on the worker, so this returns once
    // the worker is parked.
    held.waitUntilWriting();
    // The page goes while its toggle is still being written: the GUI thread goes on at once.
    model->setSection(AppSection::overview);
    drainEvents();
    // The page is already destroyed although its write is still parked, which shows that leaving
    // did not wait for it.
    EXPECT_EQ(settingsPage(), nullptr);
    held.release();
    // After release the parked worker finishes the real write, so the entry appears even though
    // its page is gone.
    ASSERT_TRUE(runUntil([&] { return held.isLoginItemEnabled(); })) << "the write still ends";
    EXPECT_TRUE(std::filesystem::exists(autostartEntry()));
    // The entry's lane is serial: once a read behind the write answers, nothing of the write still uses
    // `held`.
    EXPECT_TRUE(await(model->changeLoginItem(std::nullopt)));
}

TEST_F(SettingsPanes, UnattendedKeyForgetAndLock) {
    AppModel& m = showReady();
    ASSERT_FALSE(m.unattended());
    SettingsView& view = openSettings(SettingsTab::encryption);
    auto& encryption = pane<EncryptionSettings>(view);
    EXPECT_FALSE(encryption.forgetKeyButton()->isEnabled());
    // With no key in the keyring, the forget button is disabled and the status says backups need
    // the app unlocked.
    EXPECT_EQ(encryption.unattendedStatus()->text(), "Off: backups run while the app is unlocked");

    // Turning the switch on stores the key in the keyring off the GUI thread. The model reports
    // unattended only after that, hence the two waits in this order.
    encryption.unattendedSwitch()->click();
    ASSERT_TRUE(runUntil([&] { return storedKey().has_value(); }));
    ASSERT_TRUE(runUntil([&] { return m.unattended(); })) << "once the keyring has the key";
    drainEvents();
    EXPECT_EQ(encryption.unattendedStatus()->text(), "On: key stored in the keyring");
    EXPECT_TRUE(encryption.forgetKeyButton()->isEnabled());

    // Forgetting the key keeps the app unlocked.
    encryption.forgetKeyButton()->click();
    ASSERT_TRUE(runUntil([&] { return !storedKey().has_value(); }));
    ASSERT_TRUE(runUntil([&] { return !m.unattended(); }));
    drainEvents();
    EXPECT_FALSE(encryption.unattendedSwitch()->isOn());
    EXPECT_FALSE(encryption.forgetKeyButton()->isEnabled());
    // Forgetting removes only the keyring copy; the model still holds the key in memory and stays
    // ready.
    EXPECT_TRUE(m.keldraKey().has_value());
    EXPECT_EQ(m.phase(), AppPhase::ready);

    // "Cancel" changes nothing, also during a run.
    writeHomeFile("a.txt", "one");
    writeHomeFile("b.txt", "two");
    // A latency of 200 ms per portal request keeps the manual run alive long enough to open and
    // answer the lock question mid-run.
    control().setSettings({{"latency_ms", 200}});
    m.runBackup("Manual");
    ASSERT_TRUE(m.isRunning());
    // The lock button only opens a window-modal question; nothing changes until it is answered.
    encryption.lockButton()->click();
    EXPECT_EQ(encryption.lockConfirmation()->text(), "Lock the Keldra?");
    answer(encryption.lockConfirmation(), "Cancel");
    EXPECT_TRUE(m.isRunning());
    EXPECT_EQ(m.phase(), AppPhase::ready);

    // "Lock" stops the run and shows the unlock screen.
    encryption.lockButton()->click();
    answer(encryption.lockConfirmation(), "Lock");
    // Locking both switches to the unlock phase and ends the running flag, so the wait covers the
    // two together.
    EXPECT_TRUE(runUntil([&] { return m.phase() == AppPhase::unlock && !m.isRunning(); }));
    // Latency goes back to zero so the cancelled run can wind down quickly.
    control().setSettings({{"latency_ms", 0}});
    drainEvents();
    EXPECT_EQ(page(), nullptr) << "no shell while locked";
    EXPECT_FALSE(m.keldraKey().has_value());
    // The window stops showing the run at the click; the run is recorded once its task has wound down.
    ASSERT_TRUE(runUntil([&] { return m.lastRun().has_value(); }));
    EXPECT_EQ(m.lastRun()->status, RunStatus::cancelled);
}

TEST_F(SettingsPanes, AppearanceChoicesAreStoredAndReadBack) {
    AppModel& m = showReady();
    SettingsView& view = openSettings(SettingsTab::appearance);
    auto& appearance = pane<AppearanceSettings>(view);

    // Starting count of writes to the "ol.accent" key, so the click's own write can be told apart
    // from earlier ones.
    const int accentWrites = counted->writes("ol.accent");
    // Clicking the accent that is already chosen still writes it once.
    appearance.stylePicker()->accentSwatch(m.accent())->click();
    drainEvents();
    EXPECT_EQ(counted->writes("ol.accent"), accentWrites + 1) << "the same accent is written again";
    EXPECT_EQ(settingsPage()->tab(), SettingsTab::appearance) << "an accent keeps the tab";

    // Each step looks the page up again through settingsPage() instead of reusing `appearance`, so
    // the steps still reach the current pane if a choice rebuilds it. Index 2 of the popover
    // picker is the signal popover style.
    choose(*pane<AppearanceSettings>(*settingsPage()).popoverPicker(), 2);
    drainEvents();
    EXPECT_EQ(m.popoverStyle(), PopoverStyle::signal);
    pane<AppearanceSettings>(*settingsPage()).stylePicker()->accentSwatch(OLAccent::snow)->click();
    drainEvents();
    pane<AppearanceSettings>(*settingsPage()).stylePicker()->styleCard(OLStyle::signal)->click();
    drainEvents();
    EXPECT_EQ(m.style(), OLStyle::signal);
    EXPECT_EQ(settingsPage()->tab(), SettingsTab::appearance) << "a style change keeps the tab";

    // restart builds a new model over the same stored state, so all three choices must have been
    // persisted, not just held in memory.
    AppModel& again = restart();
    EXPECT_EQ(again.style(), OLStyle::signal);
    EXPECT_EQ(again.accent(), OLAccent::snow);
    EXPECT_EQ(again.popoverStyle(), PopoverStyle::signal);
}

TEST_F(SettingsPanes, AccountFiguresAndTexts) {
    AccountInfo account;
    StoredSession session{"token", {}, "session@example.com"};
    // With neither account nor session, the text falls back to an em dash.
    EXPECT_EQ(accountEmailText(std::nullopt, std::nullopt), "\u2014");
    EXPECT_EQ(accountEmailText(std::nullopt, session), "session@example.com");
    // An account whose e-mail is empty still falls back to the session's address.
    EXPECT_EQ(accountEmailText(account, session), "session@example.com") << "an account without e-mail";
    account.email = "account@example.com";
    EXPECT_EQ(accountEmailText(account, session), "account@example.com");
    // With no account, the plan text falls back to the bare product word.
    EXPECT_EQ(accountPlanText(std::nullopt), "Keldra");

    struct Use {
        std::int64_t used, quota;
        double fraction;
        bool nearlyFull;
    };
    // The fraction is used over quota, capped at 1: 120/100 gives 1.0. From 90% on it is nearly
    // full, so 90/100 is and 50/100 is not. A zero quota gives fraction 0 and not nearly full,
    // instead of dividing by zero.
    for (const Use& u : {Use{50, 100, 0.5, false}, Use{95, 100, 0.95, true}, Use{120, 100, 1.0, true},
                         Use{90, 100, 0.9, true}, Use{5, 0, 0, false}}) {
        const StorageUse use = storageUse(u.used, u.quota);
        EXPECT_DOUBLE_EQ(use.fraction, u.fraction) << u.used << "/" << u.quota;
        EXPECT_EQ(use.nearlyFull, u.nearlyFull) << u.used << "/" << u.quota;
    }

    // The limit is in MB and is shown in bytes, so it is multiplied by 1,048,576 = 2^20. At 2^43−1
    // MB that gives 2^63−2^20 bytes, which still fits in int64_t; one MB more would reach 2^63. So
    // that value, zero, negatives and no value all show the no-limit text. 5120 MB is
    // 5,368,709,120 bytes.
    const std::int64_t largest = (std::int64_t{1} << 43) - 1;
    for (const auto& [limit, text] : std::vector<std::pair<std::optional<std::int64_t>, std::string>>{
             {5120, formatByteCount(5368709120) + " per file on your plan"},
             {largest, formatByteCount(largest * 1'048'576) + " per file on your plan"},
             {largest + 1, "No per-file limit reported"},
             {0, "No per-file limit reported"},
             {-3, "No per-file limit reported"},
             {std::nullopt, "No per-file limit reported"}}) {
        EXPECT_EQ(perFileLimitText(limit), text);
    }
    EXPECT_EQ(appVersionText("1.0", "1"), "App 1.0 (1)");
}

TEST_F(SettingsPanes, AccountShowsThePortalsWordsAndSignsOut) {
    showReady();
    // The portal is given a plan name with markup, to check that the pane shows it as typed.
    control().updateAccount({{"email", email}, {"plan_name", "<i>Pro</i>"}});
    // Restarting makes the new model fetch the account from the portal, so the pane is built from
    // the portal's answer.
    restart();
    AppModel& m = showWindow();
    ASSERT_TRUE(runUntil([&] { return m.account() && m.account()->planName == "<i>Pro</i>"; }));
    SettingsView& view = openSettings(SettingsTab::account);
    auto& account = pane<AccountSettings>(view);
    EXPECT_EQ(account.emailText()->text().toStdString(), email);
    // The address can be selected and copied.
    QLabel* address = account.emailText();
    // Plain text format is what keeps "<i>Pro</i>" from being rendered as italics in the plan
    // label and keeps the address selectable as typed.
    EXPECT_EQ(address->textFormat(), Qt::PlainText);
    address->setFocus();
    address->setSelection(0, static_cast<int>(address->text().size()));
    // Selecting the whole address and sending the platform's Copy sequence must put it on the
    // clipboard.
    QTest::keySequence(address, QKeySequence::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), email);
    EXPECT_EQ(account.planText()->text(), "<i>Pro</i>") << "shown as typed";
    EXPECT_TRUE(account.storageRow()->isVisibleTo(&account));
    EXPECT_EQ(account.computerRow()->labelText()->text(), "This computer");

    account.managePlanButton()->click();
    account.openInBrowserButton()->click();
    // The fixture's opener records each URL; the order follows the order of the two clicks.
    EXPECT_EQ(urlOpener.opened, (std::vector<std::string>{portalServicesURL(), portalKeldraURL()}));

    account.signOutButton()->click();
    EXPECT_EQ(account.signOutConfirmation()->text(), "Sign out of Orlivane Keldra?");
    // Signing out must clear both the session and the unattended key from the keyring.
    answer(account.signOutConfirmation(), "Sign out");
    EXPECT_TRUE(runUntil([&] { return m.phase() == AppPhase::signedOut; }));
    EXPECT_FALSE(secrets.read(sessionAccount).has_value());
    EXPECT_FALSE(storedKey().has_value());
}

TEST_F(SettingsPanes, StorageRowsFollowTheStatus) {
    AppModel& m = showReady();
    SettingsView& view = openSettings(SettingsTab::account);
    auto& account = pane<AccountSettings>(view);
    // Builds a portal status; with no limit, maxFileSizeMb keeps its default, which is how the
    // no-limit case is made.
    const auto status = [](std::int64_t used, std::int64_t quota, std::optional<std::int64_t> limit) {
        KeldraStatus s;
        s.usedBytes = FlexInt(used);
        s.quotaBytes = FlexInt(quota);
        if (limit) {
            s.maxFileSizeMb = FlexInt(*limit);
        }
        return s;
    };

    // Without any status, both storage rows are hidden instead of showing zeros.
    AppModelTestAccess::setKeldraStatus(m, std::nullopt);
    drainEvents();
    EXPECT_FALSE(account.storageRow()->isVisibleTo(&account));
    EXPECT_FALSE(account.largestFileRow()->isVisibleTo(&account));

    // 50 GB of 100 GB gives a fraction of 0.5; the 5120 MB limit shows as 5,368,709,120 bytes.
    AppModelTestAccess::setKeldraStatus(m, status(50'000'000'000, 100'000'000'000, 5120));
    drainEvents();
    EXPECT_TRUE(account.storageRow()->isVisibleTo(&account));
    EXPECT_DOUBLE_EQ(account.storageBar()->fraction(), 0.5);
    EXPECT_EQ(account.usageText()->text().toStdString(),
              formatByteCount(50'000'000'000) + " of " + formatByteCount(100'000'000'000) +
                  " used \u00B7 shared with the web Keldra, including old versions");
    EXPECT_EQ(account.perFileText()->text().toStdString(),
              formatByteCount(5368709120) + " per file on your plan");
    EXPECT_EQ(account.storageBar()->maximumWidth(), 360);
    // The bar takes the row's width up to 360 and gives way in a narrow pane.
    for (const auto& [paneWidth, barWidth] : {std::pair{900, 360}, std::pair{430, 0}}) {
        // A standalone pane of the given width isolates its layout from the window. At 900 the bar
        // reaches its 360 cap. At 430 it shrinks, and only staying between 0 and 360 and inside
        // the pane is required.
        AccountSettings alone(m);
        alone.resize(paneWidth, 700);
        alone.show();
        drainEvents();
        // The bar's rectangle in pane coordinates, so its right edge can be compared with the
        // pane's width.
        const QRect bar(alone.storageBar()->mapTo(&alone, QPoint(0, 0)), alone.storageBar()->size());
        if (barWidth > 0) {
            EXPECT_EQ(bar.width(), barWidth);
        } else {
            EXPECT_LT(bar.width(), 360) << paneWidth;
            EXPECT_GT(bar.width(), 0) << paneWidth;
        }
        EXPECT_LE(bar.right(), alone.width()) << "never past the pane's edge at " << paneWidth;
    }

    // Using more than the quota caps the bar at full, and a zero limit shows the no-limit text.
    AppModelTestAccess::setKeldraStatus(m, status(120, 100, 0));
    drainEvents();
    EXPECT_DOUBLE_EQ(account.storageBar()->fraction(), 1.0);
    EXPECT_EQ(account.perFileText()->text(), "No per-file limit reported");
    // A zero quota leaves the bar empty rather than dividing by zero.
    AppModelTestAccess::setKeldraStatus(m, status(120, 0, std::nullopt));
    drainEvents();
    EXPECT_DOUBLE_EQ(account.storageBar()->fraction(), 0.0);
    EXPECT_EQ(account.perFileText()->text(), "No per-file limit reported");
}

} // namespace
} // namespace keldra::test

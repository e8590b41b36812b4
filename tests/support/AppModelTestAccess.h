/*
 * A set of static forwarders, one per AppModel setter plus two getters for its lanes. Each takes
 * the model by reference and hands the value straight to the model's own method of the same name,
 * so a test writes AppModelTestAccess::setStyle(model, value) with no instance of this struct.
 * Values arrive by value and go on with std::move where the type is not a plain scalar or time
 * point. Nothing here keeps state or checks its arguments; every rule about what a value may be
 * belongs to the model itself.
 */
#pragma once

#include "app/model/AppModel.h"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace keldra {

// The tests' one way to set what the application model otherwise only sets itself: its wiring, the account's
// state, its run and its reminders' memory. Each call is the model's own plain setter (announces a real
// change and writes nothing else).
struct AppModelTestAccess {
    static void setStyle(AppModel& m, OLStyle value) { m.setStyle(value); }
    static void setAccent(AppModel& m, OLAccent value) { m.setAccent(value); }
    static void setPopoverStyle(AppModel& m, PopoverStyle value) { m.setPopoverStyle(value); }
    // Passing std::nullopt hands the model an empty session, the same way the other optional
    // setters below take nullopt.
    static void setSession(AppModel& m, std::optional<StoredSession> value) {
        m.setSession(std::move(value));
    }
    static void setKeldraStatus(AppModel& m, std::optional<KeldraStatus> value) {
        m.setKeldraStatus(std::move(value));
    }
    static void setKeldraKey(AppModel& m, std::optional<KeldraKey> value) {
        m.setKeldraKey(std::move(value));
    }
    static void setUnattended(AppModel& m, bool value) { m.setUnattended(value); }
    static void setSettings(AppModel& m, BackupSettings value) { m.setSettings(std::move(value)); }
    static void setSources(AppModel& m, std::vector<BackupSource> value) { m.setSources(std::move(value)); }
    static void setDestinations(AppModel& m, std::vector<LocalDestination> value) {
        m.setDestinations(std::move(value));
    }
    // The whole drive-state collection is handed over at once; editDriveState below changes one
    // drive's entry by its id instead.
    static void setDriveStates(AppModel& m, AppModel::DriveStates value) {
        m.setDriveStates(std::move(value));
    }
    // The edit function is passed on by const reference and is not copied here; the model decides
    // what happens when id names no drive.
    static void editDriveState(AppModel& m, const std::string& id,
                               const std::function<void(DriveState&)>& edit) {
        m.editDriveState(id, edit);
    }
    static void setIsRunning(AppModel& m, bool value) { m.setIsRunning(value); }
    static void setLastRun(AppModel& m, std::optional<RunRecord> value) { m.setLastRun(std::move(value)); }
    // Time points are passed as they are, without std::move, like the other trivially copied
    // values here.
    static void setLastSuccess(AppModel& m, std::optional<SystemTime> value) { m.setLastSuccess(value); }
    static void setLastAttempt(AppModel& m, std::optional<SystemTime> value) { m.setLastAttempt(value); }
    static void setLastAttemptFailed(AppModel& m, bool value) { m.setLastAttemptFailed(value); }
    static void setPausedByUser(AppModel& m, bool value) { m.setPausedByUser(value); }
    static void setReview(AppModel& m, std::optional<MassChangeReview> value) {
        m.setReview(std::move(value));
    }
    static void setBlock(AppModel& m, std::optional<BlockReason> value) { m.setBlock(std::move(value)); }
    static void setStorageFull(AppModel& m, bool value) { m.setStorageFull(value); }
    static void setUnavailableSources(AppModel& m, AppModel::Availabilities value) {
        m.setUnavailableSources(std::move(value));
    }
    static void setGeoRule(AppModel& m, GeoGuard::Rule value) { m.setGeoRule(std::move(value)); }
    // A shared_ptr is handed over, so a test that keeps its own copy still reaches the same index
    // object the model was given.
    static void setIndex(AppModel& m, std::shared_ptr<BackupIndex> value) { m.setIndex(std::move(value)); }
    // As with setIndex, the test and the model end up holding the same engine object when the test
    // keeps its pointer.
    static void setEngine(AppModel& m, std::shared_ptr<BackupEngine> value) { m.setEngine(std::move(value)); }
    static void setIsWorking(AppModel& m, bool value) { m.setIsWorking(value); }
    static void setVerifierState(AppModel& m, VerifierState value) { m.setVerifierState(std::move(value)); }
    static void setProgress(AppModel& m, RunProgress value) { m.setProgress(std::move(value)); }
    static void setCurrentSpeed(AppModel& m, double value) { m.setCurrentSpeed(value); }
    static void setIsOnline(AppModel& m, bool value) { m.setIsOnline(value); }
    static void setTrayFrame(AppModel& m, bool value) { m.setTrayFrame(value); }
    static void setRestartAfterRun(AppModel& m, bool value) { m.setRestartAfterRun(value); }
    static void setLockedNoticePosted(AppModel& m, bool value) { m.setLockedNoticePosted(value); }
    static void setVerifierAbsentStreak(AppModel& m, int value) { m.setVerifierAbsentStreak(value); }
    // std::set keeps each string once, so duplicates in the list a test builds collapse before the
    // model sees them.
    static void setKeyMismatchNotified(AppModel& m, std::set<std::string> value) {
        m.setKeyMismatchNotified(std::move(value));
    }
    static void setLastStaleNotice(AppModel& m, std::optional<SystemTime> value) {
        m.setLastStaleNotice(std::move(value));
    }
    // The lanes that own the account's index and the drives' indexes.
    static std::shared_ptr<SerialLane> indexLane(const AppModel& m) { return m.indexLane_; }
    static std::shared_ptr<SerialLane> driveIndexLane(const AppModel& m) { return m.driveIndexLane_; }
};

} // namespace keldra

#pragma once
// Tells a screen reader, once each, what changes in the main window without the user's doing: a run that
// starts ("Backing up…"), ends (the state it leaves: "Protected", what needs attention, a full Keldra) or
// pauses, whatever the window shows; a copy to a drive that starts ("Copying to Travel…") and ends, in its
// own words ("Travel: 120 copied (4.2 MB)", or what went wrong), whatever state the Keldra stands in; and a
// notice that comes to the top of the pages ("Keldra storage is full"). A notice is told when it comes to
// apply, not again as the pages change under it nor when it shows again after another notice stood over it; a
// state is told on a change, not at every figure of a run.

#include "app/model/BackupHealth.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

class QWidget;

namespace keldra {

class AppModelView;
class OLText;

class StatusAnnouncer : public QObject {
    Q_OBJECT
public:
    StatusAnnouncer(AppModelView& app, QWidget* window);

    // The main window's screen arrived (a phase, the window's first showing), told by `heading` (none when
    // it has none). The first look at the main window is taken here: nothing is told of its state (the
    // screen arriving tells it) but a run already going, unless the heading told that already (the signal
    // Overview's status word). Then what changed since last seen.
    void arrived(const OLText* heading);
    // Tells what changed since last seen, once the main window has arrived.
    void observe();

private:
    // As the run stops: the words of its end, kept for the turn's end in case the next run has begun.
    void noteRunEnd();
    // The drive copies that ended and began since last seen, in their own words.
    void tellDriveEnds(const std::set<std::string>& copying);
    void tellDriveStarts(const std::set<std::string>& copying);
    void observeNotices();

    AppModelView& app_;
    QWidget* window_;
    // The main window's screen arrived since it last left the ready phase.
    bool arrived_ = false;
    // Its heading told the state it arrived in.
    bool headingToldState_ = false;
    // The state last seen while the main window was shown; none on another screen.
    std::optional<BackupHealth::Kind> health_;
    // The end of a run seen stopping during this turn, in its words (empty: its drive copies told it).
    std::optional<QString> ended_;
    // The drives being copied to when last seen, by id, each with the run the history tallied last as its
    // copy began: a copy that ends with a run of its own tallied is told by it.
    std::map<std::string, std::optional<std::int64_t>> copying_;
    // The notices told that have applied ever since, by id: the title told.
    std::map<std::string, std::string> notices_;
};

} // namespace keldra

#pragma once
// Tells a screen reader, once each, what changes in the main window without the user's doing: a run that
// starts ("Backing up…"), ends (the state it leaves: "Protected", what needs attention, a full Keldra) or
// pauses, whatever the window shows, and a notice that comes to the top of the pages ("Keldra storage is
// full"). A notice is told when it comes to apply, not again as the pages change under it nor when it shows
// again after another notice stood over it; a state is told on a change, not at every figure of a run.

#include "app/model/BackupHealth.h"

#include <QObject>
#include <QString>
#include <map>
#include <optional>
#include <string>

class QWidget;

namespace keldra {

class AppModelView;

class StatusAnnouncer : public QObject {
    Q_OBJECT
public:
    StatusAnnouncer(AppModelView& app, QWidget* window);

    // Tells what changed since last seen. At a first look at a state nothing is told (the page arriving
    // tells it) but a run already going.
    void observe();

private:
    // As the run stops: the words of its end, kept for the turn's end in case the next run has begun.
    void noteRunEnd();
    void observeNotices();

    AppModelView& app_;
    QWidget* window_;
    // The state last seen while the main window was shown; none on another screen.
    std::optional<BackupHealth::Kind> health_;
    // The end of a run seen stopping during this turn, in its words.
    std::optional<QString> ended_;
    // The notices told that have applied ever since, by id: the title told.
    std::map<std::string, std::string> notices_;
};

} // namespace keldra

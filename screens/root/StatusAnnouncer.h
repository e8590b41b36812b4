#pragma once
// Tells a screen reader, once each, what changes in the main window without the user's doing: a run that
// starts ("Backing up…"), ends ("Protected", what needs attention) or pauses, and a notice that appears at
// the top of the pages ("Keldra storage is full"). A notice that stands is told when it first shows, not
// again as the pages change under it; a state is told on a change, not at every figure of a run.

#include "app/model/BackupHealth.h"

#include <QObject>
#include <optional>
#include <string>

class QWidget;

namespace keldra {

class AppModelView;

class StatusAnnouncer : public QObject {
    Q_OBJECT
public:
    StatusAnnouncer(AppModelView& app, QWidget* window);

    // Tells what changed since last seen (nothing at a first look at a state: the page arriving tells it).
    void observe();

private:
    AppModelView& app_;
    QWidget* window_;
    // The state last seen while the main window was shown; none on another screen.
    std::optional<BackupHealth::Kind> health_;
    // The notice last told (its id and title); empty while none is shown.
    std::string banner_;
};

} // namespace keldra

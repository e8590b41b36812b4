#pragma once
// The Activity page: every recorded run in a list, the selected run's figures and what it could not back
// up, a live card while a run is going and this launch's log. The header carries the one action: "Pause"
// while a run is going, "Back up now" when one can start, else nothing.
//
// The view holds only the selection and the failures loaded for it. Failures load off the UI thread and
// only the newest selection's answer is shown. The run going on is shown from the model's tally: its
// figures so far and its failures as they are recorded; as it ends, its failures are read from the history. A
// run a command names (AppModelView::activityRun) is selected and stays so while newer runs arrive, until the
// next run starts.

#include "app/async/NextTurn.h"
#include "core/index/IndexRows.h"
#include "design/focus/ArrivalFocus.h"
#include "design/theme/OLWidget.h"

#include <QPointer>
#include <optional>
#include <qcoro/qcorotask.h>
#include <vector>

class QBoxLayout;
class QVBoxLayout;

namespace keldra {

class AppModelView;
class DataList;
class OLButton;
class OLCard;
class OLProgressBar;
class OLText;
class RunColumnHeader;
class RunDetailCard;
class RunList;
class RunLogList;
class RunRow;
struct RunDetail;
class TransparentScroll;

class ActivityView : public OLWidget, public LinkTarget {
    Q_OBJECT
public:
    explicit ActivityView(AppModelView& app, QWidget* parent = nullptr);

    std::optional<std::int64_t> selectedID() const { return selectedID_; }
    const std::vector<RunFailure>& failures() const { return failures_.first; }
    // Selects a run as a click on its row does.
    void select(std::optional<std::int64_t> runID);
    // What a link to Activity points at: the row of the run shown.
    QWidget* linkTarget() const override;

    // For tests and the gallery.
    OLButton* pauseButton() const { return pause_; }
    OLButton* backUpButton() const { return backUp_; }
    // The run rows built (those that show, and the selected run's), in the runs' order.
    std::vector<RunRow*> rows() const;
    RunList* runList() const { return runList_; }
    OLText* emptyText() const { return empty_; }
    QWidget* liveCard() const;
    OLText* livePercent() const { return percent_; }
    OLProgressBar* liveBar() const { return bar_; }
    OLText* liveLine() const { return liveLine_; }
    // The detail card of the selected run; none when the selection is not among the runs.
    QWidget* detailCard() const;
    // The failure rows made and the heading above them (none without failures). The rows are made as far
    // as a screen below what the column shows, and further as it scrolls (addFailureRowsInReach).
    int failureRowCount() const;
    OLText* failuresLabel() const;
    RunLogList* logList() const { return log_; }
    // Whether the live card, the detail and the log stand below the run list (a narrow page).
    bool isSideBelow() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int listMinimumWidth() const;
    void arrange();
    // Puts the side column below the list, in the page's one scroll, or beside it in a scroll of its own.
    void placeSide(bool below);
    void updateHeaderAction();
    void rebuildRows();
    void onRunsChanged();
    void updateLiveCard();
    // The run going on changed: its card follows, and once it has ended its failures are read again.
    void followRun();
    void rebuildDetail();
    // Takes the run a command named from the model.
    std::optional<std::int64_t> takeNamedRun();
    bool isListed(std::int64_t runID) const;
    // Selects the named run once the history lists it, and gives its row focus when the command asked.
    void showNamedRun();
    // A run picked on its row (by pointer, Space or Return).
    void pick(std::int64_t runID);
    static QCoro::Task<> loadFailures(QPointer<ActivityView> view, AppModelView* app, std::int64_t runID,
                                      std::uint64_t serial);

    AppModelView& app_;
    std::optional<std::int64_t> selectedID_;
    RunFailures failures_;
    std::optional<std::int64_t> firstID_;
    std::optional<std::int64_t> named_;
    bool focusNamed_ = false;
    std::uint64_t loadSerial_ = 0;

    OLButton* pause_;
    OLButton* backUp_;
    QBoxLayout* body_;
    QVBoxLayout* left_;
    TransparentScroll* pageScroll_;
    QWidget* side_;
    TransparentScroll* sideScroll_;
    RunList* runList_;
    RunColumnHeader* header_;
    // The result column's width, as the runs listed need it.
    int resultWidth_ = 0;
    QWidget* emptyHolder_;
    OLText* empty_;
    QVBoxLayout* sideLayout_;
    OLCard* live_;
    OLText* percent_;
    OLProgressBar* bar_;
    OLText* liveLine_;
    QPointer<RunDetailCard> detail_;
    // The card shows the failures of the run tallied (until the history's answer comes once it ended).
    bool tallied_ = false;
    bool endRead_ = false;
    // What the card of `run` shows.
    RunDetail detailOf(const RunRecord& run) const;
    // Makes the card's failure rows as far as a screen below what its column shows.
    void addFailureRowsInReach();
    // Makes the log's rows as far as a screen below what its column shows, as the failure rows: the page
    // made anew during a flood makes a screenful of its 40 rows, and more as the column scrolls.
    void addLogRowsInReach();
    // Makes the failure and log rows come into reach on the next turn.
    NextTurn moreRows_;
    RunLogList* log_;
};

} // namespace keldra

#pragma once
// Activity's run list: a scroll area as tall as every run's row, holding rows only for the runs that show
// (and the selected run's, so Tab can land on it). A row is kept by its run's id while that run stays in
// view and is reused for another run when it scrolls out, so a history of hundreds of runs costs a
// screenful of widgets. Where the page scrolls as one, the list has no scroll of its own: it is as tall as
// its rows and builds those of the part the page shows.
//
// The run going on is shown from the model's tally, its figures so far: its row, when built, follows each
// tick in place (followTally).
//
// The list is one Tab stop, on the selected run; arrows, Page Up/Down, Home and End move between runs,
// selecting each, and scroll it into view.

#include "core/index/IndexRows.h"
#include "design/text/OLText.h"
#include "screens/common/TransparentScroll.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace keldra {

class RunRow;
class RunTally;

class RunList : public TransparentScroll {
    Q_OBJECT
public:
    // `select` gets the id of a run the user picked (by pointer, Space or Return, or an arrow key). `tally`
    // (the model's) holds the figures of the run going on, or of the last one as it ended.
    RunList(std::function<void(std::int64_t)> select, const RunTally& tally, QWidget* parent = nullptr);

    void setRuns(const std::vector<RunRecord>& runs, SystemTime now);
    // The tally changed (at `now`): the tallied run's row shows its figures so far, or as it ended.
    void followTally(SystemTime now);
    void setSelected(std::optional<std::int64_t> runID);

    // The rows built, in the runs' order, and the row of one run when it is built.
    std::vector<RunRow*> rows() const;
    RunRow* rowOf(std::int64_t runID) const;
    // The started cell's least width over every run, built or not (RunRow::startedMinimumWidth).
    int startedMinimumWidth() const { return startedWidth_; }
    // The width the widest result listed needs (every result a run going on may end with, while one is).
    int resultMinimumWidth() const { return resultNeeded_; }
    // The result column's width, the rows' and the header's.
    void setResultWidth(int width);
    // What gives each trigger its shorter forms (a drive's name told apart by its folder); the rows take
    // them again.
    void setTriggerForms(std::function<std::vector<OLTextForm>(const std::string&)> forms);
    // Builds the row of the run at `index`, scrolls it into view and gives it keyboard focus.
    void focusRun(std::size_t index);

    // The scroll area of the page the list stands in, followed while the list grows into it.
    void followPage(QScrollArea* page);
    // Whether the list is as tall as its rows and scrolls with the page (else it scrolls itself).
    void setGrown(bool grown);
    bool isGrown() const { return grown_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::optional<std::size_t> indexOf(std::int64_t runID) const;
    // The part of the rows' host that shows, in the host's coordinates.
    QRect shownPart() const;
    void updateHeight();
    void placeRows();
    RunRow* focusedRow() const;
    // Shows `run` on `row`, from the tally when it is the run tallied.
    void show(RunRow* row, const RunRecord& run) const;

    std::function<void(std::int64_t)> select_;
    const RunTally& tally_;
    // The model's clock at its last tick, for how long the run going on has taken.
    SystemTime clock_{};
    QWidget* host_;
    // Measures start times and triggers; never shown.
    RunRow* probe_ = nullptr;
    std::vector<RunRecord> runs_;
    SystemTime now_{};
    std::optional<std::int64_t> selected_;
    // Built rows by position in `runs_`.
    std::vector<std::pair<std::size_t, RunRow*>> built_;
    int startedWidth_ = 0;
    int resultNeeded_ = 0;
    int resultWidth_ = 0;
    std::function<std::vector<OLTextForm>(const std::string&)> triggerForms_;
    // Each trigger's forms, made once.
    mutable std::map<std::string, std::vector<OLTextForm>> formsOf_;
    // The width each start time and trigger needs, measured once: the probe row is renamed only for a text
    // not met before, and each of its renames is told to a reader like any other.
    std::map<QString, int> measured_;
    QScrollArea* page_ = nullptr;
    bool grown_ = false;
};

} // namespace keldra

#pragma once
// The newest lines of the run log, newest first: time of day, a tone symbol and the text (two lines at
// most), each row ruled below; "No activity yet." when the log is empty.

#include "core/events/LogLine.h"
#include "design/data/RuledList.h"

#include <deque>
#include <vector>

namespace keldra {

class RunLogList : public RuledList {
    Q_OBJECT
public:
    RunLogList(const std::vector<LogLine>& lines, int limit, QWidget* parent = nullptr);
    // Makes rows for the newest `reach` lines only, until reachRows asks for more: a page that shows the
    // list in a scroll makes the rows it can show rather than all of them at once.
    RunLogList(const std::vector<LogLine>& lines, int limit, int reach, QWidget* parent);

    // Shows the newest of `lines`. A log that grew at its end gets a row on top for each new line and loses
    // its oldest rows past the limit; the other rows stay as they are. Any other change (more new lines than
    // rows, another log) shows its lines in the rows there are, making or deleting only the rows the count
    // differs by.
    void setLines(const std::vector<LogLine>& lines);
    // The texts of the rows shown, top to bottom (tests, the screens).
    QStringList shownTexts() const;
    int rowCount() const;
    // Makes rows for the newest `reach` lines (never fewer than made), below those made, in their order.
    void reachRows(int reach);
    // How many of the lines within the limit have no row yet.
    int unmadeRows() const;

private:
    // Brings the rows up to `lines` row by row; false when the rows shown are not the lines just before
    // the new ones (the log was cleared, or more lines came than rows are shown).
    bool follow(const std::vector<LogLine>& lines);
    void refill(const std::vector<LogLine>& lines);

    // How many rows are made: the limit, or the reach where less.
    std::size_t rowLimit() const;

    // The lines shown, top (newest) first.
    std::deque<LogLine> shown_;
    // The newest lines within the limit, newest first: those a greater reach shows.
    std::vector<LogLine> newest_;
    std::size_t limit_;
    std::size_t reach_;
};

// The time of day with its seconds in the time format in force ("10:45:59 PM", "22:45:59").
QString logTimeOfDay(SystemTime date);

} // namespace keldra

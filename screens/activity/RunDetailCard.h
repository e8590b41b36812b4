#pragma once
// The card of the run selected on Activity: its start and status, its message, its figures and the files it
// could not back up. A run going on changes it many times a second and its end changes it again: it is
// updated in place, each part setting only what differs, since a card made anew is told to a reader whole.

#include "core/index/IndexRows.h"
#include "design/data/DataRowModel.h"
#include "design/layout/OLCard.h"
#include "design/text/OLText.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QScrollArea;
class QVBoxLayout;

namespace keldra {

class DataList;
class OLText;
class StatusChip;

// What the card shows of a run.
struct RunDetail {
    RunRecord run;
    std::string started;
    std::vector<DataRowModel> rows;
    // How many files the run could not back up, and the first of them (as many as are drawn).
    std::size_t failureCount = 0;
    std::vector<RunFailure> failuresShown;
    // The trigger's shorter forms (a drive told apart by its folder), drawn where it does not fit.
    std::vector<OLTextForm> triggerForms;
};

class RunDetailCard : public OLCard {
    Q_OBJECT
public:
    // `reveal` shows a failure's file in the file manager.
    RunDetailCard(RunDetail detail, std::function<void(const RunFailure&)> reveal, QWidget* parent = nullptr);

    // Shows `detail` in place; false when it cannot (another run, failures other than those shown before
    // them) and the card must be made again.
    bool update(RunDetail detail);
    const RunDetail& detail() const { return shown_; }

    // Makes the failure rows as far as a screen below what `column` shows: a card shown during a flood of
    // refused files makes, and tells a reader of, the rows in reach rather than all of them, and answers the
    // next key sooner. Scrolling, a row taking focus or a taller column makes more.
    void addFailureRowsInReach(const QScrollArea* column);
    // The failure rows made and the heading above them (none without failures).
    int failureRowCount() const { return failureRows_; }
    OLText* failuresLabel() const { return failuresLabel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showTriggerForms();
    // The run's message under its start time, when it has one.
    void showMessage();
    void addFailureSection();
    // Adds up to `count` failure rows after those made.
    void addFailureRows(std::size_t count);

    RunDetail shown_;
    std::function<void(const RunFailure&)> reveal_;
    QVBoxLayout* layout_;
    OLText* started_;
    StatusChip* chip_;
    OLText* message_ = nullptr;
    DataList* rows_;
    OLText* failuresLabel_ = nullptr;
    QVBoxLayout* failureList_ = nullptr;
    int failureRows_ = 0;
};

} // namespace keldra

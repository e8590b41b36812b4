#pragma once
// One recorded run in the Activity list: start time and trigger, a status dot and title, what was
// uploaded and how long it took, in columns that line up with RunColumnHeader. Clicking it selects it.
// It reads to a screen reader as a button that is selected while its run is the one shown.

#include "core/index/IndexRows.h"
#include "design/access/OLAccessibleControl.h"
#include "design/text/OLText.h"
#include "design/theme/OLWidget.h"

#include <functional>
#include <optional>

namespace keldra {

// The columns' widths and spacing, shared by the header and the rows. The result column is as wide as the
// widest result listed needs, at most runResultWidth: what it leaves goes to the trigger.
inline constexpr int runResultWidth = 170;
inline constexpr int runUploadedWidth = 110;
inline constexpr int runTookWidth = 70;

inline constexpr int runRowHeight = 48;
// The least a trigger cut to fit keeps (a drive told by its folder: "Manual · Backup (~/drives/b/Backup)").
inline constexpr int runTriggerFloor = 120;

class RunRow : public OLWidget, public OLAccessibleControl {
    Q_OBJECT
public:
    // `now` is the model's clock, for "Today …" and "Yesterday …". `action` gets the id of the run the
    // row shows when it is pressed.
    RunRow(const RunRecord& run, bool selected, SystemTime now, std::function<void(std::int64_t)> action,
           QWidget* parent = nullptr);

    const RunRecord& run() const { return run_; }
    // Shows `run` in place (the same run recorded again, its figures so far, or another run when the row is
    // reused for it); `clock`, for the run going on, tells how long it has taken so far. The run going on
    // is shown again at every tick: a text is set, and a reader told, only when it changed.
    void setRun(const RunRecord& run, SystemTime now, std::optional<SystemTime> clock = std::nullopt);
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isHovering() const { return hovering_; }

    // The started cell's least width: its start time whole, its trigger whole up to runTriggerFloor, cut
    // with "…" past it.
    int startedMinimumWidth() const;
    // The width the result cell needs for `status`'s title whole.
    int resultMinimumWidth(RunStatus status) const;
    void setResultWidth(int width);
    // The shorter forms the trigger is drawn in where it does not fit (a drive told apart by its folder).
    void setTriggerForms(std::vector<OLTextForm> forms);
    const OLText* triggerText() const { return trigger_; }
    QString startedText() const;
    QString resultText() const;
    QString uploadedText() const;
    QString tookText() const;

    OLAccessibleDescription accessibleDescription() const override;
    void accessiblePress() override;
    bool hasAccessiblePress() const override { return true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    RunRecord run_;
    SystemTime now_;
    std::optional<SystemTime> clock_;
    bool selected_;
    std::function<void(std::int64_t)> action_;
    bool hovering_ = false;
    OLText* started_;
    OLText* trigger_;
    QWidget* dot_;
    QWidget* resultCell_;
    OLText* result_;
    OLText* uploaded_;
    OLText* took_;
};

// The titles over the run list: "Started", "Result", "Uploaded", "Took", ruled below.
class RunColumnHeader : public OLWidget {
    Q_OBJECT
public:
    explicit RunColumnHeader(QWidget* parent = nullptr);

    // The "Result" title's own width, the least the column takes.
    int resultTitleWidth() const;
    void setResultWidth(int width);

protected:
    void applyTheme(const OLTheme& theme) override;
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<OLText*> labels_;
};

} // namespace keldra

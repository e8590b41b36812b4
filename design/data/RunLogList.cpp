#include "design/data/RunLogList.h"

#include "core/events/Formatters.h"
#include "design/icon/OLIcon.h"
#include "design/text/OLText.h"
#include "design/theme/OLColor.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <optional>

namespace keldra {

namespace {

struct ToneLook {
    QString symbol;
    OLRgba symbolColor;
    OLRgba textColor;
    // What the symbol says, for a screen reader; none for the plain line's dot.
    QString meaning;
};

ToneLook lookOf(LogLine::Tone tone) {
    switch (tone) {
    case LogLine::Tone::info:
        return {QStringLiteral("\u00B7"), OLColor::textMuted, OLColor::textSecondary, {}};
    case LogLine::Tone::ok:
        return {QStringLiteral("\u2713"), OLColor::toneSecure, OLColor::textSecondary,
                QStringLiteral("Done")};
    case LogLine::Tone::warning:
        return {QStringLiteral("!"), OLColor::toneWarning, OLColor::toneWarning, QStringLiteral("Warning")};
    case LogLine::Tone::error:
        return {QStringLiteral("\u2715"), OLColor::textError, OLColor::textError, QStringLiteral("Error")};
    }
    return {QStringLiteral("\u00B7"), OLColor::textMuted, OLColor::textSecondary, {}};
}

class LogRow : public QWidget {
public:
    LogRow(const LogLine& line, QWidget* parent)
        : QWidget(parent), time_(new OLText({}, OLTextStyle::mono, OLColor::textMuted, this)),
          symbol_(new OLText({}, OLTextStyle::mono, OLColor::textMuted, this)),
          text_(new OLText({}, OLTextStyle::mono, OLColor::textSecondary, this)) {
        time_->setMaxLines(1);
        time_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        symbol_->setFixedWidth(10);
        symbol_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // As many lines as the text needs: a narrow column must not cut a path or an error's reason.
        text_->setMaxLines(0);
        text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 10, 0, 10);
        layout->setSpacing(14);
        // All three share one style, so their first baselines line up when their tops do.
        layout->addWidget(time_, 0, Qt::AlignTop);
        layout->addWidget(symbol_, 0, Qt::AlignTop);
        layout->addWidget(text_, 1, Qt::AlignTop);
        showLine(line);
    }

    // Shows `line` in this row: a burst of lines refills the rows there are rather than making new ones.
    // Only what differs is set, so a reader is told a name only when it changes.
    void showLine(const LogLine& line) {
        time_->setText(logTimeOfDay(line.date));
        if (!tone_ || *tone_ != line.tone) {
            const ToneLook look = lookOf(line.tone);
            symbol_->setText(look.symbol);
            symbol_->setColor(look.symbolColor);
            // Read as its meaning, not as a bare mark; the plain line's dot is not read at all.
            if (look.meaning.isEmpty()) {
                olHideFromAccessibility(symbol_);
            } else {
                symbol_->setObjectName({});
                symbol_->setAccessibleName(look.meaning);
            }
            text_->setColor(look.textColor);
            tone_ = line.tone;
        }
        text_->setText(QString::fromStdString(line.text));
    }

    OLText* text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(0, height() - 1, width(), 1), OLColor::hairline.qcolor());
    }

private:
    OLText* time_;
    OLText* symbol_;
    OLText* text_;
    std::optional<LogLine::Tone> tone_;
};

} // namespace

QString logTimeOfDay(SystemTime date) {
    return QString::fromStdString(formatClockTimeWithSeconds(date));
}

RunLogList::RunLogList(const std::vector<LogLine>& lines, int limit, QWidget* parent)
    : RunLogList(lines, limit, limit, parent) {}

RunLogList::RunLogList(const std::vector<LogLine>& lines, int limit, int reach, QWidget* parent)
    : RuledList(parent), limit_(static_cast<std::size_t>(std::max(limit, 0))),
      reach_(static_cast<std::size_t>(std::max(reach, 0))) {
    // A wrapped line makes its row taller than the one-line hint, so the list's height follows its width:
    // a fixed policy would cap it at the hint and cut every second line off.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setLines(lines);
}

std::size_t RunLogList::rowLimit() const {
    return std::min(limit_, reach_);
}

void RunLogList::setLines(const std::vector<LogLine>& lines) {
    const std::size_t held = std::min(lines.size(), limit_);
    newest_.assign(lines.rbegin(), lines.rbegin() + static_cast<std::ptrdiff_t>(held));
    if (!follow(lines))
        refill(lines);
}

bool RunLogList::follow(const std::vector<LogLine>& lines) {
    if (shown_.empty() || lines.empty())
        return false;
    const auto newest = std::find_if(lines.rbegin(), lines.rend(),
                                     [&](const LogLine& line) { return line == shown_.front(); });
    if (newest == lines.rend())
        return false;
    const auto fresh = static_cast<std::size_t>(newest - lines.rbegin());
    const std::size_t wanted = std::min(lines.size(), rowLimit());
    // The rows whose lines stay, below the new ones; none when more lines came than rows are shown.
    const std::size_t kept = fresh < wanted ? wanted - fresh : 0;
    if (kept > shown_.size())
        return false;
    for (std::size_t i = 0; i < kept; ++i) {
        if (shown_[i] != lines[lines.size() - 1 - fresh - i])
            return false;
    }
    // The rows of lines that go, oldest first, show the new lines on top: a new line renames one row
    // rather than making one and deleting another, and the rows that stay are left as they are.
    const std::size_t added = wanted - kept;
    while (shown_.size() > kept + added) {
        removeRow(static_cast<int>(shown_.size()) - 1);
        shown_.pop_back();
    }
    // The oldest new line first: each goes on top of those before it.
    std::size_t spare = shown_.size() - kept;
    for (std::size_t i = added; i-- > 0;) {
        const LogLine& line = lines[lines.size() - 1 - i];
        if (spare > 0) {
            --spare;
            const int bottom = static_cast<int>(shown_.size()) - 1;
            auto* row = static_cast<LogRow*>(rowWidgets()[bottom]);
            moveRow(bottom, 0);
            row->showLine(line);
            shown_.pop_back();
        } else {
            insertRow(0, new LogRow(line, this));
        }
        shown_.push_front(line);
    }
    return true;
}

void RunLogList::refill(const std::vector<LogLine>& lines) {
    // With no line shown, the rows there are hold at most the empty log's note; an emptied log shows the
    // note alone.
    if (shown_.empty() || lines.empty())
        clearRows();
    shown_.clear();
    if (lines.empty()) {
        auto* empty = new OLText(tr("No activity yet."), OLTextStyle::mono, OLColor::textMuted, this);
        empty->setMinimumHeight(38);
        empty->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        addRow(empty);
        return;
    }
    const std::size_t shown = std::min(lines.size(), rowLimit());
    QList<QWidget*> rows = rowWidgets();
    while (static_cast<std::size_t>(rows.size()) > shown) {
        removeRow(static_cast<int>(rows.size()) - 1);
        rows.removeLast();
    }
    for (std::size_t i = 0; i < shown; ++i) {
        const LogLine& line = lines[lines.size() - 1 - i];
        if (i < static_cast<std::size_t>(rows.size()))
            static_cast<LogRow*>(rows[static_cast<qsizetype>(i)])->showLine(line);
        else
            addRow(new LogRow(line, this));
        shown_.push_back(line);
    }
}

void RunLogList::reachRows(int reach) {
    const auto wanted = static_cast<std::size_t>(std::max(reach, 0));
    if (wanted <= reach_)
        return;
    reach_ = wanted;
    // The rows go below those made: the widget's last children, read in their order.
    const std::size_t end = std::min(newest_.size(), rowLimit());
    for (std::size_t i = shown_.size(); i < end; ++i) {
        addRow(new LogRow(newest_[i], this));
        shown_.push_back(newest_[i]);
    }
}

int RunLogList::unmadeRows() const {
    return static_cast<int>(newest_.size() - std::min(newest_.size(), shown_.size()));
}

QStringList RunLogList::shownTexts() const {
    QStringList out;
    for (QWidget* widget : rowWidgets()) {
        if (auto* row = dynamic_cast<LogRow*>(widget))
            out << row->text()->text();
    }
    return out;
}

int RunLogList::rowCount() const {
    return static_cast<int>(shownTexts().size());
}

} // namespace keldra

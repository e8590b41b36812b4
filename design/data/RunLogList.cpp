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
    LogRow(const LogLine& line, QWidget* parent) : QWidget(parent) {
        const ToneLook look = lookOf(line.tone);
        auto* time = new OLText(logTimeOfDay(line.date), OLTextStyle::mono, OLColor::textMuted, this);
        time->setMaxLines(1);
        time->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        auto* symbol = new OLText(look.symbol, OLTextStyle::mono, look.symbolColor, this);
        symbol->setFixedWidth(10);
        symbol->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        // Read as its meaning, not as a bare mark; the plain line's dot is not read at all.
        if (look.meaning.isEmpty())
            olHideFromAccessibility(symbol);
        else
            symbol->setAccessibleName(look.meaning);
        text_ = new OLText(QString::fromStdString(line.text), OLTextStyle::mono, look.textColor, this);
        // As many lines as the text needs: a narrow column must not cut a path or an error's reason.
        text_->setMaxLines(0);
        text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 10, 0, 10);
        layout->setSpacing(14);
        // All three share one style, so their first baselines line up when their tops do.
        layout->addWidget(time, 0, Qt::AlignTop);
        layout->addWidget(symbol, 0, Qt::AlignTop);
        layout->addWidget(text_, 1, Qt::AlignTop);
    }

    OLText* text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRectF(0, height() - 1, width(), 1), OLColor::hairline.qcolor());
    }

private:
    OLText* text_;
};

} // namespace

QString logTimeOfDay(SystemTime date) {
    return QString::fromStdString(formatClockTimeWithSeconds(date));
}

RunLogList::RunLogList(const std::vector<LogLine>& lines, int limit, QWidget* parent)
    : RuledList(parent), limit_(static_cast<std::size_t>(std::max(limit, 0))) {
    // A wrapped line makes its row taller than the one-line hint, so the list's height follows its width:
    // a fixed policy would cap it at the hint and cut every second line off.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    rebuild(lines);
}

void RunLogList::setLines(const std::vector<LogLine>& lines) {
    if (!follow(lines))
        rebuild(lines);
}

bool RunLogList::follow(const std::vector<LogLine>& lines) {
    if (shown_.empty() || lines.empty())
        return false;
    const auto newest = std::find_if(lines.rbegin(), lines.rend(),
                                     [&](const LogLine& line) { return line == shown_.front(); });
    if (newest == lines.rend())
        return false;
    const auto fresh = static_cast<std::size_t>(newest - lines.rbegin());
    const std::size_t wanted = std::min(lines.size(), limit_);
    if (fresh >= wanted)
        return false;
    const std::size_t kept = wanted - fresh;
    if (kept > shown_.size())
        return false;
    for (std::size_t i = 0; i < kept; ++i) {
        if (shown_[i] != lines[lines.size() - 1 - fresh - i])
            return false;
    }
    while (shown_.size() > kept) {
        removeRow(static_cast<int>(shown_.size()) - 1);
        shown_.pop_back();
    }
    // The oldest new line first: each goes on top of those before it.
    for (std::size_t i = fresh; i-- > 0;) {
        const LogLine& line = lines[lines.size() - 1 - i];
        insertRow(0, new LogRow(line, this));
        shown_.push_front(line);
    }
    return true;
}

void RunLogList::rebuild(const std::vector<LogLine>& lines) {
    clearRows();
    shown_.clear();
    if (lines.empty()) {
        auto* empty = new OLText(tr("No activity yet."), OLTextStyle::mono, OLColor::textMuted, this);
        empty->setMinimumHeight(38);
        empty->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        addRow(empty);
        return;
    }
    const std::size_t shown = std::min(lines.size(), limit_);
    for (std::size_t i = 0; i < shown; ++i) {
        const LogLine& line = lines[lines.size() - 1 - i];
        addRow(new LogRow(line, this));
        shown_.push_back(line);
    }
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

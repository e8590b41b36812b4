/*
 * Builds a TimeFormat facet from a QLocale and places it in a std::locale, so core formatters that
 * read the global locale use Qt's time and date patterns. QtTimeFormat works out its three
 * patterns once, in its constructor. Each override turns a std::tm into a QDateTime and formats it
 * with the kept QLocale.
 */
#include "app/model/TimeLocale.h"

#include "core/events/TimeFormat.h"

#include <QDateTime>
#include <QRegularExpression>

namespace keldra {

namespace {

// std::tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 becomes January
// 2024.
QDateTime toDateTime(const std::tm& local) {
    return QDateTime(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                     QTime(local.tm_hour, local.tm_min, local.tm_sec));
}

class QtTimeFormat final : public TimeFormat {
public:
    explicit QtTimeFormat(const QLocale& locale) : locale_(locale) {
        // Some locales' short format still names the seconds (C's is "HH:mm:ss"): a clock time never
        // does, a log line always does, in the place the locale puts them.
        static const QRegularExpression seconds(QStringLiteral("[:.]?s+"));
        // The pattern drops an optional separator and its run of s: "HH:mm:ss" becomes "HH:mm".
        clock_ = locale.timeFormat(QLocale::ShortFormat).remove(seconds).trimmed();
        const qsizetype minutes = clock_.indexOf(QStringLiteral("mm"));
        withSeconds_ = clock_;
        if (minutes >= 0) {
            // The seconds reuse the separator before the minutes, inserted just after "mm":
            // "HH.mm" gives "HH.mm.ss". When "mm" starts the pattern or follows a letter, ":" is
            // used. Without "mm", withSeconds_ stays equal to clock_.
            const QString mark = minutes > 0 && !clock_[minutes - 1].isLetter() ? clock_.mid(minutes - 1, 1)
                                                                                : QStringLiteral(":");
            withSeconds_.insert(minutes + 2, mark + QStringLiteral("ss"));
        }
        // The day before the month unless the locale's short date writes the month first ("M/d/yy").
        const QString date = locale.dateFormat(QLocale::ShortFormat);
        const qsizetype month = date.indexOf(QLatin1Char('M'));
        const qsizetype day = date.indexOf(QLatin1Char('d'));
        // "M/d/yy" has M at 0 and d at 2, so the month comes first. "dd.MM.yy" puts the day first.
        // A pattern missing either letter also gives day first.
        day_ = month >= 0 && day >= 0 && month < day ? QStringLiteral("ddd, MMM d")
                                                     : QStringLiteral("ddd d MMM");
    }

    std::string clockTime(const std::tm& local) const override {
        return locale_.toString(toDateTime(local).time(), clock_).toStdString();
    }
    std::string clockTimeWithSeconds(const std::tm& local) const override {
        return locale_.toString(toDateTime(local).time(), withSeconds_).toStdString();
    }
    std::string weekdayAndDay(const std::tm& local) const override {
        return locale_.toString(toDateTime(local).date(), day_).toStdString();
    }

private:
    QLocale locale_;
    QString clock_;
    QString withSeconds_;
    QString day_;
};

} // namespace

std::locale withTimeFormatOf(const std::locale& base, const QLocale& times) {
    // The cast makes the facet go in under TimeFormat's id, where core looks for it, rather than
    // under the derived class.
    return std::locale(base, static_cast<TimeFormat*>(new QtTimeFormat(times)));
}

std::locale installTimeFormat(const QLocale& times) {
    // std::locale() copies the current global locale, so its other facets stay; global() hands
    // back the one it replaced.
    return std::locale::global(withTimeFormatOf(std::locale(), times));
}

} // namespace keldra

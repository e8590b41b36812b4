/*
 * Turns durations, speeds and times into the short texts the app shows. Numbers go through
 * std::to_chars, so no process locale changes the decimal point; times are split into local
 * calendar fields with localtime_r and written through the TimeFormat that timeFormatOf returns
 * for the global locale. The day-aware timestamps first test for today and yesterday and otherwise
 * fall back to weekday and date.
 */
#include "core/events/Formatters.h"

#include "core/events/TimeFormat.h"

#include <charconv>
#include <cmath>
#include <ctime>
#include <string_view>

namespace keldra {

namespace {

// Fixed-point text independent of the process locale, rounded like printf's "%.Nf".
std::string fixed(double value, int decimals) {
    // to_chars writes no terminating null, so the text is taken from the buffer up to result.ptr.
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

std::tm localTime(SystemTime time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return parts;
}

// Year and day-of-year together name one calendar day; the day of the month alone would match
// other months.
bool sameDay(const std::tm& a, const std::tm& b) {
    return a.tm_year == b.tm_year && a.tm_yday == b.tm_yday;
}

} // namespace

std::string formatDuration(double seconds) {
    // llround rounds halves away from zero: 59.5 gives 60, read "1m 0s"; 3725 gives 1h and 125/60
    // = 2m. Negative input stays under 60 and prints as "-3s".
    const long long n = std::llround(seconds);
    if (n < 60) {
        return std::to_string(n) + "s";
    }
    if (n < 3'600) {
        return std::to_string(n / 60) + "m " + std::to_string(n % 60) + "s";
    }
    return std::to_string(n / 3'600) + "h " + std::to_string((n % 3'600) / 60) + "m";
}

ThroughputText formatThroughput(double bytesPerSecond) {
    // Decimal units: 250e6 B/s gives "250" MB/s, 1e6 gives "1.0", and 999e3 is 0.999 MB so falls
    // to "999" KB/s.
    const double megabytes = bytesPerSecond / 1'000'000.0;
    if (megabytes >= 100) {
        return {fixed(megabytes, 0), "MB/s"};
    }
    if (megabytes >= 1) {
        return {fixed(megabytes, 1), "MB/s"};
    }
    return {fixed(bytesPerSecond / 1'000.0, 0), "KB/s"};
}

std::string formatRelativeAge(SystemTime date, SystemTime now) {
    // A date in the future makes age negative, which is below 60. Whole units are truncated: 119 s
    // reads "1 min ago", 7200 s "2 hours ago".
    const double age = std::chrono::duration<double>(now - date).count();
    if (age < 60) {
        return "just now";
    }
    if (age < 3'600) {
        return std::to_string(static_cast<long long>(age / 60)) + " min ago";
    }
    if (age < 86'400) {
        const long long hours = static_cast<long long>(age / 3'600);
        return std::to_string(hours) + (hours == 1 ? " hour ago" : " hours ago");
    }
    const long long days = static_cast<long long>(age / 86'400);
    return std::to_string(days) + (days == 1 ? " day ago" : " days ago");
}

namespace {

// Which day `date` is to `now`: today, yesterday or another.
enum class DayWord { today, yesterday, none };

DayWord dayWord(const std::tm& when, const std::tm& today) {
    if (sameDay(when, today)) {
        return DayWord::today;
    }
    // The calendar day before today, found by letting mktime normalise day 0 of the month.
    std::tm previous = today;
    // On the 1st this gives day 0, which mktime normalises to the previous month's last day, also
    // fixing tm_year and tm_yday that sameDay reads. Noon and tm_isdst -1 keep a daylight-saving
    // shift from moving it to another day.
    previous.tm_mday -= 1;
    previous.tm_hour = 12;
    previous.tm_isdst = -1;
    std::mktime(&previous);
    return sameDay(when, previous) ? DayWord::yesterday : DayWord::none;
}

std::string timestamp(SystemTime date, SystemTime now, const char* todayWord, const char* yesterdayWord) {
    // A default-constructed std::locale is a copy of the global one, so the format follows
    // whatever locale the application installed.
    const std::locale global;
    const TimeFormat& format = timeFormatOf(global);
    const std::tm when = localTime(date);
    switch (dayWord(when, localTime(now))) {
    case DayWord::today:
        return std::string(todayWord) + " " + format.clockTime(when);
    case DayWord::yesterday:
        return std::string(yesterdayWord) + " " + format.clockTime(when);
    case DayWord::none:
        break;
    }
    // Any other day, tomorrow included, gets weekday and date before the clock time.
    return format.weekdayAndDay(when) + ", " + format.clockTime(when);
}

} // namespace

std::string formatLogTimestamp(SystemTime date, SystemTime now) {
    return timestamp(date, now, "Today", "Yesterday");
}

std::string formatTimestampInSentence(SystemTime date, SystemTime now) {
    return timestamp(date, now, "today", "yesterday");
}

std::string formatClockTime(SystemTime date) {
    const std::locale global;
    return timeFormatOf(global).clockTime(localTime(date));
}

std::string formatClockTimeWithSeconds(SystemTime date) {
    const std::locale global;
    return timeFormatOf(global).clockTimeWithSeconds(localTime(date));
}

std::string formatUpcomingTime(SystemTime date, SystemTime now) {
    // Not today: formatLogTimestamp shows the weekday form, since dayWord knows no "tomorrow".
    if (sameDay(localTime(date), localTime(now))) {
        return formatClockTime(date);
    }
    return formatLogTimestamp(date, now);
}

} // namespace keldra

#pragma once

#include "core/seams/Clock.h"

#include <string>

namespace keldra {

// "42s", "5m 3s", "1h 5m": seconds rounded half away from zero; hours drop the seconds.
std::string formatDuration(double seconds);

// A speed as a number and its unit, shown side by side: ("250", "MB/s"), ("1.0", "MB/s"), ("999", "KB/s").
struct ThroughputText {
    std::string number;
    std::string unit;
    friend bool operator==(const ThroughputText&, const ThroughputText&) = default;
};
ThroughputText formatThroughput(double bytesPerSecond);

// "just now", "5 min ago", "1 hour ago", "3 days ago"; a date in the future is "just now".
std::string formatRelativeAge(SystemTime date, SystemTime now);

// Every time below is local time in the time format in force (TimeFormat: the one the application installs
// from the user's locale, else the C library's).

// "Today 3:07 PM", "Yesterday 15:07", else "Sat, Dec 12, 3:07 PM" / "Sat 12 Dec, 15:07".
std::string formatLogTimestamp(SystemTime date, SystemTime now);

// formatLogTimestamp for the middle of a sentence: "today" and "yesterday" in lower case; a date keeps its
// own capitals ("Next run Sat, Dec 12, 12:55 PM.").
std::string formatTimestampInSentence(SystemTime date, SystemTime now);

// The time of day alone: "3:07 PM", "15:07".
std::string formatClockTime(SystemTime date);

// The time of day with its seconds, for log lines: "3:07:59 PM", "15:07:59".
std::string formatClockTimeWithSeconds(SystemTime date);

// A time still to come: the clock time when it falls on today's date, else formatLogTimestamp's moment with
// its day ("Sat 13 Dec, 12:58"), so a run days away never reads as a time already past today.
std::string formatUpcomingTime(SystemTime date, SystemTime now);

} // namespace keldra

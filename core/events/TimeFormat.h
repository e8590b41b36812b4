#pragma once
// How clock times and dates read to the user: one rule for every time the window, the tray and the
// notifications show. Core's formatters find it in the global C++ locale, as they find the number format
// there; the application installs one made from the user's locale. Without one they read the C library's
// locale.

#include <ctime>
#include <locale>
#include <string>

namespace keldra {

class TimeFormat : public std::locale::facet {
public:
    static std::locale::id id;

    TimeFormat() : std::locale::facet(0) {}

    // The time of day in the locale's short format, never with seconds: "3:07 PM", "15:07".
    virtual std::string clockTime(const std::tm& local) const = 0;
    // The same clock with the seconds, for log lines: "3:07:59 PM", "15:07:59".
    virtual std::string clockTimeWithSeconds(const std::tm& local) const = 0;
    // The abbreviated weekday, the day and the abbreviated month, arranged by the locale: "Sat, Dec 12",
    // "Sat 12 Dec".
    virtual std::string weekdayAndDay(const std::tm& local) const = 0;
};

// The rule `locale` carries, else the C library's; valid while `locale` lives.
const TimeFormat& timeFormatOf(const std::locale& locale);

} // namespace keldra

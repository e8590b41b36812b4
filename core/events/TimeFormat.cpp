#include "core/events/TimeFormat.h"

#include <langinfo.h>
#include <string_view>

namespace keldra {

std::locale::id TimeFormat::id;

namespace {

std::string formatTime(const std::tm& parts, const char* pattern) {
    char buffer[128];
    const size_t length = std::strftime(buffer, sizeof buffer, pattern, &parts);
    return std::string(buffer, length);
}

// The C library's locale (LC_TIME), for a process that installed no rule of its own.
class LibraryTimeFormat final : public TimeFormat {
public:
    std::string clockTime(const std::tm& local) const override {
        return formatTime(local, twelveHourClock() ? "%-I:%M %p" : "%H:%M");
    }
    std::string clockTimeWithSeconds(const std::tm& local) const override {
        return formatTime(local, twelveHourClock() ? "%-I:%M:%S %p" : "%H:%M:%S");
    }
    std::string weekdayAndDay(const std::tm& local) const override {
        return formatTime(local, monthBeforeDay() ? "%a, %b %-d" : "%a %-d %b");
    }

private:
    // The locale's clock convention, from its time format: 12-hour clocks name %I, %l or %r.
    static bool twelveHourClock() {
        const std::string_view format = nl_langinfo(T_FMT);
        const std::string_view ampm = nl_langinfo(AM_STR);
        return !ampm.empty() &&
               (format.find("%I") != std::string_view::npos || format.find("%l") != std::string_view::npos ||
                format.find("%r") != std::string_view::npos);
    }
    // Whether the locale writes the month before the day (as in "12/31/2024").
    static bool monthBeforeDay() {
        const std::string_view format = nl_langinfo(D_FMT);
        const size_t month = format.find("%m");
        const size_t day = format.find("%d");
        return month != std::string_view::npos && day != std::string_view::npos && month < day;
    }
};

} // namespace

const TimeFormat& timeFormatOf(const std::locale& locale) {
    if (std::has_facet<TimeFormat>(locale)) {
        return std::use_facet<TimeFormat>(locale);
    }
    static const LibraryTimeFormat library;
    return library;
}

} // namespace keldra

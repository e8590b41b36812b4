#include "drive/format/UtcTimestamp.h"

#include <cmath>
#include <cstdint>
#include <date/date.h>

namespace keldra::LocalFormat {
namespace {

constexpr double earliest = -62135596800.0; // 0001-01-01T00:00:00Z
constexpr double latest = 253402300799.0;   // 9999-12-31T23:59:59Z

// Writes `value` as `width` decimal digits, zero-padded, ending just before `end`.
void putDigits(char* end, unsigned value, int width) {
    for (int i = 0; i < width; ++i) {
        *--end = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

} // namespace

std::string internetDateTime(double unixSeconds) {
    double whole = std::isnan(unixSeconds) ? 0.0 : std::floor(unixSeconds);
    whole = whole < earliest ? earliest : (whole > latest ? latest : whole);
    const date::sys_seconds time{std::chrono::seconds(static_cast<std::int64_t>(whole))};
    const auto day = date::floor<date::days>(time);
    const date::year_month_day ymd{day};
    const date::hh_mm_ss<std::chrono::seconds> clock{time - day};
    // Written by hand: a drive's listing formats one of these per object, and the clamp keeps every field
    // at its fixed width.
    std::string text = "0000-00-00T00:00:00Z";
    putDigits(text.data() + 4, static_cast<unsigned>(static_cast<int>(ymd.year())), 4);
    putDigits(text.data() + 7, static_cast<unsigned>(ymd.month()), 2);
    putDigits(text.data() + 10, static_cast<unsigned>(ymd.day()), 2);
    putDigits(text.data() + 13, static_cast<unsigned>(clock.hours().count()), 2);
    putDigits(text.data() + 16, static_cast<unsigned>(clock.minutes().count()), 2);
    putDigits(text.data() + 19, static_cast<unsigned>(clock.seconds().count()), 2);
    return text;
}

std::string internetDateTime(SystemTime time) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
    return internetDateTime(static_cast<double>(seconds));
}

} // namespace keldra::LocalFormat

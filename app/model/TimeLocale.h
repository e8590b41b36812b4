#pragma once
// The application's one rule for clock times and dates: the locale's short time format and its order of
// day and month, with Qt's own locale data (so it holds whether or not the C library has the locale
// installed). Core's formatters read times through the global C++ locale's TimeFormat; installing the rule
// puts Qt's there, as installNumberFormat does for counts and sizes.

#include <QLocale>
#include <locale>

namespace keldra {

// `base` with the time format of `times`.
std::locale withTimeFormatOf(const std::locale& base, const QLocale& times);

// Makes `times` the rule for the whole process; returns the global locale it replaced.
std::locale installTimeFormat(const QLocale& times);

} // namespace keldra

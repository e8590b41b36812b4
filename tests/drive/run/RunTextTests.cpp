/*
 * Checks the user-facing texts of a local drive backup run: the summary line built from a run
 * record, the shortening of long paths for display, and the sentence chosen for each kind of
 * failure. Each test fills a table of cases and checks them in one loop. The summary test swaps in
 * a global locale with English digit grouping and puts the old one back afterward.
 */
#include "core/fs/RegularFile.h"
#include "core/index/IndexRows.h"
#include "drive/format/FormatError.h"
#include "drive/format/LocalFormat.h"
#include "drive/run/DriveErrors.h"
#include "drive/run/LocalBackupEngine.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <locale>
#include <new>
#include <stdexcept>
#include <system_error>

namespace keldra {
namespace {

// English digit grouping built here, so the test does not depend on the machine's locales.
struct EnglishPunctuation : std::numpunct<char> {
    char do_thousands_sep() const override { return ','; }
    char do_decimal_point() const override { return '.'; }
    // "\3" groups digits in threes from the right, repeating, so 1234 prints as "1,234", as the
    // last summary case expects.
    std::string do_grouping() const override { return "\3"; }
};

TEST(DriveRunTexts, Summary) {
    struct Case {
        std::int64_t uploaded, bytes, failed, removed;
        std::string text;
    };
    // Zero failures and zero removals drop their part. Zero copied reads "Nothing new to copy".
    // Parts are joined by a middle dot, and sizes are shown in rounded units, such as 1500 bytes
    // as "2 KB".
    const std::vector<Case> cases = {
        {0, 0, 0, 0, "Nothing new to copy"},
        {3, 1500, 1, 2, "3 copied (2 KB) \u00b7 1 couldn't be copied \u00b7 2 old copies removed"},
        {0, 0, 4, 0, "Nothing new to copy \u00b7 4 couldn't be copied"},
        {1234, 2'500'000, 0, 0, "1,234 copied (2.5 MB)"},
    };
    // std::locale::global returns the previous global locale, kept in saved for the restore below.
    const std::locale saved =
        std::locale::global(std::locale(std::locale::classic(), new EnglishPunctuation));
    for (const Case& c : cases) {
        RunRecord record;
        record.uploaded = c.uploaded;
        record.uploadedBytes = c.bytes;
        record.failed = c.failed;
        record.removed = c.removed;
        EXPECT_EQ(LocalBackupEngine::summaryText(record), c.text);
    }
    // EXPECT_EQ does not end the test on a mismatch, so this restore is still reached when a case
    // fails.
    std::locale::global(saved);
}

TEST(DriveRunTexts, ShortPathKeepsTheEndOfLongPaths) {
    const std::string eighty(80, 'a');
    EXPECT_EQ(shownPath(eighty), eighty);
    const std::string eightyOne = "b" + eighty;
    // An 81-character path becomes the ellipsis plus its last 78 characters, dropping the leading
    // "b" and two of the "a"s.
    EXPECT_EQ(shownPath(eightyOne), "\u2026" + std::string(78, 'a'));
    // Counted in characters: 81 two-byte letters are cut between letters, never inside one.
    std::string accented;
    for (int i = 0; i < 81; ++i) {
        accented += "\u00e9";
    }
    std::string tail;
    for (int i = 0; i < 78; ++i) {
        tail += "\u00e9";
    }
    EXPECT_EQ(shownPath(accented), "\u2026" + tail);
}

TEST(DriveRunTexts, EveryFailureReadsAsOneOfOurOwnSentences) {
    // Uses the generic category, so the code is read as a POSIX errno value.
    const auto posix = [](int code) {
        return std::system_error(code, std::generic_category(), "test");
    };
    const std::string full = "Not enough space on the drive.";
    const std::string readOnly = "The drive is read-only.";
    const std::string cannotWrite = "Couldn't write to the drive.";
    struct Case {
        const char* name;
        std::function<std::string()> text;
        std::string expected;
    };
    // Project errors are expected to give the same text as their own helpers, such as
    // readFailureText, rather than a literal here.
    const std::vector<Case> cases = {
        {"no space", [&] { return driveErrorText(posix(ENOSPC)); }, full},
        {"quota", [&] { return driveErrorText(posix(EDQUOT)); }, full},
        {"read-only", [&] { return driveErrorText(posix(EROFS)); }, readOnly},
        {"input/output error", [&] { return driveErrorText(posix(EIO)); }, cannotWrite},
        {"no such file", [&] { return driveErrorText(posix(ENOENT)); }, cannotWrite},
        {"permission denied", [&] { return driveErrorText(posix(EACCES)); }, cannotWrite},
        {"a code of the system's category",
         [] { return driveErrorText(std::error_code(EIO, std::system_category())); }, cannotWrite},
        {"a code of another category",
         [] { return driveErrorText(std::make_error_code(std::future_errc::broken_promise)); }, cannotWrite},
        {"a file system error",
         [] {
             // A filesystem error whose code has no sentence of its own falls back to the generic
             // write failure.
             return driveErrorText(std::filesystem::filesystem_error(
                 "test", std::error_code(ENOTEMPTY, std::generic_category())));
         },
         cannotWrite},
        {"full behind the format's own text",
         [] {
             // A no-space cause inside the format's generic write message still reads as a full
             // drive, so the cause decides the text.
             return driveErrorText(LocalFormat::FormatError::io(
                 std::string(LocalFormat::cannotWriteDriveMessage), {ENOSPC, std::generic_category()}));
         },
         full},
        {"the format's own text over another cause",
         [] {
             return driveErrorText(LocalFormat::FormatError::io(
                 std::string(LocalFormat::cannotWriteDriveMessage), {ENOENT, std::generic_category()}));
         },
         cannotWrite},
        {"path too long",
         [] {
             // This error carries no cause code and is chosen by its message alone.
             return driveErrorText(
                 LocalFormat::FormatError::io(std::string(LocalFormat::pathTooLongMessage)));
         },
         "This file's path is too long to back up to a drive."},
        {"a source that can't be read", [] { return driveErrorText(SourceReadError(EACCES)); },
         readFailureText(EACCES)},
        {"the index", [] { return driveErrorText(IndexFailure(IndexWrite::failed("disk I/O error"))); },
         indexFailedRunText(IndexWrite::failed("disk I/O error"))},
        {"anything else", [] { return driveErrorText(std::runtime_error("basic_string::_M_create")); },
         cannotWrite},
        {"out of memory", [] { return driveErrorText(std::bad_alloc()); }, cannotWrite},
    };
    for (const Case& c : cases) {
        // All cases run from the same source line, so the case name labels any failure.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.text(), c.expected);
    }
}

} // namespace
} // namespace keldra

/*
 * Runs the gallery program as a separate process and checks its command line: listing picture
 * names, drawing one style and accent into a folder, filtering by a name prefix, and refusing bad
 * arguments. `gallery()` is the only way the tests reach the program, and `names()` turns its
 * standard output into one entry per line. The parameterised suite lists everything once, before
 * its cases, and keeps that listing in a shared field. Each of the six cases draws only its own
 * combination and compares the files written with its share of that listing.
 */
#include "tests/support/TempDir.h"
#include "tests/ui/support/UiTest.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <utility>

namespace keldra {
namespace {

struct GalleryRun {
    int exitCode;
    QString out;
    QString err;
};

// Waits up to 240 seconds. A timeout is only recorded as a failure: the run is still returned, so
// the caller's assert on the exit code also reports it, with the program's standard error
// attached.
GalleryRun gallery(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(KELDRA_GALLERY_PROGRAM), arguments);
    EXPECT_TRUE(process.waitForFinished(240000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Empty lines are dropped, including the one after a trailing newline, so "a.png\nb.png\n" gives
// two names.
QStringList names(const QString& listing) {
    return listing.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// One style and accent per case. The six combinations are listed once, by one run of the program: each
// case checks its own share of the listing, the pictures that end in its style and accent.
class GalleryCombination : public ::testing::TestWithParam<std::pair<const char*, const char*>> {
protected:
    // Runs once before all six cases. A failing list run therefore fails each case at its first
    // assert rather than here.
    static void SetUpTestSuite() {
        listing_ = std::make_unique<GalleryRun>(gallery({QStringLiteral("--list")}));
    }
    static void TearDownTestSuite() { listing_.reset(); }

    // For glass and teal the ending is "-glass-teal.png", so "wordmark-full-glass-teal.png" is
    // kept and "wordmark-full-signal-teal.png" is not.
    static QStringList listedFor(const QString& style, const QString& accent) {
        const QString ending = QStringLiteral("-%1-%2.png").arg(style, accent);
        QStringList files;
        for (const QString& name : names(listing_->out)) {
            if (name.endsWith(ending))
                files << name;
        }
        return files;
    }

    static inline std::unique_ptr<GalleryRun> listing_;
};

TEST_P(GalleryCombination, EveryListedPictureIsDrawnAndNotFlat) {
    ASSERT_EQ(listing_->exitCode, 0) << listing_->err.toStdString();
    test::TempDir dir;
    const QString out = QString::fromStdString(dir.path().string());
    const QString style = QString::fromLatin1(GetParam().first);
    const QString accent = QString::fromLatin1(GetParam().second);
    const QStringList files = listedFor(style, accent);
    // Without this, an empty share would let the file comparison below pass with nothing drawn.
    ASSERT_FALSE(files.isEmpty());
    const GalleryRun drawn = gallery(
        {QStringLiteral("--out"), out, QStringLiteral("--style"), style, QStringLiteral("--accent"), accent});
    ASSERT_EQ(drawn.exitCode, 0) << drawn.err.toStdString();
    // Exactly the listed pictures, each drawn.
    QStringList written = QDir(out).entryList(QDir::Files);
    // Both lists are sorted so the comparison ignores the order the folder returns its entries in.
    written.sort();
    QStringList expected = files;
    expected.sort();
    EXPECT_EQ(written, expected);
    for (const QString& file : files) {
        SCOPED_TRACE(file.toStdString());
        const QImage image(out + QLatin1Char('/') + file);
        ASSERT_FALSE(image.isNull());
        EXPECT_TRUE(test::hasDetail(image));
    }
}

// The name generator joins style and accent with an underscore, giving case names such as
// glass_frost.
INSTANTIATE_TEST_SUITE_P(GalleryProgram, GalleryCombination,
                         ::testing::Values(std::pair{"glass", "frost"}, std::pair{"glass", "teal"},
                                           std::pair{"glass", "snow"}, std::pair{"signal", "frost"},
                                           std::pair{"signal", "teal"}, std::pair{"signal", "snow"}),
                         [](const auto& info) {
                             return std::string(info.param.first) + "_" + info.param.second;
                         });

TEST(GalleryProgram, SixCombinationsNamedByComponentStateStyleAndAccent) {
    const QStringList all = names(
        gallery({QStringLiteral("--list"), QStringLiteral("--only"), QStringLiteral("wordmark-full")}).out);
    EXPECT_EQ(all, (QStringList{"wordmark-full-glass-frost.png", "wordmark-full-glass-teal.png",
                                "wordmark-full-glass-snow.png", "wordmark-full-signal-frost.png",
                                "wordmark-full-signal-teal.png", "wordmark-full-signal-snow.png"}));
    // With a style, an accent and the prefix "health-", only that combination's health pictures
    // are listed, and there must be 17 of them.
    const QStringList one =
        names(gallery({QStringLiteral("--list"), QStringLiteral("--style"), QStringLiteral("signal"),
                       QStringLiteral("--accent"), QStringLiteral("snow"), QStringLiteral("--only"),
                       QStringLiteral("health-")})
                  .out);
    EXPECT_EQ(one.size(), 17);
    EXPECT_TRUE(one.contains(QStringLiteral("health-blocked-offline-signal-snow.png")));
}

TEST(GalleryProgram, RejectsUnknownChoicesAndMissingFolder) {
    // Four wrong calls: a style in the wrong letter case, an unknown accent, no arguments at all,
    // and a stray extra argument. Each must exit non-zero with a message prefixed by the program's
    // name.
    for (const QStringList& arguments : {QStringList{"--out", "/tmp/x", "--style", "Glass"},
                                         QStringList{"--out", "/tmp/x", "--accent", "blue"}, QStringList{},
                                         QStringList{"--out", "/tmp/x", "extra"}}) {
        const GalleryRun run = gallery(arguments);
        EXPECT_NE(run.exitCode, 0) << arguments.join(' ').toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("keldra-gallery: "))) << run.err.toStdString();
    }
}

} // namespace
} // namespace keldra

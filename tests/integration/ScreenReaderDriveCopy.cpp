#include "tests/integration/ScreenReaderSession.h"
#include "tests/integration/WindowSteps.h"

#include <QRegularExpression>
#include <cmath>

namespace keldra::test {
namespace {

using namespace std::chrono_literals;

// A drive's first copy of a thousand files, each object written slowly enough that the copy lasts tens of
// seconds, watched on the Overview as a screen reader reads its run bar from outside the program.
class KeldraScreenReaderDriveCopy : public KeldraScreenReader {
protected:
    static constexpr int copied = 1'000;

    // One reading of the bar, with the objects on the drive counted just before it.
    struct Sample {
        double seconds = 0;
        int objects = 0;
        int after = 0;
        double value = 0;
        bool busy = false;
        QString text;
    };

    // The Overview's "Backup progress" read about four times a second until the bar goes with the copy's end.
    std::vector<Sample> watchBar(pid_t pid, const std::filesystem::path& drive) {
        std::unique_ptr<QProcess> process(
            reader(pid, {QStringLiteral("bar"), QStringLiteral("240"), QStringLiteral("Backup progress"),
                         QString::fromStdString(drive.string())}));
        EXPECT_TRUE(process->waitForFinished(250'000));
        const QJsonObject read = QJsonDocument::fromJson(process->readAllStandardOutput()).object();
        EXPECT_FALSE(read.isEmpty()) << process->readAllStandardError().toStdString();
        std::vector<Sample> samples;
        for (const QJsonValue value : read[QStringLiteral("samples")].toArray()) {
            const QJsonObject sample = value.toObject();
            samples.push_back(
                {sample[QStringLiteral("t")].toDouble(), sample[QStringLiteral("objects")].toInt(),
                 sample[QStringLiteral("after")].toInt(), sample[QStringLiteral("value")].toDouble(),
                 sample[QStringLiteral("busy")].toBool(), sample[QStringLiteral("text")].toString()});
        }
        return samples;
    }

    static std::string told(const std::vector<Sample>& samples) {
        std::string all;
        for (const Sample& sample : samples) {
            all += QStringLiteral("%1 s: %2 on the drive, %3 %4 '%5'\n")
                       .arg(sample.seconds)
                       .arg(sample.objects)
                       .arg(sample.value)
                       .arg(sample.busy ? QStringLiteral("busy") : QString())
                       .arg(sample.text)
                       .toStdString();
        }
        return all;
    }
};

// Every file the same size, so that the share of the bytes copied is the share of the files on the drive.
// The bar reads a number, not busy, for most of the copy; the number never falls and is never above the
// share of the files on the drive once read; while it is busy its words say how many files were copied.
TEST_F(KeldraScreenReaderDriveCopy, TheOverviewsBarTellsATrueShareOfAFirstCopy) {
    const auto numbered = [](const char* word, int number) {
        return QStringLiteral("%1 %2\n").arg(QString::fromLatin1(word)).arg(number, 6, 10, QLatin1Char('0'));
    };
    writeFile(home() / "Projects" / "plan.txt", numbered("plan", 0).toStdString());
    ASSERT_NO_FATAL_FAILURE(backedUpOnce(home() / "Projects"));
    for (int file = 1; file < copied; ++file) {
        writeFile(home() / "Projects" / "notes" / ("note-" + std::to_string(file) + ".txt"),
                  numbered("note", file).toStdString());
    }
    const std::filesystem::path drive = home().parent_path() / "drive";
    std::filesystem::create_directories(drive);
    placeWindow({MainWindow::defaultWidth, MainWindow::defaultHeight});
    const pid_t keldra = startWithSlowDriveWrites(25ms);
    addDriveThroughDialog(keldra, drive);
    ASSERT_FALSE(HasFailure());
    press(QStringLiteral("ctrl+1"));
    const std::vector<Sample> samples = watchBar(keldra, drive);
    stop(keldra);

    ASSERT_GE(samples.size(), 20U) << "the copy was over too soon to be watched:\n" << told(samples);
    const auto busy = std::count_if(samples.begin(), samples.end(), [](const Sample& s) { return s.busy; });
    EXPECT_LE(busy * 4, static_cast<long>(samples.size())) << "busy for most of the copy:\n" << told(samples);
    static const QRegularExpression counted(QStringLiteral(R"(^[\d,]+ files (copied|checked)$)"));
    double last = 0;
    for (const Sample& sample : samples) {
        SCOPED_TRACE(QStringLiteral("%1 s").arg(sample.seconds).toStdString());
        // Busy or not, its number is never more than the share on the drive: no figure of another run.
        EXPECT_LE(sample.value, std::floor(100.0 * sample.after / copied))
            << "above the share on the drive:\n"
            << told(samples);
        if (sample.busy) {
            EXPECT_TRUE(counted.match(sample.text).hasMatch()) << told(samples);
        } else {
            EXPECT_GE(sample.value, last) << "the bar fell:\n" << told(samples);
            EXPECT_EQ(sample.text, QString::number(sample.value) + QStringLiteral(" percent"));
            last = sample.value;
        }
    }
    // How far the bar trailed the files on the drive: a file counts as done once its group is recorded.
    double trailed = 0;
    for (const Sample& sample : samples) {
        trailed = std::max(trailed, std::floor(100.0 * sample.objects / copied) - sample.value);
    }
    std::printf("figure: the bar trailed the files on the drive by at most %.0f points\n", trailed);
    // One object a file: the shares above are the files'.
    int objects = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(drive)) {
        objects += entry.path().extension() == ".olo" ? 1 : 0;
    }
    EXPECT_EQ(objects, copied);
}

} // namespace
} // namespace keldra::test

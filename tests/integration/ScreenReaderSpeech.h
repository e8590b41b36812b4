// A real screen reader in the test session: Orca, speaking through speech-dispatcher into a file, reading
// the keldra program over AT-SPI as it reads any application. What it says is what its user hears.

#pragma once

#include "tests/integration/ScreenReaderSession.h"

#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <chrono>
#include <iostream>

namespace keldra::test {

class SpokenProgramWindow : public KeldraScreenReader {
protected:
    // Orca reads every application of the session, this test's own too: a test that prepares the user's
    // Keldra through the program's entry in this process starts the reader after it.
    void startReader() {
        setAccessibilityEnabled(true);
        ASSERT_NO_FATAL_FAILURE(startSpeech());
        ASSERT_NO_FATAL_FAILURE(startOrca());
    }

    void TearDown() override {
        stopOrca();
        if (speech_) {
            speech_->kill();
            speech_->waitForFinished(10000);
        }
        setAccessibilityEnabled(false);
        if (HasFailure()) {
            keepRecords();
        }
        KeldraScreenReader::TearDown();
    }

    // What Orca said so far, as its debug log records it: one entry for each utterance it sent to speech.
    QStringList spoken() const {
        QFile log(orcaFolder() + QStringLiteral("/debug.txt"));
        QStringList said;
        if (!log.open(QIODevice::ReadOnly)) {
            return said;
        }
        static const QRegularExpression line(QStringLiteral(R"(SPEECH OUTPUT: '(.*)'(\{.*\})?$)"));
        for (const QByteArray& row : log.readAll().split('\n')) {
            const auto match = line.match(QString::fromUtf8(row));
            if (match.hasMatch()) {
                said << match.captured(1);
            }
        }
        return said;
    }

    // What speech-dispatcher was given to say so far, as it arrived (Orca's log is written in blocks).
    QString heard() const {
        QFile file(heardFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Waits until the words are heard after `from` (a length of heard()).
    bool hears(const QString& words, qsizetype from, std::chrono::seconds within = 60s) {
        return runUntil(
            [&] {
                QThread::msleep(100);
                return heard().mid(from).contains(words);
            },
            within);
    }

    // Waits until `then` is heard after `first`, both after `from`: a page's heading, then its focused
    // control by name and role.
    bool hearsThen(const QString& first, const QString& then, qsizetype from,
                   std::chrono::seconds within = 60s) {
        return runUntil(
            [&] {
                QThread::msleep(100);
                const QString after = heard().mid(from);
                const qsizetype at = after.indexOf(first);
                return at >= 0 && after.indexOf(then, at + first.size()) >= 0;
            },
            within);
    }

    // Orca is handed each key before the program takes it, but the program takes it anyway once 100 ms pass
    // without an answer: Orca still busy with what came before then meets the key after its effect, moves its
    // focus there silently and never speaks it. A key whose effect is to be heard waits until Orca has gone
    // quiet (its log has not grown for 700 ms, at most 20 s), as a user listens before pressing on.
    void readerQuiet() {
        const QString log = orcaFolder() + QStringLiteral("/debug.txt");
        qint64 size = QFileInfo(log).size();
        auto still = std::chrono::steady_clock::now();
        runUntil(
            [&] {
                QThread::msleep(50);
                if (const qint64 now = QFileInfo(log).size(); now != size) {
                    size = now;
                    still = std::chrono::steady_clock::now();
                }
                return std::chrono::steady_clock::now() - still >= 700ms;
            },
            20s);
    }

    // Ends Orca so that its log is complete: it handles its signal once an event wakes it.
    void stopOrca() {
        if (!orca_) {
            return;
        }
        orca_->terminate();
        for (int tries = 0; tries < 40 && !orca_->waitForFinished(500); ++tries) {
            xdotool({QStringLiteral("key"), QStringLiteral("shift")});
        }
        if (orca_->state() != QProcess::NotRunning) {
            orca_->kill();
            orca_->waitForFinished(10000);
        }
        orca_.reset();
    }

private:
    // What Orca logged, what speech was given and what the program wrote, kept in the build folder for a
    // case that failed (the test's folder goes with it).
    void keepRecords() const {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path kept = std::filesystem::path(KELDRA_BINARY_DIR) / "spoken" /
                                           (std::string(test->test_suite_name()) + "." + test->name());
        std::filesystem::remove_all(kept);
        std::filesystem::create_directories(kept);
        std::error_code ignored;
        for (const std::string& file :
             {orcaFolder().toStdString() + "/debug.txt", orcaFolder().toStdString() + "/output.txt",
              heardFile().toStdString()}) {
            std::filesystem::copy_file(file, kept / std::filesystem::path(file).filename(), ignored);
        }
        for (const auto& entry : std::filesystem::directory_iterator(home().parent_path(), ignored)) {
            if (entry.path().extension() == ".out") {
                std::filesystem::copy_file(entry.path(), kept / entry.path().filename(), ignored);
            }
        }
        std::cerr << "Orca's log and the program's output are kept in " << kept.string() << "\n";
    }

    QString orcaFolder() const { return QString::fromStdString((home().parent_path() / "orca").string()); }
    QString speechFolder() const {
        return QString::fromStdString((home().parent_path() / "speech").string());
    }
    QString heardFile() const { return speechFolder() + QStringLiteral("/heard.txt"); }
    QString socket() const { return speechFolder() + QStringLiteral("/speechd.sock"); }

    // The desktop's switch that tells applications a reader is running; off again for the other tests.
    static void setAccessibilityEnabled(bool on) {
        QDBusMessage set = QDBusMessage::createMethodCall(
            QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
            << QVariant::fromValue(QDBusVariant(on));
        QDBusConnection::sessionBus().call(set);
    }

    // speech-dispatcher with one output: a generic module whose synthesizer appends the text to a file.
    // With no sound device it would refuse its dummy module; an ALSA default of type null lets it run.
    void startSpeech() {
        const std::filesystem::path folder = speechFolder().toStdString();
        std::filesystem::create_directories(folder / "modules");
        writeFile(home() / ".asoundrc", "pcm.!default { type null }\n");
        writeFile(folder / "speechd.conf",
                  "AddModule \"heard\" \"sd_generic\" \"heard.conf\"\nDefaultModule heard\n"
                  "AudioOutputMethod \"alsa\"\nLogLevel 2\n");
        writeFile(folder / "modules" / "heard.conf",
                  "GenericExecuteSynth \"printf '%s\\\\n' \\'$DATA\\' >> " + heardFile().toStdString() +
                      "\"\nGenericMaxChunkLength 10000\nAddVoice \"en\" \"MALE1\" \"default\"\n"
                      "GenericLanguage \"en\" \"en\" \"utf-8\"\n");
        speech_ = std::make_unique<QProcess>();
        speech_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        speech_->start(QStringLiteral("speech-dispatcher"),
                       {QStringLiteral("--run-single"), QStringLiteral("--config-dir"), speechFolder(),
                        QStringLiteral("--communication-method"), QStringLiteral("unix_socket"),
                        QStringLiteral("--socket-path"), socket(), QStringLiteral("--timeout"),
                        QStringLiteral("0"), QStringLiteral("--log-dir"), speechFolder()});
        ASSERT_TRUE(speech_->waitForStarted(10000)) << "speech-dispatcher did not start";
        ASSERT_TRUE(runUntil([&] { return QFile::exists(socket()); }, 30s))
            << "speech-dispatcher did not listen";
    }

    // Orca with its own settings folder, its braille off (no display to drive), its log in a file.
    void startOrca() {
        std::filesystem::create_directories(orcaFolder().toStdString());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SPEECHD_ADDRESS"), QStringLiteral("unix_socket:") + socket());
        orca_ = std::make_unique<QProcess>();
        orca_->setProcessEnvironment(environment);
        orca_->setStandardOutputFile(orcaFolder() + QStringLiteral("/output.txt"));
        orca_->setStandardErrorFile(orcaFolder() + QStringLiteral("/output.txt"), QIODevice::Append);
        orca_->start(QStringLiteral("orca"),
                     {QStringLiteral("--replace"), QStringLiteral("--disable=braille"),
                      QStringLiteral("--disable=braille-monitor"),
                      QStringLiteral("--user-prefs=") + orcaFolder(),
                      QStringLiteral("--debug-file=") + orcaFolder() + QStringLiteral("/debug.txt")});
        ASSERT_TRUE(orca_->waitForStarted(10000)) << "orca did not start";
        ASSERT_TRUE(hears(QStringLiteral("Screen reader on"), 0)) << "orca said nothing";
    }

    std::unique_ptr<QProcess> speech_;
    std::unique_ptr<QProcess> orca_;
};

} // namespace keldra::test

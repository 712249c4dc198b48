/*
 * Checks the log from the formatting of a single line up to the file on disk. The LogLine tests
 * call the formatter directly with fixed times; the LogFileTest ones open a log in a temporary
 * directory, send messages through Qt's logging calls and read the file back. Setup either appends
 * to the existing log or first moves it to the previous-log name, depending on its size. The open
 * log is state shared by the whole process, so it has to be closed between tests.
 */
#include "app/LogFile.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace tesk::desktop {
namespace {

// A file that cannot be opened reads as empty, so a missing log shows up as a failed content
// check.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the folder as well, because tests call this before any setup has made it. It returns
// void because ASSERT_TRUE may only be used in such functions.
void writeBytes(const QString& path, qint64 size, char fill) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QByteArray(size, fill));
}

class LogFileTest : public ::testing::Test {
protected:
    // Closes the log while the temporary directory still exists; the directory is removed later,
    // with the fixture.
    void TearDown() override { closeLogFile(); }
    QString logPath() const { return dir.filePath("logs/tesk-desktop.log"); }
    QString prevPath() const { return dir.filePath("logs/tesk-desktop.prev.log"); }
    QTemporaryDir dir;
};

// The 7 milliseconds must be padded to .007. The message's own [HostIPC] tag is plain message text
// and follows the level tag unchanged.
TEST(LogLine, CarriesTimeTagAndMessageOnly) {
    const QDateTime at(QDate(2025, 3, 7), QTime(9, 5, 2, 7));
    EXPECT_EQ(formatLogLine(QtWarningMsg, QStringLiteral("[HostIPC] 连接失败"), at),
              QByteArray("2025-03-07T09:05:02.007 [WRN] [HostIPC] ") + QStringLiteral("连接失败").toUtf8() +
                  "\r\n");
}

// Qt's message types run from 0 to 4, so 5 is the first unknown one. Unknown and negative values
// fall back to DBG.
TEST(LogLine, EveryMessageTypeHasItsTag) {
    const struct {
        int type;
        const char* tag;
    } cases[] = {{QtDebugMsg, "DBG"},
                 {QtWarningMsg, "WRN"},
                 {QtCriticalMsg, "CRT"},
                 {QtFatalMsg, "FTL"},
                 {QtInfoMsg, "INF"},
                 {5, "DBG"},
                 {99, "DBG"},
                 {-1, "DBG"}};
    for (const auto& c : cases)
        EXPECT_STREQ(logLevelTag(c.type), c.tag) << c.type;
}

// The second case has three breaks of its own and gets the line's end on top: "a\n\nb\n" becomes
// a, two CR LF, b, two CR LF. Only the end is compared, so the time stamp does not matter.
TEST(LogLine, EveryBreakOfAMultiLineMessageIsCrLf) {
    const struct {
        const char* message;
        const char* ending;
    } cases[] = {{"a\nb", " a\r\nb\r\n"}, {"a\n\nb\n", " a\r\n\r\nb\r\n\r\n"}, {"one", " one\r\n"}};
    for (const auto& c : cases) {
        const QByteArray line =
            formatLogLine(QtInfoMsg, QString::fromUtf8(c.message), QDateTime(QDate(2025, 1, 1), QTime(0, 0)));
        EXPECT_TRUE(line.endsWith(c.ending)) << line.toStdString();
    }
}

TEST_F(LogFileTest, SetupWritesTheBannerAndEveryMessageAsOneFlushedLine) {
    ASSERT_TRUE(setupLogFileIn(dir.path()));
    EXPECT_EQ(logFilePathNative(), QDir::toNativeSeparators(logPath()));
    qWarning() << "[HostIPC] pipe closed";
    qCritical("%s", "boom");
    // No close: each line must already be on disk when the call returned.
    const QList<QByteArray> lines = readAll(logPath()).split('\n');
    // The banner and two messages make three lines, and the split adds an empty piece after the
    // last line feed.
    ASSERT_GE(lines.size(), 4);
    const QRegularExpression stamp(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3} \[(INF|WRN|CRT)\] )"));
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(stamp.match(QString::fromUtf8(lines[i])).hasMatch()) << lines[i].toStdString();
        EXPECT_TRUE(lines[i].endsWith('\r')) << "CR LF line ends";
    }
    // Skips the first two blank-separated fields, the time and the level tag; trimmed then drops
    // the CR that the split left behind.
    const QString banner = QString::fromUtf8(lines[0]).section(QLatin1Char(' '), 2).trimmed();
    EXPECT_EQ(banner, QStringLiteral("=== TESK Studio v 0.9.4  started | log= \"%1\"  ===").arg(logPath()));
    EXPECT_TRUE(lines[1].contains("[WRN] [HostIPC] pipe closed"));
    EXPECT_TRUE(lines[2].contains("[CRT] boom"));
}

// The limit is 4 * 1024 * 1024 = 4194304 bytes. One byte less is appended to, while the limit
// itself already rotates.
TEST_F(LogFileTest, RotationHappensFromExactly4MiB) {
    const struct {
        qint64 size;
        bool rotated;
    } cases[] = {{4194303, false}, {4194304, true}, {4194305, true}};
    for (const auto& c : cases) {
        closeLogFile();
        // The directory is shared by all cases. A previous log left by one case would hide whether
        // the next one rotated.
        QFile::remove(prevPath());
        writeBytes(logPath(), c.size, 'x');
        ASSERT_TRUE(setupLogFileIn(dir.path()));
        closeLogFile();
        const QByteArray log = readAll(logPath());
        if (c.rotated) {
            // The old log is moved whole, so its size is unchanged and the new banner is not in
            // it.
            EXPECT_EQ(QFileInfo(prevPath()).size(), c.size) << c.size;
            EXPECT_FALSE(log.startsWith('x')) << "a fresh log after rotation";
            EXPECT_TRUE(log.contains("=== TESK Studio v"));
        } else {
            EXPECT_FALSE(QFileInfo::exists(prevPath())) << c.size;
            EXPECT_TRUE(log.startsWith(QByteArray(c.size, 'x'))) << "appended to, not replaced";
            EXPECT_TRUE(log.mid(c.size).contains("=== TESK Studio v"));
        }
    }
}

TEST_F(LogFileTest, RotationReplacesAnOlderPreviousLog) {
    writeBytes(prevPath(), 10, 'o');
    // Filled just up to the limit, so setup has to rotate. The previous log must then hold only
    // the n bytes: replaced, with nothing of the ten o bytes left.
    writeBytes(logPath(), kLogRotateBytes, 'n');
    ASSERT_TRUE(setupLogFileIn(dir.path()));
    closeLogFile();
    const QByteArray prev = readAll(prevPath());
    EXPECT_EQ(prev.size(), kLogRotateBytes);
    EXPECT_FALSE(prev.contains('o'));
}

TEST_F(LogFileTest, LinesFromSeveralThreadsNeverInterleave) {
    ASSERT_TRUE(setupLogFileIn(dir.path()));
    // Long enough for a torn line to be noticed: each line must still end with all 300 letters.
    // Both loops use noquote, since a closing quote would otherwise come last.
    const QString longText(300, QLatin1Char('w'));
    std::thread worker([&] {
        for (int i = 0; i < 400; ++i)
            qWarning().noquote() << "[worker]" << longText;
    });
    for (int i = 0; i < 400; ++i)
        qInfo().noquote() << "[gui]" << longText;
    // Must come before the close, or the worker's last lines could miss the file and the count of
    // 400 would fail.
    worker.join();
    closeLogFile();
    const QList<QByteArray> lines = readAll(logPath()).split('\n');
    int fromWorker = 0, gui = 0;
    for (const QByteArray& raw : lines) {
        if (raw.isEmpty()) continue;
        const QByteArray line = raw.chopped(1); // the CR
        if (line.contains("[worker]")) {
            ++fromWorker;
            EXPECT_TRUE(line.endsWith(longText.toUtf8())) << line.left(60).toStdString();
            EXPECT_TRUE(line.contains("[WRN] [worker] "));
        } else if (line.contains("[gui]")) {
            ++gui;
            EXPECT_TRUE(line.endsWith(longText.toUtf8()));
        }
    }
    // The checks in the loop catch mixed lines, and the two counts catch lost ones.
    EXPECT_EQ(fromWorker, 400);
    EXPECT_EQ(gui, 400);
}

TEST_F(LogFileTest, AnUnopenableLogLeavesMessagesWithQt) {
    // The log folder exists as a file: nothing can be opened, and nothing is claimed.
    writeBytes(dir.filePath("logs"), 1, 'f');
    EXPECT_FALSE(setupLogFileIn(dir.path()));
    qWarning() << "still goes somewhere";
    // Since logs is a file, no path below it can exist. The warning after the failed setup must
    // not change that.
    EXPECT_FALSE(QFileInfo::exists(logPath()));
}

} // namespace
} // namespace tesk::desktop

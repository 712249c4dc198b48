/*
 * Sends Qt's messages to a log file through one process-wide state: a mutex, the open file and its
 * path. Setup closes any earlier file, rotates, opens the log and only then installs the handler,
 * which formats and writes each message under the mutex. Closing takes the handler out before the
 * file goes.
 */
#include "app/LogFile.h"
#include "deploy/AppVersion.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>

#include "platform/AppPaths.h"

namespace tesk::desktop {

namespace {

// Process-wide: messages come from every thread, and the start-up failure box needs the path.
struct LogState {
    std::mutex mutex;
    QFile file;
    QString pathNative;
};

LogState& state() {
    // A function-local static is built on first use, and C++ makes that first use safe between
    // threads.
    static LogState s;
    return s;
}

} // namespace

const char* logLevelTag(int type) {
    switch (type) {
    case QtDebugMsg:
        return "DBG";
    case QtWarningMsg:
        return "WRN";
    case QtCriticalMsg:
        return "CRT";
    case QtFatalMsg:
        return "FTL";
    case QtInfoMsg:
        return "INF";
    default:
        return "DBG";
    }
}

QByteArray formatLogLine(int type, const QString& message, const QDateTime& localTime) {
    QByteArray line = localTime.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz")).toUtf8();
    line += " [";
    line += logLevelTag(type);
    line += "] ";
    // CR LF for every break, the message's own included, on every system: the file reads the same
    // wherever the diagnostics end up, and a multi-line message cannot leave bare LF lines.
    QByteArray text = message.toUtf8();
    text.replace("\n", "\r\n");
    line += text;
    line += "\r\n";
    return line;
}

void rotateLogIfNeeded(const QString& logPath, const QString& prevPath) {
    const QFileInfo info(logPath);
    if (!info.exists() || info.size() < kLogRotateBytes) return;
    // QFile::rename refuses to overwrite, so the previous log has to go first.
    QFile::remove(prevPath);
    QFile::rename(logPath, prevPath);
}

void logMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& message) {
    LogState& s = state();
    // The time is taken under this lock too, so lines are stamped in the order they are written.
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.file.isOpen()) return;
    s.file.write(formatLogLine(type, message, QDateTime::currentDateTime()));
    s.file.flush();
}

bool setupLogFileIn(const QString& baseFolder) {
    const QString logDir = logsFolderFor(baseFolder);
    QDir().mkpath(logDir);
    const QString logPath = QDir(logDir).absoluteFilePath(QStringLiteral("tesk-desktop.log"));
    const QString prevPath = QDir(logDir).absoluteFilePath(QStringLiteral("tesk-desktop.prev.log"));

    LogState& s = state();
    {
        const std::lock_guard<std::mutex> lock(s.mutex);
        // Must come before the rotation and setFileName: neither is meant for a file that is still
        // open.
        if (s.file.isOpen()) s.file.close();
        // Stored before the open, so the path can be shown even when opening fails.
        s.pathNative = QDir::toNativeSeparators(logPath);
        rotateLogIfNeeded(logPath, prevPath);
        s.file.setFileName(logPath);
        if (!s.file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
    }
    // The lock is released by now. The banner below runs through logMessageHandler, which takes
    // the same non-recursive mutex and would deadlock.
    qInstallMessageHandler(&logMessageHandler);
    qInfo() << "=== TESK Studio v" << qUtf8Printable(kAppVersion)
            << " started | log=" << QDir::fromNativeSeparators(logPath) << " ===";
    return true;
}

void setupLogFile() {
    setupLogFileIn(appDataDir());
}

void closeLogFile() {
    // Goes first, so later messages reach Qt's default output instead of being dropped at the
    // closed file.
    qInstallMessageHandler(nullptr);
    LogState& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (s.file.isOpen()) s.file.close();
}

QString logFilePathNative() {
    LogState& s = state();
    const std::lock_guard<std::mutex> lock(s.mutex);
    return s.pathNative;
}

} // namespace tesk::desktop

#pragma once
// The desktop log: every Qt message of every component, one line each, in
// logs/tesk-desktop.log under the data folder, rotated to tesk-desktop.prev.log at start-up
// once it reaches 4 MiB. Lines are flushed at once: the file is read after crashes.

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace tesk::desktop {

inline constexpr qint64 kLogRotateBytes = 4194304;

// Finds the folder (the data folder, else the program's own), rotates, opens the log, installs
// logMessageHandler and writes the banner. Called once by main after the application exists.
void setupLogFile();
// The same with an explicit base folder ("" = the program's folder). Reopens when called again.
// False when the log could not be opened (messages then keep going to Qt's default output).
bool setupLogFileIn(const QString& baseFolder);
// Closes the log and puts Qt's default handler back.
void closeLogFile();

// The log file's path with native separators, empty before setupLogFile.
QString logFilePathNative();

void logMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

// "DBG", "WRN", "CRT", "FTL", "INF"; anything unknown is "DBG".
const char* logLevelTag(int type);
// One line as written: local time, the tag, the message, CR LF.
QByteArray formatLogLine(int type, const QString& message, const QDateTime& localTime);
// Moves logPath to prevPath (replacing it) when logPath holds at least kLogRotateBytes.
void rotateLogIfNeeded(const QString& logPath, const QString& prevPath);

} // namespace tesk::desktop

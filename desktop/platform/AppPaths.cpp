/*
 * Resolves the data folder anew on each call, so a changed environment variable takes effect at
 * once. The helpers for sub-folders and files build on that result and pass an empty one on, while
 * logsFolderFor works from its argument alone.
 */
#include "platform/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tesk::desktop {

QString appDataDir() {
    const QString overridden = qEnvironmentVariable(kDataDirEnv).trimmed();
    if (!overridden.isEmpty()) return QDir::cleanPath(QFileInfo(overridden).absoluteFilePath());
    const QString located = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (located.isEmpty()) return {};
    return QDir::cleanPath(QFileInfo(located).absoluteFilePath());
}

QString ensureAppDataDir() {
    const QString dir = appDataDir();
    // mkpath also succeeds when the folder already exists, so repeated calls are harmless.
    if (dir.isEmpty() || !QDir().mkpath(dir)) return {};
    return dir;
}

QString appDataSubdir(const QString& name) {
    const QString base = appDataDir();
    // QDir treats an empty path as the working folder, so going on would create the sub-folder
    // there.
    if (base.isEmpty()) return {};
    const QString dir = QDir(base).absoluteFilePath(name);
    if (!QDir().mkpath(dir)) return {};
    return dir;
}

QString appDataFilePath(const QString& fileName) {
    const QString base = ensureAppDataDir();
    if (base.isEmpty()) return {};
    return QDir(base).absoluteFilePath(fileName);
}

QString logsFolderFor(const QString& dataFolder) {
    const QString base = dataFolder.isEmpty() ? QCoreApplication::applicationDirPath() : dataFolder;
    return QDir(base).absoluteFilePath(QStringLiteral("logs"));
}

} // namespace tesk::desktop

// Windows forms of the controller's desktop facilities: the Run key for start with Windows,
// explorer.exe to show a file, and the tar.exe that Windows ships as the ZIP writer.

#include "platform/ControllerPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

namespace tesk::desktop {

bool systemStartDetached(const QString& program, const QStringList& arguments,
                         const QString& workingDirectory) {
    return QProcess::startDetached(program, arguments, workingDirectory);
}

void systemRevealFile(const QString& path) {
    QProcess::startDetached(QStringLiteral("explorer.exe"),
                            {QStringLiteral("/select,%1").arg(QDir::toNativeSeparators(path))}, QString());
}

namespace {

const QString kRunKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kValueName = QStringLiteral("TESKDesktop");

class RunKeyAutoStartEntry final : public AutoStartEntry {
public:
    QString read() const override {
        QSettings run(kRunKey, QSettings::NativeFormat);
        return run.value(kValueName).toString().trimmed();
    }
    void write(const QString& quotedProgramPath) override {
        QSettings run(kRunKey, QSettings::NativeFormat);
        run.setValue(kValueName, quotedProgramPath);
        run.sync();
    }
    void remove() override {
        QSettings run(kRunKey, QSettings::NativeFormat);
        run.remove(kValueName);
        run.sync();
    }
};

} // namespace

std::shared_ptr<AutoStartEntry> makeSystemAutoStartEntry() {
    return std::make_shared<RunKeyAutoStartEntry>();
}

bool makeFreshPrivateFolder(const QString& path) {
    // The temporary folder is the user's own on Windows; what matters here is that a link
    // (symbolic or junction) at the name is removed itself and never emptied through.
    const QFileInfo existing(path);
    if (existing.isSymLink() || existing.isJunction()) {
        if (!QFile::remove(path) && !QDir().rmdir(path)) return false;
    } else if (existing.isDir()) {
        if (!QDir(path).removeRecursively()) return false;
    } else if (existing.exists() && !QFile::remove(path)) {
        return false;
    }
    return QDir().mkpath(path) && QFileInfo(path).isDir() && !QFileInfo(path).isSymLink();
}

bool writeZipArchive(const QString& stagingDir, const QString& targetPath, int timeoutMs) {
    QProcess tar;
    tar.setWorkingDirectory(stagingDir);
    tar.start(QStringLiteral("tar.exe"), {QStringLiteral("-a"), QStringLiteral("-c"), QStringLiteral("-f"),
                                          QDir::toNativeSeparators(targetPath), QStringLiteral(".")});
    const bool finished = tar.waitForFinished(timeoutMs);
    // A tar.exe still running here is killed when its process object goes away.
    return finished && tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0 &&
           QFileInfo::exists(targetPath);
}

} // namespace tesk::desktop

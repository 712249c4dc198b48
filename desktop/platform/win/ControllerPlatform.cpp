// Windows forms of the controller's desktop facilities: the Run key for start with Windows,
// explorer.exe to show a file, and the tar.exe that Windows ships as the ZIP writer, both by
// their full paths in the Windows folders.

#include "platform/ControllerPlatform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include <windows.h>

namespace tesk::desktop {

namespace {

// Windows' own programs are started by their full path: a bare name is looked up in the
// program's folder, the current folder and along PATH first, where a planted tar.exe or
// explorer.exe would run in their place. Empty when Windows does not name the folder.
QString systemFolderProgram(const wchar_t* name, bool windowsFolder) {
    wchar_t folder[MAX_PATH];
    const UINT length =
        windowsFolder ? GetSystemWindowsDirectoryW(folder, MAX_PATH) : GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return {};
    return QDir::toNativeSeparators(QDir(QString::fromWCharArray(folder, static_cast<int>(length)))
                                        .absoluteFilePath(QString::fromWCharArray(name)));
}

} // namespace

bool systemStartDetached(const QString& program, const QStringList& arguments,
                         const QString& workingDirectory) {
    return QProcess::startDetached(program, arguments, workingDirectory);
}

void systemRevealFile(const QString& path) {
    // explorer.exe lives in the Windows folder itself, not in System32.
    const QString explorer = systemFolderProgram(L"explorer.exe", true);
    if (explorer.isEmpty()) return;
    QProcess::startDetached(explorer, {QStringLiteral("/select,%1").arg(QDir::toNativeSeparators(path))},
                            QString());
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
    const QString program = systemFolderProgram(L"tar.exe", false);
    if (program.isEmpty()) return false;
    QProcess tar;
    tar.setWorkingDirectory(stagingDir);
    tar.start(program, {QStringLiteral("-a"), QStringLiteral("-c"), QStringLiteral("-f"),
                        QDir::toNativeSeparators(targetPath), QStringLiteral(".")});
    const bool finished = tar.waitForFinished(timeoutMs);
    // A tar.exe still running here is killed when its process object goes away.
    return finished && tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0 &&
           QFileInfo::exists(targetPath);
}

} // namespace tesk::desktop

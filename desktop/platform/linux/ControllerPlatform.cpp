// Linux forms of the controller's desktop facilities: an XDG autostart entry for start with
// the system, the file manager through the desktop's default handler, and bsdtar (or zip) as
// the ZIP writer.

#include "platform/ControllerPlatform.h"
#include "platform/SaveFile.h"

#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace tesk::desktop {

bool systemStartDetached(const QString& program, const QStringList& arguments,
                         const QString& workingDirectory) {
    return QProcess::startDetached(program, arguments, workingDirectory);
}

void systemRevealFile(const QString& path) {
    // There is no common "select this file" call across Linux file managers; the folder that
    // holds the file is the nearest everyone has.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

namespace {

class XdgAutoStartEntry final : public AutoStartEntry {
public:
    QString read() const override {
        QFile file(path());
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
        QString exec;
        bool hidden = false;
        bool inEntry = false;
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.startsWith(QLatin1Char('['))) {
                inEntry = line == QStringLiteral("[Desktop Entry]");
                continue;
            }
            if (!inEntry) continue;
            if (line.startsWith(QStringLiteral("Exec="))) exec = line.mid(5).trimmed();
            if (line.startsWith(QStringLiteral("Hidden=")))
                hidden = line.mid(7).trimmed() == QStringLiteral("true");
        }
        // A hidden entry is how the desktop marks an autostart entry the user switched off.
        return hidden ? QString() : exec;
    }

    void write(const QString& quotedProgramPath) override {
        const QString p = path();
        QDir().mkpath(QFileInfo(p).absolutePath());
        const QString entry = QStringLiteral("[Desktop Entry]\nType=Application\nName=岚舟胶囊\nExec=") +
                              quotedProgramPath + QStringLiteral("\nX-GNOME-Autostart-enabled=true\n");
        saveFileWhole(p, entry.toUtf8());
    }

    void remove() override { QFile::remove(path()); }

private:
    static QString path() {
        // QStandardPaths follows XDG_CONFIG_HOME and falls back to ~/.config.
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        return QDir(config).absoluteFilePath(QStringLiteral("autostart/TESKDesktop.desktop"));
    }
};

// The system's own programs come from its program folders, as Windows' own tar.exe comes from
// its system folder: never one of the same name planted in the current folder or along PATH.
const QStringList kSystemProgramFolders{QStringLiteral("/usr/bin"), QStringLiteral("/bin")};

bool runArchiver(const QString& program, const QStringList& args, const QString& stagingDir,
                 const QString& targetPath, const QDeadlineTimer& deadline) {
    const QString exe = QStandardPaths::findExecutable(program, kSystemProgramFolders);
    if (exe.isEmpty() || deadline.hasExpired()) return false;
    QProcess archiver;
    archiver.setWorkingDirectory(stagingDir);
    archiver.setProcessChannelMode(QProcess::MergedChannels);
    archiver.start(exe, args);
    if (!archiver.waitForStarted(static_cast<int>(deadline.remainingTime()))) return false;
    // Starting counts against the same limit: the whole export waits no longer than it allows.
    if (!archiver.waitForFinished(static_cast<int>(deadline.remainingTime()))) {
        archiver.kill();
        archiver.waitForFinished(1000);
        return false;
    }
    return archiver.exitStatus() == QProcess::NormalExit && archiver.exitCode() == 0 &&
           QFileInfo::exists(targetPath);
}

} // namespace

std::shared_ptr<AutoStartEntry> makeSystemAutoStartEntry() {
    return std::make_shared<XdgAutoStartEntry>();
}

bool makeFreshPrivateFolder(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st{};
    if (::lstat(native.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            // A real folder (not a link to one): its links are removed, not followed.
            if (!QDir(path).removeRecursively()) return false;
        } else if (::unlink(native.constData()) != 0) {
            return false;
        }
    } else if (errno != ENOENT) {
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    // Created here, so nobody else owns it or has put anything into it.
    if (::mkdir(native.constData(), 0700) != 0) return false;
    return ::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

bool writeZipArchive(const QString& stagingDir, const QString& targetPath, int timeoutMs) {
    const QString target = QDir::toNativeSeparators(targetPath);
    const QDeadlineTimer deadline(timeoutMs);
    // bsdtar is the same archiver Windows ships as tar.exe, so the arguments are the same.
    if (runArchiver(
            QStringLiteral("bsdtar"),
            {QStringLiteral("-a"), QStringLiteral("-c"), QStringLiteral("-f"), target, QStringLiteral(".")},
            stagingDir, targetPath, deadline))
        return true;
    QFile::remove(targetPath);
    return runArchiver(QStringLiteral("zip"),
                       {QStringLiteral("-r"), QStringLiteral("-q"), target, QStringLiteral(".")}, stagingDir,
                       targetPath, deadline);
}

} // namespace tesk::desktop

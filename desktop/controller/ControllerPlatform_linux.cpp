// Linux forms of the controller's desktop facilities: an XDG autostart entry for start with
// the system, the file manager through the desktop's default handler, and bsdtar (or zip) as
// the ZIP writer.

#include "controller/ControllerPlatform.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTextStream>

namespace tesk::desktop {

bool systemStartDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory) {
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
      if (line.startsWith(QStringLiteral("Hidden="))) hidden = line.mid(7).trimmed() == QStringLiteral("true");
    }
    // A hidden entry is how the desktop marks an autostart entry the user switched off.
    return hidden ? QString() : exec;
  }

  void write(const QString& quotedProgramPath) override {
    const QString p = path();
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile file(p);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return;
    QTextStream out(&file);
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << QStringLiteral("岚舟胶囊") << "\n"
        << "Exec=" << quotedProgramPath << "\n"
        << "X-GNOME-Autostart-enabled=true\n";
  }

  void remove() override { QFile::remove(path()); }

 private:
  static QString path() {
    // QStandardPaths follows XDG_CONFIG_HOME and falls back to ~/.config.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).absoluteFilePath(QStringLiteral("autostart/TESKDesktop.desktop"));
  }
};

bool runArchiver(const QString& program, const QStringList& args, const QString& stagingDir,
                 const QString& targetPath, int timeoutMs) {
  const QString exe = QStandardPaths::findExecutable(program);
  if (exe.isEmpty()) return false;
  QProcess archiver;
  archiver.setWorkingDirectory(stagingDir);
  archiver.setProcessChannelMode(QProcess::MergedChannels);
  archiver.start(exe, args);
  if (!archiver.waitForStarted(timeoutMs)) return false;
  const bool finished = archiver.waitForFinished(timeoutMs);
  if (!finished) {
    archiver.kill();
    archiver.waitForFinished(1000);
    return false;
  }
  return archiver.exitStatus() == QProcess::NormalExit && archiver.exitCode() == 0 &&
         QFileInfo::exists(targetPath);
}

}  // namespace

std::shared_ptr<AutoStartEntry> makeSystemAutoStartEntry() { return std::make_shared<XdgAutoStartEntry>(); }

bool writeZipArchive(const QString& stagingDir, const QString& targetPath, int timeoutMs) {
  const QString target = QDir::toNativeSeparators(targetPath);
  // bsdtar is the same archiver Windows ships as tar.exe, so the arguments are the same.
  if (runArchiver(QStringLiteral("bsdtar"), {QStringLiteral("-a"), QStringLiteral("-c"), QStringLiteral("-f"), target,
                                             QStringLiteral(".")},
                  stagingDir, targetPath, timeoutMs))
    return true;
  QFile::remove(targetPath);
  return runArchiver(QStringLiteral("zip"), {QStringLiteral("-r"), QStringLiteral("-q"), target, QStringLiteral(".")},
                     stagingDir, targetPath, timeoutMs);
}

}  // namespace tesk::desktop

/*
 * Builds a make-believe Windows machine out of files in a temporary folder and points the program
 * at it through the variable platform::kWindowsRootEnv. The fixture has to exist before a Windows
 * path is resolved, and has to outlive the packages and the running process placed in its folder.
 * The environment variable and the working folder belong to the whole process, so the constructor
 * that changes one remembers the old value and its destructor puts it back.
 */
#include "DeployTestSupport.h"

#include "platform/AdobeHostSystem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>

namespace tesk::desktop::testing {

namespace {

void write(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

} // namespace

WindowsRootFixture::WindowsRootFixture() {
    hadRoot_ = qEnvironmentVariableIsSet(platform::kWindowsRootEnv);
    // qgetenv returns an empty array both for an unset variable and for an empty one; hadRoot_
    // keeps the two apart for the destructor.
    previousRoot_ = qgetenv(platform::kWindowsRootEnv);
    for (char d = 'c'; d <= 'h'; ++d)
        QDir().mkpath(dir_.filePath(QStringLiteral("drive_%1").arg(QLatin1Char(d))));
    qputenv(platform::kWindowsRootEnv, dir_.path().toUtf8());
}

WindowsRootFixture::~WindowsRootFixture() {
    // Elevated programs the prompt script left running (the "hang" answer) end with the root.
    for (const QByteArray& id : readAll(dir_.filePath(QStringLiteral("runas.pids"))).split('\n')) {
        // The piece after the last newline is blank and fails toInt. Only positive ids may reach
        // kill, since 0 would signal the test's own process group and -1 nearly every process.
        bool ok = false;
        const int pid = id.trimmed().toInt(&ok);
        if (ok && pid > 0) ::kill(pid, SIGKILL);
    }
    if (hadRoot_)
        qputenv(platform::kWindowsRootEnv, previousRoot_);
    else
        qunsetenv(platform::kWindowsRootEnv);
}

QString WindowsRootFixture::makeDir(const QString& windowsPath) {
    const QString local = QString::fromStdString(platform::localPathOf(windowsPath.toStdString()));
    QDir().mkpath(local);
    return local;
}

QString WindowsRootFixture::makeFile(const QString& windowsPath, const QByteArray& bytes) {
    const QString local = QString::fromStdString(platform::localPathOf(windowsPath.toStdString()));
    write(local, bytes);
    return local;
}

QString WindowsRootFixture::makeIllustrator(const QString& installDir) {
    makeFile(installDir + QStringLiteral("/Support Files/Contents/Windows/Illustrator.exe"),
             "not a PE image");
    makeDir(installDir + QStringLiteral("/Plug-ins"));
    return QString::fromStdString(platform::localPathOf(installDir.toStdString()));
}

void WindowsRootFixture::setRegistry(const QString& regText) {
    write(dir_.filePath(QStringLiteral("registry.reg")),
          "Windows Registry Editor Version 5.00\r\n\r\n" + regText.toUtf8());
}

// Appends one line per call, so several folders can be protected in turn.
void WindowsRootFixture::protect(const QString& windowsFolder) {
    QFile f(dir_.filePath(QStringLiteral("protected.txt")));
    if (f.open(QIODevice::Append)) f.write(windowsFolder.toUtf8() + "\n");
}

void WindowsRootFixture::scriptPrompt(const QStringList& answers) {
    write(dir_.filePath(QStringLiteral("runas.txt")), answers.join(QLatin1Char('\n')).toUtf8() + "\n");
    // The count goes with the answers it was made for, so a new script does not start from an old
    // count.
    QFile::remove(dir_.filePath(QStringLiteral("runas.count")));
}

// The digest comes from listedBytes, so different bytes give a package that its list does not
// match. The list is rewritten on each call and names only the latest package.
QString WindowsRootFixture::makePackage(const QString& name, const QByteArray& bytes,
                                        const QByteArray& listedBytes) {
    const QString folder = dir_.filePath(QStringLiteral("packages"));
    write(folder + QLatin1Char('/') + name, bytes);
    const QByteArray digest = QCryptographicHash::hash(listedBytes, QCryptographicHash::Sha256).toHex();
    write(folder + QStringLiteral("/TeskHostBridge-packages.sha256"), digest + "  " + name.toUtf8() + "\n");
    return folder + QLatin1Char('/') + name;
}

DevelopmentPackages::DevelopmentPackages(const WindowsRootFixture& fx, const QByteArray& plugin)
    : previousDir_(QDir::currentPath()) {
    const QString folder = fx.root() + QStringLiteral("/dist/win-x64");
    QByteArray list;
    for (int year = 2017; year <= 2027; ++year) {
        const QString name = QStringLiteral("TeskHostBridge-ai%1.aip").arg(year);
        write(folder + QLatin1Char('/') + name, plugin);
        list += QCryptographicHash::hash(plugin, QCryptographicHash::Sha256).toHex() + "  " + name.toUtf8() +
                "\n";
    }
    write(folder + QStringLiteral("/TeskHostBridge-packages.sha256"), list);
    QDir::setCurrent(fx.root());
}

DevelopmentPackages::~DevelopmentPackages() {
    QDir::setCurrent(previousDir_);
}

RunningIllustrator::RunningIllustrator(const QString& windowsInstallDir) {
    const QString exe = QString::fromStdString(platform::localPathOf(
        (windowsInstallDir + QStringLiteral("/Support Files/Contents/Windows/Illustrator.exe"))
            .toStdString()));
    QDir().mkpath(QFileInfo(exe).absolutePath());
    // QFile::copy refuses to overwrite, so the placeholder written by makeIllustrator has to go
    // first.
    QFile::remove(exe);
    // A copy, not a link: the process list names a process by its own executable.
    if (!QFile::copy(QStringLiteral("/bin/sleep"), exe)) return;
    QFile::setPermissions(exe, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    process_.start(exe, {QStringLiteral("600")});
    process_.waitForStarted(10000);
}

RunningIllustrator::~RunningIllustrator() {
    process_.kill();
    process_.waitForFinished(10000);
}

QByteArray pluginBytes(const QByteArray& version, const QByteArray& body) {
    // The literal is split after \x7f because E is a hex digit and would be taken into the escape.
    // The zero byte ends the version, and the 4096 trailing bytes let a test map a full first page
    // of the file.
    return QByteArray("\x7f"
                      "ELF-ish ") +
           body + QByteArray("TeskHostBridgeVersion=") + version + QByteArray(1, '\0') +
           QByteArray(4096, 'x');
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace tesk::desktop::testing

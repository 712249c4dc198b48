/*
 * Builds the on-disk state the onboarding tests run against and reaches into the loaded QML by
 * object name. StandInMachine moves the whole process into a temporary working folder, so packages
 * written there are found by relative path, while installs go under a separate root. The two free
 * functions drive QML objects through the meta-object system.
 */
#include "OnboardingTestSupport.h"

#include "MainWindowDriver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QVariant>

#include <unistd.h>

namespace tesk::desktop::testing {

namespace {

void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(bytes);
}

} // namespace

StandInMachine::StandInMachine() : savedCwd_(QDir::currentPath()) {
    // The program looks for its packages in dist/win-x64 of the working folder, among others.
    QDir::setCurrent(cwd_.path());
}

// Leaves the temporary folder before the members are destroyed, since cwd_ deletes it then.
StandInMachine::~StandInMachine() {
    QDir::setCurrent(savedCwd_);
}

QString StandInMachine::addIllustrator(const QString& windowsInstallDir) {
    return root_.makeIllustrator(windowsInstallDir);
}

// A relative program path would resolve against the temporary working folder, so pass an absolute
// one.
void StandInMachine::linkProgram(const QString& windowsInstallDir, const QString& program) {
    const QString exe = root_.makeFile(
        windowsInstallDir + QStringLiteral("/Support Files/Contents/Windows/Illustrator.exe"), {});
    // Neither link() nor QFile::copy replaces an existing file; makeFile is called for the folders
    // above it.
    QFile::remove(exe);
    // Hard links cannot cross file systems, hence the copy.
    if (::link(program.toLocal8Bit().constData(), exe.toLocal8Bit().constData()) != 0)
        QFile::copy(program, exe);
}

void StandInMachine::shipPackage(const QByteArray& version, const QByteArray& body) {
    const QString folder = cwd_.filePath(QStringLiteral("dist/win-x64"));
    const QByteArray bytes = pluginBytes(version, body);
    writeBytes(folder + QStringLiteral("/TeskHostBridge-ai2025.aip"), bytes);
    // The digest covers the same bytes as the package, in sha256sum's layout: hex, two spaces,
    // file name.
    writeBytes(folder + QStringLiteral("/TeskHostBridge-packages.sha256"),
               QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() +
                   "  TeskHostBridge-ai2025.aip\n");
}

void StandInMachine::installPlugin(const QString& windowsInstallDir, const QByteArray& version,
                                   const QByteArray& body) {
    root_.makeFile(windowsInstallDir + QStringLiteral("/Plug-ins/TeskHostBridge.aip"),
                   pluginBytes(version, body));
}

bool fireTimer(const MainWindowDriver& ui, const QString& objectName) {
    QObject* timer = ui.object(objectName);
    // Emits the signal directly, so handlers run whether or not the timer is running.
    return timer && QMetaObject::invokeMethod(timer, "triggered");
}

QVariant callQml(const MainWindowDriver& ui, const QString& objectName, const char* function,
                 const QVariantList& args) {
    QObject* o = ui.object(objectName);
    if (!o) return {};
    // Untyped QML functions take and return QVariant, so the argument types must match that
    // exactly.
    QVariant result;
    bool ok = false;
    switch (args.size()) {
    case 0:
        ok = QMetaObject::invokeMethod(o, function, Q_RETURN_ARG(QVariant, result));
        break;
    case 1:
        ok = QMetaObject::invokeMethod(o, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, args[0]));
        break;
    default:
        ok = QMetaObject::invokeMethod(o, function, Q_RETURN_ARG(QVariant, result), Q_ARG(QVariant, args[0]),
                                       Q_ARG(QVariant, args[1]));
        break;
    }
    return ok ? result : QVariant();
}

} // namespace tesk::desktop::testing

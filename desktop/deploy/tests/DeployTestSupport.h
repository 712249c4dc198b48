#pragma once
// A stand-in Windows machine in a scratch folder (drives, registry text, protected folders, the
// elevation prompt's script) and the plug-in packages with their digest list.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace tesk::desktop::testing {

class WindowsRootFixture {
public:
    WindowsRootFixture();
    ~WindowsRootFixture();

    QString root() const { return dir_.path(); }
    // The local path of a Windows path ("C:/Program Files/Adobe/…"), created as a folder.
    QString makeDir(const QString& windowsPath);
    // A file at a Windows path, with its folders.
    QString makeFile(const QString& windowsPath, const QByteArray& bytes);
    // An Illustrator install: Support Files/Contents/Windows/Illustrator.exe and Plug-ins.
    QString makeIllustrator(const QString& windowsInstallDir);
    void setRegistry(const QString& regText);
    void protect(const QString& windowsFolder);
    void scriptPrompt(const QStringList& answers);

    // A package folder holding name with bytes and the list (listedBytes decides its digest).
    QString makePackage(const QString& name, const QByteArray& bytes, const QByteArray& listedBytes);

private:
    QTemporaryDir dir_;
    QByteArray previousRoot_;
    bool hadRoot_ = false;
};

// The packages of every Illustrator year with their list in the working folder's development
// output (dist/win-x64), where the program finds them in a development build; the working folder
// is the root's while this lives.
class DevelopmentPackages {
public:
    DevelopmentPackages(const WindowsRootFixture& fx, const QByteArray& plugin);
    ~DevelopmentPackages();

private:
    QString previousDir_;
};

// A running Illustrator of the stand-in machine: a copy of a real program as the install's
// Illustrator.exe, started and ended with this object.
class RunningIllustrator {
public:
    explicit RunningIllustrator(const QString& windowsInstallDir);
    ~RunningIllustrator();
    bool started() const { return process_.state() == QProcess::Running; }

private:
    QProcess process_;
};

QByteArray pluginBytes(const QByteArray& version, const QByteArray& body = "body");
QByteArray readAll(const QString& path);

} // namespace tesk::desktop::testing

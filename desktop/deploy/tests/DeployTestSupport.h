#pragma once
// A stand-in Windows machine in a scratch folder (drives, registry text, protected folders, the
// elevation prompt's script) and the plug-in packages with their digest list.

#include <QByteArray>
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

QByteArray pluginBytes(const QByteArray& version, const QByteArray& body = "body");
QByteArray readAll(const QString& path);

} // namespace tesk::desktop::testing

#pragma once
// The machine the onboarding views look at: a stand-in Windows machine (Illustrator installs,
// protected folders, the elevation prompt's script) and the plug-in packages the program ships,
// in a working folder of the test's own where the program looks for them. Made before the
// controller, so its first host scan already sees them.

#include "DeployTestSupport.h"
#include "WindowFixture.h"

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QObject;
class QQuickItem;

namespace tesk::desktop::testing {

class MainWindowDriver;

class StandInMachine {
public:
    StandInMachine();
    ~StandInMachine();

    // An Illustrator install at a Windows path ("C:/Program Files/Adobe/Adobe Illustrator 2025").
    QString addIllustrator(const QString& windowsInstallDir);
    // Its Illustrator.exe replaced by a hard link of the program (the simulated Illustrator), so
    // starting it starts that program, named as Illustrator is.
    void linkProgram(const QString& windowsInstallDir, const QString& program);
    // The package for Illustrator 2025 with this version marker (and its digest list).
    void shipPackage(const QByteArray& version, const QByteArray& body = "body");
    // A plug-in file already in the install's Plug-ins folder.
    void installPlugin(const QString& windowsInstallDir, const QByteArray& version,
                       const QByteArray& body = "old");

    WindowsRootFixture& root() { return root_; }

private:
    WindowsRootFixture root_;
    QTemporaryDir cwd_;
    QString savedCwd_;
};

// The main window beside a controller made on that machine: the machine first, the controller
// and the window when the test opens them, once it laid the installs and packages. The machine
// goes with the fixture, after the window and the controller that looked at it.
class StandInMachineTest : public OpenedWindowTest<LateControllerTest> {
protected:
    void SetUp() override {
        OpenedWindowTest::SetUp();
        machine_ = std::make_unique<StandInMachine>();
    }

    std::unique_ptr<StandInMachine> machine_;
};

// Runs the QML timer named `objectName` as its interval elapsing would: the view's timers
// are driven by the test, never waited for.
bool fireTimer(const MainWindowDriver& ui, const QString& objectName);

// A JavaScript function of a named QML object, called with the arguments; its result.
QVariant callQml(const MainWindowDriver& ui, const QString& objectName, const char* function,
                 const QVariantList& args = {});

} // namespace tesk::desktop::testing

#pragma once
// The host link's test fixture: the controller's scratch environment plus a private pipe folder,
// so every test has its own "\\.\pipe\tesk-host-default" and "\\.\pipe\tesk-mock-host", and
// helpers that run the real event loop until the workers' outcomes have arrived.

#include "ControllerTestSupport.h"
#include "HostLinkTestHost.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

namespace tesk::desktop::testing {

class HostLinkTest : public ControllerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the event loop until pred holds. The limit only keeps a broken test from hanging;
    // no test depends on how long anything takes.
    static bool waitFor(const std::function<bool()>& pred, int limitMs = 20000);
    // Runs the event loop until every worker has finished with the pipe client and its
    // continuation has been delivered.
    static void settle(TeskController& c);

    // A controller connected to host (the Illustrator plug-in unless it says otherwise).
    std::unique_ptr<TeskController> connectedController();

    QStringList hostIpcLog() const;

    std::unique_ptr<QTemporaryDir> runtime_;
    QByteArray savedRuntime_;
};

// A step of the designer's own in Illustrator (a path drawn) on the plug-in at the default pipe,
// over a connection of its own: no controller sees it.
void designerStepInSim();
// The designer's own undo in Illustrator (Ctrl+Z), on a pipe of its own: it takes back the
// document's last step, whoever made it, as the desktop's checked undos never do.
void designerUndoInSim();

} // namespace tesk::desktop::testing

/*
 * Gives host-link tests a private runtime folder, a capture of the host IPC log lines and a way to
 * wait for background work. SetUp points XDG_RUNTIME_DIR at a fresh temporary folder and installs
 * a message handler that copies matching lines into a mutex-guarded list shared by the whole
 * process; TearDown puts the handler and the variable back. In between, connectedController starts
 * a connect and pumps the Qt event loop until the link is idle. The two designer helpers talk to
 * the default pipe directly, past any controller.
 */
#include "HostLinkFixture.h"
#include "controller/HostLink.h"

#include <QDebug>
#include <QFile>
#include <QMutex>
#include <QThread>

#include <thread>

#include <gtest/gtest.h>
#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/NamedPipeClient.h>

namespace tesk::desktop::testing {

namespace {
QMutex g_logLock;
QStringList g_log;
QtMessageHandler g_previous = nullptr;

void captureHostIpc(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("[HostIPC]"))) {
        // Qt calls the handler on whichever thread logs, workers included, so the list is touched
        // under the lock.
        QMutexLocker locker(&g_logLock);
        g_log.append(message);
    }
    // The lock's scope has ended by now, so the previous handler runs without g_logLock held.
    if (g_previous) g_previous(type, context, message);
}
} // namespace

void HostLinkTest::SetUp() {
    ControllerTest::SetUp();
    // Short, so the socket paths fit; private, as the pipe folder must be.
    runtime_ = std::make_unique<QTemporaryDir>(QStringLiteral("/tmp/hl-XXXXXX"));
    ASSERT_TRUE(runtime_->isValid());
    QFile::setPermissions(runtime_->path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    savedRuntime_ = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", runtime_->path().toLocal8Bit());
    {
        QMutexLocker locker(&g_logLock);
        // The list is global to the process and outlives a test, so lines of an earlier one must
        // go before capture starts.
        g_log.clear();
    }
    g_previous = qInstallMessageHandler(captureHostIpc);
}

void HostLinkTest::TearDown() {
    qInstallMessageHandler(g_previous);
    // qgetenv gives an empty array for an unset variable and for an empty one; both end up unset
    // here.
    if (savedRuntime_.isEmpty())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", savedRuntime_);
    ControllerTest::TearDown();
}

bool HostLinkTest::waitFor(const std::function<bool()>& pred, int limitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when nothing is queued, so the short sleep keeps the loop
        // from spinning while workers run.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void HostLinkTest::settle(TeskController& c) {
    // A continuation may start further calls (a refresh after events, a snapshot after a connect);
    // idle means no worker and no outcome left.
    ASSERT_TRUE(waitFor([&] { return c.hostLink()->idle(); }));
}

std::unique_ptr<TeskController> HostLinkTest::connectedController() {
    auto c = makeController();
    c->connectOrLaunchMockHost();
    settle(*c);
    return c;
}

QStringList HostLinkTest::hostIpcLog() const {
    QMutexLocker locker(&g_logLock);
    return g_log;
}

void designerStepInSim() {
    tesk::ipc::NamedPipeClient designer;
    ASSERT_TRUE(designer.connect("\\\\.\\pipe\\tesk-host-default", 2000));
    std::string error;
    const auto reply = designer.call(
        tesk::ipc::makeRpcRequest("designer-1", "runtime.eval",
                                  {{"code", "doc.addPath([[50, 50], [60, 50], [60, 60]], {}); return 1;"},
                                   {"transactionName", "设计师的一笔"}}),
        &error);
    ASSERT_TRUE(reply.has_value()) << error;
    // A reply can arrive and still report a failed script, so the result's own ok is checked after
    // the transport.
    ASSERT_TRUE((*reply)["result"].value("ok", false)) << reply->dump();
}

void designerUndoInSim() {
    tesk::ipc::NamedPipeClient designer;
    ASSERT_TRUE(designer.connect("\\\\.\\pipe\\tesk-host-default", 2000));
    std::string error;
    const auto reply = designer.call(
        tesk::ipc::makeRpcRequest("designer-undo", "runtime.undo", nlohmann::json::object()), &error);
    ASSERT_TRUE(reply.has_value()) << error;
    ASSERT_TRUE((*reply)["result"].value("ok", false)) << reply->dump();
}

} // namespace tesk::desktop::testing

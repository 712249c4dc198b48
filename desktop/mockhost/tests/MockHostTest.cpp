// The mock host's answers, first as a function and then as the program over a real pipe.

#include "MockHostHandler.h"

#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/NamedPipeClient.h>

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

using nlohmann::json;
using tesk::mockhost::handleMockHostRequest;

namespace {

// Runs the handler directly, without a pipe or process. The fixed id "41" lets a test check that
// the id is echoed.
json call(const std::string& method, json params = json::object()) {
    return handleMockHostRequest(tesk::ipc::makeRpcRequest("41", method, std::move(params)));
}

TEST(MockHostHandler, ManifestNamesAMockAndNoPluginVersion) {
    const json reply = call("host.getManifest");
    ASSERT_TRUE(reply.contains("result"));
    EXPECT_EQ(reply["id"], "41");
    const std::string name = reply["result"]["hostName"];
    EXPECT_NE(name.find("Mock"), std::string::npos);
    EXPECT_EQ(reply["result"]["adapterVersion"], "");
}

// Each refusal has to arrive under "result" with ok false, not as a JSON-RPC error. The last two
// methods have no branch of their own in the handler and so exercise its "ui." prefix fallback.
TEST(MockHostHandler, DocumentFreeAnswers) {
    struct Case {
        const char* method;
        json params;
        bool ok;
        const char* textKey; // member that must hold a non-empty explanation, or nullptr
    };
    const Case cases[] = {
        {"runtime.eval", {{"code", "return 1;"}, {"timeoutMs", 1000}}, false, "error"},
        {"runtime.undo", json::object(), false, nullptr},
        {"runtime.redo", json::object(), false, nullptr},
        {"ui.overlay.set", {{"layerId", "x"}, {"items", json::array()}}, false, "error"},
        {"ui.overlay.clear", json::object(), true, nullptr},
        {"context.highlightTarget", {{"active", true}}, false, "reason"},
        {"ui.controlBar.mount", {{"id", "cap_a"}}, false, "error"},
        {"ui.menu.sync", {{"id", "a"}, {"code", "1"}}, false, "error"},
    };
    for (const auto& c : cases) {
        // Names the method in a failure message, since all cases share the same assertions.
        SCOPED_TRACE(c.method);
        const json reply = call(c.method, c.params);
        ASSERT_TRUE(reply.contains("result"));
        EXPECT_EQ(reply["result"]["ok"], c.ok);
        // A null textKey means the case only checks ok, as undo and redo replies carry no
        // explanation.
        if (c.textKey) {
            EXPECT_FALSE(reply["result"][c.textKey].get<std::string>().empty());
        }
    }
    // A refused script reports the empty document and no rollback: nothing was changed.
    const json eval = call("runtime.eval", {{"code", "doc.selectAll()"}});
    EXPECT_EQ(eval["result"]["rolledBack"], false);
    EXPECT_EQ(eval["result"]["timedOut"], false);
    EXPECT_EQ(eval["result"]["summary"]["hasDocument"], false);
}

TEST(MockHostHandler, SnapshotIsTheEmptyDocument) {
    const json snap = call("context.getSnapshot")["result"];
    EXPECT_EQ(snap["hasDocument"], false);
    EXPECT_EQ(snap["documentName"], "(无打开文档)");
    // Pins the number of members, so adding or removing a field in the snapshot fails here until
    // this count is changed too.
    EXPECT_EQ(snap.size(), 11u);
    for (const char* key : {"totalPaths", "selectedCount", "layerCount", "undoDepth", "redoDepth"})
        EXPECT_EQ(snap[key], 0) << key;
}

TEST(MockHostHandler, EventPollKeepsTheSequence) {
    // The 7u literal is stored as an unsigned JSON number, so this takes the first branch of the
    // afterSeq handling. The sequence must come back as 7 rather than restart at 0.
    const json r = call("event.poll", {{"afterSeq", 7u}, {"maxCount", 16}})["result"];
    EXPECT_EQ(r["latestSeq"], 7);
    EXPECT_TRUE(r["events"].empty());
}

TEST(MockHostHandler, UnknownOrMalformedRequestsGetErrors) {
    const json unknown = call("doc.nothing");
    ASSERT_TRUE(unknown.contains("error"));
    EXPECT_EQ(unknown["error"]["code"], -32601);
    EXPECT_EQ(unknown["error"]["message"], "Method not found: doc.nothing");
    // An array has neither id nor method, so this checks that the handler replies with an error
    // and an empty id instead of throwing.
    const json notObject = handleMockHostRequest(json::array({1, 2}));
    EXPECT_TRUE(notObject.contains("error"));
    EXPECT_EQ(notObject["id"], "");
}

// The program itself, started as the desktop program starts it, with a private pipe folder.
TEST(MockHostProgram, ServesItsPipeUntilTerminated) {
    // The variable is set before the program starts, so the child process inherits it and the
    // client in this process sees the same value. The folder must outlive both, because
    // QTemporaryDir removes it on destruction.
    QTemporaryDir runtime(QDir::tempPath() + QStringLiteral("/mh-XXXXXX"));
    ASSERT_TRUE(runtime.isValid());
    ::setenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData(), 1);
    const std::string pipe = "\\\\.\\pipe\\tesk-mock-host";

    QProcess proc;
    proc.start(QString::fromUtf8(TESK_MOCK_HOST_EXE), {QString::fromStdString(pipe)});
    ASSERT_TRUE(proc.waitForStarted(5000));

    tesk::ipc::NamedPipeClient client;
    bool connected = false;
    // A started process may not be listening yet, so connecting is retried up to 200 times. The
    // pauses alone add up to about 4 seconds when every attempt fails at once.
    for (int i = 0; i < 200 && !connected; ++i) {
        connected = client.connect(pipe, 300);
        if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(connected);
    std::string error;
    // Several requests on one connection, each answered in turn.
    for (int i = 1; i <= 3; ++i) {
        // The id changes with each request, so a reply left over from an earlier call would fail
        // the comparison below.
        auto reply = client.call(
            tesk::ipc::makeRpcRequest(std::to_string(i), "host.getManifest", json::object()), &error);
        ASSERT_TRUE(reply) << error;
        EXPECT_EQ((*reply)["id"], std::to_string(i));
    }
    // A second connection after the first is dropped, as each connect step does.
    client.disconnect();
    // There is no retry here: the server is already running and has to accept a new client
    // straight after the old one left.
    ASSERT_TRUE(client.connect(pipe, 300));
    auto snap = client.call(tesk::ipc::makeRpcRequest("9", "context.getSnapshot", json::object()), &error);
    ASSERT_TRUE(snap) << error;
    EXPECT_EQ((*snap)["result"]["hasDocument"], false);

    // On Unix this sends SIGTERM. The program's handler only sets a flag, which its main loop
    // checks every 50 ms before stopping the server and returning 0. Without the handler the
    // signal would kill the process, and exitStatus would report a crash instead of a normal exit.
    proc.terminate();
    ASSERT_TRUE(proc.waitForFinished(5000));
    EXPECT_EQ(proc.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(proc.exitCode(), 0);
}

} // namespace

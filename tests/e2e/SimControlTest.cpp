// The simulated Illustrator driven from outside through its control channel, beside the real
// plug-in behind its own pipe: a save runs the plug-in's pre-save audit, the pointer commits an
// interactive session and Esc cancels one, documents are opened, switched and closed, a withheld
// suite shows in the plug-in's answer, and the document is read back.

#include "SimProcess.h"

#include "HostLinkFixture.h"

#include "controller/HostLink.h"
#include "controller/TeskController.h"

#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/NamedPipeClient.h>

#include <QFile>
#include <QObject>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using nlohmann::json;
using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

// Both names are fixed, so a test talks to whichever running process serves them.
constexpr const char* kPluginPipe = "\\\\.\\pipe\\tesk-host-default";
constexpr const char* kControlPipe = "\\\\.\\pipe\\tesk-sim-control";

// The tests lean on these contents: one live text gives the audit its single issue, and the filled
// box spans 100 to 300 on both axes, so a click at (200, 200) lands in its fill. Changing the art
// shifts the counts expected further down.
json boxDocument() {
    return json::parse(R"({
    "fileName": "控制.ai",
    "layers": [{"title": "图层 1", "art": [
      {"type": "text", "text": "标题", "bounds": [300, 600, 400, 560]},
      {"type": "path", "name": "box", "rect": [100, 300, 300, 100], "fill": {"gray": 0.5}}
    ]}]
  })");
}

// Each test gets its own simulator process and two clients, one asking the plug-in and one
// steering the simulator. Checking through both shows that what the control channel did also
// reached the plug-in.
class SimControl : public HostLinkTest {
protected:
    // The simulator must run before either client can connect. A failed ASSERT here makes
    // googletest skip the test body, but TearDown still runs.
    void SetUp() override {
        HostLinkTest::SetUp();
        ASSERT_TRUE(sim_.start(boxDocument(), tempPath({}), {QStringLiteral("--control"), kControlPipe}))
            << sim_.output().toStdString();
        ASSERT_TRUE(connect(plugin_, kPluginPipe));
        ASSERT_TRUE(connect(control_, kControlPipe));
    }
    // Undoes SetUp in reverse: the clients let go of their pipes before the process that serves
    // them is stopped.
    void TearDown() override {
        plugin_.disconnect();
        control_.disconnect();
        sim_.stop();
        HostLinkTest::TearDown();
    }
    static bool connect(tesk::ipc::NamedPipeClient& client, const char* pipe) {
        // A pipe may not exist yet just after the process starts, so failed tries are repeated.
        // The pauses alone add up to 2000 x 5 ms, or 10 s, before it gives up.
        for (int i = 0; i < 2000; ++i) {
            if (client.connect(pipe, 1000)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    // Returns the whole reply, so a test that expects an error calls this directly; control() and
    // plugin() accept only a result. When no reply comes, the failure is recorded and an empty
    // object returned, and the test goes on.
    json call(tesk::ipc::NamedPipeClient& client, const std::string& method, json params = json::object()) {
        std::string error;
        const auto reply =
            client.call(tesk::ipc::makeRpcRequest(std::to_string(++id_), method, params), &error);
        EXPECT_TRUE(reply.has_value()) << method << ": " << error;
        return reply.value_or(json::object());
    }
    // The result of a request that must succeed.
    json control(const std::string& method, json params = json::object()) {
        const json r = call(control_, method, std::move(params));
        EXPECT_TRUE(r.contains("result")) << method << ": " << r.dump();
        return r.value("result", json::object());
    }
    // The same contract as control(), over the plug-in's pipe: an error reply fails the test, yet
    // an empty object still comes back.
    json plugin(const std::string& method, json params = json::object()) {
        const json r = call(plugin_, method, std::move(params));
        EXPECT_TRUE(r.contains("result")) << method << ": " << r.dump();
        return r.value("result", json::object());
    }
    // What the script returns is found under "value" in the answer.
    json eval(const std::string& code) { return plugin("runtime.eval", {{"code", code}}); }
    // Asks again until `done` holds of the answer (the plug-in acts on the program's own clock).
    json until(const std::function<json()>& ask, const std::function<bool(const json&)>& done) {
        // Running out of tries records a failure but does not end the test; the last answer is
        // returned, so the caller's own checks still show what was there.
        json last;
        for (int i = 0; i < 2000; ++i) {
            last = ask();
            if (done(last)) return last;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "never reached: " << last.dump();
        return last;
    }
    // Needs an open document: with none, "document" is null and value() throws.
    std::vector<std::string> undoTexts() {
        std::vector<std::string> out;
        // value() hands back a json of its own, so the loop may run over it although the dump
        // reply is a temporary.
        for (const json& t : control("dump")["document"].value("undo", json::array()))
            out.push_back(t.value("undoText", std::string()));
        return out;
    }

    // Declared before the clients, so it is destroyed after them.
    tesk::e2e::SimProcess sim_;
    tesk::ipc::NamedPipeClient plugin_, control_;
    // One counter serves both pipes, so no two requests of a test share an id.
    int id_ = 0;
};

TEST_F(SimControl, ASaveRunsThePreSaveAudit) {
    eval("ui.events.configure({preSaveAudit: true}); return 1");
    // Taken before the save, so that the poll below asks only for events that come after this
    // point.
    const std::uint64_t before = plugin("event.poll")["latestSeq"].get<std::uint64_t>();
    EXPECT_EQ(control("save")["saved"], true);
    // The save's answer does not wait for the audit event, hence the polling.
    const json page = until([&] { return plugin("event.poll", {{"afterSeq", before}}); },
                            [](const json& p) {
                                for (const json& e : p["events"])
                                    if (e["event"] == "event.preSaveAudit") return true;
                                return false;
                            });
    for (const json& e : page["events"])
        if (e["event"] == "event.preSaveAudit") {
            // The live text is the one issue; the box adds none.
            EXPECT_EQ(e["payload"]["issueCount"], 1);
            EXPECT_EQ(e["payload"]["issues"][0]["kind"], "unoutlined_text");
        }
    EXPECT_EQ(control("dump")["document"]["layers"][0]["art"].size(), 2u) << "the audit changes nothing";
}

TEST_F(SimControl, ThePointerCommitsAnInteractiveSessionAndEscCancelsOne) {
    // Snapping is off so that the outcome rests on the clicked point alone. The transaction name
    // comes back in the undo text checked below.
    plugin("ui.interact.begin", {{"sessionId", "s1"},
                                 {"onCommitCode", "doc.addPath([[0, 0], [5, 5]], {}); return 1;"},
                                 {"transactionName", "落点"},
                                 {"snap", {{"enabled", false}}}});
    control("pointer", {{"action", "click"}, {"point", {200, 200}}});
    const json st = until([&] { return plugin("ui.interact.status"); },
                          [](const json& s) { return s["state"] == "committed"; });
    EXPECT_EQ(st["lastResult"]["hit"]["artType"], "path");
    EXPECT_EQ(st["lastResult"]["hit"]["hitType"], "fill");
    // The committed state alone does not show that the script's change is in the document, so its
    // undo entry is awaited before paths are counted. The entry is the session's transaction name
    // behind a fixed prefix.
    until([&] { return json(undoTexts()); },
          [](const json& t) { return !t.empty() && t.back() == "撤消 TESK: 落点"; });
    // The text is not counted: the document now holds three pieces of art, two of them paths.
    EXPECT_EQ(eval("return doc.count()")["value"], 2) << "the box and the commit script's path";

    plugin("ui.interact.begin", {{"sessionId", "s2"}});
    // Checked first, so that Escape is known to meet a running session.
    EXPECT_EQ(plugin("ui.interact.status")["active"], true);
    control("key", {{"key", "Escape"}});
    const json cancelled = until([&] { return plugin("ui.interact.status"); },
                                 [](const json& s) { return s["state"] == "cancelled"; });
    EXPECT_EQ(cancelled["reason"], "escape");
}

TEST_F(SimControl, DocumentsAreOpenedSwitchedAndClosed) {
    const json first = control("documents")["documents"];
    ASSERT_EQ(first.size(), 1u);
    // Kept as json and sent back as it came, so the test assumes nothing about how documents are
    // numbered.
    const json firstId = first[0]["id"];
    const json made = control("newDocument", {{"fileName", "第二.ai"}});
    EXPECT_EQ(made["documents"].size(), 2u);
    // A new document becomes the current one without being activated.
    EXPECT_EQ(plugin("context.getSnapshot")["documentName"], "第二.ai");
    control("activateDocument", {{"id", firstId}});
    EXPECT_EQ(plugin("context.getSnapshot")["documentName"], "控制.ai");
    const json opened = control("openDocument", {{"document", {{"fileName", "第三.ai"}}}});
    EXPECT_EQ(plugin("context.getSnapshot")["documentName"], "第三.ai");
    control("closeDocument", {{"id", opened["id"]}});
    control("closeDocument", {{"id", made["id"]}});
    const json left = control("documents")["documents"];
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]["id"], firstId);
    // Without an id, the current document is closed, here the last one.
    control("closeDocument");
    EXPECT_TRUE(control("dump")["document"].is_null());
    EXPECT_EQ(plugin("context.getSnapshot")["hasDocument"], false);
}

// The onboarding sample opened with File > Open reaches the plug-in as Illustrator would give it:
// its paths, their CMYK paint and its texts in their fonts.
TEST_F(SimControl, ThePdfSampleOpensAndThePluginReadsItBack) {
    const json opened = control("openFile", {{"path", TESK_SAMPLE_PDF}});
    EXPECT_EQ(opened["documents"].size(), 2u);
    const json snap = plugin("context.getSnapshot");
    EXPECT_EQ(snap["documentName"], "onboarding_sample.pdf");
    // The figures are the sample's alone, though the fixture's document is still open: the
    // snapshot covers the current document.
    EXPECT_EQ(snap["totalPaths"], 18);
    EXPECT_EQ(snap["spotColorCount"], 0) << "the sample carries no spot colour";
    EXPECT_EQ(snap["dieCutPaths"], 0);
    const json texts =
        eval("return doc.listTexts().map(function (t) { return [t.text, t.fontSizePt]; })")["value"];
    ASSERT_EQ(texts.size(), 5u) << texts.dump();
    std::vector<std::string> words;
    for (const json& t : texts)
        words.push_back(t[0].get<std::string>());
    EXPECT_NE(std::find(words.begin(), words.end(), "COLD BREW"), words.end()) << texts.dump();
    const json audit =
        eval("var n = 0; doc.listTexts().forEach(function (t) { if (/Bold/.test(t.fontName)) n++; });"
             " return n;")["value"];
    EXPECT_EQ(audit, 3) << "TESK ROASTERY, COLD BREW and NET 250ML are bold";
    const json navy = control("dump")["document"]["layers"][0]["art"].back();
    EXPECT_EQ(navy["fill"]["cmyk"].size(), 4u) << navy.dump();
}

// A second start with a file, as a double click on a PDF gives, hands it to the copy that runs
// and ends; a file the copy cannot import is answered with the reason and changes nothing.
TEST_F(SimControl, ASecondStartHandsItsFileToTheRunningCopy) {
    QProcess second;
    second.start(QStringLiteral(TESK_SIM_PROGRAM),
                 {QStringLiteral("--no-plugin"), QStringLiteral(TESK_SAMPLE_PDF)});
    // The exit code means something only once the process has finished.
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    const json docs = control("documents")["documents"];
    ASSERT_EQ(docs.size(), 2u);
    EXPECT_EQ(docs[1]["fileName"], "onboarding_sample.pdf");
    EXPECT_EQ(docs[1]["current"], true);

    const QString bad = tempPath(QStringLiteral("broken.pdf"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a pdf at all");
    // Closing flushes the text to disk before the third process reads it.
    f.close();
    QProcess third;
    third.start(QStringLiteral(TESK_SIM_PROGRAM), {QStringLiteral("--no-plugin"), bad});
    ASSERT_TRUE(third.waitForFinished(30000));
    EXPECT_EQ(third.exitCode(), 2);
    EXPECT_NE(QString::fromUtf8(third.readAllStandardError()).indexOf(QStringLiteral("无法导入 PDF")), -1);
    EXPECT_EQ(control("documents")["documents"].size(), 2u);
    // The same file sent over the control channel is refused as invalid parameters.
    const json r = call(control_, "openFile", {{"path", bad.toStdString()}});
    ASSERT_TRUE(r.contains("error")) << r.dump();
    EXPECT_EQ(r["error"]["code"], -32602);
}

TEST_F(SimControl, AWithheldSuiteShowsInThePluginsAnswer) {
    // Shows that the capture works through this suite first, so the failure below comes from
    // withholding it.
    EXPECT_EQ(eval("return doc.capturePreviewPng({includeDataUrl: false}).captureMode")["value"],
              "airasterize");
    control("withholdSuite", {{"name", "AI Rasterize Suite"}});
    // The whole reply is searched, so the test does not depend on where the reason stands. dump()
    // leaves non-ASCII text unescaped, which lets the Chinese words match.
    const json r = call(plugin_, "runtime.eval", {{"code", "return doc.capturePreviewPng()"}});
    EXPECT_NE(r.dump().find("当前 Illustrator 宿主缺少 AIRasterize / AIRaster 套件"), std::string::npos)
        << r.dump();
}

TEST_F(SimControl, BadRequestsAreAnsweredWithTheirFault) {
    struct Case {
        const char* method;
        json params;
        int code;
        // Null when only the code is checked.
        const char* message;
    };
    // JSON-RPC uses -32601 for an unknown method and -32602 for bad parameters. The step count of
    // 2000000000 still fits a 32-bit int, so the limit itself is what refuses it. The case with id
    // 1 needs the open document to have another number.
    const Case cases[] = {
        {"fly", json::object(), -32601, "未知的控制命令: fly"},
        {"pointer", {{"action", "click"}}, -32602, "缺少 point 或 pixel"},
        {"pointer", {{"action", "hover"}, {"point", {1, 1}}}, -32602, "未知的指针动作: hover"},
        {"pointer",
         {{"action", "drag"}, {"pixel", {1, 1}}, {"toPixel", {5, 5}}, {"steps", 2000000000}},
         -32602,
         "steps 不能超过 1000"},
        {"pointer", {{"action", "move"}, {"pixel", {1e12, 1}}}, -32602, "pixel 超出视图像素的范围"},
        {"key", {{"key", "F99"}}, -32602, "未知的键: F99"},
        {"tool", {{"name", "Magic Wand of Nowhere"}}, -32602, "没有这个工具: Magic Wand of Nowhere"},
        {"activateDocument", {{"id", 1}}, -32602, "没有编号为 1 的文档"},
        {"openDocument", {{"document", {{"layers", 5}}}}, -32602, nullptr},
    };
    for (const Case& c : cases) {
        const json r = call(control_, c.method, c.params);
        ASSERT_TRUE(r.contains("error")) << c.method << " " << r.dump();
        EXPECT_EQ(r["error"]["code"], c.code) << c.method;
        if (c.message) {
            EXPECT_EQ(r["error"]["message"], c.message) << c.method;
        }
    }
    EXPECT_EQ(control("documents")["documents"].size(), 1u) << "nothing changed";
}

// A notice the designer has been shown stays read when the desktop program connects again to the
// same Illustrator; once Illustrator has been restarted, its new notices are shown though their
// numbers start again below where the program had read.
TEST_F(SimControl, NoticesAlreadyShownStayReadAcrossAReconnectButARestartedPlugInIsReadAfresh) {
    const QString audit = QStringLiteral("保存前印前体检发现 1 处风险，已在画布标红提示");
    auto c = connectedController();
    ASSERT_TRUE(c->connectedToRealHostProperty()) << sim_.output().toStdString();
    std::vector<QString> toasts;
    QObject::connect(c.get(), &TeskController::toastChanged, [&] { toasts.push_back(c->lastToast()); });
    // Polls as the program's timer does until it has read all that the plug-in holds now.
    const auto readAll = [&] {
        // The target is fixed once: if the plug-in stands at 4, polling ends when the program has
        // read 4, whatever arrives later.
        const auto latest = plugin("event.poll", {{"afterSeq", 0}, {"maxCount", 1000}})["latestSeq"];
        return waitFor([&] {
            c->hostLink()->pollHostEvents();
            settle(*c);
            return c->hostLink()->lastEventPlace().seq >= latest.get<std::int64_t>();
        });
    };
    // Auditing is switched on at each call because a restarted plug-in has lost the setting. One
    // matching toast is enough, so toasts must be cleared before a second use.
    const auto saveUntilShown = [&](int saves) {
        eval("ui.events.configure({preSaveAudit: true}); return 1");
        for (int i = 0; i < saves; ++i)
            EXPECT_EQ(control("save")["saved"], true);
        return waitFor([&] {
            c->hostLink()->pollHostEvents();
            settle(*c);
            return std::count(toasts.begin(), toasts.end(), audit) > 0;
        });
    };

    // Three saves take the program's reading place further than the single save after the restart
    // will reach.
    ASSERT_TRUE(saveUntilShown(3));
    ASSERT_TRUE(readAll());
    toasts.clear();
    c->connectOrLaunchMockHost();
    settle(*c);
    ASSERT_TRUE(c->connectedToRealHostProperty());
    // Reads to the end before counting, so that an old notice has had its chance to return.
    ASSERT_TRUE(readAll());
    EXPECT_EQ(std::count(toasts.begin(), toasts.end(), audit), 0) << "an old notice came back";

    plugin_.disconnect();
    control_.disconnect();
    sim_.kill();
    // Makes the controller find that its host is gone; the restart must begin from a lost
    // connection.
    c->refreshSnapshot();
    settle(*c);
    ASSERT_FALSE(c->connected());
    ASSERT_TRUE(sim_.start(boxDocument(), tempPath({}), {QStringLiteral("--control"), kControlPipe}))
        << sim_.output().toStdString();
    // The fixture's own clients must reconnect too, since the lambdas above use them.
    ASSERT_TRUE(connect(plugin_, kPluginPipe));
    ASSERT_TRUE(connect(control_, kControlPipe));
    ASSERT_TRUE(waitFor([&] {
        c->hostLink()->checkHostConnection();
        settle(*c);
        return c->connectedToRealHostProperty();
    }));
    toasts.clear();
    // One save keeps the new numbers low, so a reading place kept from the old process would hide
    // this notice.
    EXPECT_TRUE(saveUntilShown(1)) << "the restarted plug-in's notice was shown";
}

} // namespace

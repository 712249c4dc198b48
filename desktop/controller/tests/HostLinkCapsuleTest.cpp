// Capsules from the shelf in Illustrator, over the real pipe: the live preview, the control-bar
// pin and the native menu entry, and what a capsule run records on its capsule.

#include "HostLinkFixture.h"

#include "controller/HostLink.h"
#include "controller/TeskController.h"

#include <QSignalSpy>

#include <algorithm>
#include <atomic>
#include <functional>

using nlohmann::json;
using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

const QString kCapsuleId = QStringLiteral("cap-offset");

QVariantMap offsetCapsule() {
    const QVariantList schema{
        QVariantMap{
            {"key", "offsetMm"}, {"label", "外扩"}, {"type", "number"}, {"defaultValue", 3}, {"unit", "mm"}},
        QVariantMap{{"key", "layer"}, {"label", "图层"}, {"type", "text"}, {"defaultValue", "DieCut"}},
    };
    return {{"id", kCapsuleId},         {"name", "offset"},       {"displayName", "外扩刀线"},
            {"code", "return params;"}, {"paramsSchema", schema}, {"timeoutMs", "8000"}};
}

// What the views see when one preview ends: the signal, and the toast and connection state at
// the moment the signal came.
struct PreviewSeen {
    int count = 0;
    QString capsuleId;
    bool ok = false;
    QString error;
    bool connectedAtSignal = false;
};

class HostLinkCapsule : public HostLinkTest {
protected:
    // A controller connected to host whose shelf holds the offset capsule.
    std::unique_ptr<TeskController> connectedWithCapsule(QVariantMap capsule = offsetCapsule()) {
        auto c = connectedController();
        c->shelf()->upsertCapsule(capsule, QString(), QString());
        // The display name is never stored with the record: it is the alias the designer gave.
        const QString alias = capsule.value("displayName").toString();
        if (!alias.isEmpty()) c->shelf()->renameCapsule(capsule.value("id").toString(), alias);
        return c;
    }

    static std::vector<json> sent(const TestHost& host, const std::string& method) {
        std::vector<json> out;
        for (const auto& r : host.requests())
            if (r["method"] == method) out.push_back(r);
        return out;
    }

    static int idOf(const json& request) { return std::stoi(request["id"].get<std::string>()); }

    PreviewSeen previewAndWait(TeskController& c, const QVariantMap& overrides, bool undoPrevious) {
        PreviewSeen seen;
        auto conn = QObject::connect(&c, &TeskController::capsulePreviewFinished,
                                     [&](const QString& id, bool ok, const QString& error) {
                                         ++seen.count;
                                         seen.capsuleId = id;
                                         seen.ok = ok;
                                         seen.error = error;
                                         seen.connectedAtSignal = c.connected();
                                     });
        c.previewCapsuleById(kCapsuleId, overrides, undoPrevious);
        waitFor([&] { return seen.count > 0 && c.hostLink()->idle(); });
        QObject::disconnect(conn);
        return seen;
    }

    struct NativeUiSeen {
        QString toast;
        bool isError = false;
        bool connectedAtToast = true;
        std::vector<json> sent; // the requests of the method answered
    };

    // One pin or menu case: a fresh controller with the capsule, the host answering `method` with
    // `answer`, then `act`; what the designer was told and what reached the host.
    NativeUiSeen actAgainstAnswer(TestHost& host, const std::string& method,
                                  const std::function<TestHost::Answer(const json&)>& answer,
                                  const std::function<void(TeskController&)>& act) {
        host.setHandler([](const json& r) { return TestHost::defaultAnswer(r); });
        auto c = connectedWithCapsule();
        host.clearRequests();
        host.setHandler([method, answer](const json& r) {
            if (r["method"] == method) return answer(r);
            return TestHost::defaultAnswer(r);
        });
        NativeUiSeen seen;
        auto conn = QObject::connect(c.get(), &TeskController::toastChanged,
                                     [&] { seen.connectedAtToast = c->connected(); });
        act(*c);
        settle(*c);
        QObject::disconnect(conn);
        seen.toast = c->lastToast();
        seen.isError = c->lastToastIsError();
        seen.sent = sent(host, method);
        c.reset();
        host.setHandler([](const json& r) { return TestHost::defaultAnswer(r); });
        return seen;
    }
};

TEST_F(HostLinkCapsule, PreviewSendsTheEffectiveParametersAndUndoesThePreviousOne) {
    TestHost host(kPluginPipe);
    auto c = connectedWithCapsule();
    host.clearRequests();
    QSignalSpy toasts(c.get(), &TeskController::toastChanged);

    PreviewSeen seen = previewAndWait(*c, {{"offsetMm", 5}, {"extra", true}}, false);
    EXPECT_EQ(seen.count, 1);
    EXPECT_TRUE(seen.ok);
    EXPECT_EQ(seen.capsuleId, kCapsuleId);
    EXPECT_TRUE(seen.error.isEmpty());
    EXPECT_EQ(toasts.count(), 0); // a preview that worked says nothing
    auto requests = host.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["method"], "runtime.eval");
    // Schema defaults under the overrides, the override-only key added; the time-out given as
    // text is sent as a number; no read-only flag, so the preview is one undoable step, whose
    // reply carries the fingerprint the next preview's undo is checked against.
    EXPECT_EQ(requests[0]["params"],
              (json{{"code", "return params;"},
                    {"params", {{"offsetMm", 5}, {"layer", "DieCut"}, {"extra", true}}},
                    {"transactionName", "预览：外扩刀线"},
                    {"timeoutMs", 8000},
                    {"contentSignature", true}}));
    EXPECT_EQ(c->docSummary().value("undoDepth").toInt(), 1); // the reply's summary was applied

    // The next preview, once a fresh snapshot shows the previous one still as the last step, takes
    // it back first, with the smaller of two consecutive ids, and an empty override previews the
    // effective values.
    host.clearRequests();
    host.setHandler(TestHost::undoableAnswer);
    seen = previewAndWait(*c, {}, true);
    EXPECT_TRUE(seen.ok);
    requests = host.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0]["method"], "context.getSnapshot");
    EXPECT_EQ(requests[0]["params"], (json{{"contentSignature", true}})); // what the undo is checked against
    EXPECT_EQ(requests[1]["method"], "runtime.undo");
    // The undo carries what the check saw on top, for the host to confirm before it undoes.
    EXPECT_EQ(requests[1]["params"], (json{{"expect", {{"undoDepth", 1}, {"redoDepth", 0}}}}));
    EXPECT_EQ(requests[2]["method"], "runtime.eval");
    EXPECT_EQ(idOf(requests[2]), idOf(requests[1]) + 1);
    EXPECT_EQ(requests[2]["params"]["params"], (json{{"offsetMm", 3}, {"layer", "DieCut"}}));
}

TEST_F(HostLinkCapsule, PreviewFailuresAreToastedAndSignalled) {
    struct Case {
        const char* what;
        std::function<TestHost::Answer(const json&)> eval;
        const char* message; // nullptr: the unreadable reply, with the parser's message
        bool staysConnected;
        const char* summaryName; // the document summary afterwards
    };
    const Case cases[] = {
        {"the script failed in the plug-in",
         [](const json& r) {
             return TestHost::Answer::result(r, {{"ok", false},
                                                 {"rolledBack", true},
                                                 {"error", "TypeError: boom"},
                                                 {"summary", TestHost::snapshot("失败后.ai")}});
         },
         "TypeError: boom", true, "失败后.ai"},
        {"the preview outlived its limit: told as a run from the shelf is",
         [](const json& r) {
             return TestHost::Answer::result(
                 r, {{"ok", false},
                     {"timedOut", true},
                     {"rolledBack", true},
                     {"error", "Script execution timed out after 8000 ms (watchdog interrupted)"}});
         },
         "执行超时，已自动中断并恢复画板原状。", true, "测试.ai"},
        {"a failure without an error text",
         [](const json& r) { return TestHost::Answer::result(r, {{"ok", false}}); }, "预览脚本出错", true,
         "测试.ai"},
        {"a JSON-RPC error: its own message is not shown",
         [](const json& r) { return TestHost::Answer::error(r, -32010, "Failed to enter AppContext"); },
         "预览执行失败", true, "测试.ai"},
        {"taken back unrun while a dialog held Illustrator: said so, with what to do",
         [](const json& r) { return TestHost::Answer::error(r, -32003, "not run"); },
         "Illustrator 在 55 秒内一直没有空出来（可能有对话框没有关闭），这一步没有执行，文档没有改动；"
         "请关闭 Illustrator 中的对话框后重试",
         true, "测试.ai"},
        {"a reply that is not JSON", [](const json&) { return TestHost::Answer::text("nope"); }, nullptr,
         true, "测试.ai"},
        {"the pipe breaks", [](const json&) { return TestHost::Answer::close(); }, kReadFailedText, false,
         "测试.ai"},
    };
    TestHost host(kPluginPipe);
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        host.setHandler([](const json& r) { return TestHost::defaultAnswer(r); });
        auto c = connectedWithCapsule();
        host.setHandler([&cs](const json& r) {
            if (r["method"] == "runtime.eval") return cs.eval(r);
            return TestHost::defaultAnswer(r);
        });
        const PreviewSeen seen = previewAndWait(*c, {}, false);
        EXPECT_EQ(seen.count, 1);
        EXPECT_FALSE(seen.ok);
        if (cs.message) {
            EXPECT_EQ(seen.error, QString::fromUtf8(cs.message));
        } else {
            EXPECT_TRUE(seen.error.startsWith(
                QStringLiteral("Illustrator 插件的回复无法读取（Invalid JSON response: ")))
                << seen.error.toStdString();
        }
        EXPECT_EQ(c->lastToast(), seen.error);
        EXPECT_TRUE(c->lastToastIsError());
        // A broken pipe resets the connection state before the signal.
        EXPECT_EQ(seen.connectedAtSignal, cs.staysConnected);
        EXPECT_EQ(c->docSummary().value("documentName").toString(), QString::fromUtf8(cs.summaryName));
    }
}

TEST_F(HostLinkCapsule, APreviewWhoseUndoFailsIsNotRun) {
    // Running it anyway would leave the previous preview in the document under the new one.
    // Declared before the host, so the handlers holding a case outlive its threads.
    const auto cases = TestHost::undoFailures();
    TestHost host(kPluginPipe);
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        host.setHandler(TestHost::defaultAnswer);
        auto c = connectedWithCapsule();
        host.clearRequests();
        host.setHandler([&cs](const json& r) {
            if (r["method"] == "runtime.undo") return cs.undo(r);
            return TestHost::defaultAnswer(r);
        });
        const PreviewSeen seen = previewAndWait(*c, {}, true);
        EXPECT_EQ(seen.count, 1);
        EXPECT_FALSE(seen.ok);
        EXPECT_TRUE(
            seen.error.startsWith(QStringLiteral("未能撤回上一步（%1）").arg(QString::fromUtf8(cs.reason))))
            << seen.error.toStdString();
        EXPECT_EQ(c->lastToast(), seen.error);
        EXPECT_EQ(seen.connectedAtSignal, cs.staysConnected);
        EXPECT_EQ(host.count("runtime.eval"), 0);
    }
}

// The previous preview stays in the document when the undo before the next one is refused, and
// it is still checked before any later undo of it: work the designer did in Illustrator after the
// refusal (with a dialog closed, say) is never undone in its place when the form closes.
TEST_F(HostLinkCapsule, APreviewLeftByARefusedUndoIsStillCheckedBeforeItIsUndone) {
    const auto cases = TestHost::undoFailures();
    TestHost host(kPluginPipe);
    for (const auto& cs : cases) {
        if (!cs.staysConnected) continue; // a lost pipe ends the chain
        SCOPED_TRACE(cs.what);
        host.setHandler(TestHost::undoableAnswer);
        auto c = connectedWithCapsule();
        ASSERT_TRUE(previewAndWait(*c, {}, false).ok);
        host.setHandler([&cs](const json& r) {
            if (r["method"] == "runtime.undo") return cs.undo(r);
            return TestHost::undoableAnswer(r);
        });
        ASSERT_FALSE(previewAndWait(*c, {{"offsetMm", 4}}, true).ok);
        ASSERT_EQ(host.count("runtime.eval"), 1);

        // The designer makes a step of their own after the preview.
        host.setHandler([](const json& r) {
            if (r["method"] == "context.getSnapshot")
                return TestHost::Answer::result(r, TestHost::snapshot("测试.ai", 2));
            return TestHost::undoableAnswer(r);
        });
        host.clearRequests();
        c->rollbackPreviewSilent();
        settle(*c);
        EXPECT_EQ(host.count("context.getSnapshot"), 1);
        EXPECT_EQ(host.count("runtime.undo"), 0) << "the designer's step was undone";
        EXPECT_TRUE(c->lastToast().startsWith(QStringLiteral("预览没有撤销")))
            << c->lastToast().toStdString();
    }
}

// The pipe breaks under the check before the next preview's undo: nothing was undone or run, the
// designer is told so in words, and the previous preview is still checked before any later undo
// of it, so a step the designer made after the reconnect is never undone in its place.
TEST_F(HostLinkCapsule, APipeLostInTheCheckBeforeAPreviewsUndoSaysSoAndKeepsThePreviewChecked) {
    const QString lostText =
        QStringLiteral("与 Illustrator 的连接在撤销上一次预览之前中断：上一次预览没有被撤销，"
                       "新的预览没有执行。请重新连接后再调整参数。");
    TestHost host(kPluginPipe, TestHost::undoableAnswer);
    auto c = connectedWithCapsule();
    ASSERT_TRUE(previewAndWait(*c, {}, false).ok);
    auto closed = std::make_shared<std::atomic<bool>>(false);
    host.setHandler([closed](const json& r) {
        if (r["method"] == "context.getSnapshot" && !closed->exchange(true)) return TestHost::Answer::close();
        // Once reconnected: the designer has made a step of their own on top of the preview.
        if (r["method"] == "context.getSnapshot")
            return TestHost::Answer::result(r, TestHost::snapshot("测试.ai", 2));
        return TestHost::undoableAnswer(r);
    });
    host.clearRequests();

    const PreviewSeen seen = previewAndWait(*c, {{"offsetMm", 4}}, true);
    EXPECT_EQ(seen.count, 1);
    EXPECT_FALSE(seen.ok);
    EXPECT_EQ(seen.error, lostText);
    EXPECT_EQ(c->lastToast(), lostText);
    EXPECT_TRUE(c->lastToastIsError());
    EXPECT_FALSE(seen.connectedAtSignal);
    EXPECT_EQ(host.count("runtime.undo"), 0);
    EXPECT_EQ(host.count("runtime.eval"), 0);

    c->rollbackPreviewSilent();
    ASSERT_TRUE(waitFor([&] { return c->connected() && c->hostLink()->idle(); }));
    settle(*c);
    EXPECT_EQ(host.count("runtime.undo"), 0) << "the designer's step was undone";
    EXPECT_TRUE(c->lastToast().startsWith(QStringLiteral("预览没有撤销"))) << c->lastToast().toStdString();
}

TEST_F(HostLinkCapsule, PreviewWithoutAHostSignalsAtOnce) {
    auto c = makeController();
    c->shelf()->upsertCapsule(offsetCapsule(), QString(), QString());
    QSignalSpy finished(c.get(), &TeskController::capsulePreviewFinished);
    QSignalSpy toasts(c.get(), &TeskController::toastChanged);
    c->previewCapsuleById(kCapsuleId, {}, true);
    ASSERT_EQ(finished.count(), 1); // inside the call
    EXPECT_FALSE(finished[0][1].toBool());
    EXPECT_EQ(finished[0][2].toString(), QStringLiteral("未连接设计软件"));
    EXPECT_EQ(toasts.count(), 0);
    EXPECT_TRUE(c->hostLink()->idle());
}

// Illustrator restarted while the form stayed open: the next preview waits for the reconnect, as
// every other call does. While it waits it counts as running, so closing the form then undoes
// nothing (the last step in the document is not the preview's).
TEST_F(HostLinkCapsule, APreviewAskedForWhileIllustratorRestartsWaitsForTheReconnect) {
    for (const bool closedWhileWaiting : {false, true}) {
        SCOPED_TRACE(closedWhileWaiting ? "the form closes while it waits" : "the preview runs");
        auto host = std::make_unique<TestHost>(kPluginPipe, TestHost::undoableAnswer);
        auto c = connectedWithCapsule();
        host->kill();
        host.reset();
        c->refreshSnapshot();
        settle(*c);
        ASSERT_FALSE(c->connected());

        TestHost restarted(kPluginPipe, TestHost::undoableAnswer);
        QSignalSpy finished(c.get(), &TeskController::capsulePreviewFinished);
        c->previewCapsuleById(kCapsuleId, {}, false);
        if (closedWhileWaiting) c->rollbackPreviewSilent();
        ASSERT_TRUE(waitFor([&] { return finished.count() > 0 && c->hostLink()->idle(); }));
        settle(*c);
        EXPECT_TRUE(c->connected());
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(finished[0][0].toString(), kCapsuleId);
        EXPECT_EQ(finished[0][1].toBool(), !closedWhileWaiting) << finished[0][2].toString().toStdString();
        EXPECT_EQ(restarted.count("runtime.eval"), closedWhileWaiting ? 0 : 1);
        EXPECT_EQ(restarted.count("runtime.undo"), 0) << "a step that is not the preview's was undone";
        c.reset();
    }
}

TEST_F(HostLinkCapsule, PinMountsTheCapsulesGroupAndReportsTheOutcome) {
    struct Case {
        const char* what;
        std::function<TestHost::Answer(const json&)> mount;
        const char* toast;
        bool isError;
        bool staysConnected;
    };
    const char* const failure = "钉到 Illustrator 顶栏失败，请确认已部署新版 .aip 底座";
    const Case cases[] = {
        {"mounted",
         [](const json& r) {
             return TestHost::Answer::result(
                 r, {{"ok", true}, {"barId", "cap_cap-offset"}, {"itemCount", 3}, {"visible", true}});
         },
         "已将「外扩刀线」钉到 Illustrator 顶部控制条", false, true},
        // Working now but gone after a restart: the plug-in's own words, as a failure.
        {"mounted but not saved",
         [](const json& r) {
             return TestHost::Answer::result(
                 r, {{"ok", true}, {"barId", "cap_cap-offset"}, {"warning", "控制条已生效，但未能保存"}});
         },
         "控制条已生效，但未能保存", true, true},
        {"a result without ok", [](const json& r) { return TestHost::Answer::result(r, {{"barId", "x"}}); },
         failure, true, true},
        {"the plug-in's own refusal is not shown",
         [](const json& r) {
             return TestHost::Answer::result(
                 r, {{"ok", false}, {"error", "AIControlBarSuite 不可用或创建失败"}});
         },
         failure, true, true},
        {"an old plug-in without the method",
         [](const json& r) {
             return TestHost::Answer::error(r, -32601, "Method not found: ui.controlBar.mount");
         },
         failure, true, true},
        {"the pipe breaks", [](const json&) { return TestHost::Answer::close(); }, failure, true, false},
    };
    TestHost host(kPluginPipe);
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        const auto seen = actAgainstAnswer(host, "ui.controlBar.mount", cs.mount,
                                           [](TeskController& c) { c.pinCapsuleToControlBar(kCapsuleId); });
        EXPECT_EQ(seen.toast, QString::fromUtf8(cs.toast));
        EXPECT_EQ(seen.isError, cs.isError);
        EXPECT_EQ(seen.connectedAtToast, cs.staysConnected); // a broken pipe resets before the toast
        const auto& mounts = seen.sent;
        ASSERT_EQ(mounts.size(), 1u);
        // The group is the stored capsule's: its title, code and schema widgets, then the button.
        const json& group = mounts[0]["params"];
        EXPECT_EQ(group["id"], "cap_cap-offset");
        EXPECT_EQ(group["title"], "外扩刀线");
        EXPECT_EQ(group["actions"]["run"]["code"], "return params;");
        ASSERT_EQ(group["items"].size(), 3u);
        EXPECT_EQ(group["items"][0]["id"], "offsetMm");
        EXPECT_EQ(group["items"][0]["value"], 3.0);
        EXPECT_EQ(group["items"][1]["type"], "text");
        EXPECT_EQ(group["items"][1]["value"], "DieCut");
        EXPECT_EQ(group["items"][2]["id"], "btn_cap-offset");
    }
}

TEST_F(HostLinkCapsule, MenuEntryIsTheBareCapsuleAndReportsTheOutcome) {
    struct Case {
        const char* what;
        std::function<TestHost::Answer(const json&)> sync;
        const char* toast;
        bool isError;
        bool staysConnected;
    };
    const char* const failure = "注册原生菜单失败，请确认已更新新版 .aip";
    const Case cases[] = {
        {"registered",
         [](const json& r) {
             return TestHost::Answer::result(r, {{"ok", true},
                                                 {"id", "cap-offset"},
                                                 {"shortcutKey", "TESK.Capsule.cap-offset"},
                                                 {"title", "外扩刀线"}});
         },
         "已注册「外扩刀线」到 AI 原生菜单（可在 编辑→键盘快捷键 绑定热键）", false, true},
        {"registered but not saved",
         [](const json& r) {
             return TestHost::Answer::result(
                 r, {{"ok", true}, {"id", "cap-offset"}, {"warning", "菜单已生效，但未能保存"}});
         },
         "菜单已生效，但未能保存", true, true},
        {"refused",
         [](const json& r) {
             return TestHost::Answer::result(r,
                                             {{"ok", false}, {"error", "ui.menu.register 需要 id 和 code"}});
         },
         failure, true, true},
        {"a JSON-RPC error",
         [](const json& r) { return TestHost::Answer::error(r, -32601, "Method not found: ui.menu.sync"); },
         failure, true, true},
        {"the pipe breaks", [](const json&) { return TestHost::Answer::close(); }, failure, true, false},
    };
    TestHost host(kPluginPipe);
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        const auto seen = actAgainstAnswer(host, "ui.menu.sync", cs.sync, [](TeskController& c) {
            c.registerCapsuleNativeMenu(kCapsuleId);
        });
        EXPECT_EQ(seen.toast, QString::fromUtf8(cs.toast));
        EXPECT_EQ(seen.isError, cs.isError);
        EXPECT_EQ(seen.connectedAtToast, cs.staysConnected);
        const auto& syncs = seen.sent;
        ASSERT_EQ(syncs.size(), 1u);
        // One item as the params themselves, not wrapped in "items".
        EXPECT_EQ(syncs[0]["params"], (json{{"id", "cap-offset"},
                                            {"title", "外扩刀线"},
                                            {"shortcutKey", "TESK.Capsule.cap-offset"},
                                            {"code", "return params;"},
                                            {"transactionName", "外扩刀线"}}));
    }
}

TEST_F(HostLinkCapsule, ACapsuleRunRecordsItsEngineTimeAndMarksItsMessage) {
    TestHost host(kPluginPipe, [](const json& r) {
        if (r["method"] == "runtime.eval")
            return TestHost::Answer::result(r, {{"ok", true}, {"elapsedMs", 7.25}, {"logs", {"完成"}}});
        return TestHost::defaultAnswer(r);
    });
    auto c = connectedWithCapsule();
    QSignalSpy capsules(c.get(), &TeskController::capsulesChanged);
    c->executeScriptAsync("return params;", {{"offsetMm", 3}}, "外扩刀线", 8000, "外扩刀线", {}, {},
                          kCapsuleId, AgentRetryContext{}, "__active__", false, false);
    settle(*c);
    EXPECT_DOUBLE_EQ(c->shelf()->capsuleById(kCapsuleId).value("lastEngineMs").toDouble(), 7.25);
    EXPECT_GE(capsules.count(), 1); // the shelf models were rebuilt
    const QVariantMap m = c->messages().last().toMap();
    EXPECT_TRUE(m.value("isExecutionLog").toBool());
    EXPECT_EQ(m.value("body").toString(), QStringLiteral("完成"));
    // A run that is no capsule run leaves the capsule's figure alone.
    host.setHandler([](const json& r) {
        if (r["method"] == "runtime.eval")
            return TestHost::Answer::result(r, {{"ok", true}, {"elapsedMs", 99.0}});
        return TestHost::defaultAnswer(r);
    });
    c->executeScriptAsync("x", {}, "T", 3000, "对话脚本", {}, {}, {}, AgentRetryContext{}, "__active__",
                          false, false);
    settle(*c);
    EXPECT_DOUBLE_EQ(c->shelf()->capsuleById(kCapsuleId).value("lastEngineMs").toDouble(), 7.25);
    EXPECT_FALSE(c->messages().last().toMap().value("isExecutionLog").toBool());
}

// Runs asked for while a preview is still running wait for it to land and be taken back, then
// each runs once and reports to the thread that was shown when it was asked. (Two runs started
// together share the pipe in either order, as they do without a preview.)
TEST_F(HostLinkCapsule, RunsAskedForDuringAPreviewEachRunOnceAfterItWhereTheyWereAsked) {
    TestHost host(kPluginPipe, TestHost::undoableAnswer);
    auto c = connectedWithCapsule();
    const QString freeChat = c->activeThreadId();
    host.clearRequests();
    host.stallMethod("runtime.eval");
    c->previewCapsuleById(kCapsuleId, {}, false);
    ASSERT_TRUE(waitFor([&] { return host.stalledCount() == 1; }));

    c->executeScriptAsync("first();", {}, "第一次", 3000, "第一次", {}, {}, {}, AgentRetryContext{},
                          "__active__", false, false);
    c->executeScriptAsync("second();", {}, "第二次", 3000, "第二次", {}, {}, {}, AgentRetryContext{},
                          "__active__", false, false);
    // The designer opens another thread before the preview has landed.
    c->openCapsuleThread(kCapsuleId);
    ASSERT_EQ(c->activeThreadId(), kCapsuleId);
    host.release();
    ASSERT_TRUE(waitFor([&] { return c->hostLink()->idle() && !c->busy(); }));

    std::vector<std::string> order;
    for (const auto& r : host.requests())
        order.push_back(r["method"] == "runtime.eval" ? r["params"]["code"].get<std::string>()
                                                      : r["method"].get<std::string>());
    ASSERT_EQ(order.size(), 5u);
    std::sort(order.begin() + 3, order.end());
    EXPECT_EQ(order, (std::vector<std::string>{"return params;", "context.getSnapshot", "runtime.undo",
                                               "first();", "second();"}));

    QStringList inFreeChat;
    for (const QVariant& m : c->loadThreadMessages(freeChat))
        inFreeChat.append(m.toMap().value("title").toString());
    inFreeChat.sort();
    EXPECT_EQ(inFreeChat, (QStringList{"第一次", "第二次"}));
    EXPECT_TRUE(c->messages().isEmpty()); // the capsule's thread heard of neither
}

// A preview asked for while a run waits to take the running preview's place (the form opened
// again right after its run) never cancels that run: the run lands after the running preview
// is taken back, and the later preview is answered as undone with it.
TEST_F(HostLinkCapsule, APreviewAskedForWhileARunWaitsBehindTheRunningOneLeavesTheRunToRun) {
    TestHost host(kPluginPipe, TestHost::undoableAnswer);
    auto c = connectedWithCapsule();
    host.clearRequests();
    host.stallMethod("runtime.eval");
    QSignalSpy finished(c.get(), &TeskController::capsulePreviewFinished);
    c->previewCapsuleById(kCapsuleId, {}, false);
    ASSERT_TRUE(waitFor([&] { return host.stalledCount() == 1; }));
    c->executeScriptAsync("run();", {}, "运行", 3000, "运行", {}, {}, {}, AgentRetryContext{}, "__active__",
                          false, false);
    c->previewCapsuleById(kCapsuleId, {{"offsetMm", 4}}, false);
    host.release();
    ASSERT_TRUE(waitFor([&] { return c->hostLink()->idle() && !c->busy(); }));
    settle(*c);

    std::vector<std::string> order;
    for (const auto& r : host.requests())
        order.push_back(r["method"] == "runtime.eval" ? r["params"]["code"].get<std::string>()
                                                      : r["method"].get<std::string>());
    EXPECT_EQ(order,
              (std::vector<std::string>{"return params;", "context.getSnapshot", "runtime.undo", "run();"}));
    ASSERT_EQ(finished.count(), 2);
    for (const auto& answer : finished) {
        EXPECT_FALSE(answer.at(1).toBool());
        EXPECT_EQ(answer.at(2).toString(), QStringLiteral("预览已撤销"));
        EXPECT_FALSE(answer.at(3).toBool()); // nothing of the previews stays in the document
    }
}

// The form closes while the check before the next preview's undo runs, and the pipe breaks under
// that check: once reconnected the previous preview, still the document's last step, is undone,
// not left behind as if it were the designer's work.
TEST_F(HostLinkCapsule, APreviewClosedWhileThePipeBreaksUnderItsCheckIsUndoneOnceReconnected) {
    TestHost host(kPluginPipe, TestHost::undoableAnswer);
    auto c = connectedWithCapsule();
    ASSERT_TRUE(previewAndWait(*c, {}, false).ok);
    auto closed = std::make_shared<std::atomic<bool>>(false);
    host.setHandler([closed](const json& r) {
        if (r["method"] == "context.getSnapshot" && !closed->exchange(true)) return TestHost::Answer::close();
        return TestHost::undoableAnswer(r);
    });
    host.clearRequests();
    c->previewCapsuleById(kCapsuleId, {{"offsetMm", 4}}, true);
    c->rollbackPreviewSilent();
    ASSERT_TRUE(waitFor([&] { return closed->load() && c->hostLink()->idle(); }));
    // The watchdog's round, whichever reconnect comes first.
    c->hostLink()->checkHostConnection();
    ASSERT_TRUE(waitFor([&] { return c->connected() && c->hostLink()->idle(); }));
    settle(*c);
    EXPECT_EQ(host.count("runtime.eval"), 0);
    EXPECT_EQ(host.count("runtime.undo"), 1) << "the preview stayed";
}

} // namespace

// Script evaluation, undo and redo over the real pipe: the hooks' outcomes, the request pairs of
// replace-previous, and what chat runs, undos and redos show.

#include "HostLinkFixture.h"

#include "chat/ChatMessage.h"
#include "controller/HostLink.h"
#include "controller/TeskController.h"

#include <QSignalSpy>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

using nlohmann::json;
using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

class HostLinkEvaluation : public HostLinkTest {
protected:
    // Requests after the connect step (manifest and first snapshot).
    std::vector<json> afterConnect(const TestHost& host) {
        auto all = host.requests();
        return {all.begin() + std::min<std::size_t>(2, all.size()), all.end()};
    }

    // The host closes the pipe at the next snapshot asked for, and answers as before after it.
    static void closeThePipeAtTheNextSnapshot(TestHost& host) {
        auto closed = std::make_shared<std::atomic<bool>>(false);
        host.setHandler([closed](const json& r) {
            if (r["method"] == "context.getSnapshot" && !closed->exchange(true))
                return TestHost::Answer::close();
            return TestHost::undoableAnswer(r);
        });
        host.clearRequests();
    }

    // A background call finds the pipe broken, and the worker lets go of the client; the reset
    // its outcome carries waits, unrun, for the GUI thread, so the link still shows connected.
    void breakThePipeUnderTheLink(TestHost& host, TeskController& c) {
        closeThePipeAtTheNextSnapshot(host);
        c.refreshSnapshot();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (c.hostLink()->callsInFlight() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        ASSERT_FALSE(c.hostLink()->callsInFlight());
    }

    std::optional<HostEvalOutcome> evalAndWait(TeskController& c, const QVariantMap& params,
                                               bool undoPrevious) {
        std::optional<HostEvalOutcome> got;
        c.hostLink()->evalInHost(QStringLiteral("return 1;"), params, QStringLiteral("测试"), 3000,
                                 undoPrevious, [&](const HostEvalOutcome& o) { got = o; });
        EXPECT_TRUE(waitFor([&] { return got.has_value(); }));
        settle(c);
        return got;
    }
};

int idOf(const json& request) {
    return std::stoi(request["id"].get<std::string>());
}

TEST_F(HostLinkEvaluation, ReplacePreviousIsUndoThenEvalWithConsecutiveIds) {
    TestHost host(kPluginPipe, TestHost::undoableAnswer);
    auto c = connectedController();

    const auto replaced = evalAndWait(*c, {{"offsetMm", 3}}, true);
    ASSERT_TRUE(replaced && replaced->replied);
    auto sent = afterConnect(host);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["method"], "runtime.undo");
    EXPECT_EQ(sent[0]["params"], json::object());
    EXPECT_EQ(sent[1]["method"], "runtime.eval");
    EXPECT_EQ(idOf(sent[1]), idOf(sent[0]) + 1);
    EXPECT_EQ(sent[1]["params"]["readOnly"], false);
    EXPECT_EQ(sent[1]["params"]["params"], (json{{"offsetMm", 3}}));
    EXPECT_EQ(sent[1]["params"]["transactionName"], "测试");
    EXPECT_EQ(sent[1]["params"]["timeoutMs"], 3000);

    // The read-only marker: one request, no undo, the marker kept in the params.
    host.clearRequests();
    const int nextId = idOf(sent[1]) + 1;
    ASSERT_TRUE(evalAndWait(*c, {{"__teskReadOnly", true}}, true));
    sent = host.requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["method"], "runtime.eval");
    EXPECT_EQ(idOf(sent[0]), nextId);
    EXPECT_EQ(sent[0]["params"]["readOnly"], true);
    EXPECT_EQ(sent[0]["params"]["params"]["__teskReadOnly"], true);
}

TEST_F(HostLinkEvaluation, AnEmptyHistoryLetsTheReplacingEvaluationRun) {
    // The designer undid the last result by hand: nothing is left to pile onto, and refusing
    // would make every rerun fail the same way.
    TestHost host(kPluginPipe); // its undo answers ok=false with undoDepth 0
    auto c = connectedController();
    const auto replaced = evalAndWait(*c, {}, true);
    ASSERT_TRUE(replaced && replaced->replied);
    EXPECT_TRUE(replaced->ipcError.isEmpty()) << replaced->ipcError.toStdString();
    const auto sent = afterConnect(host);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["method"], "runtime.undo");
    EXPECT_EQ(sent[1]["method"], "runtime.eval");
}

TEST_F(HostLinkEvaluation, TheRoundTripIncludesTheUndoSentFirst) {
    // The host takes a while over each undo; a round trip that starts its clock only at the
    // evaluation would come out shorter than that.
    static constexpr int kUndoMs = 40;
    TestHost host(kPluginPipe, [](const json& r) {
        if (r["method"] == "runtime.undo") std::this_thread::sleep_for(std::chrono::milliseconds(kUndoMs));
        return TestHost::undoableAnswer(r);
    });
    auto c = connectedController();
    const auto hook = evalAndWait(*c, {}, true);
    ASSERT_TRUE(hook && hook->replied);
    EXPECT_GE(hook->roundTripMs, kUndoMs);
    c->executeScriptAsync("code", {}, "T", 3000, "重跑", {}, {}, {}, AgentRetryContext{}, "__silent__", true,
                          false);
    settle(*c);
    EXPECT_GE(c->lastRoundTripMs(), kUndoMs);
}

TEST_F(HostLinkEvaluation, AnUndoThatFailsStopsTheEvaluationThatWouldReplaceIt) {
    // The evaluation would otherwise pile its result onto the one it was meant to replace.
    // Declared before the host, so the handlers holding a case outlive its threads.
    const auto cases = TestHost::undoFailures();
    TestHost host(kPluginPipe);
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        const QString refused = QStringLiteral("未能撤回上一步（%1）").arg(QString::fromUtf8(cs.reason));
        const auto againstThisUndo = [&] {
            host.setHandler(TestHost::defaultAnswer);
            auto c = connectedController();
            host.clearRequests();
            host.setHandler([&cs](const json& r) {
                if (r["method"] == "runtime.undo") return cs.undo(r);
                return TestHost::defaultAnswer(r);
            });
            return c;
        };

        // The evaluation hook: the agent and image generation hear why nothing ran.
        auto c = againstThisUndo();
        const auto hook = evalAndWait(*c, {}, true);
        ASSERT_TRUE(hook);
        EXPECT_FALSE(hook->replied);
        EXPECT_TRUE(hook->ipcError.startsWith(refused)) << hook->ipcError.toStdString();
        // A host that answers keeps the previous step: the agent may go on without the undo. A
        // lost pipe is a transport failure, which ends its run.
        EXPECT_EQ(hook->previousKept, cs.staysConnected);
        EXPECT_GT(hook->roundTripMs, 0.0);
        EXPECT_EQ(c->connected(), cs.staysConnected);
        EXPECT_EQ(host.methods(), std::vector<std::string>{"runtime.undo"});

        // A chat rerun that replaces its previous result: the designer is told, the busy state ends.
        c = againstThisUndo();
        c->executeScriptAsync("code", {}, "T", 3000, "重跑", {}, {}, {}, AgentRetryContext{}, "__silent__",
                              true, false);
        settle(*c);
        EXPECT_FALSE(c->busy());
        EXPECT_TRUE(c->lastToastIsError());
        if (cs.staysConnected)
            EXPECT_TRUE(c->lastToast().startsWith(QStringLiteral("重跑 · ") + refused))
                << c->lastToast().toStdString();
        else
            EXPECT_EQ(c->lastToast(), QStringLiteral("IPC 通信中断"));
        EXPECT_EQ(host.methods(), std::vector<std::string>{"runtime.undo"});
    }
}

// The check before a replacement's undo reads a fresh snapshot; when the pipe breaks under it,
// nothing was undone or run, and that ends as a lost reply does, not as a refusal of the host's.
TEST_F(HostLinkEvaluation, APipeLostInTheCheckBeforeAReplacementEndsAsALostReply) {
    const QString lostText =
        QStringLiteral("与 Illustrator 的连接在撤回上一步之前中断：上一步没有被撤回，新的脚本没有执行。");
    TestHost host(kPluginPipe, TestHost::undoableAnswer);
    // A controller whose last evaluation landed a step, and a host that closes the pipe on the
    // next snapshot.
    const auto landedThenClosing = [&] {
        host.setHandler(TestHost::undoableAnswer);
        auto c = connectedController();
        const auto first = evalAndWait(*c, {}, false);
        EXPECT_TRUE(first && first->ok);
        closeThePipeAtTheNextSnapshot(host);
        return c;
    };

    // The evaluation hook: the agent's plain run ends on it as on any broken pipe.
    auto c = landedThenClosing();
    QSignalSpy changed(c.get(), &TeskController::connectionChanged);
    const auto hook = evalAndWait(*c, {}, true);
    ASSERT_TRUE(hook);
    EXPECT_FALSE(hook->replied);
    EXPECT_FALSE(hook->previousKept);
    EXPECT_FALSE(hook->undidPrevious);
    EXPECT_EQ(hook->ipcError, lostText);
    EXPECT_FALSE(c->connected());
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(host.count("runtime.undo"), 0);
    EXPECT_EQ(host.count("runtime.eval"), 0);

    // A chat rerun: the card of a lost reply.
    c.reset();
    c = landedThenClosing();
    c->executeScriptAsync("code", {}, "T", 3000, "重跑", {}, {}, {}, AgentRetryContext{}, "__active__", true,
                          false);
    settle(*c);
    EXPECT_FALSE(c->busy());
    EXPECT_EQ(c->lastToast(), QStringLiteral("IPC 通信中断"));
    ASSERT_FALSE(c->messages().isEmpty());
    const QVariantMap card = c->messages().last().toMap();
    EXPECT_EQ(card.value("title").toString(), QStringLiteral("IPC 通信中断"));
    EXPECT_EQ(card.value("body").toString(), lostText);
    EXPECT_EQ(host.count("runtime.undo"), 0);
    EXPECT_EQ(host.count("runtime.eval"), 0);
}

// A background call finds the pipe broken just before an evaluation is asked for, and its reset
// has not reached the GUI thread yet: the caller made sure of the link and wrote its script for
// the plug-in that was there. The evaluation must not go out on a connection made afterwards.
TEST_F(HostLinkEvaluation, AnEvaluationAskedForAsABackgroundCallBreaksThePipeIsNotSentOnTheNextConnection) {
    TestHost host(kPluginPipe, TestHost::undoableAnswer);
    auto c = connectedController();
    breakThePipeUnderTheLink(host, *c);
    ASSERT_TRUE(c->connected());

    const auto got = evalAndWait(*c, {}, false);
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->replied);
    EXPECT_EQ(got->ipcError, kHostNotConnectedText);
    EXPECT_EQ(host.count("runtime.eval"), 0);
    EXPECT_FALSE(c->connected());
}

// The same broken pipe, its reset still on its way, and a connect asked for (the designer presses
// connect) begins before the evaluation: the script still was written for the plug-in that was
// there, and the connect may reach another.
TEST_F(HostLinkEvaluation, AnEvaluationAskedForWhileAConnectBegunOverABrokenPipeRunsIsNotSentOnIt) {
    TestHost host(kPluginPipe, TestHost::undoableAnswer);
    auto c = connectedController();
    breakThePipeUnderTheLink(host, *c);
    ASSERT_TRUE(c->connected());

    c->hostLink()->connectOrLaunchMockHost();
    ASSERT_TRUE(c->hostLink()->connecting());
    const auto got = evalAndWait(*c, {}, false);
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->replied);
    EXPECT_EQ(got->ipcError, kHostNotConnectedText);
    EXPECT_EQ(host.count("runtime.eval"), 0);
}

// The watchdog moves the link from the mock host to Illustrator: while that connect runs the
// pipe counts as down, and an evaluation asked for meanwhile waits for it and goes to Illustrator,
// as it does at any connect; it is not refused, nor is the link shown as lost.
TEST_F(HostLinkEvaluation, AnEvaluationAskedForWhileTheLinkMovesFromTheMockToIllustratorGoesOutThere) {
    TestHost mock(kMockPipe, [](const json& r) {
        if (r["method"] == "host.getManifest")
            return TestHost::Answer::result(r, {{"hostName", "TESK Mock Host"}});
        return TestHost::defaultAnswer(r);
    });
    auto c = connectedController();
    ASSERT_TRUE(c->connected());
    ASSERT_FALSE(c->connectedToRealHostProperty());

    TestHost plugin(kPluginPipe, TestHost::undoableAnswer);
    plugin.stallMethod("host.getManifest");
    c->hostLink()->checkHostConnection();
    ASSERT_TRUE(waitFor([&] { return plugin.stalledCount() == 1; }));
    std::optional<HostEvalOutcome> got;
    c->hostLink()->evalInHost(QStringLiteral("return 1;"), {}, QStringLiteral("测试"), 3000, false,
                              [&](const HostEvalOutcome& o) { got = o; });
    EXPECT_FALSE(got.has_value()) << got->ipcError.toStdString();
    plugin.release();
    ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
    settle(*c);
    EXPECT_TRUE(got->replied) << got->ipcError.toStdString();
    EXPECT_EQ(plugin.count("runtime.eval"), 1);
    EXPECT_EQ(mock.count("runtime.eval"), 0);
    EXPECT_TRUE(c->connectedToRealHostProperty());
}

TEST_F(HostLinkEvaluation, AReplacementThatFailsRedoesTheStepItUndidOrSaysItCouldNot) {
    // The replacing evaluation times out in the host and is rolled back; the redo that follows
    // decides whether the document is as before the request.
    const json timedOutRun = {{"ok", false},
                              {"timedOut", true},
                              {"rolledBack", true},
                              {"elapsedMs", 300.0},
                              {"error", "Interrupted"},
                              {"logs", json::array()},
                              {"summary", TestHost::snapshot("测试.ai")}};
    struct Case {
        const char* what;
        std::function<TestHost::Answer(const json&)> redo;
        bool restored;
        bool redoEmpty; // Illustrator said nothing was left to redo: no use sending the designer there
    };
    // Declared before the host, so the handlers holding a case outlive its threads.
    const std::vector<Case> cases{
        {"the redo brings the step back",
         [](const json& r) {
             return TestHost::Answer::result(r, {{"ok", true},
                                                 {"redoneTransaction", "Illustrator 下一步操作"},
                                                 {"summary", TestHost::snapshot("测试.ai", 1)}});
         },
         true, false},
        {"nothing is left to redo", TestHost::defaultAnswer, false, true},
        {"the redo is refused",
         [](const json& r) { return TestHost::Answer::error(r, -32010, "Failed to enter AppContext"); },
         false, false},
    };
    const QString timedOutText = QStringLiteral("执行超时，已自动中断并恢复画板原状。");
    const std::vector<std::string> undoEvalRedo{"runtime.undo", "runtime.eval", "runtime.redo"};
    TestHost host(kPluginPipe);
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        host.setHandler(TestHost::undoableAnswer);
        auto c = connectedController();
        host.clearRequests();
        host.setHandler([&](const json& r) {
            if (r["method"] == "runtime.eval") return TestHost::Answer::result(r, timedOutRun);
            if (r["method"] == "runtime.redo") return cs.redo(r);
            return TestHost::undoableAnswer(r);
        });

        // The evaluation hook: the agent learns whether its previous change is still there.
        const auto hook = evalAndWait(*c, {}, true);
        ASSERT_TRUE(hook && hook->replied);
        EXPECT_TRUE(hook->undidPrevious);
        EXPECT_EQ(hook->previousRestored, cs.restored);
        EXPECT_EQ(previousStepLost(*hook), !cs.restored);
        if (cs.restored) {
            EXPECT_EQ(hook->summary.value("undoDepth").toInt(), 1) << "the redo's snapshot";
        }
        EXPECT_EQ(host.methods(), undoEvalRedo);
        // The redo's snapshot is what the next replacement checks the step against.
        EXPECT_EQ(host.requests().back()["params"], (json{{"contentSignature", true}}));

        // A chat rerun: the card says the board is as before only when it is. A controller of its
        // own: after a step lost above, this one would find nothing of its own left to undo.
        c.reset();
        c = connectedController();
        host.clearRequests();
        c->executeScriptAsync("code", {}, "T", 3000, "重跑", {}, {}, {}, AgentRetryContext{}, "__active__",
                              true, false);
        settle(*c);
        EXPECT_EQ(host.methods(), undoEvalRedo);
        const QString note = cs.redoEmpty
                                 ? QStringLiteral("注意：执行前为替换而撤回的上一步结果未能自动恢复，画板上"
                                                  "现已没有它，Illustrator 的重做记录中也已没有它；如仍需要，"
                                                  "请重新执行上一步。")
                                 : kPreviousStepLostText;
        const QString expected = cs.restored ? timedOutText : timedOutText + QLatin1Char('\n') + note;
        EXPECT_EQ(c->messages().last().toMap().value("body").toString(), expected);
        EXPECT_EQ(c->lastToast(), QStringLiteral("重跑 · ") + expected);
        EXPECT_FALSE(c->busy());
    }

    // The pipe breaks under the evaluation: no redo can go out, and the designer is told.
    host.setHandler(TestHost::undoableAnswer);
    auto c = connectedController();
    host.clearRequests();
    host.setHandler([](const json& r) {
        if (r["method"] == "runtime.eval") return TestHost::Answer::close();
        return TestHost::undoableAnswer(r);
    });
    c->executeScriptAsync("code", {}, "T", 3000, "重跑", {}, {}, {}, AgentRetryContext{}, "__active__", true,
                          false);
    settle(*c);
    EXPECT_EQ(host.methods(), (std::vector<std::string>{"runtime.undo", "runtime.eval"}));
    EXPECT_EQ(c->messages().last().toMap().value("body").toString(),
              QString::fromUtf8(kReadFailedText) + QLatin1Char('\n') + kPreviousStepLostText);
}

TEST_F(HostLinkEvaluation, OutcomesOfEachReplyClass) {
    TestHost host(kPluginPipe);
    auto c = connectedController();
    struct Case {
        const char* what;
        std::function<TestHost::Answer(const json&)> eval;
        bool replied;
        const char* ipcError;
        bool staysConnected;
    };
    const Case cases[] = {
        {"a failed, rolled-back script",
         [](const json& r) {
             return TestHost::Answer::result(r, {{"ok", false},
                                                 {"timedOut", false},
                                                 {"rolledBack", true},
                                                 {"elapsedMs", 2.0},
                                                 {"error", "ReferenceError: x"},
                                                 {"stack", ""},
                                                 {"logs", {"before"}},
                                                 {"summary", TestHost::snapshot("a.ai")}});
         },
         true, "", true},
        {"a JSON-RPC error",
         [](const json& r) { return TestHost::Answer::error(r, -32010, "Failed to enter AppContext"); },
         false, "宿主返回了无效响应", true},
        {"a reply that is not JSON", [](const json&) { return TestHost::Answer::text("oops"); }, false,
         nullptr, true},
        {"the host closes the pipe", [](const json&) { return TestHost::Answer::close(); }, false,
         kReadFailedText, false},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        if (!c->connected()) {
            c->connectOrLaunchMockHost();
            settle(*c);
        }
        host.setHandler([&cs](const json& r) {
            if (r["method"] == "runtime.eval") return cs.eval(r);
            return TestHost::defaultAnswer(r);
        });
        QSignalSpy changed(c.get(), &TeskController::connectionChanged);
        bool connectedWhenDone = true;
        std::optional<HostEvalOutcome> got;
        c->hostLink()->evalInHost("x", {}, "T", 1000, false, [&](const HostEvalOutcome& o) {
            got = o;
            connectedWhenDone = c->connected();
        });
        ASSERT_TRUE(waitFor([&] { return got.has_value(); }));
        settle(*c);
        EXPECT_EQ(got->replied, cs.replied);
        if (cs.ipcError) {
            EXPECT_EQ(got->ipcError, QString::fromUtf8(cs.ipcError));
        } else if (!cs.replied) {
            EXPECT_TRUE(got->ipcError.startsWith(
                QStringLiteral("Illustrator 插件的回复无法读取（Invalid JSON response: ")))
                << got->ipcError.toStdString();
        }
        EXPECT_GT(got->roundTripMs, 0.0);
        // A broken pipe resets the state before the outcome is handed over; anything else does not.
        EXPECT_EQ(connectedWhenDone, cs.staysConnected);
        EXPECT_EQ(changed.count(), cs.staysConnected ? 0 : 1);
        if (cs.replied) {
            EXPECT_FALSE(got->ok);
            EXPECT_TRUE(got->rolledBack);
            EXPECT_EQ(got->error, "ReferenceError: x");
            EXPECT_EQ(got->logs, QStringList{"before"});
            EXPECT_EQ(got->summary.value("documentName").toString(), "a.ai");
        }
    }
}

TEST_F(HostLinkEvaluation, HooksAnswerAtOnceWhenNothingCanBeConnected) {
    auto c = makeController();
    int calls = 0;
    HostEvalOutcome outcome;
    c->hostLink()->evalInHost("x", {}, "T", 1000, true, [&](const HostEvalOutcome& o) {
        outcome = o;
        ++calls;
    });
    EXPECT_EQ(calls, 1); // on this thread, before evalInHost returned
    EXPECT_FALSE(outcome.replied);
    EXPECT_EQ(outcome.ipcError, QStringLiteral("未连接设计软件"));
    bool undoCalled = false;
    c->hostLink()->undoInHost([&](const HostUndoOutcome& o) {
        undoCalled = true;
        EXPECT_FALSE(o.ok);
    });
    EXPECT_TRUE(undoCalled);
}

TEST_F(HostLinkEvaluation, UndoAndRedoFromTheViews) {
    TestHost host(kPluginPipe);
    auto c = connectedController();
    host.setHandler([](const json& r) {
        if (r["method"] == "runtime.undo")
            return TestHost::Answer::result(r, {{"ok", true},
                                                {"undoneTransaction", "Illustrator 上一步操作"},
                                                {"summary", TestHost::snapshot("u.ai")}});
        if (r["method"] == "runtime.redo") // nothing to redo
            return TestHost::Answer::result(
                r, {{"ok", false}, {"redoneTransaction", ""}, {"summary", TestHost::snapshot("r.ai")}});
        return TestHost::defaultAnswer(r);
    });
    const auto messagesBefore = c->messages().size();

    c->undoLast();
    settle(*c);
    EXPECT_EQ(c->lastToast(), QStringLiteral("已撤销：Illustrator 上一步操作"));
    EXPECT_FALSE(c->lastToastIsError());
    ASSERT_EQ(c->messages().size(), messagesBefore + 1);
    const QVariantMap m = c->messages().last().toMap();
    EXPECT_EQ(m.value("role").toString(), "system");
    EXPECT_EQ(m.value("title").toString(), QStringLiteral("已撤销"));
    EXPECT_EQ(m.value("body").toString(), QStringLiteral("Illustrator 上一步操作"));
    EXPECT_EQ(c->docSummary().value("documentName").toString(), "u.ai");

    QSignalSpy toasts(c.get(), &TeskController::toastChanged);
    c->redoLast();
    settle(*c);
    EXPECT_EQ(toasts.count(), 0); // nothing redone: nothing shown
    EXPECT_EQ(c->messages().size(), messagesBefore + 1);
    EXPECT_EQ(c->docSummary().value("documentName").toString(), "r.ai"); // but the summary is new

    c->rollbackPreviewSilent();
    settle(*c);
    EXPECT_EQ(toasts.count(), 0);
    EXPECT_EQ(c->messages().size(), messagesBefore + 1);
    EXPECT_EQ(c->docSummary().value("documentName").toString(), "u.ai");
}

// ----- chat script runs -------------------------------------------------------------------------

json evalResult(bool ok, json extra) {
    json r = {{"ok", ok}, {"timedOut", false}, {"rolledBack", false}, {"elapsedMs", 12.345}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r[it.key()] = it.value();
    return r;
}

TEST_F(HostLinkEvaluation, ChatRunResultsBecomeToastsAndMessages) {
    struct Case {
        const char* what;
        json result;
        const char* toast;
        bool toastIsError;
        const char* title;
        const char* body;
    };
    const Case cases[] = {
        {"two log lines", evalResult(true, {{"logs", {"第一行", "第二行"}}, {"value", 5}}),
         "⚡ 外扩 完成（12.35 ms）", false, "外扩", "第一行\n第二行"},
        {"a value without logs", evalResult(true, {{"value", 3}}), "⚡ 外扩 完成（12.35 ms）", false, "外扩",
         "3"},
        {"neither logs nor value", evalResult(true, json::object()), "⚡ 外扩 完成（12.35 ms）", false,
         "外扩", "null"},
        {"an object value keeps Chinese text", evalResult(true, {{"value", {{"名称", "刀线"}}}}),
         "⚡ 外扩 完成（12.35 ms）", false, "外扩", "{\n  \"名称\": \"刀线\"\n}"},
        {"rolled back", evalResult(false, {{"rolledBack", true}, {"error", "TypeError: boom"}}),
         "外扩 · 脚本执行出错（已自动回滚画板）：TypeError: boom", true, "外扩 · 已中止",
         "脚本执行出错（已自动回滚画板）：TypeError: boom"},
        {"timed out, whatever rolledBack says",
         evalResult(false, {{"timedOut", true}, {"rolledBack", false}, {"error", "x"}}),
         "外扩 · 执行超时，已自动中断并恢复画板原状。", true, "外扩 · 已中止",
         "执行超时，已自动中断并恢复画板原状。"},
        {"failed without an error text", evalResult(false, json::object()),
         "外扩 · 脚本出错但没有给出原因（Unknown error），请检查脚本或参数后重试。", true, "外扩 · 已中止",
         "脚本出错但没有给出原因（Unknown error），请检查脚本或参数后重试。"},
        {"an exception without a text, rolled back",
         evalResult(false, {{"rolledBack", true}, {"error", "Unknown JS error"}}),
         "外扩 · 脚本执行出错（已自动回滚画板）：脚本出错但没有给出原因（Unknown JS "
         "error），请检查脚本或参数后重试。",
         true, "外扩 · 已中止",
         "脚本执行出错（已自动回滚画板）：脚本出错但没有给出原因（Unknown JS "
         "error），请检查脚本或参数后重试。"},
        {"no application context in the run's reply",
         evalResult(false, {{"error", "Failed to enter Adobe Illustrator AppContext"}}),
         "外扩 · Illustrator 暂时无法执行脚本（Failed to enter Adobe Illustrator "
         "AppContext），这一步没有执行，"
         "文档没有改动。请关闭 Illustrator 中打开的对话框或结束正在进行的编辑后重试。",
         true, "外扩 · 已中止",
         "Illustrator 暂时无法执行脚本（Failed to enter Adobe Illustrator AppContext），这一步没有执行，"
         "文档没有改动。请关闭 Illustrator 中打开的对话框或结束正在进行的编辑后重试。"},
        {"a watchdog sentence without the flag",
         evalResult(false, {{"error", "Script execution timed out after 5000 ms (watchdog interrupted)"}}),
         "外扩 · 执行超时，已自动中断并恢复画板原状。", true, "外扩 · 已中止",
         "执行超时，已自动中断并恢复画板原状。"},
    };
    TestHost host(kPluginPipe);
    auto c = connectedController();
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        host.setHandler([&cs](const json& r) {
            if (r["method"] == "runtime.eval") return TestHost::Answer::result(r, cs.result);
            return TestHost::defaultAnswer(r);
        });
        const auto before = c->messages().size();
        QSignalSpy executed(c.get(), &TeskController::actionExecuted);
        c->executeScriptAsync("code", {{"a", 1}}, "外扩", 3000, "外扩", "capsule code", {}, {},
                              AgentRetryContext{}, "__active__", false, false);
        EXPECT_TRUE(c->busy());
        settle(*c);
        EXPECT_FALSE(c->busy());
        EXPECT_EQ(c->lastToast(), QString::fromUtf8(cs.toast));
        EXPECT_EQ(c->lastToastIsError(), cs.toastIsError);
        EXPECT_EQ(executed.count(), 1);
        EXPECT_DOUBLE_EQ(c->lastEngineMs(), 12.345);
        EXPECT_GT(c->lastRoundTripMs(), 0.0);
        ASSERT_EQ(c->messages().size(), before + 1);
        const QVariantMap m = c->messages().last().toMap();
        EXPECT_EQ(m.value("title").toString(), QString::fromUtf8(cs.title));
        EXPECT_EQ(m.value("body").toString(), QString::fromUtf8(cs.body));
        EXPECT_EQ(m.value("role").toString(), cs.toastIsError ? "error" : "assistant");
        EXPECT_FALSE(m.value("isExecutionLog").toBool());
        if (!cs.toastIsError) {
            // "__active__" is the shown free chat, so code attached to the run may become a capsule:
            // the card stays in the feed, not among the execution records.
            EXPECT_EQ(m.value("meta").toString(), QStringLiteral("耗时 12.3 ms"));
            EXPECT_FALSE(isExecutionRecord(m));
            EXPECT_TRUE(m.value("canSolidify").toBool());
            EXPECT_EQ(m.value("runParams").toMap().value("a").toInt(), 1);
        } else {
            EXPECT_EQ(m.value("meta").toString(), QStringLiteral("耗时 12.3 ms"));
        }
    }
}

TEST_F(HostLinkEvaluation, ChatRunThreadsAndBrokenPipes) {
    TestHost host(kPluginPipe);
    auto c = connectedController();
    const auto before = c->messages().size();
    // A silent run shows its toast but stores no message.
    c->executeScriptAsync("code", {}, "T", 3000, "静默", {}, {}, {}, AgentRetryContext{}, "__silent__", false,
                          false);
    settle(*c);
    EXPECT_EQ(c->lastToast(), QStringLiteral("⚡ 静默 完成（1.50 ms）"));
    EXPECT_EQ(c->messages().size(), before);

    // Undo-first runs send the undo first; the timing line of a self-repair run says so.
    host.clearRequests();
    host.setHandler(TestHost::undoableAnswer);
    AgentRetryContext retry;
    retry.fromModel = true;
    retry.attempt = 3;
    retry.maxAttempts = 3;
    retry.promptTokens = 1000;
    retry.completionTokens = 234;
    c->executeScriptAsync("code", {}, "T", 3000, "重跑", {}, {}, {}, retry, "__active__", true, false);
    EXPECT_EQ(c->busyHint(), QStringLiteral("正在撤回上一步并重新执行：重跑 ..."));
    settle(*c);
    // The snapshot first says the silent run's step is still the document's last.
    EXPECT_EQ(host.methods(),
              (std::vector<std::string>{"context.getSnapshot", "runtime.undo", "runtime.eval"}));
    EXPECT_EQ(c->messages().last().toMap().value("meta").toString(),
              QStringLiteral("耗时 1.5 ms · 1.2k tok · 自愈 2 次 · 已自动撤回上步"));

    // The pipe breaks during a run: an error toast, a no-reply message, and the state reset.
    host.setHandler([](const json& r) {
        if (r["method"] == "runtime.eval") return TestHost::Answer::close();
        return TestHost::defaultAnswer(r);
    });
    c->executeScriptAsync("code", {}, "T", 3000, "断开", {}, {}, "cap-1", AgentRetryContext{}, "__active__",
                          false, false);
    settle(*c);
    EXPECT_EQ(c->lastToast(), QStringLiteral("IPC 通信中断"));
    EXPECT_TRUE(c->lastToastIsError());
    EXPECT_FALSE(c->connected());
    EXPECT_FALSE(c->busy());
    const QVariantMap m = c->messages().last().toMap();
    EXPECT_EQ(m.value("title").toString(), QStringLiteral("IPC 通信中断"));
    EXPECT_EQ(m.value("body").toString(), QString::fromUtf8(kReadFailedText));
    EXPECT_TRUE(m.value("isExecutionLog").toBool());

    // Not connected any more and the plug-in's pipe gone: refused at once with its toast.
    host.kill();
    c->executeScriptAsync("code", {}, "T", 3000, "离线", {}, {}, {}, AgentRetryContext{}, "__active__", false,
                          false);
    EXPECT_EQ(c->lastToast(), QStringLiteral("未连接设计软件，请先点击「立即连接」"));
    EXPECT_EQ(c->messages().last().toMap().value("title").toString(), QStringLiteral("未连接设计软件"));
    EXPECT_FALSE(c->busy());
}

TEST_F(HostLinkEvaluation, AfterALostConnectionTheNextActionWaitsForTheReconnectAndGoes) {
    // Illustrator's pipe is still there (the plug-in restarted, or a call found a stale handle):
    // what the designer asks for next goes out on the connection made for it, instead of being
    // refused while that connection is being made.
    struct Case {
        const char* what;
        std::function<void(TeskController&)> act;
        const char* method;
        const char* toast;
    };
    const Case cases[] = {
        {"a chat run",
         [](TeskController& c) {
             c.executeScriptAsync("code", {}, "T", 3000, "重连", {}, {}, {}, AgentRetryContext{},
                                  "__active__", false, false);
         },
         "runtime.eval", "⚡ 重连 完成（1.50 ms）"},
        {"an undo from the views", [](TeskController& c) { c.undoLast(); }, "runtime.undo",
         "已撤销：Illustrator 上一步操作"},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.what);
        TestHost host(kPluginPipe);
        auto c = connectedController();
        auto closedOnce = std::make_shared<std::atomic<bool>>(false);
        host.setHandler([closedOnce](const json& r) {
            if (r["method"] == "context.getSnapshot" && !closedOnce->exchange(true))
                return TestHost::Answer::close();
            return TestHost::undoableAnswer(r);
        });
        c->refreshSnapshot();
        settle(*c);
        ASSERT_FALSE(c->connected());
        host.clearRequests();
        const auto before = c->messages().size();

        cs.act(*c);
        settle(*c);
        EXPECT_TRUE(c->connectedToRealHostProperty());
        EXPECT_EQ(host.count("host.getManifest"), 1);
        EXPECT_EQ(host.count(cs.method), 1);
        EXPECT_EQ(c->lastToast(), QString::fromUtf8(cs.toast));
        EXPECT_FALSE(c->lastToastIsError());
        EXPECT_FALSE(c->busy());
        ASSERT_EQ(c->messages().size(), before + 1);
        EXPECT_NE(c->messages().last().toMap().value("role").toString(), QStringLiteral("error"));
    }
}

TEST_F(HostLinkEvaluation, AChatRunWithoutResultEndsWithANoticeButNoMessage) {
    struct Case {
        int code;
        const char* message;
        const char* toast;
    };
    const Case cases[] = {
        {-32010, "Failed to enter Adobe Illustrator AppContext", "外扩 · 宿主返回了无效响应"},
        // Taken back unrun while a dialog held Illustrator: said so, with what to do.
        {-32003, "not run",
         "外扩 · Illustrator 在 55 秒内一直没有空出来（可能有对话框没有关闭），这一步没有执行，文档没有改动；"
         "请关闭 Illustrator 中的对话框后重试"},
    };
    TestHost host(kPluginPipe);
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.code);
        host.setHandler([&cs](const json& r) {
            if (r["method"] == "runtime.eval") return TestHost::Answer::error(r, cs.code, cs.message);
            return TestHost::defaultAnswer(r);
        });
        auto c = connectedController();
        const auto before = c->messages().size();
        QSignalSpy executed(c.get(), &TeskController::actionExecuted);
        c->executeScriptAsync("code", {}, "T", 3000, "外扩", {}, {}, {}, AgentRetryContext{}, "__active__",
                              false, false);
        settle(*c);
        EXPECT_FALSE(c->busy());
        EXPECT_TRUE(c->connected());
        EXPECT_EQ(c->lastToast(), QString::fromUtf8(cs.toast));
        EXPECT_TRUE(c->lastToastIsError());
        EXPECT_EQ(c->messages().size(), before);
        EXPECT_EQ(executed.count(), 0);
    }
}

TEST_F(HostLinkEvaluation, SelfRepairRetriesWithoutShowingTheFailure) {
    TestHost host(kPluginPipe, [](const json& r) {
        if (r["method"] == "runtime.eval")
            return TestHost::Answer::result(
                r, evalResult(false, {{"error", "SyntaxError"}, {"rolledBack", true}}));
        return TestHost::defaultAnswer(r);
    });
    auto c = connectedController();
    AgentRetryContext retry;
    retry.fromModel = true;
    retry.attempt = 1;
    retry.maxAttempts = 3;
    QSignalSpy executed(c.get(), &TeskController::actionExecuted);
    const auto before = c->messages().size();
    c->executeScriptAsync("code", {}, "T", 3000, "修复", {}, {}, {}, retry, "__active__", false, false);
    QSignalSpy loginAsked(c.get(), &TeskController::requestOpenLoginModal);
    settle(*c);
    ASSERT_TRUE(waitFor([&] { return !c->busy(); }));
    // The model was asked again: signed out here, so the turn ends with the cloud's refusal and a
    // login request. The failed run itself is neither toasted nor stored, and no action is reported.
    EXPECT_EQ(executed.count(), 0);
    EXPECT_EQ(loginAsked.count(), 1);
    ASSERT_EQ(c->messages().size(), before + 1);
    EXPECT_EQ(c->messages().last().toMap().value("title").toString(), QStringLiteral("AI 云端服务提示"));
    EXPECT_FALSE(c->lastToast().contains(QStringLiteral("SyntaxError")));

    // A run that timed out is never retried, whatever attempts are left.
    host.setHandler([](const json& r) {
        if (r["method"] == "runtime.eval")
            return TestHost::Answer::result(r,
                                            evalResult(false, {{"timedOut", true}, {"error", "watchdog"}}));
        return TestHost::defaultAnswer(r);
    });
    retry.attempt = 1;
    c->executeScriptAsync("code", {}, "T", 3000, "修复", {}, {}, {}, retry, "__active__", false, false);
    settle(*c);
    EXPECT_FALSE(c->busy());
    EXPECT_EQ(executed.count(), 1);
    EXPECT_EQ(c->lastToast(), QStringLiteral("修复 · 执行超时，已自动中断并恢复画板原状。"));
    EXPECT_EQ(c->messages().size(), before + 2);

    // The last attempt shows the failure.
    host.setHandler([](const json& r) {
        if (r["method"] == "runtime.eval")
            return TestHost::Answer::result(
                r, evalResult(false, {{"error", "SyntaxError"}, {"rolledBack", true}}));
        return TestHost::defaultAnswer(r);
    });
    retry.attempt = 3;
    c->executeScriptAsync("code", {}, "T", 3000, "修复", {}, {}, {}, retry, "__active__", false, false);
    settle(*c);
    EXPECT_EQ(executed.count(), 2);
    EXPECT_EQ(c->lastToast(), QStringLiteral("修复 · 脚本执行出错（已自动回滚画板）：SyntaxError"));
}

} // namespace

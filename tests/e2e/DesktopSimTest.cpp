// The desktop program's controller started beside the simulated Illustrator: it connects to the
// real plug-in, reads the document summary, runs scripts there and steps back and forward.

#include "SimProcess.h"

#include "HostLinkFixture.h"

#include "controller/HostLink.h"
#include "controller/TeskController.h"

#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/NamedPipeClient.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

using nlohmann::json;
using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

json boxDocument() {
    return json::parse(R"({
    "fileName": "盒型.ai",
    "layers": [
      {"title": "DieCut", "art": [{"type": "path", "rect": [0, 100, 100, 0]}]},
      {"title": "图层 1", "art": [{"type": "path", "rect": [10, 90, 90, 10]},
                                 {"type": "path", "rect": [20, 80, 80, 20], "selected": true}]}
    ]
  })");
}

class DesktopBesideSim : public HostLinkTest {
protected:
    void SetUp() override {
        HostLinkTest::SetUp();
        ASSERT_TRUE(sim_.start(document(), tempPath({}))) << sim_.output().toStdString();
    }
    virtual json document() const { return boxDocument(); }
    void TearDown() override {
        sim_.stop();
        HostLinkTest::TearDown();
    }

    HostEvalOutcome eval(TeskController& c, const QString& code, const QVariantMap& params, bool undoPrevious,
                         std::uint32_t timeoutMs = 5000) {
        std::optional<HostEvalOutcome> got;
        c.hostLink()->evalInHost(code, params, QStringLiteral("端到端"), timeoutMs, undoPrevious,
                                 [&](const HostEvalOutcome& o) { got = o; });
        EXPECT_TRUE(waitFor([&] { return got.has_value(); }));
        settle(c);
        return got.value_or(HostEvalOutcome{});
    }

    tesk::e2e::SimProcess sim_;
};

TEST_F(DesktopBesideSim, ConnectsReadsTheSummaryAndRunsAScript) {
    auto c = connectedController();
    ASSERT_TRUE(c->connectedToRealHostProperty()) << sim_.output().toStdString();
    EXPECT_EQ(c->hostLabel(), "Adobe Illustrator");
    EXPECT_EQ(c->runningAdapterVersion(), "0.9.4");
    const QVariantMap summary = c->docSummary();
    EXPECT_TRUE(summary.value("hasDocument").toBool());
    EXPECT_EQ(summary.value("documentName").toString(), QStringLiteral("盒型.ai"));
    EXPECT_EQ(summary.value("layerCount").toInt(), 2);
    EXPECT_EQ(summary.value("totalPaths").toInt(), 3);
    EXPECT_EQ(summary.value("dieCutPaths").toInt(), 1);
    EXPECT_EQ(summary.value("selectedCount").toInt(), 1);

    const HostEvalOutcome run = eval(*c,
                                     "doc.addPath([[0, 0], [10, 0], [10, 10]], { closed: true });\n"
                                     "console.log('已添加 ' + params.n);\n"
                                     "return params.n + 1;",
                                     {{"n", 41}}, false);
    ASSERT_TRUE(run.replied) << run.ipcError.toStdString();
    EXPECT_TRUE(run.ok) << run.error.toStdString();
    EXPECT_EQ(run.value.toInt(), 42);
    EXPECT_EQ(run.logs, QStringList{QStringLiteral("已添加 41")});
    EXPECT_EQ(run.summary.value("totalPaths").toInt(), 4);
    EXPECT_GT(run.roundTripMs, 0.0);

    // A script that fails is rolled back as a whole.
    const HostEvalOutcome failed =
        eval(*c, "doc.addPath([[0, 0], [5, 5]], {}); throw new Error('故意失败');", {}, false);
    ASSERT_TRUE(failed.replied);
    EXPECT_FALSE(failed.ok);
    EXPECT_TRUE(failed.rolledBack);
    EXPECT_TRUE(failed.error.contains(QStringLiteral("故意失败"))) << failed.error.toStdString();
    EXPECT_EQ(failed.summary.value("totalPaths").toInt(), 4);
}

TEST_F(DesktopBesideSim, UndoRedoAndReplacePrevious) {
    auto c = connectedController();
    ASSERT_TRUE(c->connectedToRealHostProperty()) << sim_.output().toStdString();
    const QString add =
        QStringLiteral("doc.addPath([[0, 0], [10, 0], [10, 10]], { closed: true }); return 1;");

    ASSERT_TRUE(eval(*c, add, {}, false).ok);
    // Replacing the previous result undoes it first, so the path count does not grow.
    const HostEvalOutcome replaced = eval(*c, add, {}, true);
    ASSERT_TRUE(replaced.ok) << replaced.error.toStdString();
    EXPECT_EQ(replaced.summary.value("totalPaths").toInt(), 4);

    std::optional<HostUndoOutcome> undone;
    c->hostLink()->undoInHost([&](const HostUndoOutcome& o) { undone = o; });
    ASSERT_TRUE(waitFor([&] { return undone.has_value(); }));
    EXPECT_TRUE(undone->ok);
    EXPECT_FALSE(undone->undoneTransaction.isEmpty());
    EXPECT_EQ(undone->summary.value("totalPaths").toInt(), 3);

    c->redoLast();
    settle(*c);
    EXPECT_EQ(c->lastToast(), QStringLiteral("已重做：Illustrator 下一步操作"));
    EXPECT_EQ(c->docSummary().value("totalPaths").toInt(), 4);

    // A read-only script is never preceded by an undo, even when asked to replace.
    const HostEvalOutcome read =
        eval(*c, "return doc.getStats().totalPaths;", {{"__teskReadOnly", true}}, true);
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    EXPECT_EQ(read.value.toInt(), 4);
}

// A replacement that fails or times out leaves the document where it was before the request:
// the step undone to make room for it is redone in Illustrator, so what the designer reads
// ("恢复画板原状", "已自动回滚画板") is true. A replacement that succeeds still replaces.
TEST_F(DesktopBesideSim, AReplacementThatDoesNotSucceedBringsBackTheStepItUndid) {
    auto c = connectedController();
    ASSERT_TRUE(c->connectedToRealHostProperty()) << sim_.output().toStdString();
    const QString add =
        QStringLiteral("doc.addPath([[0, 0], [10, 0], [10, 10]], { closed: true }); return 1;");
    const auto pathsNow = [&] {
        return eval(*c, "return doc.getStats().totalPaths;", {{"__teskReadOnly", true}}, false).value.toInt();
    };
    const int base = pathsNow();
    ASSERT_EQ(base, 3);

    struct Case {
        const char* what;
        QString code;
        std::uint32_t timeoutMs;
        QString failurePrefix; // what the chat's failure card says (its whole text when timed out)
        bool timedOut;
    };
    const std::vector<Case> cases{
        {"throws", QStringLiteral("doc.addPath([[0, 0], [5, 5]], {}); throw new Error('故意失败');"), 5000,
         QStringLiteral("脚本执行出错（已自动回滚画板）："), false},
        {"times out", QStringLiteral("doc.addPath([[0, 0], [5, 5]], {}); while (true) {}"), 300,
         QStringLiteral("执行超时，已自动中断并恢复画板原状。"), true},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        // The evaluation hook (the agent's replacing scripts).
        ASSERT_TRUE(eval(*c, add, {}, false).ok);
        const HostEvalOutcome failed = eval(*c, cs.code, {}, true, cs.timeoutMs);
        ASSERT_TRUE(failed.replied) << failed.ipcError.toStdString();
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.timedOut, cs.timedOut);
        EXPECT_TRUE(failed.undidPrevious);
        EXPECT_TRUE(failed.previousRestored);
        EXPECT_FALSE(previousStepLost(failed));
        EXPECT_EQ(failed.summary.value("totalPaths").toInt(), base + 1);
        EXPECT_EQ(pathsNow(), base + 1) << "the first path is back in the document";

        // A chat run that replaces the previous step.
        c->executeScriptAsync(cs.code, {}, QStringLiteral("替换"), cs.timeoutMs, QStringLiteral("替换"), {},
                              {}, {}, AgentRetryContext{}, QStringLiteral("__active__"), true, false);
        settle(*c);
        const QVariantMap card = c->messages().last().toMap();
        EXPECT_EQ(card.value("title").toString(), QStringLiteral("替换 · 已中止"));
        const QString body = card.value("body").toString();
        if (cs.timedOut)
            EXPECT_EQ(body, cs.failurePrefix);
        else
            EXPECT_TRUE(body.startsWith(cs.failurePrefix) && body.contains(QStringLiteral("故意失败")) &&
                        !body.contains(kPreviousStepLostText))
                << body.toStdString();
        EXPECT_EQ(c->docSummary().value("totalPaths").toInt(), base + 1);
        EXPECT_EQ(pathsNow(), base + 1) << "the first path is back in the document";

        // The step brought back is the last one again: one undo takes it away.
        std::optional<HostUndoOutcome> undone;
        c->hostLink()->undoInHost([&](const HostUndoOutcome& o) { undone = o; });
        ASSERT_TRUE(waitFor([&] { return undone.has_value(); }));
        EXPECT_TRUE(undone->ok);
        EXPECT_EQ(undone->summary.value("totalPaths").toInt(), base);
    }

    // Replacements that succeed are unchanged: the new result takes the place of the old one.
    ASSERT_TRUE(eval(*c, add, {}, false).ok);
    const HostEvalOutcome replaced = eval(*c, add, {}, true);
    ASSERT_TRUE(replaced.ok) << replaced.error.toStdString();
    EXPECT_TRUE(replaced.undidPrevious);
    EXPECT_FALSE(replaced.previousRestored);
    EXPECT_EQ(pathsNow(), base + 1);
    c->executeScriptAsync(add, {}, QStringLiteral("替换"), 5000, QStringLiteral("替换"), {}, {}, {},
                          AgentRetryContext{}, QStringLiteral("__active__"), true, false);
    settle(*c);
    EXPECT_EQ(c->messages().last().toMap().value("role").toString(), QStringLiteral("assistant"));
    EXPECT_EQ(pathsNow(), base + 1);
    std::optional<HostUndoOutcome> cleared;
    c->hostLink()->undoInHost([&](const HostUndoOutcome& o) { cleared = o; });
    ASSERT_TRUE(waitFor([&] { return cleared.has_value() && cleared->ok; }));
    ASSERT_EQ(pathsNow(), base);

    // The designer works in Illustrator between the two scripts: the undo before the replacement
    // would take back the designer's step, so it is not sent. A previous script undone by hand,
    // or one that changed nothing, left nothing to replace: the new one runs without an undo.
    const QString keptText =
        QStringLiteral("上一步「端到端」没有被撤回，新的脚本没有执行：它之后 Illustrator "
                       "里的文档又有了改动（也可能它已被手动撤销，"
                       "或换了文档），自动撤回会把这些改动一起撤掉。请在 Illustrator "
                       "中查看文档：如仍要替换「端到端」的结果，请先"
                       "手动撤销到它为止再重试；如要保留当前内容，请不撤回上一步、直接在当前文档上执行。");
    struct Between {
        const char* what;
        QString first; // the previous script
        std::function<void()> meanwhile;
        int pathsAfter; // beside those there were before the previous script
        bool kept;      // the replacement is refused, the document left as it was
    };
    const std::vector<Between> between{
        {"the designer made a step", add, designerStepInSim, 2, true},
        {"the designer undid it by hand", add, designerUndoInSim, 1, false},
        {"the designer undid it by hand, then made a step", add,
         [&] {
             designerUndoInSim();
             designerStepInSim();
         },
         1, true},
        {"it changed nothing, then the designer made a step", QStringLiteral("return 1;"), designerStepInSim,
         2, false},
    };
    for (const Between& b : between) {
        SCOPED_TRACE(b.what);
        for (const bool chat : {false, true}) {
            SCOPED_TRACE(chat ? "a chat run replaces it" : "the evaluation hook replaces it");
            const int before = pathsNow();
            ASSERT_TRUE(eval(*c, b.first, {}, false).ok);
            b.meanwhile();
            if (chat) {
                c->executeScriptAsync(add, {}, QStringLiteral("端到端"), 5000, QStringLiteral("替换"), {}, {},
                                      {}, AgentRetryContext{}, QStringLiteral("__active__"), true, false);
                settle(*c);
                const QVariantMap card = c->messages().last().toMap();
                if (b.kept) {
                    EXPECT_EQ(card.value("title").toString(), QStringLiteral("替换 · 已中止"));
                    EXPECT_EQ(card.value("body").toString(), keptText);
                    EXPECT_EQ(c->lastToast(), QStringLiteral("替换 · ") + keptText);
                    EXPECT_TRUE(c->connected());
                } else {
                    EXPECT_EQ(card.value("role").toString(), QStringLiteral("assistant"));
                    EXPECT_FALSE(card.value("meta").toString().contains(QStringLiteral("已自动撤回上步")))
                        << card.value("meta").toString().toStdString();
                }
                EXPECT_FALSE(c->busy());
            } else {
                const HostEvalOutcome o = eval(*c, add, {}, true);
                EXPECT_FALSE(o.undidPrevious);
                if (b.kept) {
                    EXPECT_FALSE(o.replied);
                    EXPECT_TRUE(o.previousKept);
                    EXPECT_EQ(o.ipcError, keptText);
                    EXPECT_TRUE(c->connected());
                } else {
                    EXPECT_TRUE(o.ok) << o.error.toStdString() << o.ipcError.toStdString();
                }
            }
            EXPECT_EQ(pathsNow(), before + b.pathsAfter) << "the designer's step is in the document";
            // Back to where the case started, for the next one.
            for (int i = 0; i < 3 && pathsNow() > before; ++i)
                designerUndoInSim();
            ASSERT_EQ(pathsNow(), before);
        }
    }
}

TEST_F(DesktopBesideSim, ReconnectsAfterIllustratorIsKilledAndRestarted) {
    auto c = connectedController();
    ASSERT_TRUE(c->connectedToRealHostProperty()) << sim_.output().toStdString();
    sim_.kill();
    c->refreshSnapshot();
    settle(*c);
    EXPECT_FALSE(c->connected());
    c->hostLink()->checkHostConnection();
    EXPECT_FALSE(c->connected());

    ASSERT_TRUE(sim_.start(boxDocument(), tempPath({}))) << sim_.output().toStdString();
    // The watchdog's probe gives up on a pipe that is busy at that instant (the start-up check
    // above may still be waiting to be accepted); the next tick tries again.
    for (int tick = 0; tick < 100 && !c->connectedToRealHostProperty(); ++tick) {
        c->hostLink()->checkHostConnection();
        settle(*c);
        if (!c->connectedToRealHostProperty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(c->connectedToRealHostProperty());
    EXPECT_EQ(c->lastToast(), QStringLiteral("已自动连接到 Adobe Illustrator"));
    EXPECT_EQ(c->docSummary().value("documentName").toString(), QStringLiteral("盒型.ai"));
}

TEST_F(DesktopBesideSim, EventPollRunsAgainstThePlugin) {
    auto c = connectedController();
    ASSERT_TRUE(c->connectedToRealHostProperty()) << sim_.output().toStdString();
    // Whatever the plug-in has queued, polls never overlap and the connection stays up.
    for (int i = 0; i < 3; ++i) {
        c->hostLink()->pollHostEvents();
        c->hostLink()->pollHostEvents();
        settle(*c);
    }
    EXPECT_TRUE(c->connectedToRealHostProperty());
}

TEST_F(DesktopBesideSim, SelectionChangesReachTheControllerThroughTheEventPoll) {
    auto c = connectedController();
    ASSERT_TRUE(c->connectedToRealHostProperty()) << sim_.output().toStdString();
    ASSERT_EQ(c->docSummary().value("selectedCount").toInt(), 1);
    // The events of the start (the document opened) are read first, so that what follows can
    // only come from the selection analysis.
    c->hostLink()->pollHostEvents();
    settle(*c);
    ASSERT_EQ(c->docSummary().value("selectedCount").toInt(), 1);
    // Someone else changes the selection in Illustrator: the controller never sees that reply,
    // only the events the plug-in queues after its coalescing timer has analysed the change.
    tesk::ipc::NamedPipeClient other;
    ASSERT_TRUE(other.connect("\\\\.\\pipe\\tesk-host-default", 2000));
    std::string error;
    const auto reply = other.call(
        tesk::ipc::makeRpcRequest("other-1", "runtime.eval", {{"code", "doc.clearSelection(); return 1;"}}),
        &error);
    ASSERT_TRUE(reply.has_value()) << error;
    ASSERT_TRUE((*reply)["result"].value("ok", false)) << reply->dump();
    other.disconnect();
    EXPECT_EQ(c->docSummary().value("selectedCount").toInt(), 1);
    EXPECT_TRUE(waitFor([&] {
        c->hostLink()->pollHostEvents();
        settle(*c);
        return c->docSummary().value("selectedCount").toInt() == 0;
    })) << "the selection event refreshed the summary";
}

TEST_F(DesktopBesideSim, ABusyIllustratorDoesNotHoldTheWindow) {
    auto c = connectedController();
    ASSERT_TRUE(c->connectedToRealHostProperty()) << sim_.output().toStdString();
    // A script that runs until the plug-in's watchdog stops it keeps Illustrator's main thread,
    // and with it every later request, busy for seconds.
    std::optional<HostEvalOutcome> outcome;
    c->hostLink()->evalInHost("while (true) {}", {}, QStringLiteral("死循环"), 4000, false,
                              [&](const HostEvalOutcome& o) { outcome = o; });
    ASSERT_TRUE(c->hostLink()->callsInFlight());
    // Meanwhile the timers' and the views' entries on this thread all come back at once.
    c->hostLink()->pollHostEvents();
    c->hostLink()->checkHostConnection();
    EXPECT_TRUE(c->hostLink()->ensureHostConnected());
    c->connectOrLaunchMockHost();
    c->refreshSnapshot();
    c->clearCanvasPreview();
    EXPECT_FALSE(outcome.has_value());
    EXPECT_TRUE(c->connectedToRealHostProperty());

    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }, 60000));
    settle(*c);
    EXPECT_TRUE(outcome->replied);
    EXPECT_TRUE(outcome->timedOut);
    EXPECT_FALSE(outcome->ok);
    EXPECT_TRUE(c->connectedToRealHostProperty());
}

TEST_F(DesktopBesideSim, CanvasPreviewsAndFontsReachThePlugin) {
    auto c = connectedController();
    ASSERT_TRUE(c->connectedToRealHostProperty()) << sim_.output().toStdString();

    // The preview box covers the middle third of what the view shows, filled solid, so that the
    // view's own picture tells whether it landed where it was asked to.
    const QVariantMap view = eval(*c, "return doc.view.getState();", {{"__teskReadOnly", true}}, false)
                                 .value.toMap()
                                 .value("boundsMm")
                                 .toMap();
    ASSERT_FALSE(view.isEmpty());
    const double l = view.value("leftMm").toDouble(), r = view.value("rightMm").toDouble();
    const double t = view.value("topMm").toDouble(), b = view.value("bottomMm").toDouble();
    const QJsonObject box{{"type", "rect"},
                          {"left", l + (r - l) / 3},
                          {"top", t - (t - b) / 3},
                          {"right", l + 2 * (r - l) / 3},
                          {"bottom", t - 2 * (t - b) / 3},
                          {"fill", "#FF0000"},
                          {"fillOpacity", 1}};
    int calls = 0;
    bool ok = false;
    QString message;
    c->hostLink()->showAgentPreview(QString(), QJsonObject{{"items", QJsonArray{box}}},
                                    [&](bool o, const QString& m) {
                                        ++calls;
                                        ok = o;
                                        message = m;
                                    });
    settle(*c);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(ok) << message.toStdString();
    const QString shot = tempPath(QStringLiteral("preview.png"));
    const HostEvalOutcome captured = eval(*c, "return doc.view.captureViewport(params.path);",
                                          {{"__teskReadOnly", true}, {"path", shot}}, false);
    ASSERT_TRUE(captured.value.toMap().value("ok").toBool()) << captured.error.toStdString();
    const QImage picture(shot);
    ASSERT_FALSE(picture.isNull());
    const auto isRed = [&](int x, int y) {
        const QColor p = picture.pixelColor(x, y);
        return p.red() > 200 && p.green() < 60 && p.blue() < 60;
    };
    EXPECT_TRUE(isRed(picture.width() / 2, picture.height() / 2));
    EXPECT_FALSE(isRed(picture.width() / 6, picture.height() / 6));
    EXPECT_FALSE(isRed(picture.width() * 5 / 6, picture.height() * 5 / 6));

    c->previewCanvasTarget({{"leftMm", 1}, {"topMm", 9}, {"rightMm", 9}, {"bottomMm", 1}},
                           QStringLiteral("刀线"), "");
    settle(*c);
    c->clearCanvasPreview();
    c->hostLink()->clearOverlayLayer(QString());
    settle(*c);

    // The font script runs whether or not this plug-in build has doc.listFonts: without it the
    // answer is an empty list, which leaves the list and emits nothing; with it every entry has a
    // name to store and a name to show.
    QSignalSpy fontsChanged(c.get(), &TeskController::hostFontsChanged);
    c->refreshHostFonts(true);
    settle(*c);
    if (c->hostFonts().isEmpty()) {
        EXPECT_EQ(fontsChanged.count(), 0);
    } else {
        EXPECT_EQ(fontsChanged.count(), 1);
        for (const QVariant& f : c->hostFonts()) {
            EXPECT_FALSE(f.toMap().value("name").toString().isEmpty());
            EXPECT_FALSE(f.toMap().value("displayName").toString().isEmpty());
        }
    }
    EXPECT_TRUE(c->connectedToRealHostProperty());
}

// Capsules from the shelf in the plug-in: previews that replace each other and are rolled back,
// a pin in the control bar and an entry in the capsule menu, read back from the plug-in itself.

QVariantMap pathCapsule(const QString& id, const QString& code) {
    const QVariantList schema{
        QVariantMap{{"key", "count"},
                    {"label", "数量"},
                    {"type", "number"},
                    {"defaultValue", 1},
                    {"min", 0},
                    {"max", 5}},
        QVariantMap{{"key", "note"}, {"label", "备注"}, {"type", "text"}, {"defaultValue", "刀线"}}};
    return {{"id", id}, {"name", "加路径"}, {"code", code}, {"paramsSchema", schema}};
}

const char* const kAddPaths =
    "for (let i = 0; i < params.count; i++) doc.addPath([[0, 0], [10, 0], [10, 10]], { closed: true });\n"
    "return params.count;";

struct PreviewResult {
    int count = 0;
    bool ok = false;
    QString error;
};

TEST_F(DesktopBesideSim, CapsulePreviewsReplaceEachOtherAndRollBack) {
    auto c = connectedController();
    ASSERT_TRUE(c->connectedToRealHostProperty()) << sim_.output().toStdString();
    c->shelf()->upsertCapsule(pathCapsule("cap-paths", kAddPaths), QString(), QString());
    c->shelf()->upsertCapsule(
        pathCapsule("cap-broken", "doc.addPath([[0, 0], [5, 5]], {}); throw new Error('预览失败');"),
        QString(), QString());
    auto preview = [&](const QString& id, const QVariantMap& overrides, bool undoPrevious) {
        PreviewResult r;
        auto conn = QObject::connect(c.get(), &TeskController::capsulePreviewFinished,
                                     [&](const QString&, bool ok, const QString& error) {
                                         ++r.count;
                                         r.ok = ok;
                                         r.error = error;
                                     });
        c->previewCapsuleById(id, overrides, undoPrevious);
        EXPECT_TRUE(waitFor([&] { return r.count > 0; }));
        settle(*c);
        QObject::disconnect(conn);
        return r;
    };
    const int before = c->docSummary().value("totalPaths").toInt();

    PreviewResult r = preview("cap-paths", {}, false); // the schema's default: one path
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(c->docSummary().value("totalPaths").toInt(), before + 1);
    // The next preview takes back the first: two paths, not three.
    r = preview("cap-paths", {{"count", 2}}, true);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(c->docSummary().value("totalPaths").toInt(), before + 2);
    // Closing the form without confirming takes the preview back.
    c->rollbackPreviewSilent();
    settle(*c);
    EXPECT_EQ(c->docSummary().value("totalPaths").toInt(), before);

    // A preview that fails is rolled back in the plug-in; its error is shown and signalled.
    r = preview("cap-broken", {}, false);
    EXPECT_EQ(r.count, 1);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains(QStringLiteral("预览失败"))) << r.error.toStdString();
    EXPECT_EQ(c->lastToast(), r.error);
    EXPECT_TRUE(c->lastToastIsError());
    EXPECT_EQ(c->docSummary().value("totalPaths").toInt(), before);
}

// Once Illustrator's history holds all the steps it keeps, each new step drops the oldest, so a
// step the designer makes after a preview leaves the history as deep as it was, and undoing that
// step again one lower with it to redo: closing the form then must neither undo the designer's
// step nor take the preview for gone, but keep both and say so.
TEST_F(DesktopBesideSim, AStepAfterAPreviewInAFullHistoryKeepsBothAndSaysSo) {
    auto c = connectedController();
    ASSERT_TRUE(c->connectedToRealHostProperty()) << sim_.output().toStdString();
    c->shelf()->upsertCapsule(pathCapsule("cap-paths", kAddPaths), QString(), QString());

    tesk::ipc::NamedPipeClient designer;
    ASSERT_TRUE(designer.connect("\\\\.\\pipe\\tesk-host-default", 2000));
    int calls = 0;
    const auto designerCall = [&](const std::string& method, const json& params) {
        std::string error;
        const auto reply = designer.call(
            tesk::ipc::makeRpcRequest("designer-" + std::to_string(++calls), method, params), &error);
        EXPECT_TRUE(reply.has_value()) << error;
        return reply ? (*reply)["result"] : json();
    };
    const auto designerStep = [&] {
        return designerCall("runtime.eval",
                            {{"code", "doc.addPath([[0, 0], [4, 0], [4, 4]], { closed: true });"},
                             {"transactionName", "钢笔"}})["summary"]
            .value("undoDepth", -1);
    };
    // The history is full once a step no longer makes it deeper.
    int depth = designerStep();
    for (int previous = -1; depth != previous && calls < 1000;) {
        previous = depth;
        depth = designerStep();
    }
    ASSERT_LT(calls, 1000);

    const struct {
        const char* what;
        bool undoneAgain;
        int pathsLeft; // over those before the preview
    } shapes[] = {
        {"a step on the preview", false, 2},
        {"a step on the preview, undone again", true, 1},
    };
    for (const auto& shape : shapes) {
        SCOPED_TRACE(shape.what);
        settle(*c);
        c->refreshSnapshot();
        settle(*c);
        const int before = c->docSummary().value("totalPaths").toInt();
        int answers = 0;
        const auto answered = QObject::connect(c.get(), &TeskController::capsulePreviewFinished,
                                               [&](const QString&, bool, const QString&) { ++answers; });
        c->previewCapsuleById("cap-paths", {{"count", 1}}, false);
        ASSERT_TRUE(waitFor([&] { return answers == 1; }));
        QObject::disconnect(answered);
        settle(*c);
        ASSERT_EQ(c->docSummary().value("totalPaths").toInt(), before + 1);
        ASSERT_EQ(designerStep(), depth) << "the history stays as deep";
        if (shape.undoneAgain) {
            ASSERT_TRUE(designerCall("runtime.undo", json::object()).value("ok", false));
        }

        c->clearToast();
        c->rollbackPreviewSilent();
        ASSERT_TRUE(waitFor([&] { return !c->lastToast().isEmpty(); }));
        settle(*c);
        EXPECT_EQ(c->docSummary().value("totalPaths").toInt(), before + shape.pathsLeft)
            << "nothing is undone";
        EXPECT_TRUE(c->lastToast().startsWith(QStringLiteral("预览没有撤销")))
            << c->lastToast().toStdString();
        EXPECT_TRUE(c->lastToastIsError());
    }
}

// Previews asked for faster than a slow capsule runs: one runs at a time, the newest values
// follow it, and whatever closes the form meanwhile (a rollback, a run) waits for the running
// preview and takes it back, so the canvas ends with exactly what was confirmed.
TEST_F(DesktopBesideSim, OverlappingPreviewsLeaveOneChange) {
    auto c = connectedController();
    ASSERT_TRUE(c->connectedToRealHostProperty()) << sim_.output().toStdString();
    const QString slow =
        QStringLiteral("const t0 = Date.now(); while (Date.now() - t0 < 300) {}\n") + kAddPaths;
    c->shelf()->upsertCapsule(pathCapsule("cap-slow", slow), QString(), QString());
    int answers = 0;
    QList<bool> oks;
    QObject::connect(c.get(), &TeskController::capsulePreviewFinished,
                     [&](const QString&, bool ok, const QString&) {
                         ++answers;
                         oks.append(ok);
                     });
    const int before = c->docSummary().value("totalPaths").toInt();
    const auto paths = [&] { return c->docSummary().value("totalPaths").toInt() - before; };

    // Three edits while the first preview runs: every call answered, the newest on the canvas.
    c->previewCapsuleById("cap-slow", {{"count", 1}}, false);
    c->previewCapsuleById("cap-slow", {{"count", 2}}, false);
    c->previewCapsuleById("cap-slow", {{"count", 3}}, false);
    ASSERT_TRUE(waitFor([&] { return answers == 3 && c->hostLink()->idle(); }));
    EXPECT_EQ(oks, (QList<bool>{true, true, true}));
    EXPECT_EQ(paths(), 3);
    // Closed without confirming: the preview goes.
    c->rollbackPreviewSilent();
    settle(*c);
    EXPECT_EQ(paths(), 0);

    // Closed while the first preview still runs: it is undone once it lands.
    answers = 0;
    c->previewCapsuleById("cap-slow", {{"count", 2}}, false);
    c->rollbackPreviewSilent();
    ASSERT_TRUE(waitFor([&] { return answers == 1 && c->hostLink()->idle(); }));
    settle(*c);
    EXPECT_EQ(paths(), 0);

    // A run asked for while a preview runs takes its place: the run's change alone stays.
    answers = 0;
    c->previewCapsuleById("cap-slow", {{"count", 2}}, false);
    c->runCapsuleById("cap-slow", {{"count", 4}}, true);
    ASSERT_TRUE(waitFor([&] { return answers == 1 && c->hostLink()->idle() && !c->busy(); }));
    settle(*c);
    EXPECT_EQ(paths(), 4);
    EXPECT_EQ(c->shelf()->lastParams().value("cap-slow").value("count").toInt(), 4);
}

TEST_F(DesktopBesideSim, PinsAndMenuEntriesLandInThePlugin) {
    auto c = connectedController();
    ASSERT_TRUE(c->connectedToRealHostProperty()) << sim_.output().toStdString();
    c->shelf()->upsertCapsule(pathCapsule("cap-paths", kAddPaths), QString(), QString());
    c->shelf()->upsertCapsule(pathCapsule("cap-empty", QString()), QString(), QString());

    c->pinCapsuleToControlBar("cap-paths");
    settle(*c);
    EXPECT_EQ(c->lastToast(), QStringLiteral("已将「加路径」钉到 Illustrator 顶部控制条"));
    EXPECT_FALSE(c->lastToastIsError());
    const HostEvalOutcome bar = eval(*c, "return ui.controlBar.list();", {{"__teskReadOnly", true}}, false);
    ASSERT_TRUE(bar.ok) << bar.error.toStdString();
    const QVariantMap barState = bar.value.toMap();
    EXPECT_TRUE(barState.value("visible").toBool());
    bool found = false;
    for (const QVariant& g : barState.value("groups").toList()) {
        const QVariantMap group = g.toMap();
        if (group.value("id").toString() != QStringLiteral("cap_cap-paths")) continue;
        found = true;
        EXPECT_EQ(group.value("title").toString(), QStringLiteral("加路径"));
        EXPECT_EQ(group.value("itemCount").toInt(), 3); // two widgets and the run button
        EXPECT_TRUE(group.value("persist").toBool());
    }
    EXPECT_TRUE(found);
    // The widgets' initial values are what a run from the bar hands the script.
    EXPECT_EQ(barState.value("values").toMap().value("count").toDouble(), 1.0);
    EXPECT_EQ(barState.value("values").toMap().value("note").toString(), QStringLiteral("刀线"));

    c->toggleHostControlBar(false);
    settle(*c);
    const HostEvalOutcome hidden =
        eval(*c, "return ui.controlBar.list().visible;", {{"__teskReadOnly", true}}, false);
    ASSERT_TRUE(hidden.replied);
    EXPECT_FALSE(hidden.value.toBool());

    c->registerCapsuleNativeMenu("cap-paths");
    settle(*c);
    EXPECT_EQ(c->lastToast(),
              QStringLiteral("已注册「加路径」到 AI 原生菜单（可在 编辑→键盘快捷键 绑定热键）"));
    EXPECT_FALSE(c->lastToastIsError());
    // Registering again updates the entry instead of adding a second one.
    c->registerCapsuleNativeMenu("cap-paths");
    settle(*c);
    const HostEvalOutcome menu = eval(*c, "return ui.menu.list().items;", {{"__teskReadOnly", true}}, false);
    ASSERT_TRUE(menu.ok) << menu.error.toStdString();
    const QVariantList items = menu.value.toList();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0].toMap().value("shortcutKey").toString(), QStringLiteral("TESK.Capsule.cap-paths"));
    EXPECT_EQ(items[0].toMap().value("title").toString(), QStringLiteral("加路径"));

    // A capsule without code is still sent; the plug-in refuses it and the designer is told.
    c->registerCapsuleNativeMenu("cap-empty");
    settle(*c);
    EXPECT_EQ(c->lastToast(), QStringLiteral("注册原生菜单失败，请确认已更新新版 .aip"));
    EXPECT_TRUE(c->lastToastIsError());
    EXPECT_TRUE(c->connectedToRealHostProperty());
}

} // namespace

// Checking that our step is still the last one and undoing it are two requests. A step the
// designer lands between them (here the moment the check's snapshot arrives, before the undo
// goes out) must not be undone in our step's place: the plug-in is told what the check saw and
// refuses the undo, and the designer reads that our step was kept.
TEST_F(DesktopBesideSim, AStepLandedBetweenTheCheckAndTheUndoIsNotUndone) {
    auto c = connectedController();
    ASSERT_TRUE(c->connectedToRealHostProperty()) << sim_.output().toStdString();
    c->shelf()->upsertCapsule(pathCapsule("cap-paths", kAddPaths), QString(), QString());
    const QString add =
        QStringLiteral("doc.addPath([[0, 0], [10, 0], [10, 10]], { closed: true }); return 1;");
    const auto pathsNow = [&] {
        return eval(*c, "return doc.getStats().totalPaths;", {{"__teskReadOnly", true}}, false).value.toInt();
    };
    const auto designerStepAtTheCheck = [&] {
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(c->hostLink(), &HostLink::docSummaryChanged, [once] {
            QObject::disconnect(*once);
            designerStepInSim();
        });
    };
    const auto previewAndWait = [&](int count, bool undoPrevious) {
        int answers = 0;
        auto conn = QObject::connect(c.get(), &TeskController::capsulePreviewFinished,
                                     [&](const QString&, bool, const QString&) { ++answers; });
        c->previewCapsuleById("cap-paths", {{"count", count}}, undoPrevious);
        EXPECT_TRUE(waitFor([&] { return answers > 0; }));
        settle(*c);
        QObject::disconnect(conn);
    };
    const QString replacedKept =
        QStringLiteral("上一步「端到端」没有被撤回，新的脚本没有执行：它之后 Illustrator "
                       "里的文档又有了改动（也可能它已被手动撤销，"
                       "或换了文档），自动撤回会把这些改动一起撤掉。请在 Illustrator "
                       "中查看文档：如仍要替换「端到端」的结果，请先"
                       "手动撤销到它为止再重试；如要保留当前内容，请不撤回上一步、直接在当前文档上执行。");
    const auto previewKept = [&] {
        return c->lastToast().startsWith(
                   QStringLiteral("预览没有撤销：预览之后 Illustrator "
                                  "里的文档又有了改动，自动撤销会把这些改动一起撤掉。")) &&
               c->lastToastIsError();
    };

    struct Case {
        const char* what;
        std::function<void()> ours;    // our step, which the operation means to undo
        std::function<void()> replace; // the operation: check, then undo (and what follows)
        int ourPaths;                  // ours in the document at the end, beside the designer's one
    };
    const std::vector<Case> cases{
        {"the evaluation hook replaces a script", [&] { ASSERT_TRUE(eval(*c, add, {}, false).ok); },
         [&] {
             const HostEvalOutcome o = eval(*c, add, {}, true);
             EXPECT_FALSE(o.ok);
             EXPECT_FALSE(o.undidPrevious);
             EXPECT_TRUE(o.previousKept);
             EXPECT_EQ(o.ipcError, replacedKept);
         },
         1},
        {"a chat run replaces a script", [&] { ASSERT_TRUE(eval(*c, add, {}, false).ok); },
         [&] {
             c->executeScriptAsync(add, {}, QStringLiteral("端到端"), 5000, QStringLiteral("替换"), {}, {},
                                   {}, AgentRetryContext{}, QStringLiteral("__active__"), true, false);
             settle(*c);
             const QVariantMap card = c->messages().last().toMap();
             EXPECT_EQ(card.value("title").toString(), QStringLiteral("替换 · 已中止"));
             EXPECT_EQ(card.value("body").toString(), replacedKept);
         },
         1},
        {"the next preview replaces a preview", [&] { previewAndWait(1, false); },
         [&] {
             previewAndWait(2, true);
             EXPECT_TRUE(previewKept()) << c->lastToast().toStdString();
         },
         1},
        {"the form closes on a preview", [&] { previewAndWait(1, false); },
         [&] {
             c->rollbackPreviewSilent();
             settle(*c);
             EXPECT_TRUE(previewKept()) << c->lastToast().toStdString();
         },
         1},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.what);
        const int before = pathsNow();
        cs.ours();
        ASSERT_EQ(pathsNow(), before + 1);
        designerStepAtTheCheck();
        cs.replace();
        EXPECT_TRUE(c->connected());
        EXPECT_EQ(pathsNow(), before + cs.ourPaths + 1) << "the designer's step is in the document";
        // Back to where the case started, for the next one.
        for (int i = 0; i < 4 && pathsNow() > before; ++i)
            designerUndoInSim();
        ASSERT_EQ(pathsNow(), before);
    }
}

// A document with more objects than the snapshot lists, the last one selected.
json manyPathsDocument() {
    json art = json::array();
    for (int i = 0; i < 24; ++i)
        art.push_back({{"type", "path"}, {"rect", {i * 10, 100 + i * 10, 5 + i * 10, 90 + i * 10}}});
    art.back()["selected"] = true;
    return {{"fileName", "大文档.ai"}, {"layers", {{{"title", "图层 1"}, {"art", art}}}}};
}

class DesktopBesideSimLargeDocument : public DesktopBesideSim {
protected:
    json document() const override { return manyPathsDocument(); }
};

// Selecting alone makes no step: a preview the designer only changed the selection after is
// still the last step, and closing the form takes it back, however many objects the document
// holds (the snapshot lists only the first few, the selected ones first).
TEST_F(DesktopBesideSimLargeDocument, ASelectionChangeAloneLeavesThePreviewToUndo) {
    auto c = connectedController();
    ASSERT_TRUE(c->connectedToRealHostProperty()) << sim_.output().toStdString();
    c->shelf()->upsertCapsule(pathCapsule("cap-paths", kAddPaths), QString(), QString());
    const int before = c->docSummary().value("totalPaths").toInt();
    ASSERT_EQ(before, 24);
    ASSERT_EQ(c->docSummary().value("selectedCount").toInt(), 1);

    int answers = 0;
    QObject::connect(c.get(), &TeskController::capsulePreviewFinished,
                     [&](const QString&, bool, const QString&) { ++answers; });
    c->previewCapsuleById("cap-paths", {{"count", 1}}, false);
    ASSERT_TRUE(waitFor([&] { return answers == 1; }));
    settle(*c);
    ASSERT_EQ(c->docSummary().value("totalPaths").toInt(), before + 1);

    // The designer clicks on empty canvas in Illustrator: nothing is selected any more.
    tesk::ipc::NamedPipeClient designer;
    ASSERT_TRUE(designer.connect("\\\\.\\pipe\\tesk-host-default", 2000));
    std::string error;
    const auto reply = designer.call(
        tesk::ipc::makeRpcRequest("designer-1", "runtime.eval",
                                  {{"code", "doc.clearSelection(); return doc.getStats().undoDepth;"},
                                   {"transactionName", "取消选择"}}),
        &error);
    ASSERT_TRUE(reply.has_value()) << error;
    ASSERT_TRUE((*reply)["result"].value("ok", false)) << reply->dump();
    ASSERT_EQ((*reply)["result"]["summary"].value("selectedCount", -1), 0);

    const QString toastBefore = c->lastToast();
    c->rollbackPreviewSilent();
    settle(*c);
    EXPECT_EQ(c->docSummary().value("totalPaths").toInt(), before) << "the preview was taken back";
    EXPECT_EQ(c->lastToast(), toastBefore) << c->lastToast().toStdString();
}

// A grid of 2,500 squares of 1 pt, 3 pt apart, selected on the layer "Cut": 10,000 points, enough
// for its die line's offset to run on a thread of its own, and done at once. A disc of four
// quarters of 15,000 rim points on the layer "Art": its offset runs for many seconds.
json dieCutDocument() {
    json squares = json::array();
    for (int i = 0; i < 2500; ++i) {
        const double x = (i % 50) * 3.0, y = (i / 50) * 3.0;
        squares.push_back({{"type", "path"}, {"rect", {x, y + 1, x + 1, y}}});
    }
    json quarters = json::array();
    for (int q = 0; q < 4; ++q) {
        json segments = json::array({json::array({300.0, 0.0})});
        for (int i = 0; i <= 15000; ++i) {
            const double t = (q * 15000 + i) / 9549.3;
            segments.push_back({300 + std::cos(t) * 50, std::sin(t) * 50});
        }
        quarters.push_back({{"type", "path"}, {"segments", segments}, {"closed", true}});
    }
    return {{"fileName", "刀版.ai"},
            {"layers",
             {{{"title", "Cut"}, {"art", {{{"type", "group"}, {"selected", true}, {"children", squares}}}}},
              {{"title", "Art"}, {"art", {{{"type", "group"}, {"children", quarters}}}}}}}};
}

// Offsets that their runs leave behind at the time-out stay running while the hold file exists,
// however fast the machine; they end before Illustrator quits, which waits for them.
class DesktopBesideSimDieCut : public DesktopBesideSim {
protected:
    void SetUp() override {
        // Made before the fixture's own folder, as the program starts with it.
        holdFile_ =
            QDir::temp()
                .filePath(
                    QStringLiteral("tesk-hold-large-geometry-%1").arg(QCoreApplication::applicationPid()))
                .toStdString();
        QFile hold(QString::fromStdString(holdFile_));
        ASSERT_TRUE(hold.open(QIODevice::WriteOnly));
        hold.write("held");
        hold.close();
        qputenv("TESK_GEOM_HOLD_FILE", QByteArray::fromStdString(holdFile_));
        DesktopBesideSim::SetUp();
    }
    void TearDown() override {
        qunsetenv("TESK_GEOM_HOLD_FILE");
        QFile::remove(QString::fromStdString(holdFile_));
        DesktopBesideSim::TearDown();
    }
    json document() const override { return dieCutDocument(); }
    std::string holdFile_;
};

// Illustrator could not rebuild a live die line, which is gone from the canvas until the next
// edit: the designer is told, and a message shown after it does not take the telling away.
TEST_F(DesktopBesideSimDieCut, ADieLineNotRebuiltIsToldUntilTheDesignerHasSeenIt) {
    auto c = connectedController();
    ASSERT_TRUE(c->connectedToRealHostProperty()) << sim_.output().toStdString();
    tesk::ipc::NamedPipeClient designer;
    ASSERT_TRUE(designer.connect("\\\\.\\pipe\\tesk-host-default", 2000));
    int calls = 0;
    const auto run = [&](const std::string& code, int timeoutMs) {
        std::string error;
        const auto reply =
            designer.call(tesk::ipc::makeRpcRequest("designer-" + std::to_string(++calls), "runtime.eval",
                                                    {{"code", code}, {"timeoutMs", timeoutMs}}),
                          &error);
        EXPECT_TRUE(reply.has_value()) << error;
        return reply ? reply->value("result", json()) : json();
    };
    const json made = run("return doc.live.createGroup({params: {offsetMm: 3}}).ok;", 60000);
    ASSERT_EQ(made.value("value", json()), true) << made.dump().substr(0, 300);
    // Two die cuts of the disc end at their runs' time-out, their offsets held running.
    for (int i = 0; i < 2; ++i) {
        const json r = run("doc.selectByQuery({layer: 'Art'}); return doc.live.createGroup({});", 300);
        ASSERT_TRUE(r.value("timedOut", false)) << r.dump().substr(0, 300);
    }
    // The grid's live object is moved: Illustrator asks for its rebuild, refused while those run.
    const json moved =
        run("doc.selectByQuery({layer: 'Cut'}); return doc.transformSelected({txMm: 5});", 60000);
    ASSERT_TRUE(moved.value("ok", false)) << moved.dump().substr(0, 300);
    const QString told = QStringLiteral("动态刀版未能重建");
    ASSERT_TRUE(waitFor([&] {
        c->hostLink()->pollHostEvents();
        settle(*c);
        return c->lastToast().startsWith(told);
    })) << c->lastToast().toStdString();
    EXPECT_TRUE(c->lastToastIsError());
    const QString notice = c->lastToast();

    // Another message shows over it and goes: the notice comes back until the designer closes it.
    c->showToast(QStringLiteral("已复制到剪贴板"), false);
    c->clearToast();
    EXPECT_EQ(c->lastToast(), notice);
    c->clearToast();
    EXPECT_TRUE(c->lastToast().isEmpty()) << c->lastToast().toStdString();
}

// What follows a document change through a real dispatch: the change count that undoPrevious
// and the rollbacks read, the second look after a successful script (program checks, the light
// capture, the model's review), and the pixel diff against the run's baseline.

#include "ToolDispatchFixture.h"

#include "agent/AgentHarness.h"
#include "controller/HostLink.h"
#include "controller/TeskController.h"

#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/NamedPipeClient.h>

#include <QJsonDocument>

#include <functional>
#include <optional>
#include <vector>

using namespace tesk::desktop;
using namespace tesk::desktop::testing;

namespace {

const char* const kAddPath = "doc.addPath([[0,0],[10,0],[10,10]], {closed:true}); return 1;";

QJsonObject script(const QString& code, QJsonObject more = {}) {
    more.insert("code", code);
    return ToolDispatchTest::call("execute_script", more);
}

QString text(const QJsonValue& v) {
    return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

class ToolVerification : public ToolDispatchTest {
protected:
    int paths() { return evalValue(QStringLiteral("return doc.getStats().totalPaths;")).toInt(); }
    QList<QJsonObject> reviews() const { return cloud_->recordedRequests(QStringLiteral("/ai/chat")); }
};

TEST_F(ToolVerification, UndoPreviousReplacesTheChangeAndTheCheckpointTakesAllBack) {
    start(firstReplyCalls({script(kAddPath), script(kAddPath, {{"undoPrevious", true}}), script(kAddPath),
                           call("rollback_to_checkpoint"), call("rollback_to_checkpoint", {{"steps", 1}})}),
          rectanglesDocument());
    ASSERT_FALSE(HasFatalFailure());
    runPrompt(QStringLiteral("加两条路径"));
    const QList<QJsonObject> r = toolResults();
    ASSERT_EQ(r.size(), 5);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(r[i].value("ok").toBool()) << text(r[i]).toStdString();
    // The corrected script replaced the first one: two changes in all, both undone.
    EXPECT_EQ(r[3].value("undoneSteps").toInt(), 2) << text(r[3]).toStdString();
    EXPECT_EQ(r[3].value("remainingTxSinceCheckpoint").toInt(), 0);
    EXPECT_FALSE(r[3].contains("warning"));
    EXPECT_EQ(paths(), 2);
}

TEST_F(ToolVerification, AFailedCorrectionBringsBackTheChangeItUndidAndKeepsItCounted) {
    start(firstReplyCalls({script(kAddPath),
                           script("doc.addPath([[0,0],[5,5]], {}); throw new Error('故意失败');",
                                  {{"undoPrevious", true}}),
                           script(kAddPath), call("rollback_to_checkpoint")}),
          rectanglesDocument());
    ASSERT_FALSE(HasFatalFailure());
    runPrompt(QStringLiteral("加两条路径"));
    const QList<QJsonObject> r = toolResults();
    ASSERT_EQ(r.size(), 4);
    EXPECT_TRUE(r[0].value("ok").toBool()) << text(r[0]).toStdString();
    EXPECT_FALSE(r[1].value("ok").toBool(true)) << text(r[1]).toStdString();
    EXPECT_FALSE(r[1].value("error").toString().contains(kPreviousStepLostText)) << text(r[1]).toStdString();
    // The model learns the change is back, so a fix made without the undo would pile up on it.
    EXPECT_TRUE(r[1].value("error").toString().contains(kPreviousStepRestoredText))
        << text(r[1]).toStdString();
    EXPECT_TRUE(r[2].value("ok").toBool()) << text(r[2]).toStdString();
    // The first path was redone after the failed correction: two changes in all, both undone.
    EXPECT_EQ(r[3].value("undoneSteps").toInt(), 2) << text(r[3]).toStdString();
    EXPECT_EQ(paths(), 2);
}

// The designer works in Illustrator between the agent's change and its correction: the undo
// before the correction would take back the designer's step, so nothing runs and the model is
// told the change was kept and what it may do. A change the designer undid by hand leaves nothing
// to replace: the correction runs without an undo.
TEST_F(ToolVerification, ACorrectionAfterTheDesignersOwnStepKeepsItAndIsRefused) {
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        bool kept;      // the correction is refused and the change stays
        int pathsAdded; // by the two runs and the designer together
    };
    const std::vector<Case> cases{
        {"nothing happened", [] {}, false, 1},
        {"the designer drew a path", [] { designerStepInSim(); }, true, 2},
        {"the image tab placed a picture",
         [this] {
             std::optional<HostEvalOutcome> placed;
             controller().hostLink()->evalInHost(
                 QStringLiteral("doc.addPath([[70, 70], [80, 70], [80, 80]], {}); return 1;"), {},
                 QStringLiteral("置入生成图片"), 3000, false, [&](const HostEvalOutcome& o) { placed = o; },
                 HostLink::StepKind::OtherWork);
             ASSERT_TRUE(waitUntil([&] { return placed.has_value(); }));
             EXPECT_TRUE(placed->ok) << placed->error.toStdString();
         },
         true, 2},
        {"the designer undid the change by hand",
         [this] {
             std::optional<HostUndoOutcome> undone;
             controller().hostLink()->undoInHost([&](const HostUndoOutcome& o) { undone = o; });
             ASSERT_TRUE(waitUntil([&] { return undone.has_value(); }));
             EXPECT_TRUE(undone->ok);
         },
         false, 1},
    };
    QJsonArray rules;
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString n = QString::number(i);
        rules.append(rule(match(1, {{"user", "先画" + n}}), callTools({script(kAddPath)}), 1));
        rules.append(rule(match(1, {{"user", "换掉" + n}}),
                          callTools({script(kAddPath, {{"undoPrevious", true}})}), 1));
    }
    rules.append(firstReplyCalls({})[1]); // the review passes
    start(rules, rectanglesDocument());
    ASSERT_FALSE(HasFatalFailure());
    const QString keptText =
        QStringLiteral("上一步「执行脚本」没有被撤回，新的脚本没有执行：它之后 Illustrator "
                       "里的文档又有了改动（也可能它已被手动撤销，"
                       "或换了文档），自动撤回会把这些改动一起撤掉。请在 Illustrator "
                       "中查看文档：如仍要替换「执行脚本」的结果，请先"
                       "手动撤销到它为止再重试；如要保留当前内容，请不撤回上一步、直接在当前文档上执行。");
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.what);
        const QString n = QString::number(i);
        const int before = paths();
        runPrompt(QStringLiteral("先画") + n);
        ASSERT_FALSE(toolResults().isEmpty());
        ASSERT_TRUE(toolResults().last().value("ok").toBool()) << text(toolResults().last()).toStdString();
        k.meanwhile();
        ASSERT_FALSE(HasFatalFailure());
        runPrompt(QStringLiteral("换掉") + n);
        const QJsonObject r = toolResults().last();
        if (k.kept) {
            EXPECT_FALSE(r.value("ok").toBool(true)) << text(r).toStdString();
            EXPECT_EQ(r.value("error").toString(), keptText);
        } else {
            EXPECT_TRUE(r.value("ok").toBool()) << text(r).toStdString();
        }
        EXPECT_EQ(paths(), before + k.pathsAdded) << "the designer's work is in the document";
        EXPECT_TRUE(controller().connected());
    }
}

// The agent's rollbacks take back its own steps only: a step of the designer's on top, or
// between two of the agent's, stops them there, and a step the designer already undid by hand
// counts as taken back without another undo reaching below it.
TEST_F(ToolVerification, RollbacksStopAtTheDesignersOwnStep) {
    struct Case {
        const char* what;
        QJsonArray first; // the agent's first run
        std::function<void()> meanwhile;
        QJsonArray second; // the run that rolls back; its last result is read
        bool ok;
        int undone;     // -1: a rollback_last
        bool refused;   // the result says why it stopped
        int pathsAdded; // by both runs and the designer together
    };
    const QJsonArray two{script(kAddPath), script(kAddPath)};
    const std::vector<Case> cases{
        {"nothing happened", two, [] {}, {call("rollback_to_checkpoint", {{"steps", 2}})}, true, 2, false, 0},
        {"the designer drew on top",
         two,
         [] { designerStepInSim(); },
         {call("rollback_to_checkpoint", {{"steps", 2}})},
         true,
         0,
         true,
         3},
        {"the designer drew between",
         {script(kAddPath)},
         [] { designerStepInSim(); },
         {script(kAddPath), call("rollback_to_checkpoint", {{"steps", 2}})},
         true,
         1,
         true,
         2},
        {"the designer drew, then the agent undoes its last",
         {script(kAddPath)},
         [] { designerStepInSim(); },
         {call("rollback_last")},
         false,
         -1,
         true,
         2},
        {"the designer undid the agent's last by hand",
         two,
         [] { designerUndoInSim(); },
         {call("rollback_to_checkpoint", {{"steps", 2}})},
         true,
         2,
         false,
         0},
    };
    QJsonArray rules;
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString n = QString::number(i);
        rules.append(rule(match(1, {{"user", "先画" + n}}), callTools(cases[i].first), 1));
        rules.append(rule(match(1, {{"user", "撤回" + n}}), callTools(cases[i].second), 1));
    }
    rules.append(firstReplyCalls({})[1]); // the review passes
    start(rules, rectanglesDocument());
    ASSERT_FALSE(HasFatalFailure());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.what);
        const QString n = QString::number(i);
        const int before = paths();
        runPrompt(QStringLiteral("先画") + n);
        k.meanwhile();
        ASSERT_FALSE(HasFatalFailure());
        runPrompt(QStringLiteral("撤回") + n);
        const QJsonObject r = toolResults().last();
        EXPECT_EQ(r.value("ok").toBool(), k.ok) << text(r).toStdString();
        if (k.undone >= 0) {
            EXPECT_EQ(r.value("undoneSteps").toInt(-1), k.undone) << text(r).toStdString();
        }
        const QString why = r.value(k.undone >= 0 ? "warning" : "error").toString();
        EXPECT_EQ(why.contains(QStringLiteral("其他改动")), k.refused) << text(r).toStdString();
        EXPECT_EQ(paths(), before + k.pathsAdded) << "the designer's work is in the document";
    }
}

// Nothing of the agent's is known (as after the desktop started again): a rollback with an
// explicit count undoes nothing, since the steps on top are the designer's.
TEST_F(ToolVerification, ARollbackWithNoStepOfOursLeavesTheDesignersSteps) {
    start(firstReplyCalls({call("rollback_to_checkpoint", {{"steps", 2}})}), rectanglesDocument());
    ASSERT_FALSE(HasFatalFailure());
    designerStepInSim();
    designerStepInSim();
    ASSERT_FALSE(HasFatalFailure());
    const int before = paths();
    runPrompt(QStringLiteral("回到起点"));
    const QJsonObject r = onlyToolResult();
    EXPECT_EQ(r.value("undoneSteps").toInt(-1), 0) << text(r).toStdString();
    EXPECT_FALSE(r.value("warning").toString().isEmpty());
    EXPECT_EQ(paths(), before);
}

// What Illustrator itself does to its documents, on its control pipe.
static nlohmann::json simControl(const std::string& method,
                                 const nlohmann::json& params = nlohmann::json::object()) {
    tesk::ipc::NamedPipeClient control;
    EXPECT_TRUE(control.connect(kSimControlPipe.toStdString(), 5000));
    std::string error;
    const auto reply = control.call(tesk::ipc::makeRpcRequest("control-1", method, params), &error);
    EXPECT_TRUE(reply && reply->contains("result")) << error << (reply ? reply->dump() : std::string());
    return reply && reply->contains("result") ? (*reply)["result"] : nlohmann::json();
}

// A document closed, or opened again with its history gone, no longer holds the agent's steps in
// its history, though their result may be in it: the rollback undoes nothing and says so, and
// the model is not told its steps were taken back.
TEST_F(ToolVerification, ARollbackAfterTheHistoryWasLostIsNotReportedAsDone) {
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
        const char* why;
    };
    // The second case closes the document the first opened again.
    const std::vector<Case> cases{
        {"the document was opened again",
         [] {
             simControl("closeDocument");
             simControl("openDocument", {{"document", rectanglesDocument()}});
         },
         "撤销记录"},
        {"the document was closed", [] { simControl("closeDocument"); }, "文档已关闭"},
    };
    QJsonArray rules;
    for (size_t i = 0; i < cases.size(); ++i) {
        const QString n = QString::number(i);
        rules.append(
            rule(match(1, {{"user", "先画" + n}}), callTools({script(kAddPath), script(kAddPath)}), 1));
        rules.append(rule(match(1, {{"user", "撤回" + n}}),
                          callTools({call("rollback_to_checkpoint", {{"steps", 2}})}), 1));
    }
    rules.append(firstReplyCalls({})[1]); // the review passes
    start(rules, rectanglesDocument(), {QStringLiteral("--control"), kSimControlPipe});
    ASSERT_FALSE(HasFatalFailure());
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& k = cases[i];
        SCOPED_TRACE(k.what);
        const QString n = QString::number(i);
        runPrompt(QStringLiteral("先画") + n);
        k.meanwhile();
        ASSERT_FALSE(HasFatalFailure());
        runPrompt(QStringLiteral("撤回") + n);
        const QJsonObject r = toolResults().last();
        EXPECT_EQ(r.value("undoneSteps").toInt(-1), 0) << text(r).toStdString();
        EXPECT_TRUE(r.value("warning").toString().contains(QString::fromUtf8(k.why)))
            << text(r).toStdString();
    }
}

// Illustrator undoes in the active document: the agent's step in another document, made later,
// does not keep the rollback from taking back its step in this one, and stays where it is.
TEST_F(ToolVerification, ARollbackTakesBackTheAgentsStepInTheActiveDocument) {
    QJsonArray rules;
    rules.append(rule(match(1, {{"user", "画这里"}}), callTools({script(kAddPath)}), 1));
    rules.append(rule(match(1, {{"user", "画那里"}}), callTools({script(kAddPath)}), 1));
    rules.append(
        rule(match(1, {{"user", "撤回"}}), callTools({call("rollback_to_checkpoint", {{"steps", 1}})}), 1));
    rules.append(firstReplyCalls({})[1]); // the review passes
    start(rules, rectanglesDocument(), {QStringLiteral("--control"), kSimControlPipe});
    ASSERT_FALSE(HasFatalFailure());
    const nlohmann::json first = simControl("documents")["documents"][0]["id"];
    const int before = paths();
    runPrompt(QStringLiteral("画这里"));
    simControl("newDocument", {{"fileName", "第二.ai"}});
    runPrompt(QStringLiteral("画那里"));
    const int second = paths();
    simControl("activateDocument", {{"id", first}});
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(paths(), before + 1);
    runPrompt(QStringLiteral("撤回"));
    const QJsonObject r = toolResults().last();
    EXPECT_EQ(r.value("undoneSteps").toInt(-1), 1) << text(r).toStdString();
    EXPECT_EQ(paths(), before);
    simControl("activateDocument", {{"id", simControl("documents")["documents"][1]["id"]}});
    EXPECT_EQ(paths(), second) << "the step in the other document stays";
}

TEST_F(ToolVerification, AFailedReviewOrdersACorrectionWithUndoPrevious) {
    start(firstReplyCalls({script("doc.addPath([[0,0],[10,0],[10,10]], {closed:true}); return 1;",
                                  {{"title", "对齐路径"}})},
                          QJsonObject{{"passed", false},
                                      {"issues", QJsonArray{"左边缘未对齐：期望 0mm，实际 3mm", 7}},
                                      {"fixInstruction", "把路径左移 3mm"}}),
          rectanglesDocument());
    ASSERT_FALSE(HasFatalFailure());
    runPrompt(QStringLiteral("把路径左对齐"));
    const QJsonObject r = onlyToolResult();
    ASSERT_TRUE(r.value("ok").toBool()) << text(r).toStdString();
    const QJsonObject post = r.value("postVerification").toObject();
    EXPECT_FALSE(post.value("passed").toBool(true));
    EXPECT_EQ(post.value("issues").toArray(), (QJsonArray{"左边缘未对齐：期望 0mm，实际 3mm"}));
    EXPECT_EQ(r.value("verificationAlert").toString(),
              "二次校验未通过！发现偏差：左边缘未对齐：期望 0mm，实际 3mm。请立即再次调用 execute_script "
              "且务必设置 "
              "undoPrevious: true 撤回并修正，切勿直接汇报完成！修正指示：把路径左移 3mm");
    // A layout request is checked with a picture: the reviewer and the model both saw it.
    ASSERT_EQ(reviews().size(), 1);
    EXPECT_TRUE(text(reviews().first().value("body")).contains("image_url"));
    const QJsonArray messages = cloud_->recordedRequests(QStringLiteral("/ai/agent-stream"))
                                    .last()
                                    .value("body")
                                    .toObject()
                                    .value("messages")
                                    .toArray();
    EXPECT_TRUE(text(messages.last()).contains("自动视觉自检轻量截图"));
}

TEST_F(ToolVerification, AGeometryAnomalyFailsTheReviewWhateverTheReviewerSays) {
    start(firstReplyCalls({script("doc.transformSelected({scaleY: 4}); return 1;")}), rectanglesDocument());
    ASSERT_FALSE(HasFatalFailure());
    runPrompt(QStringLiteral("处理一下这个对象"));
    const QJsonObject r = onlyToolResult();
    ASSERT_TRUE(r.value("ok").toBool()) << text(r).toStdString();
    EXPECT_TRUE(r.value("visualAnomaly").toString().contains("高度激增")) << text(r).toStdString();
    EXPECT_FALSE(r.value("postVerification").toObject().value("passed").toBool(true));
    EXPECT_TRUE(r.value("verificationAlert").toString().startsWith("二次校验未通过！"));
    ASSERT_EQ(reviews().size(), 1);
    EXPECT_TRUE(text(reviews().first().value("body")).contains("layoutAnomaly"));
}

TEST_F(ToolVerification, AnUnavailableReviewKeepsTheResult) {
    QJsonArray rules = firstReplyCalls({script(kAddPath)});
    const QJsonObject down{{"success", false}, {"code", "AI_DOWN"}, {"message", "故障"}};
    const QJsonObject fault{{"status", 500}, {"body", down}};
    rules[1] =
        QJsonObject{{"match", QJsonObject{{"endpoint", "chat"}}}, {"reply", QJsonObject{{"fault", fault}}}};
    start(rules, rectanglesDocument());
    ASSERT_FALSE(HasFatalFailure());
    runPrompt(QStringLiteral("加一条路径"));
    const QJsonObject r = onlyToolResult();
    EXPECT_TRUE(r.value("ok").toBool());
    EXPECT_FALSE(r.contains("postVerification"));
    EXPECT_FALSE(r.contains("verificationAlert"));
    bool noted = false;
    for (const QVariant& s : controller_->agent()->liveLoopSteps())
        noted = noted ||
                s.toMap().value("summary").toString() == QStringLiteral("二次校验暂不可用，已保留执行结果");
    EXPECT_TRUE(noted);
}

TEST_F(ToolVerification, TwoReviewsPerRunAtMost) {
    start(firstReplyCalls({script(kAddPath), script("doc.addPath([[0,0],[1,0],[1,1]], {closed:true});"),
                           script("doc.addPath([[0,0],[2,0],[2,2]], {closed:true});")}),
          rectanglesDocument());
    ASSERT_FALSE(HasFatalFailure());
    runPrompt(QStringLiteral("加三条路径"));
    const QList<QJsonObject> r = toolResults();
    ASSERT_EQ(r.size(), 3);
    EXPECT_TRUE(r[0].contains("postVerification"));
    EXPECT_TRUE(r[1].contains("postVerification"));
    EXPECT_FALSE(r[2].contains("postVerification")) << text(r[2]).toStdString();
    EXPECT_EQ(reviews().size(), 2);
}

TEST_F(ToolVerification, PixelDiffComparesAgainstTheBaselineOfTheFirstChange) {
    start(firstReplyCalls({script("doc.addPath([[500,500],[510,500],[510,510]], {closed:true}); return 1;"),
                           call("verify_visual_diff", {{"mode", "fidelity"}}),
                           call("verify_visual_diff", {{"mode", "bleed"}, {"expectedBleedMm", 3}})}),
          rectanglesDocument());
    ASSERT_FALSE(HasFatalFailure());
    runPrompt(QStringLiteral("给红框加 3mm 出血"));
    const QList<QJsonObject> r = toolResults();
    ASSERT_EQ(r.size(), 3);
    // The change was far from the selection: the finished area is untouched.
    EXPECT_TRUE(r[1].value("ok").toBool()) << text(r[1]).toStdString();
    EXPECT_TRUE(r[1].value("passed").toBool()) << text(r[1]).toStdString();
    // No bleed was drawn: the bands outside the red rectangle are empty, and a heat map goes along.
    EXPECT_TRUE(r[2].value("ok").toBool()) << text(r[2]).toStdString();
    EXPECT_FALSE(r[2].value("passed").toBool(true));
    EXPECT_TRUE(r[2].value("heatmapAttached").toBool());
}

} // namespace

namespace {

// A stop while the script is still running in Illustrator: the outcome that arrives later sends
// no tool result and starts no further model step.
TEST_F(ToolVerification, AStopWhileTheScriptRunsDropsItsLateOutcome) {
    start(firstReplyCalls({script("const t0 = Date.now(); while (Date.now() - t0 < 1200) {}"
                                  " doc.addPath([[0,0],[3,0],[3,3]], {closed:true}); return 1;")}),
          rectanglesDocument());
    ASSERT_FALSE(HasFatalFailure());
    AgentHarness* agent = controller_->agent();
    // A data request takes no pixel baseline, so the script goes out as its loop step opens.
    controller_->sendPrompt(QStringLiteral("统计数量"));
    ASSERT_TRUE(waitFor([&] {
        for (const QVariant& s : agent->liveLoopSteps())
            if (s.toMap().value("tool").toString() == QLatin1String("execute_script")) return true;
        return false;
    }));
    controller_->stopAgentLoop();
    EXPECT_FALSE(agent->isRunning());
    // The host finishes the script before it answers the next request: the late outcome has
    // arrived once this read returns.
    EXPECT_EQ(paths(), 3);
    settle(*controller_);
    EXPECT_EQ(cloud_->recordedRequests(QStringLiteral("/ai/agent-stream")).size(), 1);
    for (const QJsonValue& m : agent->conversation())
        EXPECT_NE(m.toObject().value("role").toString(), QStringLiteral("tool"));
    EXPECT_TRUE(reviews().isEmpty());
}

} // namespace

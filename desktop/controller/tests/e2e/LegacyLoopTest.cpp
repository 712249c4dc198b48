// The plain-endpoint road of the agent end to end: the controller with the real tesk-cloud on
// loopback (a scripted model whose streamed endpoint answers 404), and the simulated
// Illustrator with the real plug-in. What the model was sent is read from the service's
// request record; what the scripts did is read back from the simulated document.

#include "LegacyAgentFixture.h"
#include "chat/ChatFeedRow.h"
#include "chat/ChatMessage.h"
#include "controller/HostLink.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QJsonDocument>

namespace tesk::desktop::testing {
namespace {

// Adds a single closed path, so a run that keeps its work raises documentPathCount by exactly one.
// The console.log line is what turns up as the step's summary, not the returned object. Changing
// the number of paths or the logged text breaks the counts and summaries expected below.
const char* kTriangle = "doc.addPath([[0, 0], [10, 0], [10, 10]], { closed: true });\n"
                        "console.log('已添加三角形');\n"
                        "return { added: 1 };";

// Three steps make up this run: an unknown tool that fails, the script, and the check of its
// result. A failed tool does not end the run: its error goes back to the model, which then answers
// with the script. A second prompt afterwards shows what the controller remembers about the
// missing streamed endpoint.
TEST_F(LegacyAgentTest, FallsBackToThePlainEndpointAndFinishesWithAScript) {
    // The second chat rule matches on the controller's own error text, not on the prompt. The
    // script is therefore served only if the failure of inspect_everything was really written into
    // the next request.
    writeModel(
        {streamMissing(),
         chatRule(QJsonObject{{"user", "画一个三角形"}}, QJsonObject{{"mode", "tool"},
                                                                     {"tool", "inspect_everything"},
                                                                     {"args", QJsonObject{{"deep", true}}},
                                                                     {"thought", "先看看文档"}}),
         chatRule(QJsonObject{{"user", "未知工具：inspect_everything"}},
                  QJsonObject{
                      {"mode", "script"}, {"title", "画三角形"}, {"reply", "已画好"}, {"code", kTriangle}})});
    TeskController* c = startController();
    ASSERT_TRUE(c);
    const int pathsBefore = documentPathCount(*c);

    const RunResult run = runPrompt(*c, "画一个三角形");
    ASSERT_EQ(run.messages.size(), 1) << run.describe();
    const QVariantMap done = run.messages.front();
    EXPECT_EQ(done.value("role").toString(), "assistant");
    EXPECT_EQ(done.value("title").toString(), "画三角形");
    // The script's result was checked by the model's second look, whose summary is the body.
    EXPECT_EQ(done.value("body").toString(), "核对通过");
    // Only the start of the line is compared, because the elapsed time that follows differs from
    // run to run. The step count includes the failed tool and the result check, not just the
    // script.
    EXPECT_TRUE(done.value("meta").toString().startsWith("3 步 · 耗时 "))
        << done.value("meta").toString().toStdString();
    const QVariantList steps = done.value("loopSteps").toList();
    ASSERT_EQ(steps.size(), 3);
    EXPECT_EQ(steps[0].toMap().value("tool").toString(), "inspect_everything");
    EXPECT_EQ(steps[0].toMap().value("status").toString(), "error");
    EXPECT_EQ(steps[1].toMap().value("tool").toString(), "execute_script");
    EXPECT_EQ(steps[1].toMap().value("status").toString(), "done");
    EXPECT_EQ(steps[1].toMap().value("summary").toString(), "已添加三角形");
    EXPECT_EQ(steps[2].toMap().value("tool").toString(), "post_result_verify");
    EXPECT_EQ(steps[2].toMap().value("status").toString(), "done");
    const QList<QJsonObject> reviews = cloud_->recordedRequests("/ai/chat");
    // Two agent steps and one result check share this endpoint, which makes three records.
    // plainRequests() further down yields just the two agent steps, so the two counts are meant to
    // differ by one after a checked script.
    ASSERT_EQ(reviews.size(), 3);
    // The word originalRequirement marks the check's request. Other tests use it as the match text
    // when they need to answer the check differently from an ordinary step.
    EXPECT_TRUE(QJsonDocument(reviews[2].value("body").toObject()).toJson().contains("originalRequirement"));
    EXPECT_EQ(documentPathCount(*c), pathsBefore + 1);

    // One streamed request found the endpoint missing; the same step went to the plain one.
    EXPECT_EQ(cloud_->recordedRequests("/ai/agent-stream").size(), 1);
    const QList<QJsonObject> sent = plainRequests();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].value("instruction").toString(), "画一个三角形");
    EXPECT_EQ(sent[0].value("loop").toObject().value("step").toInt(), 1);
    // With nothing run yet the key is absent, not an empty array.
    EXPECT_FALSE(sent[0].value("loop").toObject().contains("loopTrace"));
    // The tool's result reached the model only through the loop trace of the next request.
    const QJsonObject loop = sent[1].value("loop").toObject();
    EXPECT_EQ(loop.value("step").toInt(), 2);
    const QJsonArray trace = loop.value("loopTrace").toArray();
    ASSERT_EQ(trace.size(), 1);
    const QJsonObject entry = trace[0].toObject();
    EXPECT_EQ(entry.value("tool").toString(), "inspect_everything");
    EXPECT_FALSE(entry.value("ok").toBool());
    EXPECT_EQ(entry.value("step").toInt(), 1);
    // The error goes on to list the tools that do exist. Only the fixed opening is compared, so
    // adding a tool does not break the test.
    EXPECT_TRUE(entry.value("error").toString().startsWith("未知工具：inspect_everything（可用工具："));

    // Once missing, the streamed endpoint is not tried again: the next run starts on the plain one.
    writeModel({streamMissing(), chatRule({}, QJsonObject{{"mode", "chat"}, {"reply", "好的"}})});
    // This reply carries no title, so the card falls back to the default one checked below. The
    // stream count staying at 1 after a second complete run is what shows that the first 404 was
    // remembered.
    const RunResult again = runPrompt(*c, "再说一次");
    ASSERT_EQ(again.messages.size(), 1) << again.describe();
    EXPECT_EQ(again.messages.front().value("title").toString(), "AI 助手");
    EXPECT_EQ(again.messages.front().value("body").toString(), "好的");
    EXPECT_EQ(cloud_->recordedRequests("/ai/agent-stream").size(), 1);
}

// A small picture as the chat's clipboard paste gives it.
QString pastedPicture() {
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(QColor("#E11D48"));
    QByteArray png;
    QBuffer buffer(&png);
    // The buffer has to be open for writing before the image is saved into it. The format is named
    // in the save call because a buffer has no file extension to take it from.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// Tells a request with a picture from a text-only one by the shape of a message: content is an
// array of parts when a picture is included and a plain string otherwise. It expects the whole
// recorded request, not its body, and returns false when there are no messages.
bool hasImageParts(const QJsonObject& request) {
    for (const QJsonValue& m : request.value("body").toObject().value("messages").toArray())
        if (m.toObject().value("content").isArray()) return true;
    return false;
}

// A picture can fail in two ways: the service refuses the request outright, or it answers normally
// but the model says it received an empty object. The second looks like a success and must still
// lead to a resend, not be shown as the answer. Both cases end with the reply to the text-only
// request.
TEST_F(LegacyAgentTest, ImagesTheGatewayDropsAreResentOnceAsText) {
    struct Case {
        const char* name;
        QJsonObject refusal; // the rule that answers the request with the picture
        QString summary;
    };
    // The summaries differ by cause: the refusal mentions the service's vision setting, while the
    // stripped case names the model that answered and says the instruction was kept.
    const Case cases[] = {
        {"rejected",
         faultRule(QJsonObject{{"kind", "error"},
                               {"code", "BAD_REQUEST"},
                               {"message", "messages[1].content: expected string"}}),
         "已切换纯文本重发（需服务端为 /ai/chat 启用视觉模型）"},
        {"stripped", chatRule({}, QJsonObject{{"mode", "chat"}, {"reply", "你发来的是空对象，请重新描述"}}),
         "云端（scripted-plain）剥离了图片数组，已自动保留原指令纯文本重试"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        writeModel({streamMissing(), k.refusal,
                    chatRule({}, QJsonObject{{"mode", "chat"}, {"title", "按文字处理"}, {"reply", "好"}})});
        auto c = startController();
        ASSERT_TRUE(c);
        // The service's request record keeps growing across the cases, so each one notes where it
        // starts and later looks only at what came after.
        const qsizetype before = cloud_->recordedRequests("/ai/chat").size();
        // The picture has to be handed over together with the prompt, which is why the run is
        // started through launchAgentForPrompt inside collect and not with runPrompt.
        const RunResult run = collect(*c, [&] {
            c->launchAgentForPrompt(QStringLiteral("照着参考图画"), c->activeThreadId(), pastedPicture());
        });
        ASSERT_EQ(run.messages.size(), 1) << run.describe();
        EXPECT_EQ(run.messages.front().value("title").toString(), "按文字处理");
        const QVariantList steps = run.messages.front().value("loopSteps").toList();
        ASSERT_EQ(steps.size(), 1);
        EXPECT_EQ(steps[0].toMap().value("tool").toString(), "vision_fallback");
        EXPECT_EQ(steps[0].toMap().value("label").toString(), "多模态降级");
        EXPECT_EQ(steps[0].toMap().value("summary").toString(), k.summary);

        const QList<QJsonObject> chat = cloud_->recordedRequests("/ai/chat").mid(before);
        ASSERT_EQ(chat.size(), 2);
        EXPECT_TRUE(hasImageParts(chat[0]));
        EXPECT_FALSE(hasImageParts(chat[1]));
        // An offset counted over the whole /ai/chat record also fits this list, because the runs
        // here end in chat replies and no result check adds a record of its own. With a script
        // among the rules the two lists would drift apart.
        const QList<QJsonObject> sent = plainRequests().mid(before);
        ASSERT_EQ(sent.size(), 2);
        // The resend is still step 1, so losing the picture does not use up one of the run's
        // steps. The notice beside it tells the model that the user did attach a reference
        // picture.
        EXPECT_EQ(sent[1].value("loop").toObject().value("step").toInt(), 1);
        EXPECT_TRUE(sent[1]
                        .value("loop")
                        .toObject()
                        .value("loopGuardNotice")
                        .toString()
                        .startsWith("注意：用户本轮附带了参考图"));
    }
}

// The first script draws a path and then throws, so a rollback that did not happen would show up
// in the path count. The second rule matches the thrown message and is reached only when that
// message goes back to the model.
TEST_F(LegacyAgentTest, AFailedScriptGoesBackToTheModelForRepair) {
    writeModel({streamMissing(),
                chatRule({}, QJsonObject{{"mode", "script"},
                                         {"title", "画三角形"},
                                         {"code", "doc.addPath([[0, 0], [5, 5], [5, 0]], { closed: true });\n"
                                                  "throw new Error('坐标越界');"}}),
                chatRule(QJsonObject{{"user", "坐标越界"}},
                         QJsonObject{{"mode", "script"}, {"title", "画三角形"}, {"code", kTriangle}})});
    TeskController* c = startController();
    ASSERT_TRUE(c);
    const int pathsBefore = documentPathCount(*c);

    const RunResult run = runPrompt(*c, "画一个三角形");
    ASSERT_EQ(run.messages.size(), 1) << run.describe();
    const QVariantMap done = run.messages.front();
    EXPECT_EQ(done.value("role").toString(), "assistant");
    // The repair is counted at the end of the line. What comes before it holds the elapsed time
    // and is left out of the comparison.
    EXPECT_TRUE(done.value("meta").toString().endsWith(" · 自愈 1 次"))
        << done.value("meta").toString().toStdString();
    const QVariantList steps = done.value("loopSteps").toList();
    ASSERT_EQ(steps.size(), 3); // the failed script, the repaired one, its check
    EXPECT_EQ(steps[0].toMap().value("status").toString(), "error");
    EXPECT_TRUE(steps[0].toMap().value("summary").toString().contains("坐标越界"));
    EXPECT_EQ(steps[1].toMap().value("status").toString(), "done");
    // The failed script was rolled back whole: only the repaired one left its path.
    EXPECT_EQ(documentPathCount(*c), pathsBefore + 1);

    const QList<QJsonObject> sent = plainRequests();
    ASSERT_EQ(sent.size(), 2);
    // A repair request carries the failure twice: as previousError and previousCode at the top
    // level, and as an entry in the loop trace. The model needs the failed code as well as the
    // message to correct it.
    EXPECT_TRUE(sent[1].value("previousError").toString().contains("坐标越界"));
    EXPECT_TRUE(sent[1].value("previousCode").toString().contains("throw new Error"));
    // Reading index 0 of an empty array gives an undefined value and then an empty object, so a
    // missing trace shows up as failed expectations on the fields below.
    const QJsonObject failure =
        sent[1].value("loop").toObject().value("loopTrace").toArray().at(0).toObject();
    EXPECT_EQ(failure.value("tool").toString(), "execute_script");
    // The flag tells the model that the failed script left nothing behind, so the repaired one has
    // to draw everything again and not just what was missing.
    EXPECT_TRUE(failure.value("rolledBack").toBool());
}

TEST_F(LegacyAgentTest, AScriptsStepSummaryNeverEndsInHalfACharacter) {
    // 79 characters and an emoji of two code units: the first 80 units would split the emoji.
    const QString log = QString(79, QLatin1Char('a')) + QStringLiteral("\U0001F600");
    // The script logs the long text and returns 1. The summary is expected to come from the log
    // line, which is where the length limit matters.
    const QString code = "doc.addPath([[0, 0], [10, 0], [10, 10]], { closed: true });\n"
                         "console.log('" +
                         log + "'); return 1;";
    writeModel({streamMissing(),
                chatRule({}, QJsonObject{{"mode", "script"}, {"title", "画三角形"}, {"code", code}})});
    TeskController* c = startController();
    ASSERT_TRUE(c);
    const RunResult run = runPrompt(*c, "画一个三角形");
    ASSERT_EQ(run.messages.size(), 1) << run.describe();
    const QVariantList steps = run.messages.front().value("loopSteps").toList();
    ASSERT_EQ(steps.size(), 2) << run.describe();
    EXPECT_EQ(steps[0].toMap().value("tool").toString(), "execute_script");
    // The log is 81 code units long: 79 letters, then the emoji at indexes 79 and 80. A cut at 80
    // would keep the first half of the pair, so the cut moves back one unit and the emoji is
    // dropped whole.
    EXPECT_EQ(steps[0].toMap().value("summary").toString(), log.left(79));
}

// A script that returns megabytes ends the run with a closing card that carries the head of the
// result and says it was cut: laying out the whole would freeze the feed.
TEST_F(LegacyAgentTest, AHugeScriptResultIsCutOnTheClosingCard) {
    // Each row holds at least 60 characters, so 20000 rows come to more than 1.2 million. That is
    // far beyond what a card may show, whatever the exact limit is.
    const QString code =
        QStringLiteral("const rows = [];\n"
                       "for (let i = 0; i < 20000; i++) rows.push('第 ' + i + ' 行 ' + 'x'.repeat(60));\n"
                       "return { rows };");
    // A check that passes without a summary of its own leaves the result as the card's body.
    QJsonObject review =
        chatRule(QJsonObject{{"user", "originalRequirement"}}, QJsonObject{{"passed", true}});
    review.insert("name", "review");
    // The check needs an answer of its own here. If it supplied a summary, that text would become
    // the card's body, as in the first test, and the script's result would never be shown.
    writeModel({review, streamMissing(),
                chatRule({}, QJsonObject{{"mode", "script"}, {"title", "列清单"}, {"code", code}})});
    TeskController* c = startController();
    ASSERT_TRUE(c);
    const RunResult run = runPrompt(*c, "列出所有行");
    ASSERT_EQ(run.messages.size(), 1) << run.describe();
    const QString body = run.messages.front().value("body").toString();
    // The extra 80 characters leave room for the note that is appended after the cut. The limit
    // applies to the head of the result, not to the whole body.
    EXPECT_LE(body.size(), kResultBodyMaxLength + 80);
    // The head is indented JSON and begins with row 0, which shows that the beginning is kept and
    // the end dropped.
    EXPECT_TRUE(body.startsWith(QStringLiteral("{\n    \"rows\": [\n        \"第 0 行 xxx")))
        << body.left(40).toStdString();
    // Takes the text after the last line break. With no line break, lastIndexOf gives -1 and the
    // start becomes 0, so the whole body is compared and the expectation below fails with a
    // readable message.
    const QString note = body.mid(body.lastIndexOf(QLatin1Char('\n')) + 1);
    EXPECT_TRUE(note.startsWith(QStringLiteral("…（结果过长，此处只显示前 "))) << note.toStdString();
}

// A script that throws gets two repairs, so three requests end the run. A time-out ends it after
// one, since the same endless script would only hold up the host again. In each case the document
// has to come back to its earlier path count.
TEST_F(LegacyAgentTest, RepairsAreBoundedAndATimeOutIsNeverRepaired) {
    struct Case {
        const char* name;
        const char* code;
        int requests;
        QString body;
    };
    // An object made with Object.create(null) has neither a message nor a toString, so no text can
    // be taken from it. The card must then use its fixed wording for an error without a reason,
    // not an empty one. The throwing scripts draw first, to give the rollback something to remove.
    const Case cases[] = {
        {"三次失败", "doc.addPath([[0, 0], [5, 5], [5, 0]], {}); throw new Error('还是不行');", 3,
         "脚本执行出错（已自动回滚画板）："},
        {"超时", "while (true) {}", 1, "执行超时，已自动中断并恢复画板原状。"},
        {"无原因的异常", "doc.addPath([[0, 0], [5, 5], [5, 0]], {}); throw Object.create(null);", 3,
         "脚本执行出错（已自动回滚画板）：脚本出错但没有给出原因（Unknown JS "
         "error），请检查脚本或参数后重试。"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // The trailing 0 lets this one rule answer as often as it is asked, so the model repeats
        // the same script after every failure. The short timeoutMs keeps the endless loop from
        // holding the test up for long.
        writeModel(
            {streamMissing(),
             chatRule(
                 {},
                 QJsonObject{{"mode", "script"}, {"title", "改稿"}, {"code", k.code}, {"timeoutMs", 1000}},
                 0)});
        TeskController* c = startController();
        ASSERT_TRUE(c);
        const int pathsBefore = documentPathCount(*c);
        const qsizetype before = cloud_->recordedRequests("/ai/chat").size();
        const RunResult run = runPrompt(*c, "改一下");
        ASSERT_EQ(run.messages.size(), 1) << run.describe();
        const QVariantMap end = run.messages.front();
        EXPECT_EQ(end.value("role").toString(), "error");
        EXPECT_EQ(end.value("title").toString(), "改稿 · 已中止");
        EXPECT_TRUE(end.value("body").toString().startsWith(k.body))
            << end.value("body").toString().toStdString();
        EXPECT_TRUE(end.value("meta").toString().startsWith("耗时 "));
        EXPECT_EQ(run.toasts.back(), "改稿 · " + end.value("body").toString());
        // Counted over the whole endpoint, not through plainRequests(), so the number also shows
        // that a failed script is not followed by a result check.
        EXPECT_EQ(cloud_->recordedRequests("/ai/chat").size() - before, k.requests);
        EXPECT_EQ(documentPathCount(*c), pathsBefore);
    }
}

// Illustrator withholds the host interface a script needs: each failed step and the card that
// ends the run say in Chinese what went wrong and what to do, the plug-in's words in brackets.
TEST_F(LegacyAgentTest, AScriptMeetingAMissingHostInterfaceIsToldInChinese) {
    // The simulator is started again with its control pipe, through which the test can later take
    // a host interface away. This comes before startController so that the controller meets the
    // new simulator from the beginning.
    sim_->stop();
    ASSERT_TRUE(startSim(simpleDocument(), {QStringLiteral("--control"), kSimControlPipe}));
    writeModel({streamMissing(), chatRule({},
                                          QJsonObject{{"mode", "script"},
                                                      {"title", "读取画板"},
                                                      {"code", "return doc.getArtboards();"}},
                                          0)});
    TeskController* c = startController();
    ASSERT_TRUE(c);
    // The interface is withheld after the controller has started and before the prompt, so the
    // script is what runs into the gap, not the connection.
    ASSERT_TRUE(withholdHostSuite("AI Artboard Suite"));
    const RunResult run = runPrompt(*c, "列出画板");
    ASSERT_EQ(run.messages.size(), 1) << run.describe();
    const QString told =
        QStringLiteral("Illustrator 没有提供这一步所需的宿主功能（Artboard suite unavailable），"
                       "操作未能完成。请重启 Illustrator 后重试；仍然出现时，请重新安装岚舟插件。");
    const QVariantMap end = run.messages.front();
    EXPECT_EQ(end.value("role").toString(), "error");
    // The card may put its own lead-in before the explanation, so the end is compared. The step
    // summaries below have to equal the explanation exactly.
    EXPECT_TRUE(end.value("body").toString().endsWith(told)) << end.value("body").toString().toStdString();
    // Counting the failed steps keeps the loop honest: with no failed step it would compare
    // nothing and the test would pass without having looked at a summary.
    int failedSteps = 0;
    for (const QVariant& step : end.value("loopSteps").toList()) {
        if (step.toMap().value("status").toString() != QStringLiteral("error")) continue;
        ++failedSteps;
        EXPECT_EQ(step.toMap().value("summary").toString(), told);
    }
    EXPECT_GT(failedSteps, 0);
}

// Two different failures follow each other within step 1: an empty reply, then one that was cut
// off. Each leads to another request in compact mode, and the third reply ends the run normally.
// Neither failure uses up the other's retry.
TEST_F(LegacyAgentTest, EmptyAndCutRepliesAreRetriedOnceInCompactMode) {
    const QJsonObject empty{{"kind", "error"}, {"code", "AI_EMPTY"}, {"message", "模型返回内容为空"}};
    const QJsonObject cut{{"kind", "error"}, {"code", "AI_TRUNCATED"}, {"message", "输出被截断"}};
    writeModel({streamMissing(), faultRule(empty), faultRule(cut),
                chatRule({}, QJsonObject{{"mode", "chat"}, {"title", "分析"}, {"reply", "看过了"}})});
    TeskController* c = startController();
    ASSERT_TRUE(c);
    const RunResult run = runPrompt(*c, "看看这个文档");
    ASSERT_EQ(run.messages.size(), 1) << run.describe();
    const QVariantMap done = run.messages.front();
    EXPECT_EQ(done.value("title").toString(), "分析");
    EXPECT_EQ(done.value("body").toString(), "看过了");
    // The empty reply left one retry step; the cut one none.
    const QVariantList steps = done.value("loopSteps").toList();
    ASSERT_EQ(steps.size(), 1);
    EXPECT_EQ(steps[0].toMap().value("tool").toString(), "compact_retry");
    EXPECT_EQ(steps[0].toMap().value("label").toString(), "精简自动重试");
    EXPECT_TRUE(done.value("meta").toString().startsWith("1 步工具链"))
        << done.value("meta").toString().toStdString();
    // Both retries are silent: the user sees the finished answer and the step in the trace, but no
    // error toast for a problem that was overcome.
    EXPECT_TRUE(run.toasts.isEmpty()) << run.describe();

    const QList<QJsonObject> sent = plainRequests();
    ASSERT_EQ(sent.size(), 3);
    for (const QJsonObject& r : sent)
        EXPECT_EQ(r.value("loop").toObject().value("step").toInt(), 1);
    // The first request must not ask for compact output. Both retries must, even though different
    // failures caused them; the notices checked below tell the model which one it was.
    EXPECT_FALSE(sent[0].contains("compactOutputNotice"));
    EXPECT_TRUE(sent[1].contains("compactOutputNotice"));
    EXPECT_TRUE(sent[2].contains("compactOutputNotice"));
    EXPECT_TRUE(sent[1]
                    .value("loop")
                    .toObject()
                    .value("loopGuardNotice")
                    .toString()
                    .startsWith("上一次云端响应返回内容为空"));
    EXPECT_TRUE(sent[2]
                    .value("loop")
                    .toObject()
                    .value("loopGuardNotice")
                    .toString()
                    .startsWith("上一次响应因输出过长"));
    // Compact requests leave the shelf list out.
    EXPECT_FALSE(sent[2].value("loop").toObject().contains("availableCapsules"));
}

// A question ends the run instead of pausing it. The answer is an ordinary prompt that starts a
// new run, and that run knows what was asked only because the card is part of the thread's
// history.
TEST_F(LegacyAgentTest, AskCardEndsTheRunAndItsAnswerStartsANewOne) {
    const QJsonObject box{{"leftMm", 10}, {"topMm", 90}, {"rightMm", 90}, {"bottomMm", 10}};
    // The reply leaves out much of what a card needs: the title is empty, there is no body or
    // kind, and one option has a blank label. The card has to fill in the texts and drop that
    // option.
    writeModel(
        {streamMissing(),
         chatRule(QJsonObject{{"user", "加个框"}},
                  QJsonObject{
                      {"mode", "ask"},
                      {"title", ""},
                      {"options",
                       QJsonArray{QJsonObject{{"label", "外框"}, {"target", QJsonObject{{"boundsMm", box}}}},
                                  QJsonObject{{"label", " "}}, QJsonObject{{"label", "内框"}}}}}),
         chatRule(QJsonObject{{"user", "我确认选择「外框」"}},
                  QJsonObject{{"mode", "script"}, {"title", "加框"}, {"code", kTriangle}})});
    TeskController* c = startController();
    ASSERT_TRUE(c);
    const int pathsBefore = documentPathCount(*c);

    // A question arrives as a card and not as a message, so the message list stays empty although
    // the run has ended.
    const RunResult asked = runPrompt(*c, "加个框");
    EXPECT_TRUE(asked.messages.isEmpty()) << asked.describe();
    ASSERT_EQ(asked.cards.size(), 1) << asked.describe();
    const QVariantMap card = asked.cards.front();
    EXPECT_TRUE(card.value("isAskCard").toBool());
    EXPECT_EQ(card.value("title").toString(), "请确认目标对象");
    EXPECT_EQ(card.value("body").toString(), "请将鼠标悬停在下方选项上查看画布高亮位置，点击确认：");
    EXPECT_EQ(card.value("askKind").toString(), "canvas_target");
    EXPECT_TRUE(card.value("hasCanvasTargets").toBool());
    EXPECT_FALSE(card.value("allowCustomInput").toBool());
    const QVariantList options = card.value("options").toList();
    ASSERT_EQ(options.size(), 2);
    // Identity follows the position in the model's list, not in the shown one. Of the three
    // options the second is dropped for its blank label, yet the third remains opt_3 with badge C
    // and is not renumbered to opt_2 and B.
    EXPECT_EQ(options[1].toMap().value("id").toString(), "opt_3");
    EXPECT_EQ(options[1].toMap().value("badge").toString(), "C");
    EXPECT_FALSE(c->agent()->isRunning());
    // The card stands in the thread, where the answer run reads it back.
    EXPECT_EQ(c->messages().last().toMap().value("isAskCard").toBool(), true);

    const RunResult answered = runPrompt(*c, "我确认选择「外框」，请按此对象继续执行刚才的需求。");
    ASSERT_EQ(answered.messages.size(), 1) << answered.describe();
    EXPECT_EQ(answered.messages.front().value("title").toString(), "加框");
    EXPECT_EQ(documentPathCount(*c), pathsBefore + 1);
    const QList<QJsonObject> sent = plainRequests();
    ASSERT_EQ(sent.size(), 2);
    bool cardInHistory = false;
    // The searched title was filled in by the controller, since the model sent an empty one.
    // Finding it in the history therefore proves that the card itself was passed on.
    for (const QJsonValue& h : sent[1].value("history").toArray())
        cardInHistory = cardInHistory || QJsonDocument(h.toObject()).toJson().contains("请确认目标对象");
    EXPECT_TRUE(cardInHistory) << QJsonDocument(sent[1]).toJson().toStdString();
}

// The first call runs, the second identical one is refused, and the third ends the run. The
// refusal goes to the model as a notice in the third request, which gives it one chance to do
// something else.
TEST_F(LegacyAgentTest, RepeatedToolCallsAreRefusedThenStopTheRun) {
    const QJsonObject call{
        {"mode", "tool"}, {"tool", "pick_thing"}, {"args", QJsonObject{{"a", 1}, {"b", 2}}}};
    writeModel({streamMissing(), chatRule({}, call, 0)});
    TeskController* c = startController();
    ASSERT_TRUE(c);
    const RunResult run = runPrompt(*c, "做点什么");
    ASSERT_EQ(run.messages.size(), 1) << run.describe();
    const QVariantMap end = run.messages.front();
    EXPECT_EQ(end.value("title").toString(), "已中止重复工具调用");
    EXPECT_EQ(end.value("body").toString(),
              "检测到 AI 连续重复调用相同工具「pick_thing」，已自动停止循环以避免额外算力消耗。");
    // The trace shows calls that ran, so neither the refused repeat nor the one that ended the run
    // adds a step.
    EXPECT_EQ(end.value("loopSteps").toList().size(), 1); // only the first call ran
    const QList<QJsonObject> sent = plainRequests();
    ASSERT_EQ(sent.size(), 3);
    EXPECT_TRUE(sent[2]
                    .value("loop")
                    .toObject()
                    .value("loopGuardNotice")
                    .toString()
                    .startsWith("警告：你刚刚已经用完全相同的参数调用过 pick_thing"));
}

// Eight steps are allowed for this prompt. The limit is checked before a request goes out, so the
// run closes by itself after the eighth step and no ninth reply is asked for.
TEST_F(LegacyAgentTest, TheStepLimitEndsTheRunBeforeAnotherRequest) {
    // A different call every step, so the repeat guard never stops it.
    QList<QJsonObject> rules{streamMissing()};
    // Nine replies are prepared for eight allowed steps. If the limit came one step late, the
    // ninth would be served and the request count below would be 9, not 8.
    for (int i = 1; i <= 9; ++i)
        rules.append(
            chatRule({}, QJsonObject{{"mode", "tool"}, {"tool", QStringLiteral("run_.step%1").arg(i)}}));
    writeModel(rules);
    TeskController* c = startController();
    ASSERT_TRUE(c);
    const RunResult run = runPrompt(*c, "做点什么");
    ASSERT_EQ(run.messages.size(), 1) << run.describe();
    const QVariantMap end = run.messages.front();
    EXPECT_EQ(end.value("title").toString(), "已达到单次最大步数上限");
    EXPECT_EQ(end.value("body").toString(),
              "本次 Agent 循环已执行 8 "
              "步并自动收束，防止无限消耗算力。你可以查看上方执行轨迹，或继续下达下一步指令。");
    EXPECT_TRUE(end.value("meta").toString().startsWith("8 步 · "))
        << end.value("meta").toString().toStdString();
    EXPECT_EQ(plainRequests().size(), 8);
}

// A refusal of the service or a model that stays empty (one retry in compact mode, then the
// second empty reply): the run ends with the service's message, a retry where trying again can
// help, and no charge.
TEST_F(LegacyAgentTest, ServiceRefusalsEndTheRunWithTheirOwnTitles) {
    // Builds a refusal as the service sends it: an HTTP error status together with a JSON body
    // that holds the code and the message meant for the user.
    const auto refusal = [](int status, const char* code, const char* message) {
        return rule(QJsonObject{{"endpoint", "chat"}},
                    QJsonObject{{"fault", QJsonObject{{"status", status},
                                                      {"body", QJsonObject{{"success", false},
                                                                           {"code", code},
                                                                           {"message", message}}}}}});
    };
    struct Case {
        const char* name;
        QJsonObject reply; // the rule that answers every request
        const char* message;
        const char* title;
        bool retry;
        int loginPrompts;
        int requests;
    };
    // The expected title and retry depend on the kind of refusal. Low balance and an overlong
    // prompt have titles of their own and offer no retry, because the same request would fail
    // again. An upstream error and a model that stays empty do offer one. Only the expired login
    // also opens the login prompt.
    const Case cases[] = {
        {"logged out", refusal(401, "NOT_LOGGED_IN", "登录已失效，请重新登录"), "登录已失效，请重新登录",
         "AI 云端服务提示", false, 1, 1},
        {"no balance", refusal(402, "INSUFFICIENT_BALANCE", "算力余额不足，请充值后重试"),
         "算力余额不足，请充值后重试", "算力余额不足", false, 0, 1},
        {"too long", refusal(413, "PROMPT_TOO_LONG", "输入内容过长，请缩短提示词"),
         "输入内容过长，请缩短提示词", "输入内容过长", false, 0, 1},
        {"server", refusal(500, "AI_UPSTREAM_ERROR", "上游模型暂时不可用"), "上游模型暂时不可用",
         "AI 云端服务提示", true, 0, 1},
        {"empty twice",
         faultRule(QJsonObject{{"kind", "error"}, {"code", "AI_EMPTY"}, {"message", "模型返回内容为空"}}, 0),
         "模型返回内容为空", "AI 云端服务提示", true, 0, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        writeModel({streamMissing(), k.reply});
        TeskController* c = startController();
        ASSERT_TRUE(c);
        const qsizetype before = plainRequests().size();
        const RunResult run = runPrompt(*c, "删除空图层");
        ASSERT_EQ(run.messages.size(), 1) << run.describe();
        const QVariantMap end = run.messages.front();
        EXPECT_EQ(end.value("role").toString(), "error");
        EXPECT_EQ(end.value("title").toString(), QString::fromUtf8(k.title));
        EXPECT_EQ(end.value("body").toString(), QString::fromUtf8(k.message));
        EXPECT_TRUE(end.value("meta").toString().endsWith(" ms · 本次未扣费"))
            << end.value("meta").toString().toStdString();
        EXPECT_EQ(end.value("canRetry").toBool(), k.retry);
        // The prompt is stored on the card only when a retry is offered, so a card without one has
        // nothing to send again.
        EXPECT_EQ(end.value("retryPrompt").toString(), k.retry ? "删除空图层" : "");
        EXPECT_FALSE(end.value("hasRetryImage").toBool());
        // One toast for the whole run, even in the empty case, where two requests failed: the
        // first failure was retried silently.
        EXPECT_EQ(run.toasts, QStringList{QString::fromUtf8(k.message)});
        EXPECT_EQ(run.loginPrompts, k.loginPrompts);
        EXPECT_EQ(plainRequests().size() - before, k.requests);
    }
}

// The plain road breaks off on a cloud failure after its script changed the document (the
// second check sent the model back to fix it): the card says the change stays and offers no
// retry, which would draw the triangle a second time.
TEST_F(LegacyAgentTest, ARunThatBreaksOffAfterItsScriptOffersNoRetryThatWouldRepeatIt) {
    // Answers the result check, recognised by originalRequirement, with a failure that names an
    // issue and asks for a fix. The final 1 limits it to a single use.
    QJsonObject failedReview =
        rule(QJsonObject{{"endpoint", "chat"}, {"user", "originalRequirement"}},
             QJsonObject{{"json", QJsonObject{{"passed", false},
                                              {"issues", QJsonArray{"三角形应在画板中央"}},
                                              {"fixInstruction", "请把三角形移到画板中央"}}}},
             1);
    failedReview.insert("name", "review");
    const char* down = "上游模型暂时不可用";
    // The order of events is script, failed check, and then a second agent request, which meets
    // the 503. The script itself succeeded, so its path is not rolled back when the run breaks
    // off.
    writeModel({failedReview, streamMissing(),
                chatRule({}, QJsonObject{{"mode", "script"}, {"title", "画三角形"}, {"code", kTriangle}}),
                rule(QJsonObject{{"endpoint", "chat"}},
                     QJsonObject{{"fault", QJsonObject{{"status", 503},
                                                       {"body", QJsonObject{{"success", false},
                                                                            {"code", "AI_UPSTREAM_ERROR"},
                                                                            {"message", down}}}}}})});
    TeskController* c = startController();
    ASSERT_TRUE(c);
    const int pathsBefore = documentPathCount(*c);
    const RunResult run = runPrompt(*c, "在画板中央画一个三角形");
    ASSERT_EQ(run.messages.size(), 1) << run.describe();
    const QVariantMap end = run.messages.front();
    EXPECT_EQ(end.value("role").toString(), "error");
    EXPECT_EQ(end.value("title").toString(), "AI 云端服务提示");
    // The card adds a note under the service's message with the number of changes kept, here 1.
    // The toast further down shows the message alone.
    EXPECT_EQ(end.value("body").toString(),
              QString::fromUtf8(down) +
                  "\n中断前本轮已完成的 1 处修改已保留在文档中；重新发送原指令会把这些修改再做一遍，"
                  "请先查看画面，再输入接下来要做的事。");
    EXPECT_FALSE(end.value("canRetry").toBool());
    EXPECT_TRUE(end.value("changesKept").toBool());
    EXPECT_EQ(end.value("retryPrompt").toString(), "");
    EXPECT_EQ(run.toasts, QStringList{QString::fromUtf8(down)});
    // Builds the feed's row from the same message, because the missing retry has to reach what is
    // drawn: a message that forbids it is of no use if the row still offers the button.
    const ChatFeedRow row = ChatFeedRow::fromMessage(end, 1, false);
    EXPECT_FALSE(row.isRetryableError);
    EXPECT_FALSE(row.barsShown);
    EXPECT_EQ(documentPathCount(*c), pathsBefore + 1);
    EXPECT_EQ(plainRequests().size(), 2);
}

// These scripts are turned down before they reach the host, one because it does not parse and one
// because it calls fetch. Refusals are handled like failed scripts, with two repairs, but the
// card's title names the kind of refusal.
TEST_F(LegacyAgentTest, RefusedScriptsAreRepairedTwiceThenEndTheRun) {
    struct Case {
        const char* name;
        const char* code;
        const char* title;
    };
    const Case cases[] = {
        {"syntax", "doc.addPath([[0, 0], [1, 1]], {;", "脚本语法预检未通过"},
        {"forbidden", "return fetch('http://example.com');", "安全策略已拦截"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        writeModel({streamMissing(),
                    chatRule({}, QJsonObject{{"mode", "script"}, {"title", "改稿"}, {"code", k.code}}, 0)});
        TeskController* c = startController();
        ASSERT_TRUE(c);
        const int pathsBefore = documentPathCount(*c);
        const qsizetype before = plainRequests().size();
        const RunResult run = runPrompt(*c, "改一下");
        ASSERT_EQ(run.messages.size(), 1) << run.describe();
        const QVariantMap end = run.messages.front();
        EXPECT_EQ(end.value("role").toString(), "error");
        EXPECT_EQ(end.value("title").toString(), QString::fromUtf8(k.title));
        // A refusal by the pre-check is reported on the card alone, unlike a cloud failure, which
        // also raises a toast.
        EXPECT_TRUE(run.toasts.isEmpty()) << run.describe();
        // Two refusals went back to the model as pre-check steps; the third ended the run.
        const QVariantList steps = end.value("loopSteps").toList();
        ASSERT_EQ(steps.size(), 2);
        for (const QVariant& s : steps) {
            EXPECT_EQ(s.toMap().value("label").toString(), "语法预检");
            EXPECT_EQ(s.toMap().value("status").toString(), "error");
        }
        // The model repeats the same code, so the third refusal reads like the second. That is why
        // the last step's summary can stand for the final body here, and why the error sent with
        // the second request equals it too.
        EXPECT_EQ(end.value("body").toString(), steps[1].toMap().value("summary").toString());
        const QList<QJsonObject> sent = plainRequests().mid(before);
        ASSERT_EQ(sent.size(), 3);
        EXPECT_EQ(sent[1].value("previousError").toString(), end.value("body").toString());
        EXPECT_EQ(sent[1].value("previousCode").toString(), QString::fromUtf8(k.code));
        EXPECT_EQ(documentPathCount(*c), pathsBefore);
    }
}

TEST_F(LegacyAgentTest, AScriptThatReplacesThePreviousOneUndoesItFirst) {
    const QString square = "doc.addPath([[0, 0], [20, 0], [20, 20], [0, 20]], { closed: true }); return 1;";
    // Rules are tied to prompts so that each of the four runs gets its own script. The one
    // matching 没有被撤回 can be used only after the controller has reported the kept square, and it
    // leaves out undoPrevious, so that square stays.
    writeModel(
        {streamMissing(),
         chatRule({{"user", "画方块"}},
                  QJsonObject{{"mode", "script"}, {"title", "方块"}, {"code", kTriangle}}),
         chatRule(
             {{"user", "换成方块"}},
             QJsonObject{{"mode", "script"}, {"title", "方块"}, {"code", square}, {"undoPrevious", true}}),
         chatRule({{"user", "换成圆"}},
                  QJsonObject{{"mode", "script"},
                              {"title", "圆"},
                              {"code", "doc.addPath([[0, 0], [5, 5]], {}); while (true) {}"},
                              {"timeoutMs", 1000},
                              {"undoPrevious", true}}),
         chatRule({{"user", "没有被撤回"}},
                  QJsonObject{{"mode", "script"}, {"title", "星"}, {"code", kTriangle}}),
         chatRule(
             {{"user", "换成星"}},
             QJsonObject{{"mode", "script"}, {"title", "星"}, {"code", kTriangle}, {"undoPrevious", true}})});
    TeskController* c = startController();
    ASSERT_TRUE(c);
    const int pathsBefore = documentPathCount(*c);
    const RunResult first = runPrompt(*c, "画方块");
    ASSERT_EQ(first.messages.size(), 1) << first.describe();
    EXPECT_EQ(documentPathCount(*c), pathsBefore + 1);
    EXPECT_FALSE(first.messages.front().value("meta").toString().contains("已自动撤回上步"));

    const RunResult second = runPrompt(*c, "换成方块");
    ASSERT_EQ(second.messages.size(), 1) << second.describe();
    // The triangle was taken back before the square was drawn: still one new path.
    EXPECT_EQ(documentPathCount(*c), pathsBefore + 1);
    EXPECT_TRUE(second.messages.front().value("meta").toString().endsWith(" · 已自动撤回上步"))
        << second.messages.front().value("meta").toString().toStdString();
    // The card carries the code that replaced the old one, so whatever is built from the card
    // later uses the square and not the triangle.
    EXPECT_EQ(second.messages.front().value("capsuleCode").toString(), square);

    // A replacement that times out: the square it undid is redone, so the card is true.
    const RunResult third = runPrompt(*c, "换成圆");
    ASSERT_EQ(third.messages.size(), 1) << third.describe();
    EXPECT_EQ(third.messages.front().value("body").toString(), "执行超时，已自动中断并恢复画板原状。");
    // The replacement undid the square and drew a line before it hung. Losing the square alone
    // would give pathsBefore, and leaving the line alone would give pathsBefore + 2.
    EXPECT_EQ(documentPathCount(*c), pathsBefore + 1);

    // The designer draws in Illustrator before the next replacement: the undo would take that
    // back, so nothing runs; the model learns that the square was kept and answers without it.
    designerStepInSim();
    // A fatal assertion inside a helper leaves only the helper. This line stops the test as well,
    // so the fourth run never starts without the designer's path it depends on.
    ASSERT_FALSE(HasFatalFailure());
    const int plainBefore = int(plainRequests().size());
    const RunResult fourth = runPrompt(*c, "换成星");
    ASSERT_EQ(fourth.messages.size(), 1) << fourth.describe();
    const QList<QJsonObject> sent = plainRequests().mid(plainBefore);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_TRUE(
        sent[1].value("previousError").toString().startsWith("上一步「方块」没有被撤回，新的脚本没有执行"))
        << sent[1].value("previousError").toString().toStdString();
    EXPECT_FALSE(fourth.messages.front().value("meta").toString().contains("已自动撤回上步"));
    // The square, the designer's path and the new one.
    EXPECT_EQ(documentPathCount(*c), pathsBefore + 3);
}

// Missing host and tool calls: a refused tool leaves the run going so that the model can still
// answer in words, while a script ends it at once, because there is nowhere to run it.
TEST_F(LegacyAgentTest, WithoutIllustratorHostToolsAreRefusedAndTheScriptEndsTheRun) {
    writeModel({streamMissing(), chatRule({}, QJsonObject{{"mode", "tool"}, {"tool", "inspect_context"}}),
                chatRule({}, QJsonObject{{"mode", "tool"}, {"tool", "made_up_tool"}}),
                chatRule({}, QJsonObject{{"mode", "script"}, {"title", "画三角形"}, {"code", kTriangle}})});
    // The simulator is gone before the controller is first used, and controller() is called
    // instead of startController(), so the run begins without a host.
    sim_->stop();
    sim_.reset();
    TeskController& c = controller();
    ASSERT_TRUE(c.loggedIn());
    const RunResult run = runPrompt(c, "画一个三角形");
    ASSERT_EQ(run.messages.size(), 1) << run.describe();
    const QVariantMap end = run.messages.front();
    EXPECT_EQ(end.value("role").toString(), "error");
    EXPECT_EQ(end.value("title").toString(), "未连接设计软件");
    EXPECT_EQ(end.value("body").toString(), "请先点击上方「立即连接」，或打开 Illustrator 后重试。");
    EXPECT_EQ(run.toasts, QStringList{"未连接设计软件，请先点击「立即连接」"});

    const QList<QJsonObject> sent = plainRequests();
    ASSERT_EQ(sent.size(), 3);
    const QString notice =
        "宿主未连接，请勿再调用宿主工具，直接用 mode:\"chat\" 提示用户先连接 Illustrator。";
    // The notice goes with the next request once; an unknown name without a host gets the host
    // message too, since the host is checked first.
    EXPECT_EQ(sent[1].value("loop").toObject().value("loopGuardNotice").toString(), notice);
    EXPECT_EQ(sent[2].value("loop").toObject().value("loopGuardNotice").toString(), notice);
    const QJsonArray trace = sent[2].value("loop").toObject().value("loopTrace").toArray();
    ASSERT_EQ(trace.size(), 2);
    EXPECT_EQ(trace[0].toObject().value("error").toString(),
              "未连接设计软件，无法执行宿主工具 inspect_context");
    EXPECT_EQ(trace[1].toObject().value("error").toString(), "未连接设计软件，无法执行宿主工具 made_up_tool");
    // The call was turned away before anything was run, so no time is recorded for it.
    EXPECT_EQ(trace[1].toObject().value("elapsedMs").toDouble(), 0);
}

TEST_F(LegacyAgentTest, AStoppedRunIgnoresWhatWasStillOnItsWay) {
    // The first reply is slow; the answer of the next run is slower, so by the time that run
    // ends the stopped run's reply has long been delivered.
    QJsonObject slowScript{
        {"json", QJsonObject{{"mode", "script"}, {"title", "迟到的脚本"}, {"code", kTriangle}}},
        {"delayMs", 300}};
    QJsonObject slowerAnswer{{"json", QJsonObject{{"mode", "chat"}, {"reply", "第二次的回答"}}},
                             {"delayMs", 700}};
    writeModel({streamMissing(), rule(QJsonObject{{"endpoint", "chat"}}, slowScript, 1),
                rule(QJsonObject{{"endpoint", "chat"}}, slowerAnswer, 1)});
    TeskController* c = startController();
    ASSERT_TRUE(c);
    const int pathsBefore = documentPathCount(*c);

    RunResult stopped = collect(
        *c,
        [&] {
            c->sendPrompt(QStringLiteral("画一个三角形"));
            // Waits until the service has recorded the request. Stopping earlier could end the run
            // before any reply was on its way, and there would be no late script to ignore. A
            // failed assertion here leaves the lambda, not the test.
            ASSERT_TRUE(waitFor([&] { return plainRequests().size() == 1; }));
            ASSERT_TRUE(c->agent()->isRunning());
            c->stopAgentLoop();
        },
        false);
    EXPECT_TRUE(stopped.messages.isEmpty()) << stopped.describe(); // no loop step had begun yet
    EXPECT_EQ(stopped.toasts, QStringList{"已停止当前 Agent 循环"});

    const RunResult next = runPrompt(*c, "换个问题");
    ASSERT_EQ(next.messages.size(), 1) << next.describe();
    EXPECT_EQ(next.messages.front().value("body").toString(), "第二次的回答");
    // The late script must not turn up as a step of the next run either, which would happen if a
    // reply were credited to whichever run is active when it arrives.
    EXPECT_TRUE(next.messages.front().value("loopSteps").toList().isEmpty());
    EXPECT_EQ(documentPathCount(*c), pathsBefore); // the late script never ran
    EXPECT_EQ(plainRequests().size(), 2);
}

// Stopping ends the agent's run but does not interrupt the script the host is already executing.
// The step is shown as cancelled, yet the path the script draws afterwards remains in the
// document.
TEST_F(LegacyAgentTest, AStopDuringTheScriptLeavesWhatTheHostFinished) {
    // Stays busy for 600 ms before drawing, which leaves time for the stop to arrive while the
    // script runs. The path is therefore added after the stop, not before it.
    const char* slow = "const t = Date.now(); while (Date.now() - t < 600) {}\n"
                       "doc.addPath([[0, 0], [10, 0], [10, 10]], { closed: true }); return 1;";
    writeModel({streamMissing(),
                chatRule({}, QJsonObject{{"mode", "script"}, {"title", "慢脚本"}, {"code", slow}})});
    TeskController* c = startController();
    ASSERT_TRUE(c);
    const int pathsBefore = documentPathCount(*c);

    const RunResult stopped = collect(*c, [&] {
        c->sendPrompt(QStringLiteral("画一个三角形"));
        // Both conditions are needed: a call in flight alone could be another host request, and
        // the live step shows that the script's own step has begun.
        ASSERT_TRUE(waitFor(
            [&] { return c->hostLink()->callsInFlight() && c->agent()->liveLoopSteps().size() == 1; }));
        c->stopAgentLoop();
    });
    ASSERT_EQ(stopped.messages.size(), 1) << stopped.describe();
    const QVariantMap end = stopped.messages.front();
    EXPECT_EQ(end.value("title").toString(), "任务已手动停止");
    // On an empty list value(0) gives an invalid variant and then an empty map, so a missing step
    // fails the two comparisons below instead of reading past the end.
    const QVariantMap step = end.value("loopSteps").toList().value(0).toMap();
    EXPECT_EQ(step.value("tool").toString(), "execute_script");
    EXPECT_EQ(step.value("status").toString(), "cancelled");

    // collect waited until the host link was idle, so the script's outcome has arrived: the
    // stopped run dropped it (no result message, no second toast), and the change the host
    // finished stays in the document.
    EXPECT_EQ(stopped.toasts, QStringList{"已停止当前 Agent 循环"});
    EXPECT_EQ(documentPathCount(*c), pathsBefore + 1);
    EXPECT_FALSE(c->agent()->isRunning());
}

TEST_F(LegacyAgentTest, AFailedSecondCheckSendsTheModelBackToFixItsScript) {
    // The failing check is limited to one use. If it answered the check of the corrected script as
    // well, that would be sent back too and the run would not end here.
    QJsonObject failedReview = rule(
        QJsonObject{{"endpoint", "chat"}, {"user", "originalRequirement"}},
        QJsonObject{
            {"json", QJsonObject{{"passed", false},
                                 {"issues", QJsonArray{"三角形边长应为 20mm，实际为 10mm"}},
                                 {"fixInstruction", "请设置 undoPrevious: true 后重画边长 20mm 的三角形"}}}},
        1);
    failedReview.insert("name", "review");
    const QString bigger = "doc.addPath([[0, 0], [20, 0], [20, 20]], { closed: true }); return 1;";
    writeModel(
        {failedReview, streamMissing(),
         chatRule({}, QJsonObject{{"mode", "script"}, {"title", "画三角形"}, {"code", kTriangle}}),
         chatRule({},
                  QJsonObject{
                      {"mode", "script"}, {"title", "画三角形"}, {"code", bigger}, {"undoPrevious", true}})});
    TeskController* c = startController();
    ASSERT_TRUE(c);
    const int pathsBefore = documentPathCount(*c);
    const RunResult run = runPrompt(*c, "画一个边长 20mm 的三角形");
    ASSERT_EQ(run.messages.size(), 1) << run.describe();
    const QVariantMap done = run.messages.front();
    EXPECT_EQ(done.value("role").toString(), "assistant");
    EXPECT_EQ(done.value("capsuleCode").toString(), bigger);
    EXPECT_TRUE(done.value("meta").toString().endsWith(" · 已自动撤回上步"))
        << done.value("meta").toString().toStdString();
    // The first triangle was taken back before the corrected one was drawn.
    EXPECT_EQ(documentPathCount(*c), pathsBefore + 1);
    const QList<QJsonObject> sent = plainRequests();
    ASSERT_EQ(sent.size(), 2);
    // The check's finding has to be in the second agent request; without it the model would be
    // asked to correct something it knows nothing about.
    EXPECT_TRUE(QJsonDocument(sent[1]).toJson().contains("三角形边长应为 20mm"))
        << QJsonDocument(sent[1]).toJson().toStdString();
}

// With a picture attached, the automatic retry after an empty reply does not fall back to text. It
// sends a lighter copy of the picture, and when that also comes back empty the card offers a
// manual retry.
TEST_F(LegacyAgentTest, AnEmptyReplyKeepsThePictureSmallerThenOffersARetryWithIt) {
    const QJsonObject empty{{"kind", "error"}, {"code", "AI_EMPTY"}, {"message", "模型返回内容为空"}};
    writeModel({streamMissing(), faultRule(empty, 0)});
    TeskController* c = startController();
    ASSERT_TRUE(c);
    const QString picture = pastedPicture();
    const RunResult run = collect(
        *c, [&] { c->launchAgentForPrompt(QStringLiteral("照着参考图画"), c->activeThreadId(), picture); });
    ASSERT_EQ(run.messages.size(), 1) << run.describe();
    const QVariantMap end = run.messages.front();
    EXPECT_EQ(end.value("body").toString(),
              "模型返回内容为空\n（若当前云端识图通道波动，可点击下方「重试」或先「仅文字重试」）");
    EXPECT_EQ(run.toasts, QStringList{"模型返回内容为空"});
    EXPECT_TRUE(end.value("hasRetryImage").toBool());
    // The card keeps the picture as it was pasted, not the reduced copy, so a manual retry starts
    // again from the full one.
    EXPECT_EQ(end.value("retryImage").toString(), picture);
    EXPECT_EQ(end.value("loopSteps").toList().value(0).toMap().value("summary").toString(),
              "保留参考图（轻量档）自动重试");

    // The retry still showed the picture, re-encoded as a small JPEG at low detail.
    const QList<QJsonObject> chat = cloud_->recordedRequests("/ai/chat");
    ASSERT_EQ(chat.size(), 2);
    // Stays empty if no picture part is found, and then both comparisons below fail. Messages with
    // plain text are skipped by themselves, since a string read as an array has no elements.
    QJsonObject image;
    for (const QJsonValue& m : chat[1].value("body").toObject().value("messages").toArray())
        for (const QJsonValue& part : m.toObject().value("content").toArray())
            if (part.toObject().value("type").toString() == QLatin1String("image_url"))
                image = part.toObject().value("image_url").toObject();
    EXPECT_EQ(image.value("detail").toString(), "low");
    EXPECT_TRUE(image.value("url").toString().startsWith("data:image/jpeg;base64,"));
}

TEST_F(LegacyAgentTest, ACapsuleThreadStepRewritesThatCapsule) {
    writeModel({streamMissing(), chatRule({}, QJsonObject{{"mode", "chat"}, {"reply", "已看过胶囊"}})});
    TeskController* c = startController();
    ASSERT_TRUE(c);
    c->shelf()->upsertCapsule({{"id", "cap-box"}, {"name", "盒型刀线"}, {"code", "return 'box';"}},
                              "grp-local", "");
    // Opening the capsule makes its own thread active, and that thread's id is the capsule's id.
    // The prompt sent below is tied to the capsule in this way alone; its text never names it.
    c->openCapsuleThread(QStringLiteral("cap-box"));
    ASSERT_EQ(c->activeThreadId(), "cap-box");

    QStringList progress;
    // Serves as the connection's context: when it is destroyed, the connection ends with it. It is
    // declared after progress and so destroyed before it, which means the lambda cannot write to a
    // list that no longer exists.
    QObject scope;
    // The signal can come without a change of text, so a line equal to the last one is not added
    // again. The list then reads as the sequence of texts a user would have seen.
    QObject::connect(c->agent(), &AgentHarness::stateChanged, &scope, [&] {
        if (progress.isEmpty() || progress.last() != c->agent()->progressText())
            progress.append(c->agent()->progressText());
    });
    const RunResult run = runPrompt(*c, "把刀线改成 2mm");
    ASSERT_EQ(run.messages.size(), 1) << run.describe();
    // A capsule thread is a complex task: 18 steps.
    EXPECT_TRUE(progress.contains("第 1/18 步 · AI 正在改写胶囊「盒型刀线」..."))
        << progress.join(" | ").toStdString();
    const QVariantMap end = run.messages.front();
    EXPECT_FALSE(end.value("canApplyUpdate").toBool()); // no script ran
    EXPECT_FALSE(end.value("canSolidify").toBool());

    const QList<QJsonObject> sent = plainRequests();
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent[0].contains("activeCapsule")) << QJsonDocument(sent[0]).toJson().toStdString();
    EXPECT_TRUE(QJsonDocument(sent[0].value("activeCapsule").toObject()).toJson().contains("return 'box';"));
    // The shelf list is left out here as well, although this is no compact request: the model gets
    // the full code of the capsule it is to rewrite.
    EXPECT_FALSE(sent[0].value("loop").toObject().contains("availableCapsules"));
}

// An empty reply is retried once, and a usable reply in between renews that allowance. Two empty
// replies in a row would end the run, but here a tool call separates them.
TEST_F(LegacyAgentTest, EachGoodReplyEarnsAnotherEmptyReplyRetry) {
    const QJsonObject empty{{"kind", "error"}, {"code", "AI_EMPTY"}, {"message", "模型返回内容为空"}};
    writeModel({streamMissing(), faultRule(empty),
                chatRule({}, QJsonObject{{"mode", "tool"}, {"tool", "look_around"}}), faultRule(empty),
                chatRule({}, QJsonObject{{"mode", "chat"}, {"reply", "完成"}})});
    TeskController* c = startController();
    ASSERT_TRUE(c);
    const RunResult run = runPrompt(*c, "看看");
    ASSERT_EQ(run.messages.size(), 1) << run.describe();
    EXPECT_EQ(run.messages.front().value("body").toString(), "完成");
    QStringList tools;
    for (const QVariant& s : run.messages.front().value("loopSteps").toList())
        tools << s.toMap().value("tool").toString();
    EXPECT_EQ(tools, (QStringList{"compact_retry", "look_around", "compact_retry"}));
    QList<int> steps;
    for (const QJsonObject& r : plainRequests())
        steps << r.value("loop").toObject().value("step").toInt();
    // The first request comes back empty and its retry, still step 1, returns the tool call. Step
    // 2 repeats the pattern and ends with the answer. A retry never advances the step number.
    EXPECT_EQ(steps, (QList<int>{1, 1, 2, 2}));
}

// The model asks for the layers, the host reads them from the simulated document, and the findings
// travel back as the trace entry of the next request.
TEST_F(LegacyAgentTest, ARealToolsFindingsReachTheModelThroughTheLoopTrace) {
    writeModel({streamMissing(),
                chatRule({}, QJsonObject{{"mode", "tool"},
                                         {"tool", "inspect_context"},
                                         {"args", QJsonObject{{"include", QJsonArray{"layers"}}}},
                                         {"thought", "先看图层"}}),
                chatRule({}, QJsonObject{{"mode", "chat"}, {"reply", "有两个图层"}})});
    TeskController* c = startController();
    ASSERT_TRUE(c);
    const RunResult run = runPrompt(*c, "文档有几个图层");
    ASSERT_EQ(run.messages.size(), 1) << run.describe();
    const QVariantMap done = run.messages.front();
    EXPECT_EQ(done.value("body").toString(), "有两个图层");
    const QVariantList steps = done.value("loopSteps").toList();
    ASSERT_EQ(steps.size(), 1);
    EXPECT_EQ(steps[0].toMap().value("label").toString(), "探测文档");
    EXPECT_EQ(steps[0].toMap().value("thought").toString(), "先看图层");
    EXPECT_EQ(steps[0].toMap().value("status").toString(), "done");
    const QList<QJsonObject> sent = plainRequests();
    ASSERT_EQ(sent.size(), 2);
    const QJsonArray trace = sent[1].value("loop").toObject().value("loopTrace").toArray();
    ASSERT_EQ(trace.size(), 1);
    EXPECT_TRUE(trace[0].toObject().value("ok").toBool());
    EXPECT_EQ(trace[0].toObject().value("step").toInt(), 1);
    // The layer names of the simulated document are in what the model reads next.
    const QByteArray entry = QJsonDocument(trace[0].toObject()).toJson();
    // Neither the prompt nor the scripted replies contain this layer name, so it can only have
    // come from the document through the tool.
    EXPECT_TRUE(entry.contains("DieCut")) << entry.toStdString();
}

TEST_F(LegacyAgentTest, AScriptsOwnParametersCannotTurnItsChangeIntoARolledBackOne) {
    // The model's params reach the script as its "params" global; the agent's read-only marker
    // among them would make the host roll the change back while the run reports it as made.
    const QJsonObject params{{"__teskReadOnly", true}, {"size", 10}};
    // The second prompt needs two replies, because a script run as a tool is just one step and the
    // model has to speak again. A script given as the answer itself finishes the run without
    // another agent request.
    writeModel(
        {streamMissing(),
         chatRule(
             {{"user", "画个三角"}},
             QJsonObject{{"mode", "script"}, {"title", "画三角形"}, {"code", kTriangle}, {"params", params}}),
         chatRule({{"user", "用工具画三角"}},
                  QJsonObject{{"mode", "tool"},
                              {"tool", "execute_script"},
                              {"args", QJsonObject{{"code", kTriangle}, {"params", params}}}}),
         chatRule({{"user", "用工具画三角"}}, QJsonObject{{"mode", "chat"}, {"reply", "好了"}})});
    TeskController* c = startController();
    ASSERT_TRUE(c);
    const int pathsBefore = documentPathCount(*c);
    // The script as the model's answer, then as the tool's argument: each run adds its triangle.
    int added = 0;
    for (const char* prompt : {"画个三角", "用工具画三角"}) {
        SCOPED_TRACE(prompt);
        const RunResult run = runPrompt(*c, prompt);
        ASSERT_EQ(run.messages.size(), 1) << run.describe();
        EXPECT_EQ(run.messages.front().value("role").toString(), "assistant");
        // The counter goes up before it is added, so the first run expects one more path than at
        // the start and the second expects two. A change that was rolled back would leave the
        // count one short.
        EXPECT_EQ(documentPathCount(*c), pathsBefore + ++added);
    }
}

} // namespace
} // namespace tesk::desktop::testing

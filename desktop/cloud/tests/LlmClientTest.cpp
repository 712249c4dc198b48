// The model client's requests as the service receives them: the plain agent step (history
// window, capsule context, budgets, attachments, repair), the review, icon and transpile
// requests, and the client without a cloud account module.

#include "cloud/LlmClient.h"
#include "CloudTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace tesk::desktop::testing {
namespace {

// One entry of the chat history as the client takes it. An entry with log set is an execution
// record, which the history window leaves out.
QVariantMap msg(const QString& role, const QString& title, const QString& body, bool log = false) {
    return {{"role", role}, {"title", title}, {"body", body}, {"isExecutionLog", log}};
}

// Sends requests through a signed-in client to the running service and checks the bodies the
// service recorded, so the tests see what really went over the wire and not what the client meant
// to send.
class LlmClientTest : public CloudServiceTest {
protected:
    // Handed to the service when the base SetUp starts it, so it is in force before the account
    // signs in.
    QStringList extraArgs() const override { return {"--welcome-bonus", "1000000"}; }
    void SetUp() override {
        CloudServiceTest::SetUp();
        // After a fatal failure in the base there may be no service process to sign in to.
        if (HasFatalFailure()) return;
        cloudClient_ = signedInClient("quinn");
        llm_ = std::make_unique<LlmClient>(cloudClient_.get());
    }
    void TearDown() override {
        // llm_ was given a bare pointer to the account client, so it is destroyed before that
        // client, and both go before the service stops.
        llm_.reset();
        cloudClient_.reset();
        CloudServiceTest::TearDown();
    }

    // Runs one request and returns the body the service received for it.
    template <class Send> QJsonObject sent(const QString& pathSuffix, Send send) {
        // The count taken before sending tells this request apart from earlier ones to the same
        // path. Exactly one more record is expected afterwards, so a silent retry or a doubled
        // request fails the test.
        const qsizetype before = cloud_->recordedRequests(pathSuffix).size();
        bool done = false;
        LlmCompletionResult result;
        send([&](const LlmCompletionResult& r) {
            result = r;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        EXPECT_TRUE(result.ok) << result.code.toStdString() << " " << result.message.toStdString();
        const auto all = cloud_->recordedRequests(pathSuffix);
        EXPECT_EQ(all.size(), before + 1);
        // The checks above do not stop the function, so an empty record list gives an empty body
        // here instead of a call to last() on nothing.
        return all.isEmpty() ? QJsonObject() : all.last().value("body").toObject();
    }
    // The document summary, with one scene object, and the previous code "return 0;" are the same
    // in every call. Tests vary the rest, and can therefore check when the client leaves these
    // fixed values out.
    QJsonObject agentStep(const QString& instruction, const QVariantList& history,
                          const QVariantMap& capsule = {}, const QList<VisionAttachment>& attachments = {},
                          bool compact = false, const QString& previousError = {}) {
        return sent("/ai/chat", [&](LlmClient::CompletionCallback done) {
            llm_->requestAgentStep(
                instruction,
                {{"hasDocument", true}, {"sceneObjects", QVariantList{QVariantMap{{"ref", "#1"}}}}}, history,
                "return 0;", previousError, done, capsule, {}, attachments, compact);
        });
    }
    // The user message is the second one, and its text is itself JSON. The content is a plain
    // string, or an array of parts whose first part holds the text when attachments were given;
    // both forms are read here, so tests need not care which was sent.
    static QJsonObject userObject(const QJsonObject& body) {
        const QJsonValue content = body.value("messages").toArray().at(1).toObject().value("content");
        const QString text = content.isArray() ? content.toArray().at(0).toObject().value("text").toString()
                                               : content.toString();
        return QJsonDocument::fromJson(text.toUtf8()).object();
    }
    static QString systemPrompt(const QJsonObject& body) {
        return body.value("messages").toArray().at(0).toObject().value("content").toString();
    }

    std::unique_ptr<CloudAccountClient> cloudClient_;
    std::unique_ptr<LlmClient> llm_;
};

TEST_F(LlmClientTest, FreeChatBudgetsAndHistoryWindow) {
    QVariantList history;
    for (int i = 0; i < 12; ++i)
        history << msg(i % 2 ? "assistant" : "user", QStringLiteral("t%1").arg(i),
                       QString(500, QChar('a' + i)));
    // The same text as the instruction, apart from the spaces around it. The client must see it as
    // a repeat and drop it, which is why the window below ends at t11 and not at this entry.
    history << msg("user", "我", "  加刀线  ");
    const QJsonObject body = agentStep("加刀线", history);
    EXPECT_EQ(body.value("maxTokens").toInt(), 12288);
    EXPECT_TRUE(systemPrompt(body).startsWith("你是「岚舟胶囊」桌面原生设计引擎"));
    const QJsonObject user = userObject(body);
    EXPECT_EQ(user.value("instruction").toString(), "加刀线");
    const QJsonArray window = user.value("history").toArray();
    ASSERT_EQ(window.size(), 8); // the repeated instruction is left out
    EXPECT_EQ(window.last().toObject().value("title").toString(), "t11");
    // Each body was 500 characters long, and the normal window cuts it to 320.
    EXPECT_EQ(window.first().toObject().value("body").toString().size(), 320);
    EXPECT_TRUE(user.value("docSummary").toObject().contains("sceneObjects"));
    // Optional keys are absent when they have nothing to say, not sent empty. previousCode is
    // missing although agentStep passes "return 0;", because it goes along only with a previous
    // error.
    for (const char* key : {"activeCapsule", "previousCode", "previousError", "repairNotice",
                            "compactOutputNotice", "visualAttachments", "loop"})
        EXPECT_FALSE(user.contains(key)) << key;

    // The compact retry shrinks the history to 4 entries of 180 characters but raises the output
    // budget from 12288 to 14336. Scene objects stay in the summary here; with a capsule they are
    // dropped.
    const QJsonObject compact = agentStep("加刀线", history, {}, {}, true);
    EXPECT_EQ(compact.value("maxTokens").toInt(), 14336);
    const QJsonObject cu = userObject(compact);
    EXPECT_EQ(cu.value("history").toArray().size(), 4);
    EXPECT_EQ(cu.value("history").toArray().first().toObject().value("body").toString().size(), 180);
    EXPECT_TRUE(cu.value("compactOutputNotice").toString().startsWith("【精简重试模式】"));
    EXPECT_TRUE(cu.value("docSummary").toObject().contains("sceneObjects"));
}

// Eight entries go in and three come out. The assistant notice, the cloud service error, the
// system line, the execution log and the repeated instruction are dropped, while the script error
// stays under the role "assistant".
TEST_F(LlmClientTest, WindowDropsNoticesTurnsErrorsIntoAssistantAndKeepsTheLastScript) {
    QVariantList history{msg("user", "我", "先做一版"), msg("assistant", "未识别到具体指令", "x"),
                         msg("error", "AI 云端服务提示", "余额不足"), msg("error", "脚本失败", "出错了"),
                         msg("system", "已撤销", "y")};
    QVariantMap withCode = msg("assistant", "外扩", "done");
    // Longer than the 2400 characters that lastExecutedScript keeps, so the cut shows.
    withCode["capsuleCode"] = QString(3000, 'c');
    withCode["runParams"] = QVariantMap{{"offsetMm", 3}};
    withCode["applied"] = true;
    withCode["changeSummary"] = "加了参数";
    history << withCode << msg("assistant", "执行记录", "log", true);
    // The attachment note on the second line is not part of the instruction. This entry must still
    // count as a repeat of "再大一点", or it would appear as a fourth title.
    history << msg("user", "我", "再大一点\n[已附带 1 张剪贴板参考图]");
    const QJsonObject user = userObject(agentStep("再大一点", history, {}, {}, false, "ReferenceError: x"));
    const QJsonArray window = user.value("history").toArray();
    QStringList roles, titles;
    for (const QJsonValue& v : window) {
        roles << v.toObject().value("role").toString();
        titles << v.toObject().value("title").toString();
    }
    EXPECT_EQ(titles, (QStringList{"我", "脚本失败", "外扩"}));
    EXPECT_EQ(roles, (QStringList{"user", "assistant", "assistant"}));
    EXPECT_EQ(window.last().toObject().value("status").toString(), "已应用到胶囊");
    EXPECT_EQ(window.last().toObject().value("changeSummary").toString(), "加了参数");
    const QJsonObject last = user.value("lastExecutedScript").toObject();
    EXPECT_EQ(last.value("code").toString().size(), 2400);
    EXPECT_EQ(last.value("params").toObject().value("offsetMm").toInt(), 3);
    // With an error present, the previous code and the repair notice are sent as well. The notice
    // is compared with the client's own function, so rewording it does not break this test.
    EXPECT_EQ(user.value("previousError").toString(), "ReferenceError: x");
    EXPECT_EQ(user.value("previousCode").toString(), "return 0;");
    EXPECT_EQ(user.value("repairNotice").toString(), repairNotice());
}

TEST_F(LlmClientTest, CapsuleThreadSendsTheCapsuleWithItsBudget) {
    // No revision is given, and the client must fill in 1. displayName and paramsSchema arrive
    // under the names "name" and "currentParamsSchema".
    const QVariantMap capsule{{"id", "cap-1"},
                              {"displayName", "外扩刀线"},
                              {"code", "return 1;"},
                              {"paramsSchema", QVariantList{QVariantMap{{"key", "offsetMm"}}}}};
    QVariantMap run = msg("assistant", "试跑", "ok");
    // In free chat this field would produce lastExecutedScript. In a capsule thread it must not,
    // since the capsule's own code is already the context.
    run["capsuleCode"] = "return 2;";
    const QJsonObject body = agentStep("改成 5mm", {run}, capsule);
    EXPECT_EQ(body.value("maxTokens").toInt(), 14336);
    EXPECT_TRUE(systemPrompt(body).startsWith("你是「岚舟胶囊」插件工坊的专属胶囊开发架构师"));
    const QJsonObject user = userObject(body);
    const QJsonObject active = user.value("activeCapsule").toObject();
    EXPECT_EQ(active.value("revision").toInt(), 1);
    EXPECT_EQ(active.value("name").toString(), "外扩刀线");
    EXPECT_EQ(active.value("currentParamsSchema").toArray().size(), 1);
    EXPECT_FALSE(user.contains("lastExecutedScript"));
    const QJsonObject compact = userObject(agentStep("改成 5mm", {run}, capsule, {}, true));
    EXPECT_FALSE(compact.value("docSummary").toObject().contains("sceneObjects"));
}

// Having attachments at all selects the part array and the larger budget, even if none carries an
// image. Two empty ones therefore give a single text part and no visualAttachments.
TEST_F(LlmClientTest, AttachmentsMakeAPartArrayEvenWithoutImages) {
    const QJsonObject body =
        agentStep("看看", {}, {}, {VisionAttachment{{}, {}, {}}, VisionAttachment{{}, {}, {}}});
    EXPECT_EQ(body.value("maxTokens").toInt(), 14336);
    const QJsonArray parts = body.value("messages").toArray().at(1).toObject().value("content").toArray();
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts.at(0).toObject().value("type").toString(), "text");
    EXPECT_FALSE(userObject(body).contains("visualAttachments"));

    const QJsonObject withImage =
        agentStep("看看", {}, {}, {VisionAttachment{"data:image/png;base64,iVBORw0KGgo=", "选区截图", {}}});
    const QJsonArray p2 = withImage.value("messages").toArray().at(1).toObject().value("content").toArray();
    ASSERT_EQ(p2.size(), 2);
    // The attachment leaves its last field empty, and the agent step then asks for "auto"; the
    // review request below asks for "low" in the same case.
    EXPECT_EQ(p2.at(1).toObject().value("image_url").toObject().value("detail").toString(), "auto");
    EXPECT_EQ(userObject(withImage).value("visualAttachments").toArray(), QJsonArray{"选区截图"});
}

// What the model reads of a designer's text is cut to its length by whole characters: an emoji
// across a cut is left out, not sent as half of itself (which arrives as a replacement mark).
TEST_F(LlmClientTest, RequestTextsAreCutBeforeAnEmojiRatherThanThroughIt) {
    // One character to the reader but two QChars, so a cut by length can fall between its halves.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xA8");
    // The window's limit is 320: 319 characters fill all but one place, and the emoji would need
    // two. The whole emoji goes and 319 remain. The second entry repeats the instruction and is
    // dropped, leaving a window of one.
    const QVariantList history{msg("user", "t0", QString(319, QChar(u'线')) + emoji + QStringLiteral("尾")),
                               msg("user", "我", "加刀线")};
    const QJsonArray window = userObject(agentStep("加刀线", history)).value("history").toArray();
    ASSERT_EQ(window.size(), 1);
    EXPECT_EQ(window.first().toObject().value("body").toString(), QString(319, QChar(u'线')));

    const QJsonObject icon = sent("/ai/chat", [&](auto done) {
        // Same arrangement for the icon request: the emoji straddles positions 80, 240 and 1400,
        // so 79, 239 and 1399 characters are left.
        llm_->requestCapsuleIcon(QString(79, QChar(u'名')) + emoji, QString(239, QChar(u'说')) + emoji,
                                 QString(1399, QChar('x')) + emoji, done);
    });
    const QJsonObject iconUser = userObject(icon);
    EXPECT_EQ(iconUser.value("name").toString(), QString(79, QChar(u'名')));
    EXPECT_EQ(iconUser.value("desc").toString(), QString(239, QChar(u'说')));
    EXPECT_EQ(iconUser.value("codeSnippet").toString(), QString(1399, QChar('x')));
}

TEST_F(LlmClientTest, ReviewIconAndTranspileRequests) {
    const QJsonObject review = sent("/ai/chat", [&](auto done) {
        llm_->requestExecutionReview("把 01 改成 02", {{"scriptResult", "ok"}}, done);
    });
    EXPECT_EQ(review.value("maxTokens").toInt(), 1024);
    EXPECT_TRUE(systemPrompt(review).startsWith("你是「岚舟胶囊」印前与平面设计执行结果的独立质检员。"));
    // Without screenshots the content stays a plain string; with one, as in the next request, it
    // becomes a part array and the budget doubles to 2048.
    EXPECT_TRUE(review.value("messages").toArray().at(1).toObject().value("content").isString());

    const QJsonObject reviewShots = sent("/ai/chat", [&](auto done) {
        llm_->requestExecutionReview("x", {}, done, {VisionAttachment{"data:image/png;base64,AA==", "", ""}});
    });
    EXPECT_EQ(reviewShots.value("maxTokens").toInt(), 2048);
    const QJsonArray parts =
        reviewShots.value("messages").toArray().at(1).toObject().value("content").toArray();
    ASSERT_EQ(parts.size(), 2);
    EXPECT_EQ(parts.at(1).toObject().value("image_url").toObject().value("detail").toString(), "low");

    const QJsonObject icon = sent("/ai/chat", [&](auto done) {
        // The name is cut from 100 characters to 80, the description is trimmed, and code made
        // only of comments leaves an empty snippet.
        llm_->requestCapsuleIcon(QString(100, QChar(u'名')), "  说明  ", "// 只有注释\n/* 还有 */", done);
    });
    EXPECT_EQ(icon.value("maxTokens").toInt(), 2048);
    const QJsonObject iconUser = userObject(icon);
    EXPECT_EQ(iconUser.value("name").toString().size(), 80);
    EXPECT_EQ(iconUser.value("desc").toString(), "说明");
    EXPECT_EQ(iconUser.value("codeSnippet").toString(), "");

    // Five characters of comment and line break plus 1995 make exactly 2000, the longest source
    // that is sent untouched. One more character makes 2001, and the comment is stripped: 1995
    // times "x" and the "y" remain.
    const QString exact = "// c\n" + QString(1995, 'x');
    ASSERT_EQ(exact.size(), 2000);
    const QJsonObject spec = sent("/ai/transpile", [&](auto done) {
        llm_->requestJsxSpec(exact, "刀线", "die.jsx", {{"detectedApis", QStringList{"pathItems"}}}, done);
    });
    EXPECT_EQ(spec.value("maxTokens").toInt(), 4096);
    EXPECT_EQ(userObject(spec).value("originalJsx").toString(), exact);
    EXPECT_EQ(userObject(spec).value("detectedApis").toArray(), QJsonArray{"pathItems"});
    const QJsonObject spec2 = sent(
        "/ai/transpile", [&](auto done) { llm_->requestJsxSpec(exact + "y", "刀线", "die.jsx", {}, done); });
    EXPECT_EQ(userObject(spec2).value("originalJsx").toString(), QString(1995, 'x') + "y");

    const QJsonObject port = sent("/ai/transpile", [&](auto done) {
        // The precheck's hasAlt reaches the model as hasScriptUi, while tier keeps its name. The
        // final true asks for the compact form, which adds the notice checked below.
        llm_->requestJsxTranspile("app.activeDocument.artboards; // 导出", "导出", "export.jsx",
                                  {{"tier", "B"}, {"hasAlt", true}}, done, true);
    });
    EXPECT_EQ(port.value("maxTokens").toInt(), 8192);
    const QJsonObject portUser = userObject(port);
    EXPECT_EQ(portUser.value("localPrecheck").toObject().value("tier").toString(), "B");
    EXPECT_TRUE(portUser.value("localPrecheck").toObject().value("hasScriptUi").toBool());
    EXPECT_TRUE(portUser.value("compactOutputNotice").toString().startsWith("【精简模式】"));
    EXPECT_TRUE(systemPrompt(port).contains("【画板、导出与 PDF】"));

    const QJsonObject synth = sent("/ai/transpile", [&](auto done) {
        // Synthesis starts from a spec and gets no source text, yet its system prompt must still
        // carry the section on die lines and geometry.
        llm_->requestJsxSynthesis({{"status", "spec"}}, "刀线", "die.jsx", {}, done, true);
    });
    EXPECT_TRUE(userObject(synth).value("synthesisRule").toString().startsWith("【紧凑重试模式】"));
    EXPECT_TRUE(systemPrompt(synth).contains("【刀线、蒙版、去重与几何引擎】"));
}

// Without an account client there is nothing to send, so both entry points report the failure
// before they return. No event loop runs here, and the counter would stay behind if either
// callback were deferred. A status of 0 marks a result without any HTTP answer.
TEST(LlmClientWithoutCloud, AnswersAtOnce) {
    LlmClient llm(nullptr);
    int calls = 0;
    llm.callHostedEndpoint("/api/products/tesk/ai/chat", {}, 1, 1, [&](const LlmCompletionResult& r) {
        ++calls;
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.message, "云端账户模块未初始化");
        EXPECT_EQ(r.httpStatus, 0);
    });
    EXPECT_EQ(calls, 1);
    HostedAiStreamCallbacks cb;
    cb.onComplete = [&](const HostedAiStreamResult& r) {
        ++calls;
        EXPECT_EQ(r.message, "云端账户模块未初始化");
    };
    // The returned handle is empty because no stream was started; onComplete has already run by
    // then, which brings the count to 2.
    EXPECT_FALSE(static_cast<bool>(llm.streamAgentStep({}, {}, 1, {}, 1, std::move(cb))));
    EXPECT_EQ(calls, 2);
}

} // namespace
} // namespace tesk::desktop::testing

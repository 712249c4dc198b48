// Hosted model calls against the real service with a scripted model: plain and streamed
// answers with tool calls, reasoning and usage, the charge booked before the caller hears of
// it, and every failure path (service errors, HTTP errors, cut, dropped, silent and flooding streams,
// missing endpoint, 401, no login, abort) with its code and Chinese text.

#include "CloudTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSignalSpy>

#include <utility>

namespace tesk::desktop::testing {
namespace {

const QString kChat = QStringLiteral("/api/products/tesk/ai/chat");
const QString kStream = QStringLiteral("/api/products/tesk/ai/agent-stream");

// Builds the service's script, in which a marker in the user message picks the behaviour. A test
// therefore chooses its answer or fault by the text it sends, and a new behaviour needs a rule
// here with a marker of its own.
QByteArray modelScript() {
    QString big;
    // One round adds four characters, so 20000 rounds make 80000, and the last one (19999 % 10)
    // ends the text with "刀线9;". HugeStreamedAnswerArrivesWhole relies on both.
    for (int i = 0; i < 20000; ++i)
        big += QStringLiteral("刀线%1;").arg(i % 10);
    QJsonObject root{{"model", "tesk-script"}};
    // Without an endpoint a rule answers plain and streamed calls alike, which lets the two
    // failure suites share HTTP_503, LONG_ERROR_BODY, SILENT and DROPPED.
    const auto rule = [](const char* marker, QJsonObject reply, const char* endpoint = "any") {
        return QJsonObject{{"name", marker},
                           {"match", QJsonObject{{"user", marker}, {"endpoint", endpoint}}},
                           {"reply", reply}};
    };
    // The blanks round the HTTP_503 message are part of the test: both suites expect the text to
    // start without them. PLAIN_SERVICE_FAIL differs from HTTP_503 in that its error comes inside
    // an answer with status 200.
    QJsonArray rules{
        rule("PLAIN_OK",
             {{"json", QJsonObject{{"mode", "chat"}, {"reply", "好"}}},
              {"usage",
               QJsonObject{{"promptTokens", 1200}, {"completionTokens", 300}, {"cacheHitTokens", 100}}}}),
        rule("PLAIN_FENCED", {{"content", "```json\n{\"mode\":\"script\",\"code\":\"return 1;\"}\n```"}}),
        rule("PLAIN_WORDS", {{"content", "这里没有任何结构化结果"}}),
        rule(
            "PLAIN_SERVICE_FAIL",
            {{"fault", QJsonObject{{"kind", "error"}, {"code", "AI_TRUNCATED"}, {"message", "输出被截断"}}}}),
        rule("HTTP_503", {{"fault", QJsonObject{{"status", 503},
                                                {"body", QJsonObject{{"success", false},
                                                                     {"code", "UPSTREAM_BUSY"},
                                                                     {"message", "  上游繁忙  "}}}}}}),
        // 2000 Chinese characters: 6000 bytes, more than a failed stream keeps for its message.
        rule("LONG_ERROR_BODY",
             {{"fault", QJsonObject{{"status", 503},
                                    {"body", QJsonObject{{"success", false},
                                                         {"code", "UPSTREAM_BUSY"},
                                                         {"message", QString(2000, u'忙')}}}}}}),
        rule("PLAIN_CUT", {{"json", QJsonObject{{"mode", "chat"}}}, {"fault", QJsonObject{{"kind", "cut"}}}}),
        rule("SILENT", {{"content", "开始"}, {"fault", QJsonObject{{"kind", "silence"}}}}),
        rule("DROPPED", {{"content", "开始"}, {"fault", QJsonObject{{"kind", "drop"}}}}),
        rule("STREAM_TOOLS",
             {{"thinking", "先看选区"},
              {"content", "我来加刀线"},
              {"chunk", 2},
              {"toolCalls",
               QJsonArray{QJsonObject{
                   {"id", "call_a"},
                   {"name", "execute_script"},
                   {"arguments", QJsonObject{{"title", "外扩 3mm"}, {"code", "return {ok:true};"}}}}}},
              {"usage", QJsonObject{{"promptTokens", 900},
                                    {"completionTokens", 200},
                                    {"cacheHitTokens", 50},
                                    {"reasoningTokens", 40}}}},
             "agent-stream"),
        rule("STREAM_ERROR",
             {{"content", "半"},
              {"fault",
               QJsonObject{{"kind", "error"}, {"code", "AI_EMPTY"}, {"message", "模型没有给出结果"}}}},
             "agent-stream"),
        rule("STREAM_CUT_TEXT", {{"content", "已完成"}, {"fault", QJsonObject{{"kind", "cut"}}}},
             "agent-stream"),
        rule("STREAM_CUT_EMPTY", {{"fault", QJsonObject{{"kind", "cut"}}}}, "agent-stream"),
        rule("STREAM_BIG", {{"content", big}, {"chunk", 500}}, "agent-stream"),
        // A long answer coming piece by piece: time enough to stop it half-way.
        rule("STREAM_SLOW", {{"content", QString(400, u'刀')}, {"chunk", 4}, {"delayMs", 100}},
             "agent-stream"),
        // One line of 12 MiB that never ends: more than the client holds for one event.
        rule("STREAM_FLOOD",
             {{"content", "开始"}, {"fault", QJsonObject{{"kind", "flood"}, {"bytes", 12 << 20}}}},
             "agent-stream"),
    };
    root.insert("rules", rules);
    // Answers a prompt that carries no marker, such as the picture and the long agent loop further
    // down. It is plain text and not JSON, so tests that end here can't count on an ok result.
    root.insert("fallback", QJsonObject{{"content", "fallback"}});
    return QJsonDocument(root).toJson();
}

// Wraps the text, as a rule a marker, as the user message after a fixed system message.
QJsonArray conversation(const QString& userText) {
    return {QJsonObject{{"role", "system"}, {"content", "测试"}},
            QJsonObject{{"role", "user"}, {"content", userText}}};
}

// Starts a test signed in and with the wallet already read, so that a balance taken at its
// beginning is a sound base for "before minus cost". The helpers plain() and stream() run one call
// to its end and check that it completed exactly once.
class HostedAiTest : public CloudServiceTest {
protected:
    QByteArray script() const override { return modelScript(); }
    void SetUp() override {
        CloudServiceTest::SetUp();
        // signedInClient() uses cloud_, so there is no going on when the service did not start.
        if (HasFatalFailure()) return;
        client_ = signedInClient("pat");
        bool fetched = false;
        client_->fetchProfile(
            [&](bool, const QString&) { fetched = true; }); // the wallet as the service holds it
        ASSERT_TRUE(waitUntil([&] { return fetched; }));
    }
    void TearDown() override {
        // The client goes while its service, its folders and its environment variables are still
        // there.
        client_.reset();
        CloudServiceTest::TearDown();
    }

    // Sends one plain call and turns its callback into a return value. The callback writes to
    // locals of this function, which stay alive while waitUntil spins the event loop.
    HostedAiResponse plain(const QString& marker, int timeoutMs = 15000) {
        HostedAiResponse out;
        int calls = 0;
        client_->postHostedAi(kChat, conversation(marker), 1024, timeoutMs, [&](const HostedAiResponse& r) {
            out = r;
            ++calls;
        });
        EXPECT_TRUE(waitUntil([&] { return calls > 0; }));
        // One more pass of the event loop gives a second, unwanted callback the chance to show up
        // before the count is checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, 1);
        return out;
    }

    // Keeps what the callbacks delivered apart from the final result, so that a test can compare
    // the pieces, joined in order, with the whole.
    struct StreamRun {
        HostedAiStreamResult result;
        int completions = 0;
        QString thinking, content;
        QStringList starts, deltas, done;
        QString meta;
    };
    // Runs one streamed call to its completion and returns a copy of all it delivered. The
    // callbacks share ownership of the record, so one that came after the return would still write
    // to live memory.
    StreamRun stream(const QString& marker, int timeoutMs = 15000, const QString& path = kStream) {
        auto run = std::make_shared<StreamRun>();
        HostedAiStreamCallbacks cb;
        cb.onMeta = [run](const QString& m) { run->meta = m; };
        cb.onThinkingDelta = [run](const QString& t) { run->thinking += t; };
        cb.onContentDelta = [run](const QString& t) { run->content += t; };
        cb.onToolCallStart = [run](const QString& id, const QString& name) {
            run->starts << id + ":" + name;
        };
        cb.onToolCallDelta = [run](const QString& id, const QString& d) { run->deltas << id + ":" + d; };
        cb.onToolCallDone = [run](const AgentStreamToolCall& c) { run->done << c.id + ":" + c.name; };
        cb.onComplete = [run](const HostedAiStreamResult& r) {
            run->result = r;
            ++run->completions;
        };
        // The blanks round "low" must not reach the service, and the empty tool list must not be
        // sent at all; the test of the streamed step checks both in the recorded request.
        client_->postHostedAiStream(path, conversation(marker), {}, 4096, " low ", timeoutMs, std::move(cb));
        EXPECT_TRUE(waitUntil([&] { return run->completions > 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(run->completions, 1);
        return *run;
    }

    std::unique_ptr<CloudAccountClient> client_;
};

// The balance is read inside the callback, because reading it after the wait could not tell
// whether the charge was booked before or after the caller was told. The three balances must
// agree: the one in the answer, the one seen by the caller, and the old one less the cost.
TEST_F(HostedAiTest, PlainAnswerIsChargedBeforeTheCallerHearsOfIt) {
    const int before = client_->balanceMilliYuan();
    QSignalSpy wallet(client_.get(), &CloudAccountClient::walletChanged);
    int balanceSeenByCaller = -1;
    HostedAiResponse r;
    bool done = false;
    client_->postHostedAi(kChat, conversation("PLAIN_OK"), 2048, 15000, [&](const HostedAiResponse& res) {
        balanceSeenByCaller = client_->balanceMilliYuan();
        r = res;
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.json.value("mode").toString(), "chat");
    EXPECT_EQ(r.model, "tesk-script");
    EXPECT_EQ(r.promptTokens, 1200);
    EXPECT_EQ(r.completionTokens, 300);
    EXPECT_EQ(r.cacheHitTokens, 100);
    EXPECT_GT(r.costMilliYuan, 0);
    EXPECT_EQ(r.balanceMilliYuan, before - r.costMilliYuan);
    EXPECT_EQ(balanceSeenByCaller, r.balanceMilliYuan);
    // One paid answer means one change signal, not one for the balance and another for the usage.
    EXPECT_EQ(wallet.size(), 1);
    EXPECT_EQ(client_->hostedModel(), "tesk-script");
    EXPECT_GT(r.elapsedMs, 0.0);

    const auto sent = cloud_->recordedRequests(kChat);
    ASSERT_EQ(sent.size(), 1);
    const QJsonObject body = sent.at(0).value("body").toObject();
    EXPECT_EQ(body.value("maxTokens").toInt(), 2048);
    // keys() comes sorted, so comparing the whole list also proves that no further field was sent.
    EXPECT_EQ(body.keys(), (QStringList{"maxTokens", "messages"}));
}

// A paid answer that arrives after the designer signed out is still handed to its caller, but
// its balance and usage belong to a session that is gone: nothing lands in the signed-out
// wallet and the session file is not written back. The sign-out comes with the answer's first
// words, so the service has taken the call and its charge is still to be read.
TEST_F(HostedAiTest, AnAnswerArrivingAfterASignOutChargesNobody) {
    // With an empty wallet to begin with, the zero expected after the sign-out would prove
    // nothing.
    ASSERT_GT(client_->balanceMilliYuan(), 0);
    auto completions = std::make_shared<int>(0);
    auto ok = std::make_shared<bool>(false);
    HostedAiStreamCallbacks cb;
    CloudAccountClient* client = client_.get();
    cb.onContentDelta = [client](const QString&) {
        // Text comes in several pieces ("chunk" is 2), so the check keeps the later ones from
        // signing out again.
        if (client->isLoggedIn()) client->logout();
    };
    cb.onComplete = [completions, ok](const HostedAiStreamResult& r) {
        ++*completions;
        *ok = r.ok;
    };
    client_->postHostedAiStream(kStream, conversation("STREAM_TOOLS"), {}, 1024, {}, 15000, std::move(cb));
    ASSERT_TRUE(waitUntil([&] { return *completions > 0; }));
    EXPECT_TRUE(*ok); // the service did answer, and charged the session it was asked in
    EXPECT_FALSE(client_->isLoggedIn());
    EXPECT_EQ(client_->balanceMilliYuan(), 0);
    EXPECT_EQ(client_->todaySpendMilliYuan(), 0);
    EXPECT_FALSE(QFile::exists(sessionPath()));
    // Nor is a balance a paid image answer reports after the sign-out.
    client_->setBalanceMilliYuan(4200);
    EXPECT_EQ(client_->balanceMilliYuan(), 0);
    EXPECT_FALSE(QFile::exists(sessionPath()));
}

// A refusal (401) of a call sent in a session the designer has since left and signed in again
// after belongs to that old session: the new one stays signed in, with its session file.
TEST_F(HostedAiTest, ARefusalOfAnOldSessionLeavesTheNextSignedIn) {
    // The second login is made at the service directly, so client_ and login_ still belong to the
    // first session. Revoking login_'s refresh token then ends that session and leaves the tokens
    // in next valid.
    const Login next = cloud_->login(QStringLiteral("pat"));
    ASSERT_TRUE(next.ok);
    // The session the calls go out in is revoked by the service, so both are refused with 401.
    ASSERT_EQ(tesk::cloud::testing::postJson(
                  cloud_->url("/api/platform/desktop/logout"),
                  {{"client_id", "tesk-desktop"}, {"refresh_token", login_.refreshToken}})
                  .status,
              200);
    int plainCalls = 0, streamCalls = 0;
    HostedAiResponse plainResult;
    HostedAiStreamResult streamResult;
    client_->postHostedAi(kChat, conversation("PLAIN_OK"), 1024, 15000, [&](const HostedAiResponse& r) {
        plainResult = r;
        ++plainCalls;
    });
    HostedAiStreamCallbacks cb;
    cb.onComplete = [&](const HostedAiStreamResult& r) {
        streamResult = r;
        ++streamCalls;
    };
    client_->postHostedAiStream(kStream, conversation("STREAM_TOOLS"), {}, 1024, {}, 15000, std::move(cb));
    // Signed out and in again before either answer is read.
    client_->logout();
    client_->applyTokenResponse(next.reply);
    ASSERT_TRUE(client_->isLoggedIn());
    // The event loop runs again only from here on, so both refusals are handled when the client
    // already holds the new session. A client that signed out on any 401 would fail the checks
    // below.
    ASSERT_TRUE(waitUntil([&] { return plainCalls > 0 && streamCalls > 0; }));
    EXPECT_EQ(plainResult.httpStatus, 401);
    EXPECT_EQ(streamResult.httpStatus, 401);
    EXPECT_TRUE(client_->isLoggedIn());
    EXPECT_TRUE(QFile::exists(sessionPath()));
}

// The model's reply is text with a fenced block in it, and the object inside the fence must come
// out as the parsed answer.
TEST_F(HostedAiTest, FencedJsonInTheTextIsTheAnswer) {
    const HostedAiResponse r = plain("PLAIN_FENCED");
    ASSERT_TRUE(r.ok) << r.code.toStdString();
    EXPECT_EQ(r.json.value("code").toString(), "return 1;");
}

// What a failing plain call must report. messageStart is compared as a prefix, so text after it
// may vary, and a status of 0 stands for a call that ended without an HTTP answer.
struct PlainFailure {
    const char* marker;
    const char* code;
    const char* messageStart;
    int status;
};

void PrintTo(const PlainFailure& f, std::ostream* os) {
    *os << f.marker;
}

// The fixture already descends from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class PlainFailureTest : public HostedAiTest, public ::testing::WithParamInterface<PlainFailure> {};

// Checks the failure as the caller sees it and then the money twice, first as the client shows it
// and then as the service holds it. The short timeout of 1500 ms is what ends the SILENT case; the
// other cases end by themselves.
TEST_P(PlainFailureTest, EndsWithCodeAndTextAndChargesNothing) {
    const int before = client_->balanceMilliYuan();
    const HostedAiResponse r = plain(GetParam().marker, 1500);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.code, GetParam().code);
    EXPECT_TRUE(r.message.startsWith(QString::fromUtf8(GetParam().messageStart))) << r.message.toStdString();
    EXPECT_EQ(r.httpStatus, GetParam().status);
    EXPECT_EQ(client_->balanceMilliYuan(), before);
    EXPECT_TRUE(client_->isLoggedIn());
    // The service's own wallet agrees: a call that answered nothing usable cost nothing there.
    // (Only where the service answered; a call the client gave up is released when the service
    // notices the closed connection, which a later request may overtake.)
    if (GetParam().status == 0) return;
    bool fetched = false;
    client_->fetchProfile([&](bool, const QString&) { fetched = true; });
    ASSERT_TRUE(waitUntil([&] { return fetched; }));
    EXPECT_EQ(client_->balanceMilliYuan(), before);
}

// A status of 200 does not mean success here: words without JSON, an error inside the answer and a
// body cut off half-way all arrive with it. In LONG_ERROR_BODY the plain call still reads the
// service's code out of the long body, where the streamed call has to fall back to a general text.
INSTANTIATE_TEST_SUITE_P(
    Faults, PlainFailureTest,
    ::testing::Values(PlainFailure{"PLAIN_WORDS", "EMPTY_CONTENT",
                                   "云端 AI 返回内容为空或未包含有效 JSON，本次未扣费，请重试。", 200},
                      PlainFailure{"PLAIN_SERVICE_FAIL", "AI_TRUNCATED", "输出被截断", 200},
                      PlainFailure{"HTTP_503", "UPSTREAM_BUSY", "上游繁忙", 503},
                      PlainFailure{"LONG_ERROR_BODY", "UPSTREAM_BUSY", "忙忙忙", 503},
                      PlainFailure{"PLAIN_CUT", "INVALID_JSON", "云端 AI 返回了无法解析的数据", 200},
                      PlainFailure{"SILENT", "", "云端 AI 响应超时，本次未扣费，请重试。", 0},
                      PlainFailure{"DROPPED", "", "连接岚舟胶囊云端 AI 服务失败：与云服务的连接被意外断开",
                                   0}),
    [](const ::testing::TestParamInfo<PlainFailure>& info) { return std::string(info.param.marker); });

// Follows one full step from the request to the wallet. The pieces gathered by the callbacks must
// equal the text in the result, and the tool call must be announced, filled and finished under the
// same id.
TEST_F(HostedAiTest, StreamedStepWithReasoningToolCallAndUsage) {
    const int before = client_->balanceMilliYuan();
    const StreamRun run = stream("STREAM_TOOLS");
    const HostedAiStreamResult& r = run.result;
    ASSERT_TRUE(r.ok) << r.code.toStdString() << " " << r.message.toStdString();
    EXPECT_EQ(run.meta, "tesk-script");
    EXPECT_EQ(run.thinking, "先看选区");
    EXPECT_EQ(run.content, "我来加刀线");
    EXPECT_EQ(r.thinking, run.thinking);
    EXPECT_EQ(r.content, run.content);
    EXPECT_EQ(run.starts, (QStringList{"call_a:execute_script"}));
    EXPECT_FALSE(run.deltas.isEmpty());
    EXPECT_EQ(run.done, (QStringList{"call_a:execute_script"}));
    ASSERT_EQ(r.toolCalls.size(), 1);
    EXPECT_EQ(r.toolCalls.at(0).arguments.value("title").toString(), "外扩 3mm");
    // The raw arguments are compared after parsing, since key order and spacing of the text are
    // free to differ from the object.
    EXPECT_EQ(QJsonDocument::fromJson(r.toolCalls.at(0).argumentsRaw.toUtf8()).object(),
              r.toolCalls.at(0).arguments);
    EXPECT_EQ(r.finishReason, "tool_calls");
    EXPECT_EQ(r.promptTokens, 900);
    EXPECT_EQ(r.completionTokens, 200);
    EXPECT_EQ(r.cacheHitTokens, 50);
    EXPECT_EQ(r.reasoningTokens, 40);
    EXPECT_GT(r.costMilliYuan, 0);
    EXPECT_EQ(client_->balanceMilliYuan(), before - r.costMilliYuan);
    // The account is new with this test's service, so today's spending is the cost of this one
    // call.
    EXPECT_EQ(client_->todaySpendMilliYuan(), r.costMilliYuan);

    const QJsonObject body = cloud_->recordedRequests(kStream).last().value("body").toObject();
    EXPECT_EQ(body.value("reasoningEffort").toString(), "low");
    EXPECT_FALSE(body.contains("tools")); // an empty tool list is not sent
}

// Compares the joined pieces with the final text as well as with the known length of 80000, so a
// piece lost on the way to either of them is noticed.
TEST_F(HostedAiTest, HugeStreamedAnswerArrivesWhole) {
    const StreamRun run = stream("STREAM_BIG");
    ASSERT_TRUE(run.result.ok);
    EXPECT_EQ(run.result.content.size(), run.content.size());
    EXPECT_EQ(run.result.content.size(), 80000);
    EXPECT_TRUE(run.result.content.endsWith(QStringLiteral("刀线9;")));
}

// The outcome of a stream that did not run normally. ok is a field of its own because one such
// case still counts as an answer, and an empty messageStart demands an empty message.
struct StreamFailure {
    const char* marker;
    bool ok;
    const char* code;
    const char* messageStart;
};

void PrintTo(const StreamFailure& f, std::ostream* os) {
    *os << f.marker;
}

class StreamFailureTest : public HostedAiTest, public ::testing::WithParamInterface<StreamFailure> {};

// Whatever the outcome, including the cut stream that counts as ok, the shown balance stays as it
// was and the client stays signed in.
TEST_P(StreamFailureTest, EndsOnceWithItsOutcome) {
    const int before = client_->balanceMilliYuan();
    const StreamRun run = stream(GetParam().marker, 1500);
    EXPECT_EQ(run.result.ok, GetParam().ok);
    EXPECT_EQ(run.result.code, GetParam().code);
    const QString start = QString::fromUtf8(GetParam().messageStart);
    // Every string starts with the empty one, so without this branch a case that expects no
    // message would accept any.
    if (start.isEmpty())
        EXPECT_TRUE(run.result.message.isEmpty()) << run.result.message.toStdString();
    else
        EXPECT_TRUE(run.result.message.startsWith(start)) << run.result.message.toStdString();
    EXPECT_EQ(client_->balanceMilliYuan(), before);
    EXPECT_TRUE(client_->isLoggedIn());
}

// A cut after some text keeps that text as the answer, while a cut before any is an interruption
// with a code. LONG_ERROR_BODY loses the service's code and message because its body is longer
// than what the stream keeps, which leaves a text made from the status 503. STREAM_FLOOD sends 12
// MiB in one line and is stopped at the limit of 8 MB for a single event.
INSTANTIATE_TEST_SUITE_P(
    Faults, StreamFailureTest,
    ::testing::Values(
        StreamFailure{"STREAM_ERROR", false, "AI_EMPTY", "模型没有给出结果"},
        StreamFailure{"STREAM_CUT_TEXT", true, "", ""},
        StreamFailure{"STREAM_CUT_EMPTY", false, "AI_STREAM_INTERRUPTED",
                      "云端流式连接中断且未收到有效结果，本次未扣费，请重试。"},
        StreamFailure{"HTTP_503", false, "UPSTREAM_BUSY", "上游繁忙"},
        StreamFailure{"LONG_ERROR_BODY", false, "",
                      "连接岚舟胶囊云端 AI 服务失败：云服务暂时出现故障（HTTP 503），请稍后重试"},
        StreamFailure{"SILENT", false, "", "云端 AI 流式响应超时，本次未扣费，请重试。"},
        StreamFailure{"DROPPED", false, "", "连接岚舟胶囊云端 AI 服务失败：与云服务的连接被意外断开"},
        StreamFailure{"STREAM_FLOOD", false, "AI_STREAM_EVENT_TOO_LARGE",
                      "云端 AI 流式响应中的单条数据超过 8 MB，已停止接收，请重试。"}),
    [](const ::testing::TestParamInfo<StreamFailure>& info) { return std::string(info.param.marker); });

// Changes the path to one the service does not have. The 404 gets a flag and a code of its own, so
// a caller can tell a missing endpoint from a call that failed, and it does not sign the designer
// out.
TEST_F(HostedAiTest, MissingStreamEndpointIsReportedAsUnavailable) {
    const StreamRun run = stream("STREAM_TOOLS", 15000, kStream + "-v0");
    EXPECT_FALSE(run.result.ok);
    EXPECT_TRUE(run.result.endpointUnavailable);
    EXPECT_EQ(run.result.code, "ENDPOINT_UNAVAILABLE");
    EXPECT_EQ(run.result.message, "云端流式接口暂未上线");
    EXPECT_EQ(run.result.httpStatus, 404);
    EXPECT_TRUE(client_->isLoggedIn());
}

// SILENT sends one piece of text and then nothing, and the timeout of 60 seconds is longer than
// the waits here, so it is the abort that ends the step. The end has a code but no message.
TEST_F(HostedAiTest, AbortEndsTheStepOnceAsClientAborted) {
    auto completions = std::make_shared<int>(0);
    auto result = std::make_shared<HostedAiStreamResult>();
    auto sawText = std::make_shared<bool>(false);
    HostedAiStreamCallbacks cb;
    cb.onContentDelta = [sawText](const QString&) { *sawText = true; };
    cb.onComplete = [completions, result](const HostedAiStreamResult& r) {
        ++*completions;
        *result = r;
    };
    const auto abort =
        client_->postHostedAiStream(kStream, conversation("SILENT"), {}, 1024, {}, 60000, std::move(cb));
    ASSERT_TRUE(waitUntil([&] { return *sawText; }));
    abort();
    // Waiting covers both ways the completion may come, from within abort() or from a later pass
    // of the event loop.
    ASSERT_TRUE(waitUntil([&] { return *completions > 0; }));
    EXPECT_TRUE(result->aborted);
    EXPECT_EQ(result->code, "CLIENT_ABORTED");
    EXPECT_TRUE(result->message.isEmpty());
    abort(); // after the end: nothing more
    QCoreApplication::processEvents();
    EXPECT_EQ(*completions, 1);
}

// The session is revoked at the service while the client still believes in it, so the refusal is
// the client's first news of it. Here the refused session is the current one, and the 401 must
// therefore sign out.
TEST_F(HostedAiTest, UnauthorizedStreamSignsOut) {
    ASSERT_EQ(tesk::cloud::testing::postJson(
                  cloud_->url("/api/platform/desktop/logout"),
                  {{"client_id", "tesk-desktop"}, {"refresh_token", login_.refreshToken}})
                  .status,
              200);
    const StreamRun run = stream("STREAM_TOOLS");
    EXPECT_FALSE(run.result.ok);
    EXPECT_EQ(run.result.httpStatus, 401);
    EXPECT_FALSE(run.result.message.isEmpty());
    EXPECT_FALSE(client_->isLoggedIn());
}

// The counts are checked without running the event loop in between, so the callbacks have to be
// called before the functions return. Locals captured by reference are enough for that reason.
TEST_F(HostedAiTest, WithoutLoginBothAnswerBeforeReturning) {
    client_->logout();
    int plainCalls = 0;
    client_->postHostedAi(kChat, conversation("PLAIN_OK"), 1, 1000, [&](const HostedAiResponse& r) {
        ++plainCalls;
        EXPECT_EQ(r.code, "NOT_LOGGED_IN");
        EXPECT_EQ(r.httpStatus, 401);
        EXPECT_EQ(r.message, "请先微信扫码登录岚舟账号");
    });
    EXPECT_EQ(plainCalls, 1);
    int streamCalls = 0;
    HostedAiStreamCallbacks cb;
    cb.onComplete = [&](const HostedAiStreamResult& r) {
        ++streamCalls;
        EXPECT_EQ(r.code, "NOT_LOGGED_IN");
        EXPECT_EQ(r.httpStatus, 401);
    };
    const auto abort =
        client_->postHostedAiStream(kStream, conversation("x"), {}, 1, {}, 1000, std::move(cb));
    EXPECT_EQ(streamCalls, 1);
    // Even a call that was never sent returns a function that can be called, and calling it must
    // not complete the step a second time.
    abort();
    EXPECT_EQ(streamCalls, 1);
}

// Stopped after part of the answer: the service charges what it sent, and the balance the
// designer sees follows without waiting for the next visit of the account page.
TEST_F(HostedAiTest, AStreamStoppedAfterOutputShowsTheBalanceTheServiceBooked) {
    const int before = client_->balanceMilliYuan();
    auto completions = std::make_shared<int>(0);
    auto sawText = std::make_shared<bool>(false);
    HostedAiStreamCallbacks cb;
    cb.onContentDelta = [sawText](const QString&) { *sawText = true; };
    cb.onComplete = [completions](const HostedAiStreamResult&) { ++*completions; };
    // 400 characters in pieces of 4 make 100 pieces, so when the first one is seen most of the
    // answer is still to come and the abort falls inside the stream.
    const auto abort =
        client_->postHostedAiStream(kStream, conversation("STREAM_SLOW"), {}, 1024, {}, 60000, std::move(cb));
    ASSERT_TRUE(waitUntil([&] { return *sawText; }));
    abort();
    ASSERT_TRUE(waitUntil([&] { return *completions > 0; }));
    // The completion may come before the new balance is known, so the drop in the wallet gets a
    // wait of its own.
    ASSERT_TRUE(waitUntil([&] { return client_->balanceMilliYuan() < before; }))
        << "the shown balance stayed " << before;
    // Remembers the balance shown before the profile is fetched again; an estimate that differed
    // from the service's booking would be found out by the comparison.
    const int shown = client_->balanceMilliYuan();
    bool fetched = false;
    client_->fetchProfile([&](bool, const QString&) { fetched = true; });
    ASSERT_TRUE(waitUntil([&] { return fetched; }));
    EXPECT_EQ(client_->balanceMilliYuan(), shown); // what the service holds
}

// Stopped before any output was read here: what the service wrote just before the stop is
// charged all the same, so the wallet is read again as after a stop with output, and the shown
// balance is what the service holds.
TEST_F(HostedAiTest, AStreamStoppedBeforeItsOutputWasReadReadsTheWalletAgain) {
    const QString me = QStringLiteral("/api/products/tesk/me");
    // SetUp has read the profile already, so the test looks for growth of this count and not for a
    // first request.
    const qsizetype readsBefore = cloud_->recordedRequests(me).size();
    auto completions = std::make_shared<int>(0);
    auto sawText = std::make_shared<bool>(false);
    // Filled in by the assignment below, after postHostedAiStream has returned. onMeta must
    // therefore come from the event loop and not from within that call, as calling an empty
    // std::function throws.
    std::function<void()> stop;
    HostedAiStreamCallbacks cb;
    cb.onMeta = [&stop](const QString&) { stop(); }; // the stop comes before the first text
    cb.onContentDelta = [sawText](const QString&) { *sawText = true; };
    cb.onComplete = [completions](const HostedAiStreamResult&) { ++*completions; };
    stop =
        client_->postHostedAiStream(kStream, conversation("STREAM_SLOW"), {}, 1024, {}, 60000, std::move(cb));
    ASSERT_TRUE(waitUntil([&] { return *completions > 0; }));
    EXPECT_FALSE(*sawText);
    ASSERT_TRUE(waitUntil([&] { return cloud_->recordedRequests(me).size() > readsBefore; }))
        << "the wallet was not read again after the stop";
    // Asks the service itself with the client's token and device hash, past the balance the client
    // has stored, so the two can be compared.
    const auto held = [&] {
        return int(tesk::cloud::testing::getJson(cloud_->url(me), client_->accessToken(),
                                                 client_->cachedDeviceHash())
                       .json.value("wallet")
                       .toObject()
                       .value("balanceMilliYuan")
                       .toInteger());
    };
    // held() asks anew on each pass, so a charge the service books a little later is still part of
    // the comparison.
    ASSERT_TRUE(waitUntil([&] { return client_->balanceMilliYuan() == held(); }));
}

// A prompt longer than the model can read is refused as too long, whatever the wallet holds,
// and costs nothing; pictures attached to a prompt do not count as its text.
TEST_F(HostedAiTest, APromptLongerThanTheModelReadsIsRefusedAsTooLong) {
    const int before = client_->balanceMilliYuan();
    // 2,000,000 characters are 200 times 10,000, the unit 万, which gives the "200.0 万字" expected
    // in the message.
    const QString huge(2'000'000, u'字');
    const HostedAiResponse r = plain(huge);
    EXPECT_EQ(r.code, "PROMPT_TOO_LONG");
    EXPECT_EQ(r.httpStatus, 413);
    EXPECT_TRUE(r.message.startsWith("输入内容过长（约 200.0 万字）")) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains("请缩短提示词")) << r.message.toStdString();
    const StreamRun run = stream(huge);
    EXPECT_EQ(run.result.code, "PROMPT_TOO_LONG");
    EXPECT_EQ(run.result.message, r.message);
    EXPECT_TRUE(client_->isLoggedIn());

    // Long requests of which the model reads little: a large picture, and a long agent loop
    // whose every step kept its reasoning, which the service does not hand on to the model.
    const QString picture = "data:image/png;base64," + QString(1'200'000, u'A');
    const QJsonArray withPicture{
        QJsonObject{{"role", "system"}, {"content", "测试"}},
        QJsonObject{{"role", "user"},
                    {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "看看这张图"}},
                                           QJsonObject{{"type", "image_url"},
                                                       {"image_url", QJsonObject{{"url", picture}}}}}}}};
    QJsonArray longLoop{QJsonObject{{"role", "system"}, {"content", "测试"}},
                        QJsonObject{{"role", "user"}, {"content", "逐个检查画板"}}};
    // Twelve steps with 16000 characters of reasoning add up to 192,000 that count in the request
    // but not in what the model reads.
    for (int step = 0; step < 12; ++step) {
        const QString id = QStringLiteral("call-%1").arg(step);
        longLoop.append(QJsonObject{
            {"role", "assistant"},
            {"content", ""},
            {"reasoning_content", QString(16000, u'想')},
            {"tool_calls", QJsonArray{QJsonObject{{"id", id},
                                                  {"type", "function"},
                                                  {"function", QJsonObject{{"name", "inspect_document"},
                                                                           {"arguments", "{}"}}}}}}});
        // The tool's answer repeats the id of the call made just before it, which is how the two
        // belong together.
        longLoop.append(QJsonObject{{"role", "tool"}, {"tool_call_id", id}, {"content", "{\"ok\":true}"}});
    }
    int spent = 0;
    // Both requests end at the script's fallback text, so the loop asks only that the code is not
    // the one for length, and adds up what the calls cost.
    for (const auto& [name, messages] :
         {std::pair{"picture", withPicture}, std::pair{"reasoning", longLoop}}) {
        SCOPED_TRACE(name);
        HostedAiResponse answered;
        bool done = false;
        client_->postHostedAi(kChat, messages, 64, 15000, [&](const HostedAiResponse& a) {
            answered = a;
            done = true;
        });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_NE(answered.code, "PROMPT_TOO_LONG") << answered.message.toStdString();
        spent += answered.costMilliYuan;
    }

    bool fetched = false;
    client_->fetchProfile([&](bool, const QString&) { fetched = true; });
    ASSERT_TRUE(waitUntil([&] { return fetched; }));
    // The refused calls must have left no trace in the service's wallet, so the difference is
    // exactly what the two later requests cost.
    EXPECT_EQ(client_->balanceMilliYuan(), before - spent);
}

// Without a welcome bonus the new account starts with nothing to pay from.
class PoorWalletTest : public HostedAiTest {
protected:
    QStringList extraArgs() const override { return {"--welcome-bonus", "0"}; }
};

// The service's own code must come through on both paths, and unlike a 401 the status 402 leaves
// the designer signed in.
TEST_F(PoorWalletTest, InsufficientBalanceKeepsTheServiceCode) {
    const HostedAiResponse r = plain("PLAIN_OK");
    EXPECT_EQ(r.code, "INSUFFICIENT_BALANCE");
    EXPECT_EQ(r.httpStatus, 402);
    const StreamRun run = stream("STREAM_TOOLS");
    EXPECT_EQ(run.result.code, "INSUFFICIENT_BALANCE");
    EXPECT_FALSE(run.result.message.isEmpty());
    EXPECT_TRUE(client_->isLoggedIn());
}

// Gives access tokens so short a life that the client refreshes them before it sends a call, which
// opens the gap the test below needs.
class ShortTokenModelTest : public HostedAiTest {
protected:
    QStringList extraArgs() const override { return {"--access-ttl", "60"}; }
};

TEST_F(ShortTokenModelTest, AbortWhileTheTokenIsRefreshedSendsNothing) {
    int completions = 0;
    HostedAiStreamResult result;
    HostedAiStreamCallbacks cb;
    cb.onComplete = [&](const HostedAiStreamResult& r) {
        ++completions;
        result = r;
    };
    // No event loop runs between this call and abort(), so the refresh can't finish in the
    // meantime and the step is stopped while it still waits for its token.
    const auto abort =
        client_->postHostedAiStream(kStream, conversation("STREAM_TOOLS"), {}, 1, {}, 5000, std::move(cb));
    EXPECT_EQ(completions, 0); // waiting for the refresh
    abort();
    ASSERT_TRUE(waitUntil([&] { return completions > 0; }));
    EXPECT_EQ(result.code, "CLIENT_ABORTED");
    // The recorded requests show that the call was dropped and not merely hidden from the caller:
    // the service never got it.
    EXPECT_TRUE(cloud_->recordedRequests(kStream).isEmpty());
}

// Destroys the client while a stream that has begun and a plain call are both open. Neither may
// report anything afterwards, since the objects their callbacks would touch could be gone by then.
TEST_F(HostedAiTest, DestroyingTheClientMidStreamCallsNothing) {
    auto completions = std::make_shared<int>(0);
    auto sawText = std::make_shared<bool>(false);
    HostedAiStreamCallbacks cb;
    cb.onContentDelta = [sawText](const QString&) { *sawText = true; };
    cb.onComplete = [completions](const HostedAiStreamResult&) { ++*completions; };
    const auto abort =
        client_->postHostedAiStream(kStream, conversation("SILENT"), {}, 1024, {}, 60000, std::move(cb));
    ASSERT_TRUE(waitUntil([&] { return *sawText; }));
    bool plainAnswered = false;
    client_->postHostedAi(kChat, conversation("SILENT"), 1, 60000,
                          [&](const HostedAiResponse&) { plainAnswered = true; });
    client_.reset();
    abort(); // the step went with the client; aborting it now does nothing
    QCoreApplication::processEvents();
    EXPECT_EQ(*completions, 0);
    EXPECT_FALSE(plainAnswered);
    // Nothing of the step is left holding its callbacks: the state went with the reply.
    EXPECT_EQ(completions.use_count(), 1);
    EXPECT_EQ(sawText.use_count(), 1);
}

// ---- Logs ----------------------------------------------------------------------------------------

QStringList* gLogLines = nullptr;
// Qt takes a plain function as its message handler, with no room for captures, so the handler's
// target and its predecessor are kept in globals.
QtMessageHandler gPreviousHandler = nullptr;

// Collects the line while a test is listening and passes it on to the earlier handler, so the
// normal log output goes on.
void captureLog(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (gLogLines) gLogLines->append(message);
    if (gPreviousHandler) gPreviousHandler(type, context, message);
}

// Runs a good and a failed call on each path and the start of a login, so that the lines of these
// different ways through the client are all searched.
TEST_F(HostedAiTest, LogLinesCarryNoSecret) {
    QStringList lines;
    gLogLines = &lines;
    gPreviousHandler = qInstallMessageHandler(captureLog);
    plain("PLAIN_OK");
    plain("HTTP_503");
    stream("STREAM_TOOLS");
    stream("DROPPED", 1500);
    client_->startWechatLogin();
    // The QR image shows that the login has got its first answer from the service, whose log lines
    // then belong to the search too.
    waitUntil([&] { return !client_->qrImage().isEmpty(); });
    client_->cancelWechatLogin();
    // The handler is put back before the lines are read, so nothing is added to the list during
    // the checks and nothing points to it after the test.
    qInstallMessageHandler(gPreviousHandler);
    gLogLines = nullptr;
    // An empty log would pass the search for secrets without proving anything; the two "OK" lines
    // below make sure that both paths did write.
    ASSERT_FALSE(lines.isEmpty());
    const QString all = lines.join('\n');
    EXPECT_TRUE(all.contains("[CloudAI] OK"));
    EXPECT_TRUE(all.contains("[CloudAI-Stream] OK"));
    // The client may have refreshed its tokens since the login, so the first pair and the current
    // pair are both looked for. An empty token would fail as well, because every string contains
    // the empty one.
    for (const QString& secret :
         {login_.accessToken, login_.refreshToken, client_->accessToken(), client_->refreshToken()})
        EXPECT_FALSE(all.contains(secret)) << "a token reached the log";
    EXPECT_FALSE(all.contains("Bearer"));
}

} // namespace
} // namespace tesk::desktop::testing

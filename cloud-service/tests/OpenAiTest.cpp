// The openai: backend against a loopback server that speaks the chat-completions format.
#include "TestSupport.h"

#include <QHttpServer>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace tesk::cloud::test;

namespace {

// The value is distinctive enough to be searched for verbatim: the first test expects it after
// "Bearer " in the upstream's header, and nowhere in the service's stderr or recorded requests.
const QByteArray kKey = "sk-loopback-secret-123";

// A chat-completions server: streams a fixed answer, or fails with `failStatus`.
class Upstream {
public:
    Upstream() {
        // The handler runs in the test's own thread, so the upstream answers only while the test
        // is spinning an event loop.
        server_.route("/v1/chat/completions", QHttpServerRequest::Method::Post,
                      [this](const QHttpServerRequest& request, QHttpServerResponder& responder) {
                          // Recording comes before the failure branch, so a refused call leaves
                          // its body here too. `bodies` grows by one entry per request, while
                          // `authorization` keeps only the latest header.
                          bodies.append(QJsonDocument::fromJson(request.body()).object());
                          authorization = request.value("authorization");
                          // Zero means a normal answer; any other value becomes the HTTP status of
                          // a plain JSON error, and no stream is begun. It is read on each
                          // request, so a test can set it after construction.
                          if (failStatus) {
                              responder.write(QByteArray(R"({"error":{"message":"boom"}})"),
                                              "application/json",
                                              QHttpServerResponder::StatusCode(failStatus));
                              return;
                          }
                          responder.writeBeginChunked("text/event-stream");
                          // Each JSON piece goes out as its own server-sent event: one "data: "
                          // line, ended by the blank line.
                          for (const QByteArray& chunk : chunks())
                              responder.writeChunk("data: " + chunk + "\n\n");
                          responder.writeEndChunked("data: [DONE]\n\n");
                      });
        // Port 0 lets the system pick a free port, so parallel runs don't collide. url() reads the
        // chosen port back, which is why it is of use only after this call.
        tcp_.listen(QHostAddress::LocalHost, 0);
        server_.bind(&tcp_);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(tcp_.serverPort()); }

    QList<QJsonObject> bodies;
    QByteArray authorization;
    int failStatus = 0;

private:
    static QList<QByteArray> chunks() {
        // The pieces are cut where a careless reader would break. Neither content piece is valid
        // JSON until both are joined, and neither are the argument pieces `{"code":` and `"return
        // 1;"}`. The second tool-call piece has no id or name, only index 0 to tie it to the
        // first. Usage arrives last, with an empty `choices`, after the finish reason, so a reader
        // that stops at the finish reason loses the token counts.
        return {
            R"({"model":"up-model","choices":[{"index":0,"delta":{"role":"assistant","reasoning_content":"想一想"}}]})",
            R"({"model":"up-model","choices":[{"index":0,"delta":{"content":"{\"reply\":\"好的，"}}]})",
            R"({"model":"up-model","choices":[{"index":0,"delta":{"content":"马上做\"}"}}]})",
            R"({"model":"up-model","choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"id":"call_up","type":"function","function":{"name":"execute_script","arguments":"{\"code\":"}}]}}]})",
            R"({"model":"up-model","choices":[{"index":0,"delta":{"tool_calls":[{"index":0,"function":{"arguments":"\"return 1;\"}"}}]}}]})",
            R"({"model":"up-model","choices":[{"index":0,"delta":{},"finish_reason":"tool_calls"}]})",
            R"({"model":"up-model","choices":[],"usage":{"prompt_tokens":120,"completion_tokens":30,"prompt_tokens_details":{"cached_tokens":100}}})",
        };
    }
    QHttpServer server_;
    QTcpServer tcp_;
};

// The upstream's address is fixed in the service's options here, so `up` must outlive the returned
// object. The tests declare it first, and locals are destroyed in reverse order.
std::unique_ptr<Running> startOn(Upstream& up) {
    // The key stays in the environment just for the start and the login, then is removed so that
    // it doesn't leak into later tests of the same process.
    qputenv("TESK_CLOUD_OPENAI_KEY", kKey);
    auto r = std::make_unique<Running>();
    r->cloud = std::make_unique<CloudServiceProcess>(CloudServiceOptions{.model = "openai:" + up.url()});
    EXPECT_TRUE(r->cloud->start());
    r->login = r->cloud->login();
    qunsetenv("TESK_CLOUD_OPENAI_KEY");
    return r;
}

const QJsonArray kTools{
    QJsonObject{{"type", "function"},
                {"function", QJsonObject{{"name", "execute_script"},
                                         {"description", "运行脚本"},
                                         {"parameters", QJsonObject{{"type", "object"}}}}}}};

QJsonObject conversation() {
    return {{"messages",
             QJsonArray{
                 QJsonObject{{"role", "system"}, {"content", "你是助手"}},
                 QJsonObject{{"role", "assistant"}, {"content", "上一步"}, {"reasoning_content", "旧的思考"}},
                 QJsonObject{{"role", "user"}, {"content", "做刀线"}}}},
            {"maxTokens", 2048},
            {"tools", kTools},
            {"reasoningEffort", "high"}};
}

} // namespace

TEST(CloudOpenAi, StreamedDeltasBecomeOurEventsAndTheRequestMapsOut) {
    Upstream up;
    auto r = startOn(up);
    const HttpReply reply = postJson(r->api("/ai/agent-stream"), conversation(), r->login.accessToken);
    ASSERT_EQ(reply.status, 200);
    const QList<Event> events = parseEvents(reply.body);
    QStringList names;
    for (const Event& e : events)
        names << e.name;
    // Seven upstream pieces become nine events. The first yields both meta and thinking.delta, and
    // the fourth both tool_call.start and the first tool_call.delta. The finish event also carries
    // the usage, so it can be built only after the last piece.
    EXPECT_EQ(names,
              (QStringList{"meta", "thinking.delta", "content.delta", "content.delta", "tool_call.start",
                           "tool_call.delta", "tool_call.delta", "tool_call.done", "finish"}));
    EXPECT_EQ(events[0].data.value("model").toString(), "up-model");
    EXPECT_EQ(events[1].data.value("text").toString(), "想一想");
    EXPECT_EQ(events[4].data.value("id").toString(), "call_up");
    // The finished call offers the joined arguments twice: parsed as an object, and as the exact
    // raw text.
    const QJsonObject done = events[7].data;
    EXPECT_EQ(done.value("name").toString(), "execute_script");
    EXPECT_EQ(done.value("arguments").toObject().value("code").toString(), "return 1;");
    EXPECT_EQ(done.value("argumentsRaw").toString(), R"({"code":"return 1;"})");
    const QJsonObject finish = events[8].data;
    EXPECT_EQ(finish.value("finishReason").toString(), "tool_calls");
    EXPECT_EQ(finish.value("usage").toObject().value("promptTokens").toInt(), 120);
    EXPECT_EQ(finish.value("usage").toObject().value("cacheHitTokens").toInt(), 100);
    EXPECT_EQ(finish.value("costMilliYuan").toInt(), 1);

    ASSERT_EQ(up.bodies.size(), 1);
    const QJsonObject sent = up.bodies[0];
    EXPECT_EQ(up.authorization, "Bearer " + kKey);
    // The options name only a URL, so this is the model asked for when none is given. The
    // "up-model" in the meta event is what the upstream answered with, not what was requested.
    EXPECT_EQ(sent.value("model").toString(), "gpt-4o-mini");
    EXPECT_TRUE(sent.value("stream").toBool());
    EXPECT_EQ(sent.value("max_tokens").toInt(), 2048);
    EXPECT_EQ(sent.value("reasoning_effort").toString(), "high");
    // Tools pass through unchanged, whereas maxTokens and reasoningEffort are renamed on the way
    // out.
    EXPECT_EQ(sent.value("tools").toArray(), kTools);
    // Index 1 is the assistant turn with the old reasoning. Index 2, the user turn, shows that the
    // order of messages is kept.
    EXPECT_FALSE(sent.value("messages").toArray()[1].toObject().contains("reasoning_content"));
    EXPECT_EQ(sent.value("messages").toArray()[2].toObject().value("content").toString(), "做刀线");
    // The key is in no log and no record.
    EXPECT_FALSE(r->cloud->stderrText().contains(QString::fromLatin1(kKey)));
    for (const QJsonObject& rec : r->cloud->recordedRequests())
        EXPECT_FALSE(QJsonDocument(rec).toJson().contains(kKey));
}

TEST(CloudOpenAi, PlainCallsCollectTheStreamIntoOneReply) {
    Upstream up;
    auto r = startOn(up);
    const HttpReply reply = postJson(r->api("/ai/chat"), conversation(), r->login.accessToken);
    ASSERT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.json.value("success").toBool());
    // The two content pieces must be joined with nothing between them to give this text.
    EXPECT_EQ(reply.json.value("content").toString(), R"({"reply":"好的，马上做"})");
    EXPECT_EQ(reply.json.value("model").toString(), "up-model");
    EXPECT_EQ(reply.json.value("usage").toObject().value("completionTokens").toInt(), 30);
}

TEST(CloudOpenAi, UpstreamFailuresCostNothing) {
    Upstream up;
    up.failStatus = 500;
    auto r = startOn(up);
    const HttpReply plain = postJson(r->api("/ai/chat"), conversation(), r->login.accessToken);
    EXPECT_EQ(plain.status, 502);
    EXPECT_EQ(plain.json.value("code").toString(), "AI_UPSTREAM_ERROR");
    const HttpReply stream = postJson(r->api("/ai/agent-stream"), conversation(), r->login.accessToken);
    // The upstream refuses before anything has been streamed, so the streaming endpoint can still
    // report the failure as an HTTP status instead of an event.
    EXPECT_EQ(stream.status, 502);
    EXPECT_EQ(getJson(r->api("/me"), r->login.accessToken)
                  .json.value("wallet")
                  .toObject()
                  .value("balanceMilliYuan")
                  .toInt(),
              2000);
}

// The hosted model endpoints driven by a scripted model: the stream's events in order and in
// chunks, charges with their ledger and usage, the empty wallet, and every way a reply breaks.
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tesk::cloud::test;

namespace {

// Runs the service against a scripted model and checks what clients see on the wire beside what
// the wallet and ledger record. Each test starts a service of its own, so balances begin at the
// welcome bonus and rule counts begin afresh. The text of the user message usually picks the rule
// below: "cut" or "huge" in a prompt selects the reply of that name. stream() and the JSON helpers
// wait for whole replies, while RawClient holds a socket that can be closed halfway. Reserves and
// charges of abandoned calls settle later, so those checks poll through waitFor.
const QByteArray kScript = R"({
  "model": "test-model",
  "rules": [
    {"name": "tool step", "match": {"endpoint": "agent-stream", "step": 1, "user": "刀线"},
     "reply": {"thinking": "先看看选区", "content": "好的", "chunk": 2,
               "toolCalls": [{"name": "execute_script", "arguments": {"title": "外扩", "code": "return 1;"}}],
               "usage": {"promptTokens": 1000, "completionTokens": 500}}},
    {"name": "after tool", "match": {"endpoint": "agent-stream", "step": 2, "lastToolCall": "execute_script",
                                      "toolResult": "\"ok\":true"},
     "reply": {"content": "完成了", "usage": {"promptTokens": 2000, "completionTokens": 100}}},
    {"name": "cut", "match": {"user": "cut"}, "reply": {"content": "abc", "fault": {"kind": "cut"}}},
    {"name": "drop", "match": {"user": "drop"}, "reply": {"content": "abc", "fault": {"kind": "drop"}}},
    {"name": "silence", "match": {"user": "silence"}, "reply": {"content": "abc", "fault": {"kind": "silence"}}},
    {"name": "truncated", "match": {"user": "truncated"},
     "reply": {"content": "半", "fault": {"kind": "error", "code": "AI_TRUNCATED", "message": "输出被截断，本次未扣费"}}},
    {"name": "busy", "match": {"user": "http503"},
     "reply": {"fault": {"status": 503, "body": {"success": false, "code": "AI_BUSY", "message": "模型繁忙"}}}},
    {"name": "slow", "match": {"user": "slow"}, "reply": {"content": "一二三四", "chunk": 1, "delayMs": 20}},
    {"name": "long", "match": {"user": "long"},
     "reply": {"content": "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十",
               "chunk": 4, "delayMs": 100, "usage": {"promptTokens": 100000, "completionTokens": 100000}}},
    {"name": "huge", "match": {"user": "huge"},
     "reply": {"content": "很长的回答", "usage": {"promptTokens": 1000000, "completionTokens": 1000000}}},
    {"name": "late", "match": {"user": "late"}, "reply": {"content": "迟到的回答", "delayMs": 3000}},
    {"name": "once", "match": {"user": "once"}, "times": 1, "reply": {"content": "first"}},
    {"name": "regex", "match": {"userRegex": "^o.ce$"}, "reply": {"content": "second"}},
    {"name": "plain", "match": {"endpoint": ["chat", "transpile"]},
     "reply": {"json": {"mode": "chat", "reply": "你好"}, "usage": {"promptTokens": 100, "completionTokens": 100}}}
  ]
})";

// Builds the smallest conversation the tests need: a fixed system message and one user message,
// whose text steers the script's rule matching.
QJsonObject request(const QString& userText) {
    return {{"messages", QJsonArray{QJsonObject{{"role", "system"}, {"content", "你是助手"}},
                                    QJsonObject{{"role", "user"}, {"content", userText}}}},
            {"maxTokens", 1024}};
}

// Reduces events to their names, so that one comparison checks order and number together and a
// failure prints both lists.
QStringList names(const QList<Event>& events) {
    QStringList out;
    for (const Event& e : events)
        out << e.name;
    return out;
}

// Returns only when the reply has ended or timeoutMs has passed, so the body holds everything that
// arrived. The device hash is the same 64 characters that balance() and ledgerOf() send. Status
// and JSON are usable too when the service refuses before streaming, as with 402 or 503.
HttpReply stream(Running& r, const QJsonObject& body, int timeoutMs = 15000) {
    return httpRequest("POST", r.api("/ai/agent-stream"), QJsonDocument(body).toJson(QJsonDocument::Compact),
                       {{"Content-Type", "application/json"},
                        {"Accept", "text/event-stream"},
                        {"Authorization", "Bearer " + r.login.accessToken.toUtf8()},
                        {"X-TESK-Device-Hash", QByteArray(64, 'b')}},
                       timeoutMs);
}

// Polls until pred holds (false after limitMs): for what the service does after a client left.
bool waitFor(const std::function<bool()>& pred, int limitMs = 20000) {
    // The condition is tested before the clock, so it runs at least once even with a limit of 0.
    // The time pred itself takes counts towards the limit, and a slow last call can run past it.
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > limitMs) return false;
        QThread::msleep(20);
    }
    return true;
}

// Reads the wallet in thousandths of a yuan through a fresh request, so it shows the service's
// state at this moment, including reserves held for running calls. A missing field reads as 0.
qint64 balance(Running& r) {
    return getJson(r.api("/me"), r.login.accessToken, QString(64, 'b'))
        .json.value("wallet")
        .toObject()
        .value("balanceMilliYuan")
        .toInteger();
}

} // namespace

// Takes one tool-calling step through its whole event sequence, then compares the price in the
// finish event with the ledger and the daily usage.
TEST(CloudModel, StreamedStepSendsEventsInOrderChunkedAndCharged) {
    auto r = startLoggedIn(kScript);
    const HttpReply reply = stream(*r, request("外扩 3mm 刀线"));
    ASSERT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.header("Content-Type").startsWith("text/event-stream"));
    const QList<Event> events = parseEvents(reply.body);
    // With a chunk of 2, the five characters of thinking arrive as 2 + 2 + 1, hence three deltas,
    // and the two characters of content fit in one.
    const QStringList expected{"meta",           "thinking.delta", "thinking.delta",
                               "thinking.delta", "content.delta",  "tool_call.start"};
    // At least two more events must follow the fixed opening: tool_call.done and finish. Asserting
    // it here keeps the indexing below within the list.
    ASSERT_GE(events.size(), expected.size() + 2);
    EXPECT_EQ(names(events).mid(0, expected.size()), expected);
    EXPECT_EQ(events[0].data.value("model").toString(), "test-model");
    EXPECT_EQ(events[1].data.value("text").toString() + events[2].data.value("text").toString() +
                  events[3].data.value("text").toString(),
              "先看看选区");
    // Chunks count characters, not bytes: these two characters are six bytes in UTF-8, and a split
    // by bytes could break a character apart.
    EXPECT_EQ(events[1].data.value("text").toString(), "先看");
    // Argument fragments add up to the raw arguments of the done event.
    QString raw;
    // Starts right after tool_call.start at index 5. The number of argument fragments is left
    // open, so the loop takes as many as come and stops on the first other event.
    int i = int(expected.size());
    for (; i < events.size() && events[i].name == "tool_call.delta"; ++i)
        raw += events[i].data.value("argumentsDelta").toString();
    // Leaves room for the done event at i and at least one event after it, so events.last() cannot
    // be that same done event.
    ASSERT_LT(i + 1, events.size());
    const Event& done = events[i];
    EXPECT_EQ(done.name, "tool_call.done");
    EXPECT_EQ(done.data.value("argumentsRaw").toString(), raw);
    EXPECT_EQ(done.data.value("name").toString(), "execute_script");
    EXPECT_EQ(done.data.value("arguments").toObject().value("code").toString(), "return 1;");
    // Index 5 is tool_call.start; the same id on both ends is what lets a client tie the fragments
    // to one call.
    EXPECT_EQ(done.data.value("id").toString(), events[5].data.value("id").toString());
    const Event& finish = events.last();
    EXPECT_EQ(finish.name, "finish");
    EXPECT_EQ(finish.data.value("finishReason").toString(), "tool_calls");
    EXPECT_EQ(finish.data.value("usage").toObject().value("promptTokens").toInt(), 1000);
    EXPECT_EQ(finish.data.value("costMilliYuan").toInt(), 6); // 1000 × 2 + 500 × 8 per thousand
    // The welcome bonus of 2000 is the whole starting balance, so this also shows that the reserve
    // was settled down to the actual cost of 6.
    EXPECT_EQ(finish.data.value("balanceMilliYuan").toInt(), 2000 - 6);
    EXPECT_DOUBLE_EQ(finish.data.value("balanceYuan").toDouble(), 1.994);

    // The ledger and today's usage hold the charge.
    const QJsonObject me = getJson(r->api("/me"), r->login.accessToken, QString(64, 'b')).json;
    // The newest entry comes first; the welcome bonus lies below it.
    const QJsonObject top = me.value("recentLedger").toArray().first().toObject();
    EXPECT_EQ(top.value("deltaMilliYuan").toInt(), -6);
    EXPECT_EQ(top.value("reason").toString(), "岚舟胶囊 AI 对话与胶囊改写");
    EXPECT_EQ(top.value("promptTokens").toInt(), 1000);
    const QJsonArray series = me.value("dailyUsage").toObject().value("series").toArray();
    // The series holds 30 days whether or not they saw use, and its last entry is today.
    ASSERT_EQ(series.size(), 30);
    EXPECT_EQ(series.last().toObject().value("costMilliYuan").toInt(), 6);
    EXPECT_EQ(series.last().toObject().value("requestCount").toInt(), 1);
}

// Sends the history a client would send after running the tool. The prompt still contains the text
// of the first rule, so it is the step number, raised by the assistant and tool messages, that
// moves the match on to the second rule.
TEST(CloudModel, SecondStepMatchesOnTheToolResultTheModelReceived) {
    auto r = startLoggedIn(kScript);
    QJsonObject body = request("外扩 3mm 刀线");
    // value() returns a copy, so the extended array has to be put back into body before sending.
    QJsonArray messages = body.value("messages").toArray();
    messages.append(QJsonObject{
        {"role", "assistant"},
        {"content", ""},
        {"tool_calls", QJsonArray{QJsonObject{
                           {"id", "call_1_1"},
                           {"type", "function"},
                           {"function", QJsonObject{{"name", "execute_script"}, {"arguments", "{}"}}}}}}});
    // The rule looks for "ok":true as plain text inside this content, so the spacing matters: a
    // space after the colon would stop it from matching. The id repeats the one of the assistant's
    // call above.
    messages.append(
        QJsonObject{{"role", "tool"}, {"tool_call_id", "call_1_1"}, {"content", R"({"ok":true,"value":1})"}});
    body["messages"] = messages;
    const QList<Event> events = parseEvents(stream(*r, body).body);
    EXPECT_EQ(names(events), (QStringList{"meta", "content.delta", "finish"}));
    EXPECT_EQ(events[1].data.value("text").toString(), "完成了");
    // The test aid reads back what the model was given.
    const QJsonArray results = r->cloud->lastToolResults();
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results[0].toObject().value("tool_call_id").toString(), "call_1_1");
}

// Goes through the faults one after another on a single account and compares the balance only at
// the end, so a charge left behind by any of them shows up there.
TEST(CloudModel, BrokenStreamsEndTheWayTheScriptSays) {
    auto r = startLoggedIn(kScript);
    const qint64 before = balance(*r);
    {
        const HttpReply cut = stream(*r, request("cut"));
        EXPECT_EQ(cut.status, 200);
        // The transport reports no error and the status is 200, so the missing finish event is the
        // only sign that this reply is incomplete.
        EXPECT_TRUE(cut.error.isEmpty());
        EXPECT_FALSE(names(parseEvents(cut.body)).contains("finish"));
        // The bytes stop inside the data line of finish. Without its closing blank line the event
        // is not complete, which is why the parsed names above must not contain it.
        EXPECT_TRUE(cut.body.endsWith("event: finish\ndata: {\"model\":\"test-model"));
    }
    {
        const HttpReply drop = stream(*r, request("drop"));
        EXPECT_FALSE(drop.body.contains("finish"));
        EXPECT_FALSE(drop.body.endsWith("\n\n") && drop.error.isEmpty() && drop.status == 200 &&
                     parseEvents(drop.body).isEmpty());
    }
    {
        // The short limit makes the client give up after 1.5 seconds instead of the usual 15, as
        // this reply never finishes.
        const HttpReply silent = stream(*r, request("silence"), 1500);
        EXPECT_FALSE(silent.body.contains("finish"));
    }
    {
        // Here the stream itself stays well formed: the failure arrives as a last event named
        // error, in the place where finish would stand.
        const QList<Event> events = parseEvents(stream(*r, request("truncated")).body);
        ASSERT_FALSE(events.isEmpty());
        EXPECT_EQ(events.last().name, "error");
        EXPECT_EQ(events.last().data.value("code").toString(), "AI_TRUNCATED");
    }
    {
        // This fault strikes before any streaming, so the client gets an ordinary HTTP error with
        // a JSON body instead of events.
        const HttpReply busy = stream(*r, request("http503"));
        EXPECT_EQ(busy.status, 503);
        EXPECT_EQ(busy.json.value("code").toString(), "AI_BUSY");
    }
    // Nothing of that was charged; the reserve of the call the client gave up on comes back
    // once the service has seen the client leave.
    EXPECT_TRUE(waitFor([&] { return balance(*r) == before; })) << balance(*r);
}

// Four characters with a chunk of 1 must give four separate deltas; a service that gathered the
// delayed pieces into one would fail the comparison.
TEST(CloudModel, DelayedChunksArriveOneByOne) {
    auto r = startLoggedIn(kScript);
    const QList<Event> events = parseEvents(stream(*r, request("slow")).body);
    EXPECT_EQ(names(events), (QStringList{"meta", "content.delta", "content.delta", "content.delta",
                                          "content.delta", "finish"}));
}

// The prompt "once" fits two rules. The earlier one may fire a single time, so the first request
// gets its reply and the second falls through to the regex rule.
TEST(CloudModel, RulesFireTheirCountAndRegexesMatch) {
    auto r = startLoggedIn(kScript);
    const auto text = [&](const QString& prompt) {
        const QList<Event> events = parseEvents(stream(*r, request(prompt)).body);
        // Index 1 is the first event after meta. A shorter stream gives an empty string, which
        // fails the comparison instead of reading past the list.
        return events.size() > 1 ? events[1].data.value("text").toString() : QString();
    };
    EXPECT_EQ(text("once"), "first");
    EXPECT_EQ(text("once"), "second");
}

// Both endpoints share one rule of the script and must answer in the same shape, so the loop runs
// the same checks on each.
TEST(CloudModel, PlainCallsAnswerJsonWithCostAndBalance) {
    auto r = startLoggedIn(kScript);
    for (const char* endpoint : {"/ai/chat", "/ai/transpile"}) {
        const HttpReply reply = postJson(r->api(endpoint), request("你好"), r->login.accessToken);
        ASSERT_EQ(reply.status, 200);
        EXPECT_TRUE(reply.json.value("success").toBool());
        EXPECT_EQ(reply.json.value("json").toObject().value("reply").toString(), "你好");
        // The content field carries the answer as JSON text, beside the parsed object in the json
        // field, so it is parsed here before its mode is compared.
        EXPECT_EQ(
            QJsonDocument::fromJson(reply.json.value("content").toString().toUtf8()).object().value("mode"),
            "chat");
        // 100 prompt tokens × 2 + 100 completion tokens × 8 make 1000, and per thousand that is 1.
        EXPECT_EQ(reply.json.value("costMilliYuan").toInt(), 1);
        EXPECT_EQ(reply.json.value("usage").toObject().value("completionTokens").toInt(), 100);
        EXPECT_TRUE(reply.json.contains("balanceMilliYuan"));
        EXPECT_TRUE(reply.json.contains("balanceYuan"));
        EXPECT_EQ(reply.json.value("model").toString(), "test-model");
    }
    const QJsonArray ledger =
        getJson(r->api("/usage/daily?days=7&tzOffsetMinutes=480&ledgerLimit=40"), r->login.accessToken)
            .json.value("recentLedger")
            .toArray();
    ASSERT_GE(ledger.size(), 3); // two charges and the welcome bonus
    // The transpile call ran last in the loop, so its charge is the newest entry and stands first.
    EXPECT_EQ(ledger[0].toObject().value("reason").toString(), "岚舟胶囊 JSX 深度语义转译");
}

TEST(CloudModel, AnEmptyWalletFailsWithItsCodeAndNoModelCall) {
    // With no bonus the account starts at 0, so the first call is already refused. The streaming
    // endpoint answers with status 402 and plain JSON too, since no stream has been opened.
    auto r = startLoggedIn(kScript, {"--welcome-bonus", "0"});
    for (const char* endpoint : {"/ai/chat", "/ai/agent-stream"}) {
        const HttpReply reply = postJson(r->api(endpoint), request("你好"), r->login.accessToken);
        EXPECT_EQ(reply.status, 402);
        EXPECT_EQ(reply.json.value("code").toString(), "INSUFFICIENT_BALANCE");
        EXPECT_TRUE(reply.json.value("message").toString().contains("余额不足"));
    }
}

TEST(CloudModel, MalformedModelRequestsAre400) {
    auto r = startLoggedIn(kScript);
    // Four ways to get messages wrong: missing, not an array, an empty array, and an array whose
    // element is not an object.
    for (const QJsonObject& body :
         {QJsonObject{}, QJsonObject{{"messages", "x"}}, QJsonObject{{"messages", QJsonArray{}}},
          QJsonObject{{"messages", QJsonArray{1}}}}) {
        const HttpReply reply = postJson(r->api("/ai/chat"), body, r->login.accessToken);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.json.value("code").toString(), "INVALID_REQUEST");
    }
}

TEST(CloudModel, TheShippedDemoAnswersAFirstPromptWithARealScript) {
    auto r = startLoggedIn(); // the default model: the demo
    const QList<Event> events = parseEvents(stream(*r, request("给选中的对象做 3mm 外扩刀线")).body);
    ASSERT_FALSE(events.isEmpty());
    EXPECT_EQ(events.last().name, "finish");
    bool sawScript = false;
    for (const Event& e : events)
        if (e.name == "tool_call.done")
            sawScript =
                e.data.value("name").toString() == "execute_script" &&
                e.data.value("arguments").toObject().value("code").toString().contains("doc.addDieCutOffset");
    EXPECT_TRUE(sawScript);
    const HttpReply plain = postJson(r->api("/ai/chat"), request("你好"), r->login.accessToken);
    EXPECT_EQ(plain.json.value("json").toObject().value("mode").toString(), "chat");
}

// Builds Running by hand instead of through startLoggedIn, because the test needs the path of the
// script file to rewrite it while the service runs.
TEST(CloudModel, AScriptRewrittenBetweenTwoRequestsTakesEffectAtOnce) {
    Running r;
    // With no rules at all, every request gets the fallback, so the reply shows directly which
    // version of the file was used.
    const QString path = writeScript(r.scripts, R"({"rules": [], "fallback": {"content": "旧规则"}})");
    r.cloud = std::make_unique<CloudServiceProcess>(CloudServiceOptions{.script = path});
    ASSERT_TRUE(r.cloud->start());
    r.login = r.cloud->login();
    const auto text = [&] {
        const QList<Event> events = parseEvents(stream(r, request("你好")).body);
        return events.size() > 1 ? events[1].data.value("text").toString() : QString();
    };
    EXPECT_EQ(text(), "旧规则");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(R"({"rules": [], "fallback": {"content": "新规则"}})");
    // Closing flushes QFile's buffer; the second request must not go out before the new text is in
    // the file. Both texts have the same length in bytes, so the file's size alone does not reveal
    // the change.
    f.close();
    EXPECT_EQ(text(), "新规则");
}

namespace {

// A plain HTTP client on a socket of its own, bound to a chosen local address and port, that
// can leave in the middle of a reply.
class RawClient {
public:
    RawClient(const char* localAddress, quint16 localPort) {
        // Close-on-exec keeps the socket out of child processes. A copy inherited there would hold
        // the connection open after close(), and the service would not see the client leave.
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(localPort);
        ::inet_pton(AF_INET, localAddress, &a.sin_addr);
        // Has to be set before bind to count for it. It allows a port to be bound again while an
        // old connection on it is still in TIME_WAIT.
        const int one = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // A failure is only recorded, so that a test can choose to skip when the port is taken.
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        // For local port 0 the kernel picks a free one during bind; asking the socket afterwards
        // is how port() learns the real number.
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~RawClient() { close(); }
    bool bound() const { return bound_; }
    quint16 port() const { return port_; }
    bool connectTo(quint16 port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    void sendStream(const QJsonObject& body, const QString& token) {
        const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
        const QByteArray request = "POST /api/products/tesk/ai/agent-stream HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Content-Type: application/json\r\nAccept: text/event-stream\r\n"
                                   "Authorization: Bearer " +
                                   token.toUtf8() + "\r\nX-TESK-Device-Hash: " + QByteArray(64, 'b') +
                                   "\r\nContent-Length: " + QByteArray::number(json.size()) + "\r\n\r\n" +
                                   json;
        // MSG_NOSIGNAL turns a connection already closed by the peer into a failed send instead of
        // a SIGPIPE that would end the test process. A fatal assertion leaves only this function,
        // which must return void for it; the calling test carries on.
        ASSERT_EQ(::send(fd_, request.constData(), size_t(request.size()), MSG_NOSIGNAL), request.size());
    }
    // Reads until `text` has arrived (true) or the connection ends or `limitMs` pass (false).
    bool readUntil(const QByteArray& text, int limitMs = 20000) {
        // Searches everything received since the connection opened, so text split over two reads
        // is found, and text that came with an earlier call matches at once without waiting.
        while (!received_.contains(text)) {
            pollfd p{fd_, POLLIN, 0};
            // The limit starts again for each wait, so it bounds the silence between two pieces,
            // not the whole read.
            if (::poll(&p, 1, limitMs) <= 0) return false;
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            // 0 means the peer has closed the connection, a negative value an error; in both cases
            // the text can no longer arrive.
            if (n <= 0) return false;
            received_.append(buf, n);
        }
        return true;
    }
    void close() {
        // The leading colons are needed, since a bare close would name this method. Resetting fd_
        // to -1 makes a second call harmless, which the destructor relies on after a test has
        // closed the client itself.
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    const QByteArray& received() const { return received_; }

private:
    int fd_ = -1;
    bool bound_ = false;
    quint16 port_ = 0;
    QByteArray received_;
};

// Newest entry first, like the list it comes from; a missing list reads as an empty array.
QJsonArray ledgerOf(Running& r) {
    return getJson(r.api("/me"), r.login.accessToken, QString(64, 'b')).json.value("recentLedger").toArray();
}

} // namespace

TEST(CloudModel, AStreamTheClientLeavesIsChargedForWhatItReceived) {
    auto r = startLoggedIn(kScript);
    const quint16 port = quint16(QUrl(r->cloud->baseUrl()).port());
    const qint64 start = balance(*r);
    {
        // Left after the first piece of the answer: the prompt and the text sent are paid
        // for, not the usage the model would have reported at the end.
        RawClient client("127.0.0.1", 0);
        ASSERT_TRUE(client.connectTo(port));
        client.sendStream(request("long"), r->login.accessToken);
        // The reply has 40 characters in chunks of 4, so the first of ten pieces is out and the
        // rest is still to come when the client leaves.
        ASSERT_TRUE(client.readUntil("event: content.delta"));
        client.close();
    }
    // The charge is booked only after the service has noticed the closed connection, so the ledger
    // is polled until its second entry appears.
    ASSERT_TRUE(waitFor([&] { return ledgerOf(*r).size() == 2; })); // the welcome bonus and the charge
    const QJsonObject charge = ledgerOf(*r).first().toObject();
    // Charges are negative in the ledger; the sign is turned so that cost can be compared and
    // subtracted below.
    const qint64 cost = -charge.value("deltaMilliYuan").toInteger();
    EXPECT_GE(cost, 1);
    EXPECT_LT(cost, 100); // far below the 1,000 of the whole answer's usage
    EXPECT_GE(charge.value("completionTokens").toInt(), 1);
    EXPECT_EQ(balance(*r), start - cost);

    {
        // Left before anything of the answer came: nothing is charged, the reserve comes back.
        RawClient client("127.0.0.1", 0);
        ASSERT_TRUE(client.connectTo(port));
        client.sendStream(request("late"), r->login.accessToken);
        // The blank line ends the response headers. The answer itself is delayed by 3000 ms, which
        // leaves time to read the balance while the reserve is held.
        ASSERT_TRUE(client.readUntil("\r\n\r\n")); // the call is running, its reserve held
        EXPECT_LT(balance(*r), start - cost);
        client.close();
    }
    EXPECT_TRUE(waitFor([&] { return balance(*r) == start - cost; }));
    // Still the bonus and the first charge: holding a reserve and giving it back leave no entry of
    // their own.
    EXPECT_EQ(ledgerOf(*r).size(), 2);
}

TEST(CloudModel, StreamsOfClientsSharingAPortNumberAreToldApart) {
    // Two clients on different local addresses with the same port number: one leaving must
    // not end the other's stream.
    auto r = startLoggedIn(kScript, {"--threads", "1"});
    const quint16 port = quint16(QUrl(r->cloud->baseUrl()).port());
    RawClient a("127.0.0.2", 0);
    ASSERT_TRUE(a.bound());
    RawClient b("127.0.0.3", a.port());
    if (!b.bound()) GTEST_SKIP() << "port " << a.port() << " is taken on 127.0.0.3";
    ASSERT_TRUE(a.connectTo(port));
    ASSERT_TRUE(b.connectTo(port));
    a.sendStream(request("slow"), r->login.accessToken);
    // Waiting for each client's meta event makes sure that both streams are running before one of
    // them leaves.
    ASSERT_TRUE(a.readUntil("event: meta"));
    b.sendStream(request("long"), r->login.accessToken);
    ASSERT_TRUE(b.readUntil("event: meta"));
    b.close();
    // On failure the bytes received so far are printed, which shows how far the surviving stream
    // got.
    EXPECT_TRUE(a.readUntil("event: finish")) << a.received().toStdString();
}

// A million tokens each way would cost 2000 + 8000 = 10000, five times the bonus of 2000. The
// stream still ends with finish, and the charge stops at the wallet's content, so the balance
// never goes below 0.
TEST(CloudModel, AnAnswerDearerThanTheWalletTakesWhatIsLeftAndNoMore) {
    auto r = startLoggedIn(kScript);
    const QList<Event> events = parseEvents(stream(*r, request("huge")).body);
    ASSERT_FALSE(events.isEmpty());
    ASSERT_EQ(events.last().name, "finish");
    EXPECT_EQ(events.last().data.value("costMilliYuan").toInteger(), 2000); // all of the welcome bonus
    EXPECT_EQ(events.last().data.value("balanceMilliYuan").toInteger(), 0);
    EXPECT_EQ(balance(*r), 0);
    const QJsonArray ledger = ledgerOf(*r);
    ASSERT_EQ(ledger.size(), 2);
    // Bonus and charge, +2000 and -2000, cancel out: the ledger records what was really taken, not
    // the full price.
    EXPECT_EQ(ledger[0].toObject().value("deltaMilliYuan").toInteger() +
                  ledger[1].toObject().value("deltaMilliYuan").toInteger(),
              0);
    // With the wallet at 0 the next call is turned away before any streaming.
    const HttpReply refused = stream(*r, request("你好"));
    EXPECT_EQ(refused.status, 402);
    EXPECT_EQ(refused.json.value("code").toString(), "INSUFFICIENT_BALANCE");
}

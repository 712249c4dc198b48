// The small pieces on their own: the PKCE check, the sealing of the grace pair, tokens, and
// what the scripted model reads from a request, the direct JSON writer.
#include "Crypto.h"
#include "JsonWriter.h"
#include "ScriptModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <gtest/gtest.h>

using namespace tesk::cloud;

TEST(CloudCrypto, PkceS256MatchesTheRfcExampleOnly) {
    // RFC 7636, appendix B.
    const QString verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
    // The challenge is the SHA-256 of the verifier in unpadded base64url: 32 bytes become 43
    // characters.
    const QString challenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
    EXPECT_TRUE(pkceMatches(verifier, challenge));
    EXPECT_TRUE(looksLikeChallenge(challenge));
    // Only the last of the 43 characters changes, so the length and alphabet still fit and the
    // refusal has to come from the digest.
    EXPECT_FALSE(pkceMatches(verifier.left(42) + "Y", challenge));
    // Passing the challenge as its own verifier would succeed if the two were compared as plain
    // text without hashing.
    EXPECT_FALSE(pkceMatches(challenge, challenge));
    // Five characters are below the 43 that PKCE requires of a verifier.
    EXPECT_FALSE(pkceMatches("short", challenge));
    EXPECT_FALSE(pkceMatches(verifier.left(42) + "/", challenge)); // outside the alphabet
}

TEST(CloudCrypto, SealedPairsOpenOnlyWithTheirSecretAndUnchanged) {
    const QByteArray plain = "at.one\nrt.two";
    const QByteArray sealed = seal("rt.secret", plain);
    EXPECT_EQ(open("rt.secret", sealed), plain);
    // A wrong secret is reported as an empty result, which callers must check before using the
    // pair.
    EXPECT_TRUE(open("rt.other", sealed).isEmpty());
    QByteArray tampered = sealed;
    // Flips a single bit of the last byte. Opening must then fail outright instead of returning
    // slightly altered text.
    tampered[tampered.size() - 1] = char(tampered.back() ^ 1);
    EXPECT_TRUE(open("rt.secret", tampered).isEmpty());
    EXPECT_FALSE(sealed.contains(plain));
    EXPECT_NE(seal("rt.secret", plain), sealed); // a fresh nonce each time
}

TEST(CloudCrypto, TokensAreLongRandomAndUrlSafe) {
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString t = randomToken("at.");
        // Three characters are the "at." prefix. 256 bits at 6 bits per base64 character need
        // 42.67, so 43 without padding.
        EXPECT_EQ(t.size(), 3 + 43); // 256 bits
        for (QChar c : t)
            EXPECT_TRUE(c.isLetterOrNumber() || c == '.' || c == '-' || c == '_');
        seen.insert(t);
    }
    // The set drops duplicates, so 200 entries mean that no token was repeated.
    EXPECT_EQ(seen.size(), 200);
    // One character of input still gives 64 characters, so the length comes from the hash and not
    // from the token.
    EXPECT_EQ(tokenHash("x").size(), 64);
}

TEST(CloudScript, FactsCountStepsAndReadTheLatestToolResults) {
    // Two tool rounds follow one user message, so the older call and result are there to be passed
    // over in favour of the latest ones.
    ModelRequest r;
    r.endpoint = "agent-stream";
    r.messages = QJsonArray{
        QJsonObject{{"role", "system"}, {"content", "系统"}},
        QJsonObject{
            {"role", "user"},
            {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "第一句"}},
                                   QJsonObject{{"type", "image_url"}, {"image_url", QJsonObject{}}}}}},
        QJsonObject{
            {"role", "assistant"},
            {"content", ""},
            {"tool_calls", QJsonArray{QJsonObject{{"function", QJsonObject{{"name", "inspect_context"}}}}}}},
        QJsonObject{{"role", "tool"}, {"content", "旧结果"}},
        QJsonObject{
            {"role", "assistant"},
            {"content", ""},
            {"tool_calls", QJsonArray{QJsonObject{{"function", QJsonObject{{"name", "execute_script"}}}}}}},
        QJsonObject{{"role", "tool"}, {"content", "新结果"}},
    };
    r.tools = QJsonArray{QJsonObject{{"function", QJsonObject{{"name", "execute_script"}}}}};
    const ScriptModel::Facts f = ScriptModel::factsOf(r);
    // The two assistant messages with tool calls are finished steps, which makes the request being
    // answered step 3.
    EXPECT_EQ(f.step, 3);
    // The user content is an array of parts; the text part is read and the picture part adds
    // nothing.
    EXPECT_EQ(f.lastUser, "第一句");
    EXPECT_EQ(f.system, "系统");
    // Only the result after the latest assistant message counts; the earlier one answered
    // inspect_context.
    EXPECT_EQ(f.toolResults, "新结果");
    EXPECT_EQ(f.lastToolCalls, QStringList{"execute_script"});
    // This comes from the request's own tools list, whereas lastToolCalls comes from the messages.
    EXPECT_EQ(f.toolsOffered, QStringList{"execute_script"});
}

// A thread's history (earlier runs, each ending with an answer) counts no steps of the run
// that follows; the run's own steps, its opening instruction and its tool results do.
TEST(CloudScript, StepsAndInstructionAreTheCurrentRunsNotTheThreadsHistory) {
    const auto user = [](const QString& text) { return QJsonObject{{"role", "user"}, {"content", text}}; };
    // An assistant message without tool calls ends a run, while one built by call() below is a
    // step within it. The cases rely on that difference.
    const auto answer = [](const QString& text) {
        return QJsonObject{{"role", "assistant"}, {"content", text}};
    };
    const auto call = [](const QString& name) {
        return QJsonObject{
            {"role", "assistant"},
            {"content", ""},
            {"tool_calls", QJsonArray{QJsonObject{{"function", QJsonObject{{"name", name}}}}}}};
    };
    const auto tool = [](const QString& content) {
        return QJsonObject{{"role", "tool"}, {"content", content}};
    };
    // A request is JSON text inside a user message. The expected instruction is its instruction
    // field alone, neither the raw JSON nor the script title beside it.
    const QString request =
        R"({"instruction":"把选中的对象放大 1.5 倍","lastExecutedScript":{"title":"外扩 3mm 刀线"}})";
    struct Case {
        const char* name;
        QJsonArray messages;
        int step;
        QString instruction;
        // results counts the tool messages after the latest call, and ok counts those whose
        // top-level ok is true. A result with ok true around an inner ok false therefore counts as
        // 1 and 1.
        int results, ok;
    };
    // step is the run's tool calls plus one: the failed-step case has two calls, so 3, but one
    // result, since the first belongs to the earlier call. When user messages follow each other,
    // the latest one carrying an instruction opens the run; a plain-text retry notice or picture
    // caption after it does not.
    const QList<Case> cases = {
        {"a first run", {user(request)}, 1, "把选中的对象放大 1.5 倍", 0, 0},
        {"history before the run",
         {user("给选中的对象做 3mm 外扩刀线"), answer("外扩 3mm 刀线：已完成"), user("删除空图层"),
          answer("已完成"), user(request)},
         1,
         "把选中的对象放大 1.5 倍",
         0,
         0},
        {"a step of the run after history",
         {user("刀线"), answer("已完成"), user(request), call("execute_script"),
          tool(R"({"ok":true,"value":{"ok":false}})")},
         2,
         "把选中的对象放大 1.5 倍",
         1,
         1},
        {"a failed step, then pictures and a retry notice as user messages",
         {user("刀线"), answer("已完成"), user(request), call("execute_script"),
          tool(R"({"ok":false,"error":"x"})"), user("画布预览图"), call("execute_script"),
          tool(R"({"ok":false})"), user("上一次响应中断")},
         3,
         "把选中的对象放大 1.5 倍",
         1,
         0},
        {"plain text opens the run", {user("删除所有空图层")}, 1, "删除所有空图层", 0, 0},
        {"a request stopped before its answer is history",
         {user("刀线"), answer("已完成"), user("外扩 3mm 刀线"), user(request)},
         1,
         "把选中的对象放大 1.5 倍",
         0,
         0},
        {"a retry notice after the request, before the run's first step",
         {user("外扩 3mm 刀线"), user(request),
          user("上一次响应中断或为空（未扣费），请极简思考并直接调用所需工具或简洁作答。")},
         1,
         "把选中的对象放大 1.5 倍",
         0,
         0},
        {"a step of the run after a stopped request",
         {user("外扩 3mm 刀线"), user(request), call("execute_script"), tool(R"({"ok":true})"),
          user("画布预览图")},
         2,
         "把选中的对象放大 1.5 倍",
         1,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelRequest r;
        r.endpoint = "agent-stream";
        r.messages = c.messages;
        const ScriptModel::Facts f = ScriptModel::factsOf(r);
        EXPECT_EQ(f.step, c.step);
        EXPECT_EQ(f.instruction, c.instruction);
        EXPECT_EQ(f.toolResultCount, c.results);
        EXPECT_EQ(f.toolResultsOk, c.ok);
    }
}

// The direct writer must give the bytes QJsonDocument gives for the same values: replies
// built with it are compared byte for byte by clients and tests.
TEST(CloudJsonWriter, WritesWhatQJsonDocumentWrites) {
    // The last three strings are broken UTF-16: a high surrogate before an ordinary character, a
    // low one at the end, and a high one alone. Both writers must turn them into the same bytes.
    const QList<QString> strings = {
        "",
        "plain",
        QStringLiteral("新用户注册体验金"),
        "quote \" backslash \\ slash /",
        QString::fromUtf16(u"ctl \b\f\n\r\t \x01 \x1f \x7f é"),
        QString::fromUtf16(u"pair \xd83d\xde00 end"),
        QString(QChar(0xd800)) + "x",
        "x" + QString(QChar(0xdc00)),
        QString(QChar(0xd83d)),
    };
    // Covers whole numbers held as doubles, negative zero and the switch to exponents. 1e18 still
    // fits a 64-bit integer but 9.3e18 does not, as the limit is about 9.22e18, so a shortcut
    // through integers has to stop in between.
    const QList<double> doubles = {0.0,  1.0,      -0.005,   0.1,  1.5,  2.0 / 3.0, 1e-7,   123456789.125,
                                   1e21, -2.5e300, 100000.0, -0.0, 1e15, 1e18,      9.3e18, -0.001};
    // 2147483648 is one past the 32-bit maximum. -9007199254740993 is one beyond 2^53 in size,
    // which a double cannot hold, so integers must not be written by way of double.
    const QList<qint64> integers = {0, -1, 42, 2147483648LL, -9007199254740993LL, 9223372036854775807LL};
    for (const QString& s : strings) {
        JsonWriter j;
        j.beginObject().field("s", s).endObject();
        EXPECT_EQ(j.bytes(), QJsonDocument(QJsonObject{{"s", s}}).toJson(QJsonDocument::Compact))
            << s.toStdString();
    }
    for (double d : doubles) {
        JsonWriter j;
        j.beginArray().value(d).endArray();
        EXPECT_EQ(j.bytes(), QJsonDocument(QJsonArray{d}).toJson(QJsonDocument::Compact)) << d;
    }
    for (qint64 v : integers) {
        JsonWriter j;
        j.beginArray().value(v).endArray();
        EXPECT_EQ(j.bytes(), QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)) << v;
    }
    JsonWriter j;
    // Empty containers, siblings of mixed kinds and containers after a key check that commas go
    // between values and never after an opening bracket or a key.
    j.beginObject()
        .key("a")
        .beginArray()
        .beginObject()
        .endObject()
        .beginArray()
        .endArray()
        .value(true)
        .value(false)
        .value(3)
        .endArray()
        .field("b", "text")
        .key("c")
        .beginObject()
        .field("x", 1.5)
        .endObject()
        .endObject();
    // QJsonObject keeps its keys sorted, so the bytes match only because the writer was given a, b
    // and c in that order.
    const QJsonObject same{{"a", QJsonArray{QJsonObject{}, QJsonArray{}, true, false, 3}},
                           {"b", "text"},
                           {"c", QJsonObject{{"x", 1.5}}}};
    EXPECT_EQ(j.bytes(), QJsonDocument(same).toJson(QJsonDocument::Compact));
}

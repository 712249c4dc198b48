// The small pieces on their own: the PKCE check, the sealing of the grace pair, tokens, and
// what the scripted model reads from a request.
#include "Crypto.h"
#include "ScriptModel.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tesk::cloud;

TEST(CloudCrypto, PkceS256MatchesTheRfcExampleOnly) {
    // RFC 7636, appendix B.
    const QString verifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
    const QString challenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
    EXPECT_TRUE(pkceMatches(verifier, challenge));
    EXPECT_TRUE(looksLikeChallenge(challenge));
    EXPECT_FALSE(pkceMatches(verifier.left(42) + "Y", challenge));
    EXPECT_FALSE(pkceMatches(challenge, challenge));
    EXPECT_FALSE(pkceMatches("short", challenge));
    EXPECT_FALSE(pkceMatches(verifier.left(42) + "/", challenge)); // outside the alphabet
}

TEST(CloudCrypto, SealedPairsOpenOnlyWithTheirSecretAndUnchanged) {
    const QByteArray plain = "at.one\nrt.two";
    const QByteArray sealed = seal("rt.secret", plain);
    EXPECT_EQ(open("rt.secret", sealed), plain);
    EXPECT_TRUE(open("rt.other", sealed).isEmpty());
    QByteArray tampered = sealed;
    tampered[tampered.size() - 1] = char(tampered.back() ^ 1);
    EXPECT_TRUE(open("rt.secret", tampered).isEmpty());
    EXPECT_FALSE(sealed.contains(plain));
    EXPECT_NE(seal("rt.secret", plain), sealed); // a fresh nonce each time
}

TEST(CloudCrypto, TokensAreLongRandomAndUrlSafe) {
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString t = randomToken("at.");
        EXPECT_EQ(t.size(), 3 + 43); // 256 bits
        for (QChar c : t)
            EXPECT_TRUE(c.isLetterOrNumber() || c == '.' || c == '-' || c == '_');
        seen.insert(t);
    }
    EXPECT_EQ(seen.size(), 200);
    EXPECT_EQ(tokenHash("x").size(), 64);
}

TEST(CloudScript, FactsCountStepsAndReadTheLatestToolResults) {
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
    EXPECT_EQ(f.step, 3);
    EXPECT_EQ(f.lastUser, "第一句");
    EXPECT_EQ(f.system, "系统");
    EXPECT_EQ(f.toolResults, "新结果");
    EXPECT_EQ(f.lastToolCalls, QStringList{"execute_script"});
    EXPECT_EQ(f.toolsOffered, QStringList{"execute_script"});
}

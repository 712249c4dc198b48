// The small shared functions of the cloud client: base URL, device hash, error texts, the PKCE
// pair, the lenient JSON reader and the comment stripper.

#include "CloudTestSupport.h"
#include "cloud/AccountFront.h"
#include "cloud/LlmClient.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSet>

namespace tesk::desktop::testing {
namespace {

// Feeds fixed inputs to the helper functions and compares the results exactly, without sending a
// request. The base URL, the lenient JSON reader and the comment stripper are driven by tables: a
// row holds a label, an input and the expected output, and the label names the test and appears in
// its failure message. Only the base URL cases build a client, because the environment variable
// takes effect through it.
struct BaseUrlCase {
    const char* label;
    const char* env;
    const char* expected; // nullptr: the build default
};

// Failure messages show the label, not a pointer.
void PrintTo(const BaseUrlCase& c, std::ostream* os) {
    *os << c.label;
}

class BaseUrlTest : public CloudClientTest, public ::testing::WithParamInterface<BaseUrlCase> {};

TEST_P(BaseUrlTest, TrimsBlanksAndEveryTrailingSlash) {
    // Set before the client is built, so that its base URL comes from this value.
    qputenv("TESK_CLOUD_BASE_URL", GetParam().env);
    CloudAccountClient client;
    // A row without an expected text stands for input with nothing left after trimming; the client
    // then uses the build default.
    const QString expected =
        GetParam().expected ? QString::fromUtf8(GetParam().expected) : CloudAccountClient::defaultBaseUrl();
    EXPECT_EQ(client.baseUrl(), expected);
}

// In the first row the blank at the end hides the slashes, so blanks have to go before the three
// slashes can. Labels have no spaces or punctuation because they become part of the test names,
// where GoogleTest does not accept them.
INSTANTIATE_TEST_SUITE_P(
    Values, BaseUrlTest,
    ::testing::Values(BaseUrlCase{"blanksAndTrailingSlashes", "  http://127.0.0.1:8080/// ",
                                  "http://127.0.0.1:8080"},
                      BaseUrlCase{"plainAddress", "https://cloud.example.org", "https://cloud.example.org"},
                      BaseUrlCase{"onlySlashes", "///", nullptr}, BaseUrlCase{"onlyBlanks", "   ", nullptr},
                      BaseUrlCase{"empty", "", nullptr}),
    [](const ::testing::TestParamInfo<BaseUrlCase>& info) { return std::string(info.param.label); });

TEST(DeviceHash, IsStableLowerCaseHex) {
    const QString a = deviceHash();
    EXPECT_EQ(a, deviceHash());
    // 64 hex digits stand for 256 bits.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(a).hasMatch()) << a.toStdString();
}

TEST(ServerErrorText, ReadsMessageAndCodeOfJsonObjectsOnly) {
    // A marker value: if it is still there after a call, the function did not write the code.
    QString code = QStringLiteral("untouched");
    EXPECT_EQ(serverErrorText(R"({"code":"X1","message":"  服务繁忙  "})", "fb", &code), "服务繁忙");
    EXPECT_EQ(code, "X1");
    // The code is delivered even when the message is missing and the fallback text is returned.
    EXPECT_EQ(serverErrorText(R"({"code":"X2"})", "fb", &code), "fb");
    EXPECT_EQ(code, "X2");
    // Set again because the call before left X2 here.
    code = QStringLiteral("untouched");
    EXPECT_EQ(serverErrorText("<html>502</html>", "fb", &code), "fb");
    EXPECT_EQ(code, "untouched");
    // Valid JSON, but not an object, so it gets the fallback just like the HTML page.
    EXPECT_EQ(serverErrorText("[1,2]", "fb", &code), "fb");
    EXPECT_EQ(serverErrorText("", "fb", &code), "fb");
}

TEST(Pkce, VerifierIsFreshAndChallengeIsS256) {
    QSet<QString> seen;
    for (int i = 0; i < 20; ++i) {
        const QString v = makeCodeVerifier();
        // 43 characters is the shortest verifier that RFC 7636 allows.
        EXPECT_EQ(v.size(), 43);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[A-Za-z0-9_-]{43}$")).match(v).hasMatch());
        seen.insert(v);
    }
    // A repeated verifier would leave the set smaller than 20.
    EXPECT_EQ(seen.size(), 20);
    // RFC 7636, appendix B.
    EXPECT_EQ(makeCodeChallenge(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
    // The 16 bits split into 62, 63 and, padded with zeros, 60. Plain Base64 would write them as
    // +/8=, while the URL form uses - and _ and drops the padding.
    EXPECT_EQ(base64UrlNoPad(QByteArray("\xfb\xff", 2)), "-_8");
}

struct LenientCase {
    const char* label;
    const char* text;
    const char* expected; // compact JSON; "{}" for none
};

// GoogleTest finds this overload through the argument's namespace, so it has to stay in the same
// one as the struct.
void PrintTo(const LenientCase& c, std::ostream* os) {
    *os << c.label;
}

class LenientTest : public ::testing::TestWithParam<LenientCase> {};

TEST_P(LenientTest, FindsTheObject) {
    const QJsonObject o = parseJsonLenient(QString::fromUtf8(GetParam().text));
    // Compact output makes the comparison independent of spacing. A failed parse and an empty
    // object look the same here.
    EXPECT_EQ(QJsonDocument(o).toJson(QJsonDocument::Compact), QByteArray(GetParam().expected))
        << GetParam().label;
}

// Text around the object and code fences are skipped. Where the closing brace comes before the
// opening one there is nothing between them to parse, and an array is valid JSON but still gives
// an empty object.
INSTANTIATE_TEST_SUITE_P(
    Texts, LenientTest,
    ::testing::Values(LenientCase{"bare", R"( {"mode":"chat"} )", R"({"mode":"chat"})"},
                      LenientCase{"fencedWithLanguage", "```json\n{\"mode\":\"script\"}\n```",
                                  R"({"mode":"script"})"},
                      LenientCase{"wordsAround", "好的，结果如下：{\"a\":1} 以上。", R"({"a":1})"},
                      LenientCase{"closingBeforeOpening", "} nothing {", "{}"},
                      LenientCase{"arrayIsNoObject", "[1,2]", "{}"}, LenientCase{"blank", "  \n ", "{}"},
                      LenientCase{"brokenJson", "{\"a\":", "{}"}),
    [](const ::testing::TestParamInfo<LenientCase>& info) { return std::string(info.param.label); });

struct StripCase {
    const char* label;
    const char* code;
    const char* expected;
};

void PrintTo(const StripCase& c, std::ostream* os) {
    *os << c.label;
}

class StripTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripTest, StripsCommentsAndCompactsLines) {
    EXPECT_EQ(stripScriptComments(QString::fromUtf8(GetParam().code)), QString::fromUtf8(GetParam().expected))
        << GetParam().label;
}

// Whether a slash starts a regular expression depends on what precedes it. After return it does;
// read as a division, the quote in /'/ would open a string and keep the comment. After i++ it
// divides; read as an expression, it would run to the first slash of the comment and leave the
// rest of it in the code.
INSTANTIATE_TEST_SUITE_P(
    Code, StripTest,
    ::testing::Values(StripCase{"slashesInAStringStay", "var u = \"http://x\"; // note\nrun();",
                                "var u = \"http://x\";\nrun();"},
                      StripCase{"blockCommentOverLines", "a();/* one\ntwo */b();", "a();b();"},
                      StripCase{"threeBlankLinesBecomeOne", "a();\n\n\n\nb();", "a();\n\nb();"},
                      StripCase{"escapedQuoteKeepsTheStringOpen", "s = 'it\\'s // here';",
                                "s = 'it\\'s // here';"},
                      StripCase{"templateText", "t = `a /* b */ c`; // x", "t = `a /* b */ c`;"},
                      StripCase{"linesTrimmedCRDropped", "  a();  \r\n\tb();\r\n", "a();\nb();"},
                      StripCase{"onlyComments", "// a\n/* b */", ""},
                      StripCase{"unclosedBlock", "a(); /* open", "a();"},
                      // A quote inside a regular expression opens no string, so the URL after it
                      // stays whole and the comment after that still goes.
                      StripCase{"quoteInARegex", "s = s.replace(/\"/g, '\\\"');\nu = 'http://x'; // y",
                                "s = s.replace(/\"/g, '\\\"');\nu = 'http://x';"},
                      StripCase{"slashInARegexClass", "if (/[/']/.test(s)) a(); // z\nb = \"//\";",
                                "if (/[/']/.test(s)) a();\nb = \"//\";"},
                      StripCase{"regexAfterReturn", "return /'/.test(s); // q", "return /'/.test(s);"},
                      StripCase{"divisionStaysDivision", "x = a / b / 2; // half\ny = i++ / 2; // n",
                                "x = a / b / 2;\ny = i++ / 2;"}),
    [](const ::testing::TestParamInfo<StripCase>& info) { return std::string(info.param.label); });

TEST(FormatYuan, SpendTexts) {
    EXPECT_EQ(AccountFront::formatYuan(0), "¥0.00");
    EXPECT_EQ(AccountFront::formatYuan(-5), "¥0.00");
    // Amounts below 10 milli-yuan get a third decimal, so a small spend does not look like nothing
    // or a full cent. From 10 on there are two decimals, and 1234 shows as 1.23. Negative amounts
    // show as zero.
    EXPECT_EQ(AccountFront::formatYuan(5), "¥0.005");
    EXPECT_EQ(AccountFront::formatYuan(9), "¥0.009");
    EXPECT_EQ(AccountFront::formatYuan(10), "¥0.01");
    EXPECT_EQ(AccountFront::formatYuan(1234), "¥1.23");
}

TEST(FunctionTool, Shape) {
    // QJsonObject keeps its keys sorted, which is why function comes before type in the expected
    // text, whatever the order of insertion.
    const QJsonObject t = makeFunctionTool("inspect_document", "看文档", QJsonObject{{"type", "object"}});
    EXPECT_EQ(
        QJsonDocument(t).toJson(QJsonDocument::Compact),
        QByteArray(
            R"({"function":{"description":"看文档","name":"inspect_document","parameters":{"type":"object"}},"type":"function"})"));
}

} // namespace
} // namespace tesk::desktop::testing

// The three reply classes of the plain path, as tables of replies the service and the
// gateway really give.

#include "agent/AgentReplyClassifiers.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace tesk::desktop {
namespace {

// Runs the reply classifiers over tables of hand-built results, without sending a request. Two
// small builders make the two shapes of reply: a failure that carries a code and a message, and a
// success that carries a JSON object. looksEmptyReply and looksTruncatedReply judge code and
// message and ignore ok. analyzeLegacyReply depends on ok: a failed reply is searched for signs of
// refused images in code and message, a successful one for signs of lost images in its JSON.
// reviewVerdictPassed stands apart and takes a parsed verdict object.
LlmCompletionResult failed(const QString& code, const QString& message) {
    LlmCompletionResult r;
    r.code = code;
    r.message = message;
    return r;
}

// Leaves code and message unset, so a verdict on such a reply has to come from the JSON.
LlmCompletionResult answered(const QJsonObject& json) {
    LlmCompletionResult r;
    r.ok = true;
    r.json = json;
    return r;
}

TEST(LegacyReplyClasses, EmptyAndTruncated) {
    struct Case {
        QString code;
        QString message;
        // The two flags are independent: AI_EMPTY_TRUNCATED sets both, while a low balance or a
        // broken stream sets neither.
        bool empty;
        bool truncated;
    };
    // Code or message alone is enough for a match, letter case does not matter, and a marker may
    // sit inside longer text, as in "got empty CONTENT from model".
    const Case cases[] = {
        {"AI_EMPTY", "", true, false},
        {"EMPTY_CONTENT", "模型没有返回内容", true, false},
        {"ai_x_empty", "", true, false},
        {"NO_CONTENT", "", true, false},
        {"", "云端返回内容为空", true, false},
        {"", "内容为空", true, false},
        {"", "Upstream EMPTY Response", true, false},
        {"", "got empty CONTENT from model", true, false},
        {"AI_TRUNCATED", "", false, true},
        {"length", "", false, true},
        {"FINISH_LENGTH", "", false, true},
        {"", "输出被截断", false, true},
        {"", "长度截断", false, true},
        {"", "被截断了", false, true},
        {"", "hit MAX_TOKENS", false, true},
        {"AI_EMPTY_TRUNCATED", "", true, true},
        {"", "", false, false},
        {"INSUFFICIENT_BALANCE", "算力余额不足", false, false},
        {"AI_STREAM_INTERRUPTED", "连接中断", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.code + " / " + c.message).toStdString());
        LlmCompletionResult r = failed(c.code, c.message);
        EXPECT_EQ(looksEmptyReply(r), c.empty);
        EXPECT_EQ(looksTruncatedReply(r), c.truncated);
        r.ok = true; // both ignore whether the request succeeded
        EXPECT_EQ(looksEmptyReply(r), c.empty);
        EXPECT_EQ(looksTruncatedReply(r), c.truncated);
    }
}

TEST(LegacyReplyClasses, RejectedImages) {
    struct Case {
        QString code;
        QString message;
        bool rejected;
    };
    // A complaint that content must be a string counts as a refused image even though no image is
    // named. The last row guards the border to the empty class: an empty reply is not a refused
    // image.
    const Case cases[] = {
        {"BAD_REQUEST", "messages[1].content: expected string", true},
        {"UPSTREAM_VISION_OFF", "", true},
        {"x", "field image_url is not allowed", true},
        {"", "Content must be a STRING", true},
        {"", "该模型不支持图片输入", true},
        {"", "暂不支持多模态", true},
        {"MultiModal_Disabled", "", true},
        {"", "", false},
        {"AI_EMPTY", "内容为空", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.code + " / " + c.message).toStdString());
        EXPECT_EQ(analyzeLegacyReply(failed(c.code, c.message)), c.rejected);
    }
    // A successful reply is never judged by its code or message.
    LlmCompletionResult ok = failed("vision", "image_url");
    ok.ok = true;
    EXPECT_FALSE(analyzeLegacyReply(ok));
}

TEST(LegacyReplyClasses, StrippedImages) {
    struct Case {
        QJsonObject json;
        bool stripped;
    };
    // The mode is trimmed and compared without letter case, so " Chat " counts as chat; with
    // another mode or none, even a known marker gives false. A single {} in the quoted content is
    // not enough, but [{},{}] is.
    const Case cases[] = {
        {{{"mode", " Chat "}, {"reply", "你发来的是空对象"}}, true},
        {{{"mode", "chat"}, {"title", "未识别到具体指令"}}, true},
        {{{"mode", "chat"}, {"reply", "图片没有正确解析"}}, true},
        {{{"mode", "chat"}, {"reply", "未收到有效内容"}}, true},
        {{{"mode", "chat"}, {"reply", "未收到具体指令"}}, true},
        {{{"mode", "chat"}, {"reply", "I got an Empty Object"}}, true},
        {{{"mode", "chat"}, {"reply", "content: [ {} ]"}}, false},
        {{{"mode", "chat"}, {"reply", "content: [{},{}]"}}, true},
        {{{"mode", "script"}, {"reply", "空对象"}}, false},
        {{{"reply", "空对象"}}, false},
        {{{"mode", "chat"}, {"reply", "已完成"}}, false},
        // title and reply are joined with a line break, so a marker cannot span them
        {{{"mode", "chat"}, {"title", "空"}, {"reply", "对象"}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(c.json).toJson(QJsonDocument::Compact).toStdString());
        EXPECT_EQ(analyzeLegacyReply(answered(c.json)), c.stripped);
    }
}

TEST(ReviewVerdict, OnlyATrueOrAMissingVerdictPasses) {
    struct Case {
        const char* verdict;
        bool passed;
    };
    // Strings are trimmed and compared without letter case, so " TRUE " passes. Numbers are not
    // read as booleans, so 1 fails just as 0 does.
    const Case cases[] = {
        {R"({})", true},
        {R"({"passed":null})", true},
        {R"({"passed":true})", true},
        {R"({"passed":" TRUE "})", true},
        {R"({"passed":false})", false},
        {R"({"passed":"false"})", false},
        {R"({"passed":"no"})", false},
        {R"({"passed":0})", false},
        {R"({"passed":1})", false},
        {R"({"passed":[]})", false},
    };
    // A row with a JSON typo would parse to an empty object and so count as a missing verdict,
    // which passes; keep the texts valid.
    for (const Case& c : cases)
        EXPECT_EQ(reviewVerdictPassed(QJsonDocument::fromJson(c.verdict).object()), c.passed) << c.verdict;
}

} // namespace
} // namespace tesk::desktop

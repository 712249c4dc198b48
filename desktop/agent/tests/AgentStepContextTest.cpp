// Folding, image release, the meta texts and the tool labels, as tables of cases.

#include "agent/AgentStepContext.h"
#include "agent/AgentLoopSteps.h"
#include "agent/AgentRunContext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

namespace tesk::desktop {
namespace {

// Feeds hand-built conversations and counters to the step-context helpers and compares exact
// results. A conversation is a JSON array of role and content objects, which foldToolOutputs and
// releaseImageParts rewrite in place, so the folding test builds a second, untouched array to
// compare with. Replies to ask cards use another shape, variant maps with role and body, which is
// what resolveAskReply takes. The tests share no state and can run in any order.
QJsonObject message(const QString& role, const QJsonValue& content) {
    return QJsonObject{{"role", role}, {"content", content}};
}

TEST(AgentStepContext, TokenCountsAndMeta) {
    // The unit is picked from the raw count and rounding comes after it: 999999 is below one
    // million, so it stays in thousands and 999.999 rounds to 1000.0k. Zero gives an empty text.
    const std::pair<qint64, const char*> counts[] = {{0, ""},
                                                     {999, "999 tok"},
                                                     {1000, "1.0k tok"},
                                                     {15600, "15.6k tok"},
                                                     {999999, "1000.0k tok"},
                                                     {1000000, "1.00M tok"},
                                                     {2345678, "2.35M tok"}};
    for (const auto& [n, text] : counts)
        EXPECT_EQ(formatAgentTokenCount(n), QString::fromUtf8(text)) << n;

    // The total is 12000 + 800 = 12.8k, while the cache share divides by the 12000 alone: 3000 /
    // 12000 = 25%, where the total would give 23%.
    EXPECT_EQ(formatUsageMeta(3, 12000, 800, 3000), QStringLiteral("3 步 · 12.8k tok · 缓存 25%"));
    // A non-zero share is held within 1 to 99: 1 of 1000 is 0.1% and shows as 1%, and a full hit
    // shows as 99%. Zero steps drop the step part.
    EXPECT_EQ(formatUsageMeta(0, 1000, 0, 1), QStringLiteral("1.0k tok · 缓存 1%"));
    EXPECT_EQ(formatUsageMeta(0, 1000, 0, 1000), QStringLiteral("1.0k tok · 缓存 99%"));
    EXPECT_EQ(formatUsageMeta(0, 0, 0, 0), QString());
}

TEST(AgentStepContext, FoldsOnlyLongEarlyToolOutputs) {
    auto build = [](int size, int toolLength) {
        QJsonArray c;
        c.append(message("system", "s"));
        for (int i = 1; i < size; ++i)
            c.append(message("tool", QString(toolLength, QLatin1Char('a'))));
        return c;
    };
    QJsonArray sixteen = build(16, 700);
    foldToolOutputs(sixteen);
    EXPECT_EQ(sixteen, build(16, 700));

    // One message more than sixteen starts the folding. The last eight, indices 9 to 16, stay
    // whole, which leaves 1 to 8 to be cut to 420 characters plus the marker; 601 is the shortest
    // length that folds.
    QJsonArray seventeen = build(17, 601);
    foldToolOutputs(seventeen);
    for (int i = 1; i < 17; ++i) {
        const QString content = seventeen.at(i).toObject().value("content").toString();
        if (i <= 8) {
            EXPECT_EQ(content, QString(420, QLatin1Char('a')) + QStringLiteral("... [已折叠早期工具输出]"))
                << i;
        } else {
            EXPECT_EQ(content.size(), 601) << i;
        }
    }
    QJsonArray exact = build(17, 600);
    foldToolOutputs(exact);
    EXPECT_EQ(exact, build(17, 600));
    // Folding twice changes nothing more.
    QJsonArray again = seventeen;
    // A folded output is 420 + 15 = 435 characters long, below the 600 limit, so a second pass
    // skips it.
    foldToolOutputs(again);
    EXPECT_EQ(again, seventeen);
}

TEST(AgentStepContext, CutsNeverSplitASurrogatePair) {
    const QString emoji = QString::fromUtf8("😀"); // two code units
    // A long tool output whose 420th unit starts an emoji folds to 419 units and the marker.
    QJsonArray c;
    c.append(message("system", "s"));
    // The emoji fills units 420 and 421, so a plain cut at 420 would keep half of it. The 721
    // units put the output over the folding limit.
    c.append(message("tool", QString(419, QLatin1Char('a')) + emoji + QString(300, QLatin1Char('b'))));
    for (int i = 0; i < 16; ++i)
        c.append(message("user", "u"));
    foldToolOutputs(c);
    EXPECT_EQ(c.at(1).toObject().value("content").toString(),
              QString(419, QLatin1Char('a')) + QStringLiteral("... [已折叠早期工具输出]"));
}

TEST(AgentStepContext, ReleasesImagesWithANote) {
    const QJsonObject image{{"type", "image_url"}, {"image_url", QJsonObject{{"url", "data:x"}}}};
    QJsonArray c;
    c.append(
        message("user", QJsonArray{QJsonObject{{"type", "text"}, {"text", "看图"}}, image, image, image}));
    c.append(message("user", QJsonArray{image, image}));
    // An array without images has nothing to release and keeps its array form.
    c.append(message("user", QJsonArray{QJsonObject{{"type", "text"}, {"text", "只有字"}}}));
    c.append(message("tool", "{}"));
    EXPECT_TRUE(conversationHasPartArrays(c));
    releaseImageParts(c);
    EXPECT_EQ(c.at(0).toObject().value("content").toString(),
              QStringLiteral("看图\n[已阅 3 张参考图/画布截图，为节省算力已自动释放图像载荷]"));
    EXPECT_EQ(c.at(1).toObject().value("content").toString(),
              QStringLiteral("[已阅 2 张参考图/画布截图，为节省算力已自动释放图像载荷]"));
    EXPECT_TRUE(c.at(2).toObject().value("content").isArray());
    EXPECT_EQ(c.at(3).toObject().value("content").toString(), QStringLiteral("{}"));
}

TEST(AgentStepContext, ToolLabels) {
    // Names match exactly, case included; a name without a label comes back as it went in.
    const std::pair<const char*, const char*> labels[] = {{"inspect_document", "探测文档"},
                                                          {"inspect_context", "探测文档"},
                                                          {"capture_visual", "截取画布"},
                                                          {"Execute_script", "Execute_script"},
                                                          {"", ""},
                                                          {"ask_user", "等待确认"}};
    for (const auto& [name, label] : labels)
        EXPECT_EQ(toolDisplayLabel(QString::fromUtf8(name)), QString::fromUtf8(label)) << name;
}

QVariantMap chat(const char* role, const char* body, QVariantMap extra = {}) {
    extra.insert("role", QString::fromUtf8(role));
    extra.insert("body", QString::fromUtf8(body));
    return extra;
}

TEST(AgentRunContext, ResolvesShortRepliesToAskCards) {
    const QVariantMap openCard = chat("assistant", "请选择范围", {{"isAskCard", true}});
    const QVariantMap resolvedCard =
        chat("assistant", "请选择范围", {{"isAskCard", true}, {"resolved", true}});
    const QVariantMap cancelledCard =
        chat("assistant", "请选择范围", {{"isAskCard", true}, {"cancelled", true}});
    const QVariantMap request = chat("user", "给画板加 3mm 出血");
    const QString withContext = QStringLiteral("给画板加 3mm 出血\n（补充确认：%1）");

    // Except in the empty history, messages already ends with the reply itself, so the resolver
    // has to look past it for the request; with nothing before it, the reply comes back alone.
    struct Case {
        QVariantList messages;
        const char* reply;
        QString expected;
    };
    // Open, resolved and cancelled cards lead back to the request, and so does a reply to continue
    // with no card at all. In the last case the search passes over the earlier answer too and
    // reaches the first request.
    const Case cases[] = {
        {{request, openCard, chat("user", "确认")}, "确认", withContext.arg("确认")},
        {{request, openCard, chat("user", "OK")}, "OK", withContext.arg("OK")},
        {{chat("user", "仅处理当前选中")}, "仅处理当前选中", QStringLiteral("仅处理当前选中")},
        {{request, openCard, chat("user", "仅处理当前选中")},
         "仅处理当前选中",
         withContext.arg("仅处理当前选中")},
        {{request, resolvedCard, chat("user", "随便说点")}, "随便说点", withContext.arg("随便说点")},
        {{request, chat("user", "继续执行吧")}, "继续执行吧", withContext.arg("继续执行吧")},
        {{request, cancelledCard, chat("user", "A")}, "A", withContext.arg("A")},
        {{chat("user", "确认")}, "确认", QStringLiteral("确认")},
        {{}, "  确认 ", QStringLiteral("确认")},
        // An older card was answered first, and that answer is what the newer card asked about.
        {{request, openCard, chat("user", "仅处理当前选中的对象"), openCard, chat("user", "确认")},
         "确认",
         withContext.arg("确认")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveAskReply(QString::fromUtf8(c.reply), c.messages), c.expected) << c.reply;
}

} // namespace
} // namespace tesk::desktop

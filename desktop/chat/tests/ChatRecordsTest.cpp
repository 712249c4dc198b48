// The chat front's pure pieces as tables: the keyword routes, the demonstration cards, the
// one-shot reply, the ask-card answers and the retry source.

#include "chat/AskAnswers.h"
#include "chat/CanvasTargetCard.h"
#include "chat/ChatDemos.h"
#include "chat/ChatMessage.h"
#include "chat/OneShotReply.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <ostream>

// Runs the chat front's pure functions on fixed inputs and compares what they return with literal
// expectations: routes, strings, small structs and the QVariantMap messages that make up a thread.
// Most tests loop over a local table of cases, and none shares state with another, so they may run
// in any order. Several formats meet across tests: the image note appended to a user message is
// the one stripped again for a retry. This printer sits in the global namespace, where
// GoogleTest's lookup by argument type finds it for QString, so a failed comparison shows readable
// text.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

using namespace tesk::desktop;

namespace {

// EXPECT_TRUE is used because ASSERT macros need a void function. Malformed text is therefore
// recorded as a failure and an empty object comes back, so the calling test still runs on.
QJsonObject json(const char* text) {
    const QJsonDocument d = QJsonDocument::fromJson(QByteArray(text));
    EXPECT_TRUE(d.isObject()) << text;
    return d.object();
}

// at() requires an index inside the list, which is why several tests stop with ASSERT_EQ on the
// size before reading entries. An entry that is not a map would come back as an empty map.
QVariantMap option(const QVariantList& options, int i) {
    return options.at(i).toMap();
}

// One row of the token table. The expected text is kept as UTF-8 bytes and decoded in the test
// body; an empty text means that nothing is to be displayed for that count.
struct TokenCase {
    int count;
    const char* text;
};

// Failure messages show the case, not its bytes.
[[maybe_unused]] void PrintTo(const TokenCase& c, std::ostream* os) {
    *os << c.count;
}

// Carries no state of its own. It only ties the TEST_P body to the instantiation below, and both
// must name this same class.
class TokenCountTest : public ::testing::TestWithParam<TokenCase> {};

} // namespace

TEST_P(TokenCountTest, Formats) {
    EXPECT_EQ(formatTokenCount(GetParam().count), QString::fromUtf8(GetParam().text)) << GetParam().count;
}

// The rows sit on the edges of each unit. Zero and negative counts give no text. 1250 is 1.25k and
// must come out as 1.3k, so the half rounds up. 999999 is still below the million limit and
// therefore reads 1000.0k; the M form starts at exactly 1000000 and has two decimals, so 1234567
// becomes 1.23M.
INSTANTIATE_TEST_SUITE_P(Counts, TokenCountTest,
                         ::testing::Values(TokenCase{0, ""}, TokenCase{-5, ""}, TokenCase{1, "1 tok"},
                                           TokenCase{999, "999 tok"}, TokenCase{1000, "1.0k tok"},
                                           TokenCase{1250, "1.3k tok"}, TokenCase{999999, "1000.0k tok"},
                                           TokenCase{1000000, "1.00M tok"}, TokenCase{1234567, "1.23M tok"}),
                         [](const ::testing::TestParamInfo<TokenCase>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so -5 becomes "minus5". Names must also be unique, which
                             // means the table cannot hold the same count twice.
                             const int n = info.param.count;
                             return n < 0 ? "minus" + std::to_string(-n) : std::to_string(n);
                         });

// Each row sets just the keys it is about, so the absent ones must read as empty or false. Both
// predicates run on every row, which also shows that a sign of one kind does not trigger the
// other.
TEST(ChatRecords, MessagesMissingKeysReadAsDefaults) {
    struct Case {
        const char* what;
        QVariantMap message;
        bool executionRecord;
        bool askCard;
    };
    // Three signs make an execution record: a true isExecutionLog, the role "system" exactly, or a
    // meta containing 离线原生执行. Text and byte values are converted first, so "true" counts as set.
    // An ask card needs either its flag or a non-empty options list. The row with odd keys puts
    // "system" under "roles" and 系统 in the body, and neither may be mistaken for the role.
    const Case cases[] = {
        {"role and body only", {{"role", "assistant"}, {"body", "好"}}, false, false},
        {"execution log flag", {{"isExecutionLog", true}}, true, false},
        {"system note", {{"role", "system"}, {"title", "已撤销"}}, true, false},
        {"native run meta without the flag",
         {{"role", "assistant"}, {"meta", "耗时 12.3 ms · 离线原生执行"}},
         true,
         false},
        {"options without the flag", {{"options", QVariantList{QVariantMap{{"label", "A"}}}}}, false, true},
        {"flag without options", {{"isAskCard", true}}, false, true},
        {"empty options", {{"options", QVariantList()}}, false, false},
        {"keys of other lengths around them",
         {{"a", 1}, {"body", "系统"}, {"role", "assistant"}, {"roles", "system"}, {"zz", true}},
         false,
         false},
        {"a role stored as bytes", {{"role", QByteArray("system")}}, true, false},
        {"a native run meta stored as bytes",
         {{"meta", QByteArray("耗时 3 ms · 离线原生执行")}},
         true,
         false},
        {"a meta of the native run's words alone", {{"meta", "离线原生执行"}}, true, false},
        {"a meta holding only its first word", {{"meta", "离线 · 离开原生 · 12 ms"}}, false, false},
        {"a meta shorter than the words", {{"meta", "离线"}}, false, false},
        {"a role named in another case", {{"role", "System"}}, false, false},
        {"the log flag stored as text", {{"isExecutionLog", "true"}}, true, false},
        {"the log flag off", {{"isExecutionLog", false}, {"role", "assistant"}}, false, false},
    };
    for (const Case& c : cases) {
        // The trace adds the row's label to any failure inside this pass of the loop and is
        // dropped at its end. As the checks are EXPECTs, one bad row does not hide the rows after
        // it.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(isExecutionRecord(c.message), c.executionRecord);
        EXPECT_EQ(isAskCardMessage(c.message), c.askCard);
    }
}

// Every hidden kind of fragment, each pattern's edges (start-anchored or whole-fragment, case
// ignored or not), and the blanks around and inside fragments.
TEST(ChatRecords, MetaLineKeepsOnlyWhatTheDesignerReads) {
    struct Case {
        const char* raw;
        const char* shown;
    };
    // The text is split at "·", the pieces are trimmed, hidden or blank ones dropped, and the rest
    // joined with " · ". In the first row four of five pieces go and only 已选中 3 个对象 stays. The
    // near misses fix the limits: "¥0.02" goes but "¥ 5" stays, as the digit must follow the sign
    // directly; "耗时 . ms" goes while "1.2.3 tok" stays. The Kelvin sign and the long s fold to k
    // and s under full Unicode rules, so their rows fail if matching ever folds beyond ASCII.
    const Case cases[] = {
        {"gpt-4o · 1.2k tok · 耗时 12.5 ms · 已选中 3 个对象 · 可撤销", "已选中 3 个对象"},
        {"", ""},
        {" ·  · ", ""},
        {"\t已完成\n", "已完成"},
        {"已完成·外扩 3mm", "已完成 · 外扩 3mm"},
        // model and vendor names: any fragment that begins with one, in any case
        {"Claude-3.5 · DeepSeek · QWEN-max · o1-mini · o3 · o4 · llama3 · Mistral · doubao · GLM-4 · "
         "moonshot · "
         "Kimi · gemini · ernie · spark · hunyuan · tesk-agent",
         ""},
        {"Stepwise · Yield · Spark plug · 外扩", "外扩"},
        {"o2 · 刀线", "o2 · 刀线"},
        {"模型 gpt · 刀线", "模型 gpt · 刀线"},
        {"TESK 云端 · tesk云端 · 外扩完成", "外扩完成"},
        // balance and cost, case plays no part
        {"余额 ¥3.20 · 余额¥0 · ¥0.02 · 余额 3 元 · ¥ 5", "余额 3 元 · ¥ 5"},
        // token counts: the whole fragment, a unit letter in either case
        {"12 tok · 1.5K tok · 2M TOK · 3.0 m tok · 800tok", ""},
        {"12 tokens · 1.2.3 tok · 约 12 tok · 12 g tok", "12 tokens · 1.2.3 tok · 约 12 tok · 12 g tok"},
        // durations
        {"耗时 12 ms · 耗时12.5MS · 耗时 . ms", ""},
        {"耗时 12 s · 耗时 12 ms 左右", "耗时 12 s · 耗时 12 ms 左右"},
        // step and self-repair counts, the undo marker exactly
        {"2 步 · 12步 · 自愈 1 次 · 自愈3次", ""},
        {"第 2 步 · 自愈 次 · 可撤销 2 次 · 不可撤销", "第 2 步 · 自愈 次 · 可撤销 2 次 · 不可撤销"},
        // blanks the fragments are trimmed of and that the patterns allow: wide and no-break
        // spaces count, U+0085 does not, and only ASCII letters fold
        {"\u3000耗时\u00a012 ms\u3000 · \ufeff2\u3000步", ""},
        {"\u0085可撤销", "\u0085可撤销"},
        {"12 \u212a tok · \u017ftep", "12 \u212a tok · \u017ftep"},
        {"１２ tok · ３ 步", "１２ tok · ３ 步"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cleanMetaText(QString::fromUtf8(c.raw)), QString::fromUtf8(c.shown)) << c.raw;
}

// A result that fits is a body as it is; a longer one keeps a head that ends on a whole line
// when one ends in its second half, never half a character, and says how much is shown.
TEST(ChatRecords, AResultBodyIsBoundedWithANote) {
    // The limit is inclusive: a result of exactly this length comes back unchanged and without a
    // note.
    const qsizetype max = kResultBodyMaxLength;
    const QString fits(max, QLatin1Char('a'));
    EXPECT_EQ(boundedResultBody(fits), fits);

    // This character takes two UTF-16 units, and QString counts units. Placed after max - 1
    // letters it straddles the bound, so a plain cut at max would leave half a surrogate pair.
    const QString emoji = QStringLiteral("\U0001F600");
    struct Case {
        const char* label;
        QString result;
        qsizetype shown;
    };
    // The shown column is the length of the head before the note. With a break at max - 10 the
    // head stops just before that newline, so shown is max - 10. A break at position 10 would
    // throw away nearly everything, so that row is cut at max instead. The emoji row gives up one
    // unit and shows max - 1.
    const Case cases[] = {
        {"one long line", QString(max + 1, QLatin1Char('a')), max},
        {"a line break in the second half", QString(max - 10, QLatin1Char('a')) + "\n" + QString(20, 'b'),
         max - 10},
        {"a line break too early to cut at", QString(10, 'a') + "\n" + QString(max, 'b'), max},
        {"an emoji across the bound", QString(max - 1, QLatin1Char('a')) + emoji + "b", max - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const QString body = boundedResultBody(c.result);
        // The body is checked in two parts split at the expected length: the head must equal the
        // source, and all that follows must be the note. The second number in the note is the full
        // source length, so the first row reports max of max + 1.
        EXPECT_EQ(body.left(c.shown), c.result.left(c.shown));
        EXPECT_EQ(body.mid(c.shown), QStringLiteral("\n\n…（结果过长，此处只显示前 %1 个字符，共 %2 个字符）")
                                         .arg(c.shown)
                                         .arg(c.result.size()));
    }
}

TEST(ChatRecords, UserMessageCarriesExactlyFiveKeys) {
    const QVariantMap plain = makeUserPromptMessage("缩放 1.5 倍", QString());
    // QVariantMap returns its keys sorted, so the expected list has to be alphabetical. The image
    // key is present even when no picture was given.
    EXPECT_EQ(plain.keys(), (QStringList{"body", "canSolidify", "image", "role", "title"}));
    EXPECT_EQ(plain.value("body").toString(), "缩放 1.5 倍");
    EXPECT_EQ(plain.value("title").toString(), "我");
    const QVariantMap withImage = makeUserPromptMessage("参考这个", "data:image/jpeg;base64,AAAA");
    // The note goes on a line of its own at the end of the body, while the picture data stays in
    // the image key. stripImageNote relies on that end position to recover the prompt for a retry.
    EXPECT_EQ(withImage.value("body").toString(), QStringLiteral("参考这个\n[已附带 1 张剪贴板参考图]"));
    EXPECT_EQ(withImage.value("image").toString(), "data:image/jpeg;base64,AAAA");
}

TEST(ChatRoutes, FirstMatchingRowTakesThePrompt) {
    struct Case {
        const char* prompt;
        bool agent;
        PromptRoute route;
    };
    // A keyword may stand anywhere in the sentence, as in 请帮我演示刀线确认一下. The agent flag matters for
    // two routes here: 演示多步循环 and 演示画布截图 fall through to Model when it is false. The watchdog and
    // canvas target routes are taken with either value. A prompt that matches no row also goes to
    // Model.
    const Case cases[] = {
        {"演示循环里卡死了", true, PromptRoute::WatchdogDemo},
        {"看门狗", false, PromptRoute::WatchdogDemo},
        {"请帮我演示刀线确认一下", false, PromptRoute::CanvasTargetDemo},
        {"测试画布指示", true, PromptRoute::CanvasTargetDemo},
        {"测试范围选择", false, PromptRoute::ScopeCardDemo},
        {"演示参数胶囊", false, PromptRoute::ParamFormDemo},
        {"演示多步循环", true, PromptRoute::AgentDemo},
        {"演示多步循环", false, PromptRoute::Model},
        {"演示画布截图", true, PromptRoute::VisualDemo},
        {"演示画布截图", false, PromptRoute::Model},
        {"外扩 3mm 刀线", true, PromptRoute::Model},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        EXPECT_EQ(routePrompt(QString::fromUtf8(c.prompt), c.agent), c.route);
    }
}

TEST(ChatDemos, ScopeCardLabelsFollowTheCounts) {
    // The first argument is the number of selected objects and the second the number of paths in
    // the document; each appears in the label of its own option.
    const QVariantMap counted = buildScopeCard(3, 120);
    EXPECT_EQ(counted.size(), 15);
    EXPECT_EQ(counted.value("askKind").toString(), "choice");
    const QVariantList options = counted.value("options").toList();
    ASSERT_EQ(options.size(), 3);
    EXPECT_EQ(option(options, 0).value("label").toString(), QStringLiteral("仅处理当前选中的 3 个对象"));
    EXPECT_EQ(option(options, 1).value("label").toString(),
              QStringLiteral("处理整份文档的全部对象（共 120 条路径）"));
    EXPECT_EQ(option(options, 2).value("replyPrompt").toString(),
              QStringLiteral("仅处理当前激活画板范围内的对象，请继续执行刚才的需求。"));
    // These options describe a range of work, not one object on the canvas, so none may carry a
    // target and the card's kind stays "choice".
    for (const QVariant& o : options) {
        EXPECT_FALSE(o.toMap().contains("target"));
        EXPECT_EQ(o.toMap().size(), 6);
    }
    // With zero counts the first option is still offered, but its label asks the user to select
    // something first. The second one loses its bracketed path count instead of showing 0.
    const QVariantList none = buildScopeCard(0, 0).value("options").toList();
    EXPECT_EQ(option(none, 0).value("label").toString(),
              QStringLiteral("仅处理选中对象（当前未选中，请先框选）"));
    EXPECT_EQ(option(none, 1).value("label").toString(), QStringLiteral("处理整份文档的全部对象"));
}

TEST(ChatDemos, ParamFormSchemaAndValues) {
    const ScriptDemo& demo = paramFormDemo();
    EXPECT_EQ(demo.timeoutMs, 4000u);
    EXPECT_EQ(demo.params.size(), 7);
    ASSERT_EQ(demo.schema.size(), 7);
    // The order is part of the check: the schema is a list, whereas a map of values would return
    // its keys sorted. The later look at index 4 depends on markLengthMm staying in fifth place.
    QStringList keys;
    for (const QVariant& f : demo.schema)
        keys << f.toMap().value("key").toString();
    EXPECT_EQ(keys, (QStringList{"scope", "offsetMm", "targetWidthMm", "addCropMarks", "markLengthMm",
                                 "labelText", "outputDir"}));
    const QVariantMap markLength = demo.schema.at(4).toMap();
    // The field's visibility refers to another field by its key, so renaming addCropMarks in the
    // schema means changing this reference as well.
    EXPECT_EQ(markLength.value("visibleWhen").toMap().value("key").toString(), "addCropMarks");
    EXPECT_EQ(markLength.value("max").toDouble(), 15.0);
    EXPECT_FALSE(demo.schema.at(0).toMap().contains("widget"));
    // The script makes an edit and then loops without end, so it can finish only by being stopped.
    // Its limit of 800 ms is far below the 4000 ms of the parameter form.
    EXPECT_EQ(watchdogDemo().code,
              QStringLiteral("doc.addDieCutOffset(3.0, 'Temp_Rollback');\nwhile (true) {}\n"));
    EXPECT_EQ(watchdogDemo().timeoutMs, 800u);
}

TEST(CanvasTargetCard, CandidatesFromTheFirstFourObjects) {
    QVariantList objects;
    // Six objects are supplied so that the limit of four takes effect. Index 1 has an empty name
    // and index 2 a spot colour, while the other rows keep the plain form for comparison.
    for (int i = 0; i < 6; ++i)
        objects.append(QVariantMap{{"name", i == 1 ? QString() : QStringLiteral("  框%1").arg(i)},
                                   {"layer", "刀线"},
                                   {"widthMm", 50},
                                   {"heightMm", 30.26},
                                   {"spotColor", i == 2 ? "CutContour" : ""},
                                   {"leftMm", 1.5},
                                   {"topMm", 40},
                                   {"rightMm", 51.5},
                                   {"bottomMm", 10},
                                   {"ref", QStringLiteral("obj_%1").arg(i)},
                                   {"type", "path"}});
    const CanvasTargetCard card = buildCanvasTargetCard(objects);
    ASSERT_TRUE(card.hasCandidates);
    EXPECT_EQ(card.message.size(), 15);
    // The body counts the candidates offered, so it says 4 although 6 objects went in.
    EXPECT_TRUE(card.message.value("body").toString().startsWith(QStringLiteral("检测到 4 个画布对象")));
    const QVariantList options = card.message.value("options").toList();
    ASSERT_EQ(options.size(), 4);
    // Ids count from one and badges from A, so the entry at index 3 is demo_opt_4 with badge D.
    EXPECT_EQ(option(options, 3).value("id").toString(), "demo_opt_4");
    EXPECT_EQ(option(options, 3).value("badge").toString(), "D");
    EXPECT_EQ(option(options, 3).value("accentColor").toString(), "#D97706");
    // Leading blanks stay; an empty name becomes "对象 <badge>" everywhere it appears.
    EXPECT_EQ(option(options, 0).value("label").toString(), QStringLiteral("候选 A ·   框0"));
    EXPECT_EQ(option(options, 1).value("label").toString(), QStringLiteral("候选 B · 对象 B"));
    EXPECT_EQ(option(options, 1).value("target").toMap().value("name").toString(), QStringLiteral("对象 B"));
    // Sizes are given with one decimal: 50 becomes 50.0 and 30.26 becomes 30.3. The reply writes
    // the size without blanks around the ×, whereas the description below puts them in.
    EXPECT_EQ(option(options, 1).value("replyPrompt").toString(),
              QStringLiteral(
                  "我确认选择「候选 B · 对象 B」（图层 刀线，尺寸 50.0×30.3 mm）作为刀线，请帮我为它外扩 "
                  "3mm 生成专色刀线。"));
    EXPECT_EQ(option(options, 0).value("description").toString(),
              QStringLiteral("图层「刀线」· 50.0 × 30.3 mm"));
    EXPECT_EQ(option(options, 2).value("description").toString(),
              QStringLiteral("图层「刀线」· 50.0 × 30.3 mm · 专色 CutContour"));
    const QVariantMap target = option(options, 0).value("target").toMap();
    // The four edges are gathered in a nested boundsMm map, so they add one key to the target, not
    // four.
    EXPECT_EQ(target.size(), 6);
    EXPECT_EQ(target.value("boundsMm").toMap().value("leftMm").toDouble(), 1.5);
    EXPECT_EQ(target.value("ref").toString(), "obj_0");
}

TEST(CanvasTargetCard, NoObjectsGiveTheEmptyCanvasNotice) {
    // An empty list gives a plain notice of 4 keys in place of the 15-key card. Callers can tell
    // the two apart by hasCandidates.
    const CanvasTargetCard card = buildCanvasTargetCard({});
    EXPECT_FALSE(card.hasCandidates);
    EXPECT_EQ(card.message.size(), 4);
    EXPECT_EQ(card.message.value("title").toString(), QStringLiteral("画布中暂无可指示对象"));
}

TEST(OneShotReply, ReadsKeysWithTheirDefaults) {
    struct Case {
        const char* reply;
        int attempt;
        QString mode, title;
        unsigned timeoutMs;
        bool undo;
    };
    // The timeout is held between 1000 and 15000: 200 is raised, 60000 lowered, and 2500.9 loses
    // its fraction. A missing value or the string "3000" gives 5000, since only a JSON number
    // counts. The mode is trimmed and lowercased. A title of the wrong type falls back to the
    // default, but an empty string is kept as it is. undoPrevious is true in both the second and
    // third rows, yet on attempt 2 it reads as false.
    const Case cases[] = {
        {R"({})", 1, "chat", "AI 助手", 5000, false},
        {R"({"mode":" SCRIPT ","title":"  外扩 ","timeoutMs":200,"undoPrevious":true})", 1, "script", "外扩",
         1000, true},
        {R"({"mode":"script","title":7,"timeoutMs":60000,"undoPrevious":true})", 2, "script", "AI 助手",
         15000, false},
        {R"({"mode":"script","title":"","timeoutMs":"3000"})", 1, "script", "", 5000, false},
        {R"({"timeoutMs":2500.9})", 1, "chat", "AI 助手", 2500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        const OneShotReply r = readOneShotReply(json(c.reply), c.attempt);
        EXPECT_EQ(r.mode, c.mode);
        EXPECT_EQ(r.title, c.title);
        EXPECT_EQ(r.timeoutMs, c.timeoutMs);
        EXPECT_EQ(r.undoPrevious, c.undo);
    }
    // The code is trimmed, and schema entries that are not objects are dropped: of {"key":"a"} and
    // 3 only the first remains.
    const OneShotReply full = readOneShotReply(
        json(R"({"mode":"script","code":" return 1; ","params":{"a":2},"paramsSchema":[{"key":"a"},3]})"), 1);
    EXPECT_EQ(full.code, "return 1;");
    EXPECT_EQ(full.params.value("a").toInt(), 2);
    EXPECT_EQ(full.paramsSchema.size(), 1);
}

TEST(OneShotReply, AskCards) {
    // Capitals in the mode are the reader's business; the card takes what survives of the options.
    const QVariantMap twoOptions = buildOneShotAskCard(
        json(R"({"mode":"ASK","options":[{"label":"  "},{"label":"第二","description":" d "}]})"), "12 tok");
    EXPECT_EQ(twoOptions.size(), 17);
    // The first option has a blank label and is dropped, but the survivor is not renumbered. Its
    // id, badge and accent colour still come from its place in the reply, hence opt_2 and B.
    const QVariantList options = twoOptions.value("options").toList();
    ASSERT_EQ(options.size(), 1);
    EXPECT_EQ(option(options, 0).value("id").toString(), "opt_2");
    EXPECT_EQ(option(options, 0).value("badge").toString(), "B");
    EXPECT_EQ(option(options, 0).value("accentColor").toString(), "#E11D48");
    EXPECT_EQ(option(options, 0).value("description").toString(), "d");
    EXPECT_TRUE(twoOptions.value("isAskCard").toBool());
    EXPECT_EQ(twoOptions.value("askKind").toString(), "choice");
    EXPECT_TRUE(twoOptions.value("allowCustomInput").toBool());
    EXPECT_EQ(twoOptions.value("title").toString(), QStringLiteral("请确认处理方式"));
    EXPECT_EQ(twoOptions.value("meta").toString(), "12 tok");

    // A target on the option changes the card's kind, its default title and the default for typed
    // answers, which are allowed on a choice card but not here.
    const QVariantMap canvas =
        buildOneShotAskCard(json(R"({"options":[{"label":"框","target":{"leftMm":3}}]})"), {});
    EXPECT_EQ(canvas.value("askKind").toString(), "canvas_target");
    EXPECT_TRUE(canvas.value("hasCanvasTargets").toBool());
    EXPECT_FALSE(canvas.value("allowCustomInput").toBool());
    EXPECT_EQ(canvas.value("title").toString(), QStringLiteral("请确认目标对象"));

    // Without options the key still exists with an empty list and isAskCard is false, so
    // isAskCardMessage does not take this message for a question.
    const QVariantMap empty = buildOneShotAskCard(json(R"({"allowCustomInput":false})"), {});
    EXPECT_TRUE(empty.contains("options"));
    EXPECT_TRUE(empty.value("options").toList().isEmpty());
    EXPECT_FALSE(empty.value("isAskCard").toBool());
}

TEST(OneShotReply, SandboxPatternMatchesWholeWordsOnly) {
    struct Case {
        const char* code;
        bool forbidden;
    };
    const Case cases[] = {
        {"fetch('http://x')", true},
        {"const f = new Function('return 1')", true},
        {"eval(s)", true},
        {"doc.prefetchData()", false},
        {"const myFetch = 1; const evaluate = 2; const requireAll = 3;", false},
        {"doc.addDieCutOffset(3)", false},
        {"x.Socket", true},
        {"\\u0065val(s)", true},
        {"new \\u{46}unction('return 1')", true},
        {"const x\\u0065val = 1;", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(scriptUsesForbiddenCall(QString::fromUtf8(c.code)), c.forbidden);
    }
}

TEST(OneShotReply, TruncationIsReadFromCodeOrMessage) {
    // Either argument is enough on its own, and the other may be empty. The message is recognised
    // by its wording, here 截断, when no code was delivered.
    EXPECT_TRUE(isTruncatedFailure("AI_TRUNCATED", ""));
    EXPECT_TRUE(isTruncatedFailure("finish_length", ""));
    EXPECT_TRUE(isTruncatedFailure("", QStringLiteral("输出被截断")));
    EXPECT_FALSE(isTruncatedFailure("AI_EMPTY", QStringLiteral("空回复")));
}

TEST(AskAnswers, SingleChoiceText) {
    struct Case {
        const char* what;
        QVariantMap option;
        QString reply;
    };
    // An option's own replyPrompt, trimmed, replaces the built sentence altogether. Otherwise the
    // label goes into a template whose ending depends on the target: 按此对象 with one, 按此方案 without.
    // A description is added in brackets after the label, and the brackets disappear when there is
    // none.
    const Case cases[] = {
        {"reply prompt wins", {{"label", "A"}, {"replyPrompt", "  就这个  "}}, "就这个"},
        {"object without description",
         {{"label", " 刀线框 "}, {"target", QVariantMap{{"leftMm", 1}}}},
         QStringLiteral("我确认选择「刀线框」，请按此对象继续执行刚才的需求。")},
        {"plan with description",
         {{"label", "整体"}, {"description", " 全部 "}},
         QStringLiteral("我确认选择「整体」（全部），请按此方案继续执行刚才的需求。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(singleChoiceReply(c.option), c.reply);
    }
}

TEST(AskAnswers, MultiChoiceText) {
    // Only the first option has its own prompt, so the rows can tell when that prompt is used and
    // when the quoted label is.
    const QVariantList options{QVariantMap{{"label", "甲"}, {"replyPrompt", "只要甲"}},
                               QVariantMap{{"label", "乙"}}, QVariantMap{{"label", "丙"}}};
    struct Case {
        const char* what;
        QVariantList indices;
        QString text;
        QVariantList chosen;
        QString reply;
    };
    // The order of picking is kept: {2, 0, 2, 9, -1} becomes {2, 0} and reads 「丙」、「甲」. The
    // option's own prompt is used only for a single choice without text; added text brings back
    // the quoted label, joined with "；". The "x" row needs the conversion to be checked, because a
    // failed toInt() gives 0 and would silently pick 甲. Text made up of blanks counts as none.
    const Case cases[] = {
        {"repeats and out of range dropped", {2, 0, 2, 9, -1}, "", {2, 0}, QStringLiteral("「丙」、「甲」")},
        {"one choice with its prompt", {0}, "", {0}, QStringLiteral("只要甲")},
        {"one choice plus text", {0}, " 再加粗 ", {0}, QStringLiteral("「甲」；再加粗")},
        {"text only", {}, "只改颜色", {}, QStringLiteral("只改颜色")},
        {"not a number skipped", {QStringLiteral("x"), 1}, "", {1}, QStringLiteral("「乙」")},
        {"nothing", {}, "  ", {}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MultiChoiceAnswer a = composeMultiChoiceAnswer(options, c.indices, c.text);
        EXPECT_EQ(a.chosen, c.chosen);
        EXPECT_EQ(a.reply, c.reply);
    }
}

TEST(AskAnswers, RetrySourceWalksBackToUserMessages) {
    // The newer user message has the prompt but an empty image, and the older one has an image. A
    // retry from index 3 must therefore take its two values from different messages.
    const QVariantList thread{
        QVariantMap{{"role", "user"}, {"body", "旧图"}, {"image", "data:old"}},
        QVariantMap{
            {"role", "user"}, {"body", QStringLiteral("外扩刀线\n[已附带 1 张剪贴板参考图]")}, {"image", ""}},
        QVariantMap{{"role", "assistant"}, {"body", "好"}},
        QVariantMap{{"role", "error"}, {"title", "AI 云端服务提示"}},
        QVariantMap{{"role", "error"}, {"retryPrompt", " 重来 "}, {"retryImage", "data:mine"}},
    };
    struct Case {
        const char* what;
        int index;
        bool textOnly;
        QString prompt, image;
    };
    // From index 3 the walk finds its prompt at index 1, without the note, and goes on to index 0
    // for the picture without replacing that prompt. Index 4 has its own keys, so no walk is
    // needed. Index 0 is itself a user message but gives nothing, as only messages before the
    // index are searched. Index 9 lies past the five entries and returns empty values.
    const Case cases[] = {
        {"own keys", 4, false, "重来", "data:mine"},
        {"own prompt, text only", 4, true, "重来", ""},
        {"note removed, image from an older message", 3, false, "外扩刀线", "data:old"},
        {"text only never takes an image", 3, true, "外扩刀线", ""},
        {"nothing before", 0, false, "", ""},
        {"outside the list", 9, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RetrySource s = findRetrySource(thread, c.index, c.textOnly);
        EXPECT_EQ(s.prompt, c.prompt);
        EXPECT_EQ(s.image, c.image);
    }
    // The note is removed only at the end of the text, together with the line break before it and
    // any blanks after it, and its number need not be 1. The same words followed by other text are
    // the user's own and stay.
    EXPECT_EQ(stripImageNote(QStringLiteral("a\n[已附带 2 张剪贴板参考图]  ")), "a");
    EXPECT_EQ(stripImageNote(QStringLiteral("[已附带 1 张剪贴板参考图] 在中间")),
              QStringLiteral("[已附带 1 张剪贴板参考图] 在中间"));
}

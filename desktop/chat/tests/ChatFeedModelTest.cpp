// The feed's rows as the chat threads keep them for the chat view: every row maps to its
// message's index in the shown thread, execution records are left out (and listed newest first
// beside the rows), and this holds after every change of the thread: a new message, an edit, a
// clear and a switch to another thread.

#include "ChatTestSupport.h"

#include "chat/ChatFeedModel.h"
#include "chat/ChatMarkdown.h"
#include "chat/ChatMessage.h"

#include <QSignalSpy>

#include <algorithm>

namespace tesk::desktop::testing {
namespace {

class ChatFeedModelTest : public ChatThreadsTest {
protected:
    void SetUp() override {
        ChatThreadsTest::SetUp();
        feed_ = open().feedModel();
    }

    ChatThreads& t() { return *threads_; }
    void add(const QVariantMap& m) { t().appendThreadMessage(m, kActiveThreadKey); }

    // The row of a script card, alone in a cleared thread, whose message also holds `extra`.
    ChatFeedRow scriptCardRow(const QVariantMap& extra) {
        t().clearCurrentThreadChat();
        QVariantMap card{{"role", "assistant"}, {"title", "外扩刀线"}, {"capsuleCode", "return 1;"}};
        card.insert(extra);
        add(card);
        return row(0);
    }

    // What the row at `r` shows, as the feed's delegate reads it: its one role, `fields`.
    ChatFeedRow row(int r) const {
        const QVariant v = feed_->data(feed_->index(r), feed_->roleNames().key("fields"));
        EXPECT_TRUE(v.canConvert<ChatFeedRow>()) << "row " << r;
        return v.value<ChatFeedRow>();
    }

    // Row by row: the thread index each row names, and that the row's message is the one at
    // that index of the shown thread's messages.
    std::vector<int> rowIndices() const {
        std::vector<int> out;
        const QVariantList all = threads_->messages();
        for (int r = 0; r < feed_->rowCount(); ++r) {
            const ChatFeedRow f = row(r);
            const int i = f.origIndex;
            EXPECT_TRUE(i >= 0 && i < all.size()) << "row " << r;
            if (i >= 0 && i < all.size()) {
                EXPECT_EQ(f.message, all.at(i).toMap()) << "row " << r;
            }
            out.push_back(i);
        }
        return out;
    }

    std::vector<QString> recordTitles() const {
        std::vector<QString> out;
        for (const QVariant& m : feed_->records())
            out.push_back(m.toMap().value(QStringLiteral("title")).toString());
        return out;
    }

    static QVariantMap user(const QString& body) { return {{"role", "user"}, {"body", body}}; }
    static QVariantMap answer(const QString& title) {
        return {{"role", "assistant"}, {"title", title}, {"body", "已完成。"}};
    }

    ChatFeedModel* feed_ = nullptr;
};

// Records of every kind stay out of the rows; the rows run newest first and name their own
// indices, which differ from the row numbers wherever records lie between them.
TEST_F(ChatFeedModelTest, RowsNameTheirThreadIndicesNewestFirstWithoutRecords) {
    add(user(QStringLiteral("外扩 3mm 刀线")));
    add({{"role", "assistant"}, {"title", "执行日志"}, {"isExecutionLog", true}});
    add(answer(QStringLiteral("外扩刀线")));
    add({{"role", "system"}, {"title", "版本已回滚"}});
    add({{"role", "assistant"}, {"title", "离线运行"}, {"meta", "离线原生执行 · 12 ms"}});
    add(user(QStringLiteral("替换专色 185C")));

    EXPECT_EQ(rowIndices(), (std::vector<int>{5, 2, 0}));
    EXPECT_EQ(feed_->property("count").toInt(), 3);
    EXPECT_EQ(feed_->recordCount(), 3);
    EXPECT_EQ(recordTitles(), (std::vector<QString>{"离线运行", "版本已回滚", "执行日志"}));
    // Each record carries its meta line as the records dialog shows it.
    EXPECT_EQ(feed_->records().first().toMap().value("displayMeta").toString(),
              QStringLiteral("离线原生执行 · 12 ms"));
    EXPECT_EQ(feed_->userPrompts(), (QStringList{"外扩 3mm 刀线", "替换专色 185C"}));
}

// Each change of the shown thread gives rows that name the right messages again, and tells
// the view so (the count and the records only when they changed).
TEST_F(ChatFeedModelTest, RowsFollowEveryChangeOfTheThread) {
    add(user(QStringLiteral("第一问")));
    add({{"role", "assistant"}, {"title", "执行日志"}, {"isExecutionLog", true}});
    add({{"role", "assistant"},
         {"title", "外扩刀线"},
         {"body", "已外扩。"},
         {"capsuleCode", "return 1;"},
         {"canSolidify", true}});
    ASSERT_EQ(rowIndices(), (std::vector<int>{2, 0}));

    QSignalSpy resets(feed_, &QAbstractItemModel::modelReset);
    QSignalSpy counts(feed_, &ChatFeedModel::countChanged);
    QSignalSpy records(feed_, &ChatFeedModel::recordsChanged);

    // A new message: one row more, at the top of the rows.
    add(user(QStringLiteral("第二问")));
    EXPECT_EQ(rowIndices(), (std::vector<int>{3, 2, 0}));
    EXPECT_EQ(counts.size(), 1);

    // An edit in place (a script kept as a capsule): the same rows, the edited message on its row.
    QVariantMap kept = t().messages().at(2).toMap();
    kept.insert("canSolidify", false);
    kept.insert("solidified", true);
    t().commitMessageAt(2, kept);
    EXPECT_EQ(rowIndices(), (std::vector<int>{3, 2, 0}));
    EXPECT_TRUE(row(1).solidified);
    EXPECT_FALSE(row(1).canSolidify);
    EXPECT_EQ(counts.size(), 1) << "an edit keeps the number of rows";

    // Clearing the records: the messages after them move up, and so do their indices.
    t().clearExecutionLogs();
    EXPECT_EQ(rowIndices(), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(feed_->recordCount(), 0);
    EXPECT_GE(records.size(), 1);

    // Another thread, then back: its own rows each time.
    const QString first = t().activeFreeChatId();
    const QString other = t().createNewFreeChat(QStringLiteral("另一个"));
    EXPECT_EQ(feed_->rowCount(), 0);
    add({{"role", "system"}, {"title", "说明"}});
    add(answer(QStringLiteral("回答")));
    EXPECT_EQ(rowIndices(), (std::vector<int>{1}));
    EXPECT_EQ(recordTitles(), (std::vector<QString>{"说明"}));
    t().openFreeChatSession(first);
    EXPECT_EQ(rowIndices(), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(feed_->recordCount(), 0);
    t().openFreeChatSession(other);
    EXPECT_EQ(rowIndices(), (std::vector<int>{1}));

    // Clearing the chat leaves no rows and no records.
    t().clearCurrentThreadChat();
    EXPECT_EQ(feed_->rowCount(), 0);
    EXPECT_EQ(feed_->recordCount(), 0);
    EXPECT_TRUE(feed_->userPrompts().isEmpty());
    EXPECT_EQ(resets.size(), 9) << "every change of the thread gives new rows";
}

// Whether the message just before a row's message carries a pasted image, records counted, so
// an error's retry resends it; the first message has nothing before it, and only an error
// retries.
TEST_F(ChatFeedModelTest, ARowKnowsWhetherTheMessageBeforeItCarriesAnImage) {
    add({{"role", "error"}, {"title", "AI 云端服务提示"}, {"canRetry", true}});
    add({{"role", "user"}, {"body", "按图替换"}, {"image", "data:image/png;base64,AAAA"}});
    add({{"role", "error"}, {"title", "AI 云端服务提示"}, {"canRetry", true}});
    add({{"role", "system"}, {"title", "说明"}, {"image", "data:image/png;base64,AAAA"}});
    add({{"role", "error"}, {"title", "AI 云端服务提示"}, {"canRetry", true}});
    add(answer(QStringLiteral("回答")));
    // An answer after a prompt with a picture has nothing to retry.
    add({{"role", "user"}, {"body", "按图外扩"}, {"image", "data:image/png;base64,BBBB"}});
    add(answer(QStringLiteral("已外扩")));
    ASSERT_EQ(rowIndices(), (std::vector<int>{7, 6, 5, 4, 2, 1, 0}));
    std::vector<bool> retriesWithImage;
    for (int r = 0; r < feed_->rowCount(); ++r)
        retriesWithImage.push_back(row(r).hasRetryImage);
    EXPECT_EQ(retriesWithImage, (std::vector<bool>{false, false, false, true, true, false, false}));
}

// What a card shows of its body, as the model makes it for the row: the rich text of the whole
// body, and for a long answer (past 220 characters of plain text, or six line breaks) the
// folded preview of its first 180 characters. Prompts have no rich body; errors and ask cards
// never fold; the rich text is the renderer's own, the preview the plain text cut and closed.
TEST_F(ChatFeedModelTest, ACardsTextIsMadeByTheModel) {
    const QString longPlain =
        QString(179, QChar(0x5B57)) + QStringLiteral(" 尾") + QString(60, QChar(0x5B57));
    const QString sixLines = QStringLiteral("一\n二\n三\n四\n五\n六\n七");
    // Longer than the limit only with its markup, and just past it in plain text.
    const QString markedUp = QStringLiteral("**") + QString(112, QChar(0x5B57)) + QStringLiteral("** `") +
                             QString(104, QChar(0x5B57)) + QStringLiteral("`");
    const QString justPast = QString(221, QChar(0x5B57));
    // The preview's 180th unit is the first half of an emoji: the preview stops before it.
    const QString emojiAtTheCut =
        QString(179, QChar(0x5B57)) + QString::fromUtf8("\xF0\x9F\x8E\xA8") + QString(60, QChar(0x5B57));
    struct Case {
        const char* name;
        QVariantMap message;
        bool richBody;
        bool folds;
        QString preview;
    } cases[] = {
        {"prompt", {{"role", "user"}, {"body", "**加粗**"}, {"meta", "gpt-4o · 已发送"}}, false, false, {}},
        {"short answer", {{"role", "assistant"}, {"body", "  已完成 **3** 处。 "}}, true, false, {}},
        {"no body", {{"role", "assistant"}, {"title", "外扩刀线"}}, false, false, {}},
        {"long answer",
         {{"role", "assistant"}, {"body", longPlain}},
         true,
         true,
         QString(179, QChar(0x5B57)) + QStringLiteral("…")},
        {"six line breaks", {{"role", "assistant"}, {"body", sixLines}}, true, true, stripMarkdown(sixLines)},
        {"five line breaks", {{"role", "assistant"}, {"body", sixLines.left(11)}}, true, false, {}},
        {"at the limit", {{"role", "assistant"}, {"body", justPast.left(220)}}, true, false, {}},
        {"past the limit only with markup", {{"role", "assistant"}, {"body", markedUp}}, true, false, {}},
        {"just past the limit",
         {{"role", "assistant"}, {"body", justPast}},
         true,
         true,
         QString(180, QChar(0x5B57)) + QStringLiteral("…")},
        {"emoji across the preview cut",
         {{"role", "assistant"}, {"body", emojiAtTheCut}},
         true,
         true,
         QString(179, QChar(0x5B57)) + QStringLiteral("…")},
        {"long error", {{"role", "error"}, {"body", longPlain}}, true, false, {}},
        {"long ask card", {{"role", "assistant"}, {"isAskCard", true}, {"body", longPlain}}, true, false, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        t().clearCurrentThreadChat();
        add(k.message);
        ASSERT_EQ(feed_->rowCount(), 1);
        const ChatFeedRow f = row(0);
        const QString body = k.message.value("body").toString().trimmed();
        const bool isError = k.message.value("role") == "error";
        EXPECT_EQ(f.bodyHtml, k.richBody ? renderChatMarkdown(body, isError) : QString());
        EXPECT_EQ(f.canCollapse, k.folds);
        EXPECT_EQ(f.collapsedPreview, k.preview);
        EXPECT_EQ(f.previewHtml, k.folds ? renderPlainPreview(k.preview, false) : QString());
        EXPECT_EQ(f.displayMeta, cleanMetaText(k.message.value("meta").toString()));
    }
    // The meta line is made for every kind of row, a prompt's and a bodiless card's included.
    t().clearCurrentThreadChat();
    add({{"role", "user"}, {"body", "外扩"}, {"meta", "gpt-4o · 已发送"}});
    add({{"role", "assistant"}, {"title", "外扩刀线"}, {"meta", "耗时 3 ms · 已选中 2 个对象 · 可撤销"}});
    EXPECT_EQ(row(0).displayMeta, QStringLiteral("已选中 2 个对象"));
    EXPECT_EQ(row(1).displayMeta, QStringLiteral("已发送"));
}

// What each kind of message shows as a row, as the feed's delegate reads it from the row's one
// role: the kind of row, the title row and its icon, the parts a card makes, what the copy
// buttons copy and a resolved ask's answer line. A flag counts only as a true boolean.
TEST_F(ChatFeedModelTest, EachMessageGivesTheRowItsViewValues) {
    struct Expect {
        bool isUser = false;
        bool showTitleRow = false;
        QString kindName = {};
        QString copyableText = {};
        bool copyable = false;
        bool hasBody = false;
        bool barsShown = false;
        bool showSummaryCallout = false;
        QString resolvedAnswerSummary = {};
    };
    const QVariantList options{QVariantMap{{"label", " 外扩 3mm "}}, QVariantMap{{"label", "内缩 1mm"}}};
    struct Case {
        const char* name;
        QVariantMap message;
        Expect want;
    };
    const std::vector<Case> cases = {
        {"a prompt copies its words trimmed",
         {{"role", "user"}, {"title", "我"}, {"body", "  外扩 3mm 刀线\n"}},
         {.isUser = true, .copyableText = "外扩 3mm 刀线", .copyable = true, .hasBody = true}},
        {"an answer titled as the assistant shows no title row",
         {{"role", "assistant"}, {"title", "AI 助手"}, {"body", "已完成。"}},
         {.copyableText = "已完成。", .copyable = true, .hasBody = true}},
        {"an answer whose body opens with its title shows no title row",
         {{"role", "assistant"}, {"title", "外扩刀线"}, {"body", "外扩刀线已完成。"}},
         {.copyableText = "外扩刀线已完成。", .copyable = true, .hasBody = true}},
        {"an answer with its own title shows it without an icon",
         {{"role", "assistant"}, {"title", " 外扩刀线 "}, {"body", "已完成。"}},
         {.showTitleRow = true, .copyableText = "已完成。", .copyable = true, .hasBody = true}},
        {"a script card shows the check",
         {{"role", "assistant"}, {"title", "外扩刀线"}, {"body", "完成。"}, {"capsuleCode", "return 1;"}},
         {.showTitleRow = true,
          .kindName = "check",
          .copyableText = "完成。",
          .copyable = true,
          .hasBody = true}},
        {"a flag that is not a boolean makes no script card",
         {{"role", "assistant"}, {"title", "外扩刀线"}, {"body", "完成。"}, {"canSolidify", 1}},
         {.showTitleRow = true, .copyableText = "完成。", .copyable = true, .hasBody = true}},
        {"a script with parameters has bars",
         {{"role", "assistant"},
          {"title", "外扩刀线"},
          {"capsuleCode", "return 1;"},
          {"capsuleSchema", QVariantList{QVariantMap{{"key", "mm"}}}}},
         {.showTitleRow = true,
          .kindName = "check",
          .copyableText = "外扩刀线",
          .copyable = true,
          .barsShown = true}},
        {"a bodiless card copies its summary and shows it in a callout",
         {{"role", "assistant"}, {"title", "外扩"}, {"changeSummary", " 3 个对象已外扩 "}},
         {.showTitleRow = true,
          .copyableText = "3 个对象已外扩",
          .copyable = true,
          .showSummaryCallout = true}},
        {"an error is never copied; a cloud notice can be retried",
         {{"role", "error"}, {"title", "AI 云端服务提示"}, {"body", "额度不足"}},
         {.showTitleRow = true,
          .kindName = "alert",
          .copyableText = "额度不足",
          .hasBody = true,
          .barsShown = true}},
        {"a failed run whose changes stay offers no retry, whatever its title",
         {{"role", "error"},
          {"title", "AI 云端服务提示"},
          {"body", "服务中断"},
          {"canRetry", true},
          {"changesKept", true}},
         {.showTitleRow = true, .kindName = "alert", .copyableText = "服务中断", .hasBody = true}},
        {"an ask card on the canvas shows the eye",
         {{"role", "assistant"}, {"title", "选哪个"}, {"options", options}, {"hasCanvasTargets", true}},
         {.showTitleRow = true, .kindName = "eye", .copyableText = "选哪个", .copyable = true}},
        {"an ask card shows the sparkles",
         {{"role", "assistant"}, {"title", "选哪个"}, {"isAskCard", true}},
         {.showTitleRow = true, .kindName = "sparkles", .copyableText = "选哪个", .copyable = true}},
        {"a resolved ask names the picked options and the designer's words",
         {{"role", "assistant"},
          {"title", "选哪个"},
          {"options", options},
          {"resolved", true},
          {"selectedOptionIndices", QVariantList{1, 0, 5}},
          {"customReplyText", " 再加粗 "}},
         {.kindName = "sparkles",
          .copyableText = "选哪个",
          .copyable = true,
          .resolvedAnswerSummary = "内缩 1mm · 外扩 3mm · 再加粗"}},
        {"a resolved ask with one pick",
         {{"role", "assistant"}, {"options", options}, {"resolved", true}, {"selectedOptionIndex", 1}},
         {.kindName = "sparkles", .resolvedAnswerSummary = "内缩 1mm"}},
        {"a resolved ask with nothing picked is confirmed",
         {{"role", "assistant"}, {"options", options}, {"resolved", true}},
         {.kindName = "sparkles", .resolvedAnswerSummary = "已确认"}},
        {"a cancelled ask says so",
         {{"role", "assistant"},
          {"options", options},
          {"resolved", true},
          {"cancelled", true},
          {"selectedOptionIndex", 0}},
         {.kindName = "sparkles", .resolvedAnswerSummary = "已取消"}},
    };
    // The views are given two roles by name: whether the row is a prompt (the feed makes each row
    // as its kind by it) and the row whole.
    QList<QByteArray> named = feed_->roleNames().values();
    std::sort(named.begin(), named.end());
    EXPECT_EQ(named, (QList<QByteArray>{"fields", "isUser"}));
    const int fields = feed_->roleNames().key("fields");
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        t().clearCurrentThreadChat();
        add(k.message);
        ASSERT_EQ(feed_->rowCount(), 1);
        const QVariant v = feed_->data(feed_->index(0), fields);
        ASSERT_TRUE(v.canConvert<ChatFeedRow>());
        const ChatFeedRow r = v.value<ChatFeedRow>();
        EXPECT_EQ(r.origIndex, 0);
        EXPECT_EQ(r.message, k.message);
        EXPECT_EQ(r.isUser, k.want.isUser);
        EXPECT_EQ(r.showTitleRow, k.want.showTitleRow);
        EXPECT_EQ(r.kindName, k.want.kindName);
        EXPECT_EQ(r.copyableText, k.want.copyableText);
        EXPECT_EQ(r.copyable, k.want.copyable);
        EXPECT_EQ(r.hasBody, k.want.hasBody);
        EXPECT_EQ(r.barsShown, k.want.barsShown);
        EXPECT_EQ(r.showSummaryCallout, k.want.showSummaryCallout);
        EXPECT_EQ(r.resolvedAnswerSummary, k.want.resolvedAnswerSummary);
        EXPECT_EQ(r.rawTitle, k.message.value("title").toString().trimmed());
        EXPECT_EQ(feed_->data(feed_->index(0), feed_->roleNames().key("isUser")).toBool(), k.want.isUser);
    }
}

// A retry resends the image of the prompt before the error, a record between them included.
TEST_F(ChatFeedModelTest, AnErrorAfterAPictureRetriesWithIt) {
    add({{"role", "user"}, {"body", "按图外扩"}, {"image", "data:image/png;base64,AAAA"}});
    add({{"role", "error"}, {"title", "出错了"}, {"body", "网络中断"}, {"canRetry", true}});
    add({{"role", "error"}, {"title", "出错了"}, {"body", "网络中断"}});
    ASSERT_EQ(feed_->rowCount(), 3);
    EXPECT_EQ(row(2).image, QStringLiteral("data:image/png;base64,AAAA"));
    EXPECT_TRUE(row(1).isRetryableError);
    EXPECT_TRUE(row(1).hasRetryImage);
    EXPECT_FALSE(row(0).isRetryableError) << "no retry asked for, not a cloud notice";
    EXPECT_FALSE(row(0).hasRetryImage) << "the message before it is the first error";
}

// An ask's options as its rows show them: each its label and description, its own badge or its
// number, its accent or the accent blue, whether it points at something with bounds on the
// canvas, and, once answered, whether the answer picked it (by one index or several, as numbers
// or as texts that spell them); never before the answer nor on a cancelled ask. The free-text
// placeholder and the confirm label are the card's own or the defaults.
TEST_F(ChatFeedModelTest, AnAskGivesItsOptionsAsTheirRowsShowThem) {
    const QVariantMap bounds{
        {"boundsMm", QVariantMap{{"leftMm", 0}, {"topMm", 10}, {"rightMm", 10}, {"bottomMm", 0}}}};
    const QVariantList options{
        QVariantMap{{"label", "外框"},
                    {"description", "最外层矩形"},
                    {"badge", "A"},
                    {"accentColor", "#E11D48"},
                    {"target", bounds}},
        QVariantMap{{"label", "内框"}, {"target", QVariantMap{{"leftMm", 5}}}},
        QVariantMap{{"label", "按名称"}, {"target", QVariantMap{{"layer", "DieCut"}}}},
        QStringLiteral("not an option"),
    };
    struct Case {
        const char* name;
        QVariantMap extra;
        std::vector<bool> chosen;
    } cases[] = {
        {"not answered yet", {{"selectedOptionIndex", 1}}, {false, false, false, false}},
        {"one pick", {{"resolved", true}, {"selectedOptionIndex", 1}}, {false, true, false, false}},
        {"one pick spelled as text",
         {{"resolved", true}, {"selectedOptionIndex", " 2 "}},
         {false, false, true, false}},
        {"several picks",
         {{"resolved", true},
          {"selectedOptionIndex", -1},
          {"selectedOptionIndices", QVariantList{2, "0", 9}}},
         {true, false, true, false}},
        {"nothing picked", {{"resolved", true}, {"selectedOptionIndex", -1}}, {false, false, false, false}},
        {"no pick recorded", {{"resolved", true}}, {false, false, false, false}},
        {"cancelled",
         {{"resolved", true}, {"cancelled", true}, {"selectedOptionIndex", 0}},
         {false, false, false, false}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        t().clearCurrentThreadChat();
        QVariantMap ask{{"role", "assistant"}, {"title", "选哪个"}, {"options", options}};
        ask.insert(k.extra);
        add(ask);
        const ChatFeedRow f = row(0);
        ASSERT_EQ(f.askOptions.size(), 4);
        std::vector<bool> chosen;
        for (const QVariant& o : f.askOptions)
            chosen.push_back(o.toMap().value("chosen").toBool());
        EXPECT_EQ(chosen, k.chosen);
        EXPECT_EQ(f.askPlaceholder, QStringLiteral("其他说明…"));
        EXPECT_EQ(f.askConfirmLabel, QStringLiteral("确认选择"));
    }
    const QVariantList shown = row(0).askOptions;
    const QVariantMap first = shown.at(0).toMap();
    EXPECT_EQ(first.value("label").toString(), QStringLiteral("外框"));
    EXPECT_EQ(first.value("description").toString(), QStringLiteral("最外层矩形"));
    EXPECT_EQ(first.value("badge").toString(), QStringLiteral("A"));
    EXPECT_EQ(first.value("color").toString(), QStringLiteral("#E11D48"));
    EXPECT_EQ(first.value("target").toMap(), bounds);
    EXPECT_TRUE(first.value("hasTarget").toBool());
    const QVariantMap second = shown.at(1).toMap();
    EXPECT_EQ(second.value("description").toString(), QString());
    EXPECT_EQ(second.value("badge").toString(), QStringLiteral("2")) << "its number from 1";
    EXPECT_EQ(second.value("color").toString(), QStringLiteral("#2563EB"));
    EXPECT_TRUE(second.value("hasTarget").toBool()) << "a left edge is bounds enough";
    EXPECT_FALSE(shown.at(2).toMap().value("hasTarget").toBool()) << "a name is no bounds";
    const QVariantMap odd = shown.at(3).toMap();
    EXPECT_EQ(odd.value("label").toString(), QString());
    EXPECT_EQ(odd.value("badge").toString(), QStringLiteral("4"));
    EXPECT_FALSE(odd.value("hasTarget").toBool());

    // The card's own words for its field and its confirm button; no options on another card.
    t().clearCurrentThreadChat();
    add({{"role", "assistant"},
         {"isAskCard", true},
         {"customPlaceholder", "写下倍数"},
         {"confirmLabel", "就这些"}});
    add({{"role", "assistant"}, {"title", "外扩刀线"}, {"body", "完成。"}});
    EXPECT_TRUE(row(0).askOptions.isEmpty());
    EXPECT_EQ(row(0).askPlaceholder, QString());
    EXPECT_TRUE(row(1).askOptions.isEmpty());
    EXPECT_EQ(row(1).askPlaceholder, QStringLiteral("写下倍数"));
    EXPECT_EQ(row(1).askConfirmLabel, QStringLiteral("就这些"));
}

// A card that shows its parameters gives its form the schema, the values it last ran with (none
// unless they are a map) and whether the saved capsule asks for them on each click (only a true
// flag); a card that shows no parameters gives none of them.
TEST_F(ChatFeedModelTest, AScriptCardGivesItsParametersOnlyWhenItShowsThem) {
    const QVariantList schema{
        QVariantMap{{"key", "offset"}, {"label", "外扩距离"}, {"type", "number"}, {"defaultValue", 3}}};
    const QVariantMap ran{{"offset", 5}};
    struct Case {
        const char* name;
        QVariantMap message;
        bool shown;
        QVariantMap runParams;
        bool promptParamsOnClick;
    } cases[] = {
        {"a script with parameters",
         {{"capsuleCode", "return params.offset;"},
          {"capsuleSchema", schema},
          {"runParams", ran},
          {"promptParamsOnClick", true}},
         true,
         ran,
         true},
        {"never run", {{"capsuleCode", "return params.offset;"}, {"capsuleSchema", schema}}, true, {}, false},
        {"run values that are no map",
         {{"capsuleCode", "return params.offset;"},
          {"capsuleSchema", schema},
          {"runParams", QVariantList{5}},
          {"promptParamsOnClick", "true"}},
         true,
         {},
         false},
        {"parameters without a script",
         {{"capsuleSchema", schema}, {"runParams", ran}, {"promptParamsOnClick", true}},
         false,
         {},
         false},
        {"a script without parameters",
         {{"capsuleCode", "return 1;"}, {"runParams", ran}, {"promptParamsOnClick", true}},
         false,
         {},
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        t().clearCurrentThreadChat();
        QVariantMap card{{"role", "assistant"}, {"title", "外扩刀线"}};
        card.insert(k.message);
        add(card);
        const ChatFeedRow f = row(0);
        EXPECT_EQ(f.hasCapsuleParams, k.shown);
        EXPECT_EQ(f.capsuleSchema, k.shown ? schema : QVariantList());
        EXPECT_EQ(f.runParams, k.runParams);
        EXPECT_EQ(f.promptParamsOnClick, k.promptParamsOnClick);
    }
}

// An agent run's steps as the trace shows them: each its status or "done", its label or its
// tool's name, its summary, its time in whole milliseconds (halves up, numbers spelled as texts
// read too, none for a step that took no time) and its picture; a step that is no map shows as
// done with nothing else. A card without steps gives none.
TEST_F(ChatFeedModelTest, AnAgentRunGivesItsStepsAsTheTraceShowsThem) {
    struct Case {
        const char* name;
        QVariant step;
        const char* status;
        const char* label;
        const char* summary;
        const char* time;
        const char* previewImage;
    } cases[] = {
        {"every part its own",
         QVariantMap{{"label", "外扩路径"},
                     {"tool", "offset_path"},
                     {"status", "error"},
                     {"summary", "3 条路径"},
                     {"elapsedMs", 12.5},
                     {"previewImage", "data:image/png;base64,AAAA"}},
         "error", "外扩路径", "3 条路径", "13ms", "data:image/png;base64,AAAA"},
        {"a tool's name for its label", QVariantMap{{"tool", "offset_path"}}, "done", "offset_path", "", "",
         ""},
        {"under a millisecond", QVariantMap{{"elapsedMs", 0.4}}, "done", "", "", "0ms", ""},
        {"time spelled as text", QVariantMap{{"elapsedMs", " 7.49 "}}, "done", "", "", "7ms", ""},
        {"no time taken", QVariantMap{{"elapsedMs", 0}}, "done", "", "", "", ""},
        {"a time that is no number", QVariantMap{{"elapsedMs", "快"}}, "done", "", "", "", ""},
        {"a blank status", QVariantMap{{"status", ""}, {"label", "验证"}}, "done", "验证", "", "", ""},
        {"no map", QStringLiteral("读取文档"), "done", "", "", "", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        t().clearCurrentThreadChat();
        add({{"role", "assistant"}, {"loopSteps", QVariantList{k.step}}});
        const ChatFeedRow f = row(0);
        ASSERT_TRUE(f.hasLoopSteps);
        ASSERT_EQ(f.loopSteps.size(), 1);
        const QVariantMap shown = f.loopSteps.first().toMap();
        EXPECT_EQ(shown.value("status").toString(), QString::fromUtf8(k.status));
        EXPECT_EQ(shown.value("label").toString(), QString::fromUtf8(k.label));
        EXPECT_EQ(shown.value("summary").toString(), QString::fromUtf8(k.summary));
        EXPECT_EQ(shown.value("time").toString(), QString::fromUtf8(k.time));
        EXPECT_EQ(shown.value("previewImage").toString(), QString::fromUtf8(k.previewImage));
    }

    t().clearCurrentThreadChat();
    add({{"role", "assistant"},
         {"loopSteps", QVariantList{QVariantMap{{"tool", "a"}}, QVariantMap{{"tool", "b"}}}}});
    add({{"role", "assistant"}, {"title", "外扩刀线"}, {"body", "完成。"}});
    EXPECT_EQ(row(1).loopSteps.size(), 2);
    EXPECT_EQ(row(1).loopSteps.at(1).toMap().value("label").toString(), QStringLiteral("b"));
    EXPECT_TRUE(row(0).loopSteps.isEmpty());
}

// An applied card names the revision it made: its number when above 0 (spelled as a text too),
// else 1; a card not applied names none.
TEST_F(ChatFeedModelTest, AnAppliedCardNamesTheRevisionItMade) {
    struct Case {
        const char* name;
        QVariantMap extra;
        double revision;
    } cases[] = {
        {"its revision", {{"applied", true}, {"appliedRevision", 4}}, 4},
        {"spelled as text", {{"applied", true}, {"appliedRevision", " 3 "}}, 3},
        {"none recorded", {{"applied", true}}, 1},
        {"not above 0", {{"applied", true}, {"appliedRevision", 0}}, 1},
        {"no number", {{"applied", true}, {"appliedRevision", "v2"}}, 1},
        {"not applied", {{"appliedRevision", 4}}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(scriptCardRow(k.extra).appliedRevision, k.revision);
    }
}

// A saved card names the capsule it was saved as, the way on to that capsule's thread; a card not
// saved names none, whatever its message keeps.
TEST_F(ChatFeedModelTest, ASavedCardNamesItsCapsule) {
    struct Case {
        const char* name;
        QVariantMap extra;
        const char* capsuleId;
    } cases[] = {
        {"saved", {{"solidified", true}, {"solidifiedCapsuleId", "cap-7"}}, "cap-7"},
        {"saved as none named", {{"solidified", true}}, ""},
        {"not saved", {{"solidifiedCapsuleId", "cap-7"}}, ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(scriptCardRow(k.extra).solidifiedCapsuleId, QString::fromUtf8(k.capsuleId));
    }
}

} // namespace
} // namespace tesk::desktop::testing

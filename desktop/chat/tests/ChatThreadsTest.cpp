// The chat threads on a real shelf: where a message is filed and stored, what the shown thread
// and its feed become after each switch, the free-chat index written once for a run of
// switches, and ask cards answered at most once.

#include "ChatTestSupport.h"

#include "chat/ChatMessage.h"

#include <QFileInfo>
#include <QSignalSpy>

namespace tesk::desktop::testing {
namespace {

QVariantMap user(const QString& body) {
    return {{"role", "user"}, {"title", "我"}, {"body", body}};
}

QStringList bodies(const QVariantList& messages) {
    QStringList out;
    for (const QVariant& m : messages)
        out.append(m.toMap().value("body").toString());
    return out;
}

// A card with two options, nothing chosen yet.
QVariantMap askCard() {
    QVariantMap card{{"role", "assistant"}, {"title", "请选择"}, {"isAskCard", true}};
    card.insert("options", QVariantList{QVariantMap{{"label", "外扩"}, {"replyPrompt", "按外扩继续"}},
                                        QVariantMap{{"label", "内缩"}, {"replyPrompt", "按内缩继续"}}});
    return card;
}

TEST(ThreadIds, NamesOfThreads) {
    struct Case {
        const char* id;
        bool free;
        const char* session;
    };
    for (const Case& c :
         {Case{"", true, ""}, Case{"free:", true, ""}, Case{"free:s-1", true, "s-1"},
          Case{"Free:s-1", false, ""}, Case{"cap-17-3", false, ""}, Case{"__silent__", false, ""}}) {
        EXPECT_EQ(ChatThreads::isFreeChatThreadId(c.id), c.free) << c.id;
        EXPECT_EQ(ChatThreads::freeChatSessionIdFromThreadId(c.id), c.session) << c.id;
    }
    EXPECT_EQ(ChatThreads::freeChatThreadId("s-1"), "free:s-1");
    EXPECT_EQ(ChatThreads::freeChatThreadId(""), "");
}

// Every key names its thread: the shown one changes in memory, on disk and in its feed; another
// thread changes on disk alone; "__silent__" changes nothing.
TEST_F(ChatThreadsTest, AMessageIsFiledAndStoredUnderItsThread) {
    ChatThreads& t = open();
    const QString shown = t.activeThreadId();
    const QString capsule = store_->createBlankCapsule(QStringLiteral("刀线"), QString());
    ASSERT_FALSE(capsule.isEmpty());
    QSignalSpy changed(&t, &ChatThreads::messagesChanged);

    t.appendThreadMessage(user("一"), kActiveThreadKey);
    t.appendThreadMessage(user("二"), QString());
    t.appendThreadMessage(user("三"), shown);
    t.appendThreadMessage(user("别处"), capsule);
    t.appendThreadMessage(user("无处"), kSilentThreadKey);

    EXPECT_EQ(bodies(t.messages()), (QStringList{"一", "二", "三"}));
    EXPECT_EQ(bodies(t.loadThreadMessages(shown)), (QStringList{"一", "二", "三"}));
    EXPECT_EQ(t.feedModel()->rowCount(), 3);
    EXPECT_EQ(bodies(t.threadMessages(capsule)), (QStringList{"别处"}));
    EXPECT_EQ(bodies(store_->loadCapsuleChat(capsule)), (QStringList{"别处"}));
    EXPECT_EQ(changed.size(), 3) << "only the shown thread tells the view";

    // Read back by a fresh set of threads on the same shelf: what was shown comes back.
    threads_.reset();
    ShelfStore again(store_->rootPath());
    again.setBuiltinCatalogue({});
    again.initialize();
    ChatThreads reopened(again, clock_, {});
    EXPECT_EQ(bodies(reopened.messages()), (QStringList{"一", "二", "三"}));
    EXPECT_EQ(reopened.feedModel()->rowCount(), 3);
}

// A run that ends after its capsule was deleted writes nowhere: the capsule's folder stays gone.
TEST_F(ChatThreadsTest, AMessageForADeletedCapsuleLeavesNoFolderBehind) {
    ChatThreads& t = open();
    const QString capsule = store_->createBlankCapsule(QStringLiteral("刀线"), QString());
    ASSERT_FALSE(capsule.isEmpty());
    t.appendThreadMessage(user("跑着"), capsule);
    ASSERT_TRUE(store_->deleteCapsule(capsule));

    t.appendThreadMessage(user("删后"), capsule);
    EXPECT_FALSE(QFileInfo::exists(store_->capsuleDir(capsule)));
    EXPECT_TRUE(store_->loadCapsuleChat(capsule).isEmpty());
}

// Switching between sessions and a capsule thread shows each one's own messages; the index on
// disk is written once, when the clock fires, for a whole run of switches.
TEST_F(ChatThreadsTest, SwitchesShowEachThreadAndWriteTheIndexOnce) {
    ChatThreads& t = open();
    const QString first = t.activeFreeChatId();
    t.appendThreadMessage(user("第一"), kActiveThreadKey);
    QSignalSpy tabs(&t, &ChatThreads::requestSwitchToChatTab);

    const QString second = t.createNewFreeChat(QStringLiteral("第二个"));
    ASSERT_FALSE(second.isEmpty());
    EXPECT_NE(second, first);
    EXPECT_TRUE(t.messages().isEmpty());
    t.appendThreadMessage(user("第二"), kActiveThreadKey);

    t.openFreeChatSession(first);
    EXPECT_EQ(bodies(t.messages()), (QStringList{"第一"}));
    t.openFreeChatSession(second);
    t.openFreeChatSession(first);
    EXPECT_EQ(t.activeFreeChatId(), first);
    EXPECT_EQ(clock_.pending("freeChatIndexSave"), 1) << "one write for the run of switches";
    EXPECT_TRUE(store_->freeChatIndexPending());
    clock_.fire("freeChatIndexSave");
    EXPECT_FALSE(store_->freeChatIndexPending());

    const QString capsule = store_->createBlankCapsule(QStringLiteral("刀线"), QString());
    store_->saveCapsuleChat(capsule, {user("胶囊里")});
    t.enterCapsuleThread(capsule);
    EXPECT_EQ(t.activeThreadCapsuleId(), capsule);
    EXPECT_EQ(t.activeThreadId(), capsule);
    EXPECT_EQ(bodies(t.messages()), (QStringList{"胶囊里"}));
    t.switchToFreeChat();
    EXPECT_TRUE(t.activeThreadCapsuleId().isEmpty());
    EXPECT_EQ(bodies(t.messages()), (QStringList{"第一"}));
    EXPECT_GE(tabs.size(), 4);
}

// A shown capsule thread whose capsule went away gives way to the active free chat.
TEST_F(ChatThreadsTest, AGoneCapsuleGivesWayToTheFreeChat) {
    QString gone;
    ChatThreadsHooks hooks;
    hooks.capsuleDetail = [&](const QString& id) {
        return id == gone ? QVariantMap() : QVariantMap{{"id", id}, {"displayName", "刀线"}};
    };
    ChatThreads& t = open(hooks);
    t.appendThreadMessage(user("自由"), kActiveThreadKey);
    const QString capsule = store_->createBlankCapsule(QStringLiteral("刀线"), QString());
    t.enterCapsuleThread(capsule);
    EXPECT_EQ(t.activeThreadCapsule().value("displayName").toString(), "刀线");

    gone = capsule;
    t.refreshThreadModels();
    EXPECT_TRUE(t.activeThreadCapsuleId().isEmpty());
    EXPECT_TRUE(t.activeThreadCapsule().isEmpty());
    EXPECT_EQ(bodies(t.messages()), (QStringList{"自由"}));
}

// Deleting or clearing the shown thread stops a running agent loop first; the reference image
// waiting for the next prompt goes with it.
TEST_F(ChatThreadsTest, DeletingOrClearingTheShownThreadStopsTheRun) {
    ChatThreads& t = open();
    const QString first = t.activeFreeChatId();
    t.appendThreadMessage(user("留着"), kActiveThreadKey);
    const QString second = t.createNewFreeChat(QStringLiteral("要删的"));
    t.appendThreadMessage(user("删掉"), kActiveThreadKey);
    t.setPastedImage(QStringLiteral("data:image/jpeg;base64,AAAA"));

    ASSERT_TRUE(t.deleteFreeChatSession(second));
    EXPECT_EQ(stops_, 1);
    EXPECT_TRUE(t.pastedImageDataUrl().isEmpty());
    EXPECT_EQ(t.activeFreeChatId(), first);
    EXPECT_EQ(bodies(t.messages()), (QStringList{"留着"}));

    t.clearCurrentThreadChat();
    EXPECT_EQ(stops_, 2);
    EXPECT_TRUE(t.messages().isEmpty());
    EXPECT_TRUE(t.loadThreadMessages(t.activeThreadId()).isEmpty());
}

// An ask card takes one answer: the highlights go first, the card is stored resolved, and the
// answer goes on as the next prompt; a second answer, or one outside the card, does nothing.
TEST_F(ChatThreadsTest, AnAskCardIsAnsweredOnce) {
    ChatThreads& t = open();
    t.appendThreadMessage(askCard(), kActiveThreadKey);
    t.appendThreadMessage(askCard(), kActiveThreadKey);
    t.appendThreadMessage(askCard(), kActiveThreadKey);

    t.selectAiOption(0, 5);
    t.selectAiOption(7, 0);
    EXPECT_TRUE(prompts_.isEmpty());

    t.selectAiOption(0, 1);
    t.selectAiOption(0, 0);
    t.cancelAiAsk(0);
    EXPECT_EQ(prompts_, (QStringList{"按内缩继续"}));
    const QVariantMap stored = t.loadThreadMessages(t.activeThreadId()).at(0).toMap();
    EXPECT_TRUE(stored.value("resolved").toBool());
    EXPECT_FALSE(stored.value("cancelled").toBool());
    EXPECT_EQ(stored.value("selectedOptionIndex").toInt(), 1);

    // Nothing chosen and nothing typed: the card waits, with an error toast.
    t.submitAiAskSelection(1, {}, QStringLiteral("  "));
    EXPECT_FALSE(t.messages().at(1).toMap().value("resolved").toBool());
    ASSERT_FALSE(toasts_.empty());
    EXPECT_TRUE(toasts_.back().isError);
    t.submitAiAskSelection(1, {0, 1}, QStringLiteral("留 2mm"));
    EXPECT_EQ(prompts_.size(), 2);
    EXPECT_EQ(t.messages().at(1).toMap().value("customReplyText").toString(), "留 2mm");

    t.cancelAiAsk(2);
    EXPECT_TRUE(t.messages().at(2).toMap().value("cancelled").toBool());
    EXPECT_EQ(prompts_.size(), 2) << "a cancel sends nothing";
    EXPECT_EQ(highlightClears_, 8) << "every answer clears the highlights first";
}

} // namespace
} // namespace tesk::desktop::testing

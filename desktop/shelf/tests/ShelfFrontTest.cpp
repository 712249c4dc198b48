// The shelf's operations on a real shelf folder, reached through their hooks alone: what each
// writes, the order of publication, hook and toast, the threads it enters, the icon replies it
// accepts, and the thread counts it keeps without reading the thread files again.

#include "ShelfTestSupport.h"

#include "shelf/ShelfFront.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <string>
#include <vector>

namespace tesk::desktop::testing {
namespace {

// The fixture puts a front on an opened store and answers its hooks with plain members. The hooks
// for toast, login, publication and entering or leaving a thread share one list, `events`, with
// the shelfChanged signal, so a test can compare the order across them. requestIcon and
// appendThreadMessage add nothing to that list: they only keep what they were given.
class ShelfFrontTest : public ShelfTest {
protected:
    void SetUp() override {
        ShelfTest::SetUp();
        store = open();
        ShelfFront::Hooks h;
        // The event tells an error from an ordinary toast; the text is kept apart, and only the
        // last one, so a later toast replaces an earlier one.
        h.toast = [this](const QString& message, bool isError) {
            events.push_back(isError ? "error" : "toast");
            lastToast = message;
        };
        h.loggedIn = [this] { return loggedIn; };
        h.requestLogin = [this] { events.push_back("login"); };
        // The reply callback is kept rather than called. The test decides when the reply arrives
        // and can look at the state while the icon is still awaited.
        h.requestIcon = [this](const QString&, const QString&, const QString&, ShelfFront::JsonDone done) {
            pendingIcon = std::move(done);
        };
        h.published = [this] { events.push_back("published"); };
        // `shownCapsule` plays the chat: the front reads it here, and the leave and enter hooks
        // below change it. A test can also set it directly to pretend that a thread is open.
        h.activeThreadCapsuleId = [this] { return shownCapsule; };
        h.leaveCapsuleThread = [this] {
            events.push_back("leave");
            shownCapsule.clear();
        };
        h.enterCapsuleThread = [this](const QString& id) {
            events.push_back("enter");
            shownCapsule = id;
        };
        h.appendThreadMessage = [this](const QVariantMap& message, const QString& threadKey) {
            appended.append(message);
            appendedTo = threadKey;
        };
        // The front gets a bare pointer, so the store must be opened before it and outlive it.
        front = std::make_unique<ShelfFront>(store.get(), std::move(h));
        QObject::connect(front.get(), &ShelfFront::shelfChanged, [this] { events.push_back("shelf"); });
        // One publication is made up front and its events dropped, so that a test's list begins
        // with its own operations.
        front->publish();
        events.clear();
    }
    // Writes straight to the store, past the front, so it leaves nothing in `events`. Without a
    // group the record goes into the store's first one, which therefore must exist.
    QString add(const QVariantMap& record, const QString& group = QString()) {
        return store->upsertCapsule(record, group.isEmpty() ? store->groups().first().id : group, QString());
    }
    // Roles alternate from "user" and each body is its index: messages(3) gives user 0, assistant
    // 1, user 2.
    QVariantList messages(int n) const {
        QVariantList out;
        for (int i = 0; i < n; ++i)
            out.append(QVariantMap{{"role", i % 2 ? "assistant" : "user"}, {"body", QString::number(i)}});
        return out;
    }

    // Declared before `front` because members are destroyed in reverse order: the front goes
    // first, while the store it points to still exists.
    std::unique_ptr<ShelfStore> store;
    std::unique_ptr<ShelfFront> front;
    std::vector<std::string> events;
    QString lastToast;
    bool loggedIn = false;
    ShelfFront::JsonDone pendingIcon;
    QString shownCapsule;
    QVariantList appended;
    QString appendedTo;
};

TEST_F(ShelfFrontTest, AChangeIsStoredThenPublishedThenToldOnceAndARefusalDoesNothing) {
    // The blanks around the name are there to be trimmed; the toast, the front's answer and the
    // file below must agree on the bare name.
    const QString group = front->createGroup("  海报  ");
    ASSERT_FALSE(group.isEmpty());
    EXPECT_EQ(events, (std::vector<std::string>{"shelf", "published", "toast"}));
    EXPECT_EQ(lastToast, "已创建分组「海报」");
    EXPECT_EQ(front->groupName(group), "海报");
    // Read from the index file, not from the store's memory, which shows that the change was on
    // disk when createGroup returned.
    EXPECT_EQ(
        readObject("shelf.index.json").value("groups").toArray().last().toObject().value("name").toString(),
        "海报");

    // Cleared once for the whole run of refusals: a single event from one of them fails the check
    // at the end. A name of blanks counts as no name.
    events.clear();
    EXPECT_TRUE(front->createGroup(" ").isEmpty());
    EXPECT_FALSE(front->renameGroup("nobody", "x"));
    EXPECT_FALSE(front->renameCapsule("nobody", "x"));
    EXPECT_FALSE(front->moveCapsule("nobody", group));
    EXPECT_FALSE(front->setShortcut("nobody", "F9"));
    EXPECT_FALSE(front->deleteCapsule("nobody"));
    EXPECT_TRUE(events.empty());

    // Sorting gestures are silent: published, no toast.
    const QString a = add({{"name", "a"}}, group);
    add({{"name", "b"}}, group);
    front->publish();
    events.clear();
    EXPECT_TRUE(front->moveCapsuleStep(a, 1, true));
    EXPECT_EQ(events, (std::vector<std::string>{"shelf", "published"}));
}

TEST_F(ShelfFrontTest, DeletingTheCapsuleTheChatShowsLeavesItsThreadAndItsFolder) {
    const QString id = add({{"name", "刀线"}});
    // The thread is saved first so that the capsule has a folder on disk, whose removal can then
    // be checked.
    ASSERT_TRUE(store->saveCapsuleChat(id, messages(2)));
    shownCapsule = id;
    ASSERT_TRUE(exists("capsules/" + id + "/chat.json"));
    EXPECT_TRUE(front->deleteCapsule(id));
    // The chat leaves the thread before the shelf is published without the capsule. No clear is
    // needed before this, as the set-up above went directly to the store.
    EXPECT_EQ(events, (std::vector<std::string>{"leave", "shelf", "published", "toast"}));
    EXPECT_EQ(lastToast, "已从本地胶囊库移除");
    EXPECT_FALSE(exists("capsules/" + id));
    EXPECT_TRUE(front->capsuleDetail(id).isEmpty());
}

TEST_F(ShelfFrontTest, ABuiltinCapsulesThreadOpensOnAnOwnCopy) {
    const QString builtin = add({{"name", "官方"}, {"sourceType", "builtin"}, {"code", "return 1;"}});
    front->openCapsuleThread(builtin);
    // The enter hook has put the entered id here, so this is the copy's id and not the builtin's.
    ASSERT_FALSE(shownCapsule.isEmpty());
    EXPECT_NE(shownCapsule, builtin);
    EXPECT_EQ(store->capsuleById(shownCapsule).value("code").toString(), "return 1;");
    // Entering comes last, when the copy is already stored and published.
    EXPECT_EQ(events, (std::vector<std::string>{"shelf", "published", "toast", "enter"}));
    EXPECT_EQ(lastToast, "已从官方标品派生副本到「我的本地」，可放心持续改写");

    const QString own = shownCapsule;
    events.clear();
    // A capsule that is already the user's own is entered as it is: a lone "enter" means no second
    // copy and no publication.
    front->openCapsuleThread(own);
    EXPECT_EQ(shownCapsule, own);
    EXPECT_EQ(events, (std::vector<std::string>{"enter"}));

    // An unknown id ends in a toast, and the thread shown before stays open.
    front->openCapsuleThread("gone");
    EXPECT_EQ(lastToast, "未找到目标胶囊");
    EXPECT_EQ(shownCapsule, own);
}

TEST_F(ShelfFrontTest, ThreadCountsAreKeptInMemoryAndFollowEveryWriteOfTheThread) {
    const QString id = add({{"name", "计数"}});
    write("capsules/" + id + "/chat.json", QJsonDocument(QJsonArray::fromVariantList(messages(2))).toJson());
    // This first question reads the file and makes the count known. The steps below depend on it:
    // without it the next read would find seven messages.
    EXPECT_EQ(front->capsuleDetail(id).value("chatMessageCount").toInt(), 2);

    // Once known, a publication does not look at the file again: a change behind the store's
    // back is not seen (the store is authoritative while the program runs)...
    write("capsules/" + id + "/chat.json", QJsonDocument(QJsonArray::fromVariantList(messages(7))).toJson());
    front->publish();
    EXPECT_EQ(front->capsuleDetail(id).value("chatMessageCount").toInt(), 2);
    // ...while every write through the store is.
    ASSERT_TRUE(store->saveCapsuleChat(id, messages(5)));
    EXPECT_EQ(front->capsuleDetail(id).value("chatMessageCount").toInt(), 5);
    // The flag catches a missing row, since the loop would otherwise pass without checking
    // anything.
    bool listed = false;
    for (const QVariant& row : store->capsuleThreadRows())
        if (row.toMap().value("id").toString() == id) {
            EXPECT_EQ(row.toMap().value("messageCount").toInt(), 5);
            listed = true;
        }
    EXPECT_TRUE(listed);

    // A capsule deleted and stored again under its id starts with no thread.
    ASSERT_TRUE(front->deleteCapsule(id));
    // The count was 5 just before the deletion, so a count kept under the id would show up here.
    add({{"id", id}, {"name", "计数"}});
    EXPECT_EQ(front->capsuleDetail(id).value("chatMessageCount").toInt(), 0);
}

// The open capsule's detail is asked for at every publication: its revisions are read again when
// the capsule changes, not at each publication (a file put there behind the store's back is not
// seen until then), and what the store keeps in memory follows at once.
TEST_F(ShelfFrontTest, RevisionsAreReadAgainWhenTheCapsuleChangesNotAtEachPublication) {
    const QString id = add({{"name", "历史"}, {"code", "v1"}, {"revision", 1}});
    // Saving over revision 1 leaves a snapshot of it, the one entry expected in the list. Asking
    // for the detail then also puts that list in memory.
    ASSERT_TRUE(front->saveManualCode(id, "v2"));
    const QVariantList before = front->capsuleDetail(id).value("revisions").toList();
    ASSERT_EQ(before.size(), 1);
    const QString folder = "capsules/" + id + "/revisions/";
    // The snapshot's file name is looked up rather than assumed; its content serves as the pattern
    // for the dropped file, which differs only in its revision number.
    const QString first = QDir(path(folder)).entryList({"v*.json"}, QDir::Files).value(0);
    ASSERT_FALSE(first.isEmpty());
    QJsonObject dropped = QJsonDocument::fromJson(read(folder + first)).object();
    dropped.insert("revision", 40);
    write(folder + "v40.json", QJsonDocument(dropped).toJson());

    front->publish();
    // A change of remembered parameters must show in the detail at once, yet it does not cause the
    // revisions to be read again: 40 stays out of the list.
    store->rememberParams(id, {{"k", 1}});
    front->publish();
    QVariantMap detail = front->capsuleDetail(id);
    EXPECT_EQ(detail.value("revisions").toList(), before);
    EXPECT_EQ(detail.value("effectiveParams").toMap().value("k").toInt(), 1);

    ASSERT_TRUE(front->saveManualCode(id, "v3"));
    detail = front->capsuleDetail(id);
    QList<int> listed;
    for (const QVariant& r : detail.value("revisions").toList())
        listed << r.toMap().value("revision").toInt();
    // Highest number first: 40 from the dropped file, 2 from the save just made, 1 from the first
    // save.
    EXPECT_EQ(listed, (QList<int>{40, 2, 1}));

    // Deleted and stored again under its id, it has no history.
    ASSERT_TRUE(front->deleteCapsule(id));
    add({{"id", id}, {"name", "历史"}, {"code", "v3"}});
    EXPECT_TRUE(front->capsuleDetail(id).value("revisions").toList().isEmpty());
}

// A cloud copy of the same revision and the same script, whose content stamp differs, replaces
// the record after a backup of it: the open capsule's revisions show that backup at once.
TEST_F(ShelfFrontTest, TheBackupOfACloudCopyOfTheSameRevisionIsListedAtOnce) {
    const QString id =
        add({{"name", "同步"}, {"code", "mine"}, {"revision", 5}, {"paramsSchema", QVariantList()}});
    // This also makes the empty list the known one, so the later check shows that the cloud copy
    // causes a fresh read.
    ASSERT_TRUE(front->capsuleDetail(id).value("revisions").toList().isEmpty());
    ASSERT_EQ(
        store->applyCloudShelfState(
            {{"capsules",
              QJsonArray{QJsonObject{
                  {"id", id}, {"revision", 5}, {"contentHash", "ffffffffffffffff"}, {"code", "mine"}}}}}),
        1);
    // Asked with no publication in between: the cloud state went directly into the store.
    const QVariantList revisions = front->capsuleDetail(id).value("revisions").toList();
    ASSERT_EQ(revisions.size(), 1);
    EXPECT_EQ(revisions.first().toMap().value("note").toString(), "云同步覆盖前本地备份");
}

TEST_F(ShelfFrontTest, AChatScriptBecomesACapsuleWithItsConversationAsItsThread) {
    loggedIn = true;
    const QVariantMap card{{"title", "外扩刀线"},
                           {"body", "给选中的对象做外扩"},
                           {"capsuleCode", "return params.mm;"},
                           {"capsuleSchema", QVariantList{QVariantMap{{"key", "mm"}, {"defaultValue", 3}}}},
                           {"runParams", QVariantMap{{"mm", 5}}},
                           {"canSolidify", true}};
    // The card closes the conversation, which makes four messages: three plain ones and the card.
    const QString id = front->storeChatScript(card, messages(3) << card);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_TRUE(events.empty()); // nothing published before the chat has marked its card
    front->announceStoredChatScript(id, card);
    EXPECT_EQ(lastToast, "已存入「我的本地」，AI 正在绘制专属矢量图标…");
    EXPECT_EQ(front->iconGeneratingIds(), QStringList{id});
    const QVariantMap detail = front->capsuleDetail(id);
    EXPECT_EQ(detail.value("sourceType").toString(), "ai-chat");
    // The value the script ran with, 5, wins over the schema's default of 3.
    EXPECT_EQ(detail.value("effectiveParams").toMap().value("mm").toInt(), 5);
    EXPECT_EQ(detail.value("chatMessageCount").toInt(), 4);
    // The stored thread holds the card as already applied, though the card passed in still had
    // canSolidify true.
    const QVariantMap last = store->loadCapsuleChat(id).last().toMap();
    EXPECT_TRUE(last.value("applied").toBool());
    EXPECT_FALSE(last.value("canSolidify").toBool());
    EXPECT_EQ(store->groups()[static_cast<int>(store->groups().size()) - 1].name, "我的本地");

    ASSERT_TRUE(pendingIcon);
    // The answer ends the waiting state and puts the path in the record.
    pendingIcon(true, {}, QJsonObject{{"iconSvgPath", "M4 8h16v8H4z"}});
    EXPECT_TRUE(front->iconGeneratingIds().isEmpty());
    EXPECT_EQ(front->capsuleDetail(id).value("iconSvg").toString(), "M4 8h16v8H4z");
}

// The capsule's description is the card's body cut to 120 units: an emoji across the cut is
// left out whole, so the stored record holds no half of it.
TEST_F(ShelfFrontTest, AChatScriptsDescriptionIsCutBeforeAnEmojiRatherThanThroughIt) {
    // 119 units of text come first, and the emoji takes two UTF-16 units, the 120th and 121st. A
    // plain cut at 120 would keep its first half, so the expected result is the 119 units alone.
    const QString head(119, QChar(0x5200));
    const QVariantMap card{{"title", "刀线"},
                           {"body", head + QString::fromUtf8("\xF0\x9F\x8E\xA8") + QStringLiteral("尾巴")},
                           {"capsuleCode", "return 1;"},
                           {"canSolidify", true}};
    const QString id = front->storeChatScript(card, messages(1) << card);
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(store->capsuleById(id).value("desc").toString(), head);
    // Read back from its file by a store that starts afresh.
    const auto reopened = open();
    EXPECT_EQ(reopened->capsuleById(id).value("desc").toString(), head);
}

TEST_F(ShelfFrontTest, IconRepliesAreValidatedBeforeTheyReachTheRecord) {
    const QString id = add({{"name", "图标"}, {"iconSvg", "M1 1L9 9"}});
    // `loggedIn` is false here, so the request turns into a toast followed by the login hook.
    front->regenerateIcon(id);
    EXPECT_EQ(lastToast, "请先登录后使用 AI 绘制矢量图标");
    EXPECT_EQ(events.back(), "login");
    // The key is found under fallbackIconKey, and the colour is trimmed and put in capitals. The
    // drawing already in the record stays, although the reply carries a path too.
    front->applyCapsuleIconResult(id, "图标", true, true, {},
                                  {{"iconSvgPath", ""},
                                   {"svgPath", "M4 8h16v8H4z"},
                                   {"fallbackIconKey", "grid"},
                                   {"accentColor", " #2563eb "}});
    EXPECT_EQ(lastToast, "✨ 已为「图标」匹配矢量图标");
    QVariantMap r = front->capsuleDetail(id);
    EXPECT_EQ(r.value("iconSvg").toString(), "M1 1L9 9");
    EXPECT_EQ(r.value("iconKey").toString(), "grid");
    EXPECT_EQ(r.value("accentColor").toString(), "#2563EB");
    // Markup with a script in it is refused, and the iconKey beside it does not save the reply.
    front->applyCapsuleIconResult(id, "图标", true, true, {},
                                  {{"svg", "<svg><script/></svg>"}, {"iconKey", "folder"}});
    EXPECT_EQ(lastToast, "AI 返回的图标路径格式不规范，已保留当前图标");
    // On a failed request the error text is shown as it came.
    front->applyCapsuleIconResult(id, "图标", true, false, "余额不足", {});
    EXPECT_EQ(lastToast, "余额不足");
    front->applyCapsuleIconResult(id, "图标", false, true, {},
                                  {{"iconSvg", "<rect width='10' height='10'/>"}});
    EXPECT_EQ(lastToast, "✨ 已为「图标」绘制专属矢量图标");
    // The rectangle has been turned into path data, its absent x and y taken as 0.
    EXPECT_EQ(front->capsuleDetail(id).value("iconSvg").toString(), "M0 0h10v10h-10z");
    // Emptied first, because the last toast would otherwise remain and hide whether the call
    // showed one. For a capsule that is gone even a failure is silent.
    lastToast.clear();
    front->applyCapsuleIconResult("gone", "x", true, false, "失败", {});
    EXPECT_TRUE(lastToast.isEmpty());
}

TEST_F(ShelfFrontTest, CodeSavesAndRollbacksKeepRevisionsAndTellTheThread) {
    const QString id = add({{"name", "源码"}, {"code", "v1"}, {"revision", 3}});
    EXPECT_FALSE(front->saveManualCode(id, "   "));
    // Blank code is refused, but the line breaks around real code are kept untouched, unlike the
    // blanks around a group's name. Revision 3 becomes 4, and a snapshot of 3 stays behind for the
    // rollback below.
    EXPECT_TRUE(front->saveManualCode(id, "\nv4\n"));
    EXPECT_EQ(lastToast, "源码已保存为 v4（旧版已自动快照）");
    EXPECT_EQ(store->capsuleById(id).value("code").toString(), "\nv4\n");
    const QString builtin = add({{"name", "官方"}, {"sourceType", "builtin"}, {"code", "b"}});
    EXPECT_FALSE(front->saveManualCode(builtin, "x"));
    EXPECT_EQ(lastToast, "官方标品为只读，请先克隆到「我的本地」再修改");

    shownCapsule = id;
    // With an empty id the rollback goes to the capsule whose thread is shown, which is why
    // `shownCapsule` is set first; the notice is appended to that same thread.
    EXPECT_TRUE(front->rollbackCapsule(QString(), 3));
    EXPECT_EQ(appendedTo, id);
    EXPECT_EQ(appended.last().toMap().value("title").toString(), "版本已回滚");
    EXPECT_EQ(store->capsuleById(id).value("code").toString(), "v1");
    // A revision without a snapshot is refused with a toast naming it.
    EXPECT_FALSE(front->rollbackCapsule(id, 99));
    EXPECT_EQ(lastToast, "未找到 v99 版本快照");
}

} // namespace
} // namespace tesk::desktop::testing

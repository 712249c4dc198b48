// The controller's capsule, thread, revision, icon and sync operations on a real shelf in the
// test's data folder: what each writes, what it republishes and in which order, and its toast.

#include "ControllerTestSupport.h"

#include "platform/tests/PlatformTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tesk::desktop::testing {
namespace {

// Runs shelf operations on a live controller and checks the return value, the files left under the
// data folder, the signals sent and the toast text. Tests that care about signal order call the
// recording helper first, then empty the shared list just before the step they want to judge.
// Capsules are usually planted straight through the shelf, so that the controller operation under
// test is the first one to act on them. Several tests destroy the controller and build another
// over the same folder, or read the JSON themselves, to tell what was stored from what is only in
// memory.
class ControllerShelf : public ControllerTest {
protected:
    // The names of the controller's signals in the order they were emitted.
    void record(TeskController* c) {
        // The lambda takes no arguments, so signals of any signature fit. The connection lasts as
        // long as the controller and writes into the fixture, so call this once per controller: a
        // second call would list each name twice.
        const auto on = [this, c](auto signal, const char* name) {
            QObject::connect(c, signal, [this, name] { order.emplace_back(name); });
        };
        on(&TeskController::shelfChanged, "shelf");
        on(&TeskController::capsulesChanged, "capsules");
        on(&TeskController::messagesChanged, "messages");
        on(&TeskController::activeThreadChanged, "thread");
        on(&TeskController::toastChanged, "toast");
    }
    // Returns the id the shelf reports, which matters when the record carries none, as in the
    // login test.
    QString addCapsule(TeskController* c, QVariantMap record, const QString& group = "grp-local") {
        return c->shelf()->upsertCapsule(record, group, QString());
    }
    // Text that does not parse yields an empty object, whose lookups give false, 0 or an empty
    // string. Expect a true or non-empty value here, since a false one would also pass on a broken
    // file.
    QJsonObject readJson(const QString& relative) const {
        return QJsonDocument::fromJson(readFile(dataPath("shelf/" + relative))).object();
    }
    std::vector<std::string> order;
};

TEST_F(ControllerShelf, AnOperationStoresThenRepublishesThenToastsOnce) {
    auto c = makeController();
    record(c.get());
    // The padding is there to be trimmed: both the stored name and the toast must show the bare
    // name.
    const QString id = c->createShelfGroup("  海报  ");
    ASSERT_FALSE(id.isEmpty());
    // The whole list is compared, so a repeated or extra signal fails as well. With the toast
    // last, whoever reacts to it already sees the new models.
    EXPECT_EQ(order, (std::vector<std::string>{"shelf", "capsules", "thread", "toast"}));
    EXPECT_EQ(c->lastToast(), "已创建分组「海报」");
    EXPECT_FALSE(c->lastToastIsError());
    EXPECT_EQ(c->shelfGroups().last().toMap().value("name").toString(), "海报");

    // From here on the list must stay empty: a blank name or an unknown id is refused without
    // republishing anything and without a toast.
    order.clear();
    EXPECT_TRUE(c->createShelfGroup("   ").isEmpty());
    EXPECT_FALSE(c->renameShelfGroup("nobody", "x"));
    EXPECT_FALSE(c->renameCapsule("nobody", "x"));
    EXPECT_FALSE(c->deleteCapsule("nobody"));
    // A group already gone (a group menu still open on it) is no case of the last group.
    ASSERT_GT(c->shelf()->groups().size(), 1);
    EXPECT_FALSE(c->deleteShelfGroup("nobody"));
    EXPECT_TRUE(order.empty());

    // The groups are read afresh on each pass because every deletion shortens the list. The ASSERT
    // also ends the test if a deletion is refused, where the loop would otherwise never finish.
    while (c->shelf()->groups().size() > 1)
        ASSERT_TRUE(c->deleteShelfGroup(c->shelf()->groups().last().id));
    EXPECT_FALSE(c->deleteShelfGroup(c->shelf()->groups().first().id));
    EXPECT_EQ(c->lastToast(), "至少需要保留 1 个分组");
    EXPECT_TRUE(c->lastToastIsError());
}

TEST_F(ControllerShelf, OrderToastsNameTheDisplayNameAndPosition) {
    auto c = makeController();
    // The shelf may start with capsules of its own, so the final count is taken relative to this
    // one.
    const int seeded = c->shelfTotalCount();
    for (const char* id : {"a", "b", "c"})
        addCapsule(c.get(), {{"id", id}, {"name", id}});
    c->renameCapsule("a", "甲");
    // Index 9 lies past the end of the group. The move still succeeds, and the toast names the
    // place reached, the third, counted from 1.
    EXPECT_TRUE(c->reorderCapsule("a", 9));
    EXPECT_EQ(c->lastToast(), "已将「甲」移至第 3 位");
    // Without this the earlier toast would still be showing, and the check that a single step is
    // silent would prove nothing.
    c->clearToast();
    EXPECT_TRUE(c->moveCapsuleStep("a", -1));
    EXPECT_TRUE(c->lastToast().isEmpty());
    EXPECT_TRUE(c->moveCapsuleToGroupAt("a", "grp-prepress", 0, false));
    EXPECT_EQ(c->lastToast(), "已更新「甲」排序位置");
    EXPECT_TRUE(c->setCapsuleShortcut("b", " Ctrl+B "));
    EXPECT_EQ(c->lastToast(), "已绑定快捷键 Ctrl+B");
    // A blank shortcut counts as removing the binding, not as binding the space key.
    EXPECT_TRUE(c->setCapsuleShortcut("b", " "));
    EXPECT_EQ(c->lastToast(), "已清除快捷键");
    EXPECT_TRUE(c->setCapsulePromptParamsOnClick("b", true));
    EXPECT_EQ(c->lastToast(), "已设为左键点击弹出参数设置框");
    EXPECT_TRUE(readJson("capsules/b/manifest.json").value("promptParamsOnClick").toBool());
    // Renaming, reordering and changing group must neither duplicate nor drop a capsule.
    EXPECT_EQ(c->shelfTotalCount(), seeded + 3);
}

TEST_F(ControllerShelf, BuiltInCapsulesAreOpenedThroughACopyAndAreReadOnly) {
    auto c = makeController();
    // The sourceType value is what makes this capsule built-in, and the two opens below start from
    // it.
    addCapsule(c.get(), {{"id", "cap-bi"}, {"name", "刀线"}, {"sourceType", "builtin"}, {"code", "x"}},
               "grp-prepress");
    QSignalSpy tab(c.get(), &TeskController::requestSwitchToChatTab);
    // Opening twice must give two different copies, so a second open does not land in the first
    // copy's thread.
    c->openCapsuleThread("cap-bi");
    const QString first = c->activeThreadCapsuleId();
    c->openCapsuleThread("cap-bi");
    const QString second = c->activeThreadCapsuleId();
    EXPECT_NE(first, "cap-bi");
    EXPECT_NE(first, second);
    EXPECT_EQ(c->activeThreadCapsule().value("name").toString(), "刀线 (自定义)");
    EXPECT_EQ(tab.count(), 2);
    // The conversation belongs to the copy, so the built-in capsule gets no chat file of its own.
    EXPECT_FALSE(QFile::exists(dataPath("shelf/capsules/cap-bi/chat.json")));

    EXPECT_FALSE(c->saveManualCapsuleCode("cap-bi", "y"));
    EXPECT_EQ(c->lastToast(), "官方标品为只读，请先克隆到「我的本地」再修改");
    // The refusal comes before any snapshot is taken: not even the revisions folder appears.
    EXPECT_FALSE(QFile::exists(dataPath("shelf/capsules/cap-bi/revisions")));

    // An unknown id leaves the open thread as it was, while a blank id, tried next, is a request
    // for the free chat.
    c->openCapsuleThread("nobody");
    EXPECT_EQ(c->lastToast(), "未找到目标胶囊");
    EXPECT_EQ(c->activeThreadCapsuleId(), second);
    c->openCapsuleThread("  ");
    EXPECT_TRUE(c->activeThreadCapsuleId().isEmpty());

    const QString blank = c->createBlankCapsuleThread("");
    EXPECT_EQ(c->activeThreadCapsuleId(), blank);
    EXPECT_EQ(c->lastToast(), "已新建专属胶囊项目「自定义新插件」");
    // The blank capsule is the open one, so deleting it must also close its thread, and the last
    // toast must still be the deletion's own.
    ASSERT_TRUE(c->deleteCapsule(blank));
    EXPECT_TRUE(c->activeThreadCapsuleId().isEmpty());
    EXPECT_EQ(c->lastToast(), "已从本地胶囊库移除");
}

TEST_F(ControllerShelf, DeletingTheOpenCapsuleReturnsToTheFreeChatBeforeTheToast) {
    auto c = makeController();
    // This one message marks the free chat. Finding exactly one message after the deletion shows
    // that the list was loaded back from there.
    c->appendThreadMessage({{"role", "user"}, {"body", "自由对话里的话"}}, QString());
    const QString id = addCapsule(c.get(), {{"id", "cap-open"}, {"name", "打开的"}});
    c->openCapsuleThread(id);
    ASSERT_EQ(c->activeThreadCapsuleId(), id);
    // Recording starts after the thread is opened, so the list holds the signals of the deletion
    // alone.
    record(c.get());
    ASSERT_TRUE(c->deleteCapsule(id));
    // The fallback to the free chat comes first here, before the shelf models are republished. In
    // the refresh case below the models come first and the messages follow.
    EXPECT_EQ(order.front(), "messages");
    EXPECT_EQ(order.back(), "toast");
    EXPECT_TRUE(c->activeThreadCapsuleId().isEmpty());
    EXPECT_TRUE(c->activeThreadCapsule().isEmpty());
    ASSERT_EQ(c->messages().size(), 1);
    EXPECT_FALSE(QFile::exists(dataPath("shelf/capsules/cap-open")));

    // A capsule that disappears under an open thread: the next refresh falls back the same way.
    const QString other = addCapsule(c.get(), {{"id", "cap-gone"}, {"name", "消失的"}});
    c->openCapsuleThread(other);
    // Deleting through the shelf goes round the controller's own delete, so its active thread
    // still names the capsule until the refresh notices.
    c->shelf()->deleteCapsule(other);
    order.clear();
    c->refreshShelfModels();
    EXPECT_EQ(order, (std::vector<std::string>{"shelf", "capsules", "messages", "thread"}));
    EXPECT_TRUE(c->activeThreadCapsuleId().isEmpty());
}

// The title and the w parameter carry the index, so a test can tell which message was used. The
// body is 200 characters to exceed the description limit, and promptParamsOnClick is set with no
// schema to go with it.
QVariantMap scriptResult(int i) {
    return {{"role", "assistant"},        {"title", QStringLiteral("结果 %1").arg(i)},
            {"body", QString(200, 'b')},  {"capsuleCode", "doc.run();"},
            {"canSolidify", true},        {"runParams", QVariantMap{{"w", i}}},
            {"promptParamsOnClick", true}};
}

TEST_F(ControllerShelf, SolidifyingSeedsTheNewThreadWithTheLastTenMessages) {
    auto c = makeController();
    // With 25 messages and index 24 solidified, the last ten are 15 to 24, which is why the first
    // seeded title below ends in 15.
    for (int i = 0; i < 25; ++i)
        c->appendThreadMessage(scriptResult(i), QString());
    c->solidifyMessageAsCapsule(24);
    const QVariantMap solid = c->messages()[24].toMap();
    EXPECT_TRUE(solid.value("solidified").toBool());
    EXPECT_FALSE(solid.value("canSolidify").toBool());
    const QString id = solid.value("solidifiedCapsuleId").toString();
    const QVariantMap detail = c->getCapsuleDetail(id);
    // The 200-character body is cut to 120 for the description.
    EXPECT_EQ(detail.value("desc").toString().size(), 120);
    EXPECT_FALSE(detail.value("promptParamsOnClick").toBool()); // no schema
    EXPECT_EQ(detail.value("effectiveParams").toMap().value("w").toInt(), 24);
    const QJsonArray seeded = readJson("capsules/" + id + "/chat.json").value("messages").toArray();
    ASSERT_EQ(seeded.size(), 10);
    EXPECT_EQ(seeded.first().toObject().value("title").toString(), "结果 15");
    // The two copies of the message are marked differently: the one in the capsule's thread as
    // applied at revision 1, the one in the free chat as solidified.
    EXPECT_TRUE(seeded.last().toObject().value("applied").toBool());
    EXPECT_EQ(seeded.last().toObject().value("appliedRevision").toInt(), 1);
    EXPECT_EQ(c->lastToast(), "已存入「我的本地」并创建专属迭代对话");
    // Solidifying creates the capsule's thread but does not switch to it.
    EXPECT_TRUE(c->activeThreadCapsuleId().isEmpty());
    // The free chat's file holds the marked message.
    EXPECT_TRUE(c->loadThreadMessages(QString())[24].toMap().value("solidified").toBool());
}

// A capsule the disk refuses is not reported as saved: the card keeps its button, so the designer
// can save it once the disk takes it, and the error says what went wrong.
TEST_F(ControllerShelf, ASolidifyTheDiskRefusesLeavesTheCardToSaveAgain) {
    auto c = makeController();
    c->appendThreadMessage(scriptResult(0), QString());
    const qsizetype capsulesBefore = c->shelf()->capsuleList().size();
    const QString capsules = dataPath("shelf/capsules");
    {
        // Mode bits do not bind the root user, so the refusal depends on permission checks
        // applying to this process while the block runs.
        const tesk::testing::PermissionChecksEnforced checks;
        // Mode 0555 takes away write permission on the folder, so no entry can be created in it.
        // The mode is put back at the end of the block, as the second save needs it.
        ASSERT_EQ(::chmod(capsules.toLocal8Bit(), 0555), 0);
        c->solidifyMessageAsCapsule(0);
        ::chmod(capsules.toLocal8Bit(), 0755);
    }
    EXPECT_EQ(c->shelf()->capsuleList().size(), capsulesBefore);
    EXPECT_TRUE(c->lastToastIsError());
    EXPECT_TRUE(c->lastToast().contains("无法保存")) << c->lastToast().toStdString();
    // The card is checked both in memory and as read back from its file, since a mark left in
    // either would take the button away.
    for (const QVariantMap& card : {c->messages()[0].toMap(), c->loadThreadMessages(QString())[0].toMap()}) {
        EXPECT_TRUE(card.value("canSolidify").toBool());
        EXPECT_FALSE(card.value("solidified").toBool());
        EXPECT_TRUE(card.value("solidifiedCapsuleId").toString().isEmpty());
    }

    // Once the disk takes it, the same card saves.
    c->solidifyMessageAsCapsule(0);
    const QString id = c->messages()[0].toMap().value("solidifiedCapsuleId").toString();
    ASSERT_FALSE(id.isEmpty());
    EXPECT_FALSE(c->getCapsuleDetail(id).isEmpty());
    EXPECT_EQ(c->lastToast(), "已存入「我的本地」并创建专属迭代对话");
}

// A session of saves the disk refuses, each of a file of its own: the held notice tells the first
// few and how many more there are, however many, and comes back so after a later toast.
TEST_F(ControllerShelf, ManyRefusedSavesAreToldInANoticeOfAFewLines) {
    auto c = makeController();
    // Twelve is well above the three that are listed, giving three lines plus one that counts the
    // other nine.
    constexpr int refused = 12;
    for (int i = 0; i < refused; ++i)
        c->appendThreadMessage(scriptResult(i), QString());
    const QString capsules = dataPath("shelf/capsules");
    {
        const tesk::testing::PermissionChecksEnforced checks;
        ASSERT_EQ(::chmod(capsules.toLocal8Bit(), 0555), 0);
        for (int i = 0; i < refused; ++i)
            c->solidifyMessageAsCapsule(i);
        ::chmod(capsules.toLocal8Bit(), 0755);
    }
    const QString notice = c->lastToast();
    EXPECT_TRUE(c->lastToastIsError());
    const QStringList lines = notice.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << notice.toStdString();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(lines[i].contains("无法保存")) << lines[i].toStdString();
        // indexOf finds the first equal line, so getting i back means that no earlier line has the
        // same text.
        EXPECT_EQ(lines.indexOf(lines[i]), i) << "each line tells a save of its own";
    }
    EXPECT_EQ(lines[3], QStringLiteral("另有 %1 条提示未列出").arg(refused - 3));

    c->showToast("已复制到剪贴板", false);
    // Clearing the later toast brings the held notice back, still as an error. Only the next
    // clear, made while the notice itself is showing, dismisses it.
    c->clearToast();
    EXPECT_EQ(c->lastToast(), notice);
    EXPECT_TRUE(c->lastToastIsError());
    c->clearToast();
    EXPECT_TRUE(c->lastToast().isEmpty());
}

// The program ends after the capsule is on disk but before the card's mark is: the thread file
// is the one written before that mark. Pressing the card's button again after the restart finds
// the capsule already made, marks the card with it and puts no second copy on the shelf.
TEST_F(ControllerShelf, SavingACardAgainAfterAnEndBeforeItsMarkMakesNoSecondCapsule) {
    // Both are declared outside the block because they are used after the first controller is
    // gone.
    QString threadFile;
    QByteArray beforeMark;
    {
        auto c = makeController();
        c->appendThreadMessage(scriptResult(0), QString());
        threadFile = c->shelf()->freeChatSessionPath(c->shelf()->activeFreeChatSessionId());
        QFile before(threadFile);
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        // Entry 0 is the thread file before the button is pressed. Each messagesChanged then adds
        // the file as it stands at that moment.
        QList<QByteArray> written{before.readAll()};
        before.close();
        QObject::connect(c.get(), &TeskController::messagesChanged, c.get(), [&] {
            QFile f(threadFile);
            if (f.open(QIODevice::ReadOnly)) written.append(f.readAll());
        });
        c->solidifyMessageAsCapsule(0);
        ASSERT_TRUE(c->messages()[0].toMap().value("solidified").toBool());
        ASSERT_GE(written.size(), 2);
        // The last snapshot is the file with the mark, so the one before it is what a program
        // ending just short of the mark would leave. With only two snapshots this is entry 0.
        beforeMark = written[written.size() - 2];
    }
    // The old content goes back only once the first controller is destroyed, so nothing it writes
    // on closing can replace it, and before the second one loads the file.
    writeFile(threadFile, beforeMark);

    auto c = makeController();
    // Counts only the capsules made from chat messages, so that others on the shelf do not matter.
    const auto chatCapsules = [&] {
        QStringList ids;
        for (auto it = c->shelf()->capsules().cbegin(); it != c->shelf()->capsules().cend(); ++it)
            if (it->value("sourceType").toString() == "ai-chat") ids.append(it.key());
        return ids;
    };
    ASSERT_EQ(chatCapsules().size(), 1);
    // The button being offered again shows that the restored file was the one loaded. Without that
    // the second press would test nothing.
    ASSERT_TRUE(c->messages()[0].toMap().value("canSolidify").toBool());
    c->solidifyMessageAsCapsule(0);
    EXPECT_EQ(chatCapsules().size(), 1);
    const QVariantMap card = c->loadThreadMessages(QString())[0].toMap();
    EXPECT_TRUE(card.value("solidified").toBool());
    EXPECT_FALSE(card.value("canSolidify").toBool());
    // value(0) gives an empty string for an empty list, so a missing capsule fails the comparison
    // instead of aborting.
    EXPECT_EQ(card.value("solidifiedCapsuleId").toString(), chatCapsules().value(0));
}

TEST_F(ControllerShelf, RollbackApplyAndManualSaveWriteRevisionsAndNotices) {
    auto c = makeController();
    const QString id =
        addCapsule(c.get(), {{"id", "cap-r"}, {"name", "改"}, {"code", "v1"}, {"revision", 7}});
    // The capsule starts at revision 7 with no snapshots saved, so the one to roll back to is put
    // there by hand.
    writeFile(dataPath("shelf/capsules/cap-r/revisions/v3.json"),
              R"({"revision": 3, "code": "three", "paramsSchema": []})");
    c->openCapsuleThread(id);
    // An empty id stands for the open capsule. Rolling back moves the number forward: revision 7
    // becomes 8 and carries the code of v3.
    ASSERT_TRUE(c->rollbackCapsule(QString(), 3));
    EXPECT_EQ(c->lastToast(), "已回滚到 v3（当前 v8）");
    const QVariantMap notice = c->messages().last().toMap();
    EXPECT_EQ(notice.value("body").toString(), "已恢复 v3 代码（当前记为 v8）");
    EXPECT_TRUE(notice.value("isExecutionLog").toBool());
    // Pins the number of fields in the notice, so an added or lost one shows up here.
    EXPECT_EQ(notice.size(), 6);
    EXPECT_FALSE(c->rollbackCapsule(id, 5));
    EXPECT_EQ(c->lastToast(), "未找到 v5 版本快照");
    EXPECT_TRUE(c->lastToastIsError());

    // Code of nothing but white space is refused and uses up no revision, so the next save is v9.
    EXPECT_FALSE(c->saveManualCapsuleCode(id, "  \n "));
    // Code saved by hand is kept exactly, newlines included, whereas the code applied from a
    // message further down is trimmed.
    ASSERT_TRUE(c->saveManualCapsuleCode(id, "\nhand\n"));
    EXPECT_EQ(c->lastToast(), "源码已保存为 v9（旧版已自动快照）");
    EXPECT_EQ(c->getCapsuleDetail(id).value("code").toString(), "\nhand\n");

    c->appendThreadMessage({{"role", "assistant"},
                            {"title", "改进"},
                            {"capsuleCode", "  better  "},
                            {"changeSummary", " 更好 "},
                            {"canApplyUpdate", true},
                            {"capsuleSchema", QVariantList{QVariantMap{{"key", "w"}}}},
                            {"promptParamsOnClick", true}},
                           id);
    const int index = static_cast<int>(c->messages().size()) - 1;
    // The update takes revision 9 to 10 and leaves v9 as a snapshot.
    ASSERT_TRUE(c->applyMessageToActiveCapsule(index));
    EXPECT_EQ(c->lastToast(), "已应用更新到「改」v10（旧版已自动备份）");
    const QVariantMap applied = c->messages()[index].toMap();
    EXPECT_TRUE(applied.value("applied").toBool());
    EXPECT_EQ(applied.value("appliedRevision").toInt(), 10);
    EXPECT_EQ(c->getCapsuleDetail(id).value("code").toString(), "better");
    // The flag is kept here because the message brings a schema, unlike in the solidify test,
    // where it is dropped.
    EXPECT_TRUE(c->getCapsuleDetail(id).value("promptParamsOnClick").toBool());
    // The change summary is stored, trimmed, with the snapshot of the version being replaced, not
    // under the new number.
    EXPECT_EQ(readJson("capsules/cap-r/revisions/v9.json").value("note").toString(), "更好");
    const QVariantList revisions = c->getCapsuleDetail(id).value("revisions").toList();
    EXPECT_EQ(revisions.first().toMap().value("revision").toInt(), 9);
    EXPECT_TRUE(readJson("capsules/cap-r/chat.json")
                    .value("messages")
                    .toArray()
                    .last()
                    .toObject()
                    .value("applied")
                    .toBool());
}

TEST_F(ControllerShelf, MessagesAreFiledUnderTheirThreads) {
    auto c = makeController();
    const QString id = addCapsule(c.get(), {{"id", "cap-t"}, {"name", "线程"}});
    c->openCapsuleThread(id);
    const QString freeId = c->activeFreeChatId();
    QSignalSpy messages(c.get(), &TeskController::messagesChanged);
    // An empty thread id means the free chat even while a capsule is open. The visible list must
    // not change or signal, yet the free chat's count goes up.
    c->appendThreadMessage({{"role", "user"}, {"body", "给自由对话"}}, QString());
    EXPECT_EQ(messages.count(), 0);
    EXPECT_TRUE(c->messages().isEmpty());
    EXPECT_EQ(c->freeChatSessions().first().toMap().value("messageCount").toInt(), 1);
    // "__active__" files the message under the thread on screen, and "__silent__" discards it. The
    // count of one after the switch below shows that it did not end up in the free chat either.
    c->appendThreadMessage({{"role", "user"}, {"body", "给当前"}}, "__active__");
    EXPECT_EQ(c->messages().size(), 1);
    c->appendThreadMessage({{"role", "user"}, {"body", "丢弃"}}, "__silent__");
    EXPECT_EQ(c->messages().size(), 1);
    c->switchToFreeChat();
    EXPECT_EQ(c->activeFreeChatId(), freeId);
    EXPECT_EQ(c->messages().size(), 1);
    // The title of an unnamed chat comes from its user message.
    EXPECT_EQ(c->activeFreeChatTitle(), "给自由对话");

    const QString second = c->createNewFreeChat();
    EXPECT_EQ(c->lastToast(), "已开启新对话，不会携带旧上下文");
    // Asking for a new chat while the current one is still blank gives back the same session, so
    // empty ones do not pile up.
    EXPECT_EQ(c->createNewFreeChat(), second);
    EXPECT_EQ(c->lastToast(), "当前已是空白新对话");
    // The 45-character name is accepted but cut to 20.
    EXPECT_TRUE(c->renameFreeChatSession(second, QString(45, QChar(0x540d))));
    EXPECT_EQ(c->lastToast(), "已重命名对话为「" + QString(20, QChar(0x540d)) + "」");
    EXPECT_FALSE(c->renameFreeChatSession(second, " "));
    EXPECT_EQ(c->lastToast(), "对话名称不能为空");
    ASSERT_TRUE(c->deleteFreeChatSession(second));
    EXPECT_EQ(c->activeFreeChatId(), freeId);
    EXPECT_EQ(c->messages().size(), 1);

    // This entry has no isExecutionLog field, only its meta text, and clearing the logs must still
    // remove it while keeping the user's message.
    c->appendThreadMessage({{"role", "assistant"}, {"meta", "耗时 3 ms · 离线原生执行"}}, QString());
    c->clearExecutionLogs();
    EXPECT_EQ(c->messages().size(), 1);
    EXPECT_EQ(c->lastToast(), "已清空执行记录");
    c->clearCurrentThreadChat();
    EXPECT_TRUE(c->messages().isEmpty());
    EXPECT_EQ(c->activeFreeChatTitle(), "新对话");
}

TEST_F(ControllerShelf, ThreadSwitchesReachTheIndexOnceAfterTheDelayAndAtShutdown) {
    const auto activeOnDisk = [this] {
        return readJson("free_chats/index.json").value("activeSessionId").toString();
    };
    // Counts the index saves put on the manual clock by name. Creating the chats may have
    // scheduled some, so only the difference is compared.
    const auto saves = [this] {
        return std::count_if(clock_->scheduled().begin(), clock_->scheduled().end(),
                             [](const ManualClock::Scheduled& s) { return s.name == "freeChatIndexSave"; });
    };
    auto c = makeController();
    const QString a = c->createNewFreeChat("甲");
    const QString b = c->createNewFreeChat("乙");
    const QString d = c->createNewFreeChat("丙");
    // Creating a chat writes the index at once, with no time passed on the clock. Only switching
    // waits.
    ASSERT_EQ(activeOnDisk(), d);

    // A run of switches: one write, after the delay, naming the last thread shown.
    const auto before = saves();
    c->openFreeChatSession(a);
    c->openFreeChatSession(b);
    c->openFreeChatSession(a);
    EXPECT_EQ(saves(), before + 1);
    clock_->advance(1000);
    EXPECT_EQ(activeOnDisk(), a);
    EXPECT_FALSE(c->shelf()->freeChatIndexPending());

    // A switch the delay has not written yet is written when the program closes.
    c->openFreeChatSession(b);
    // The clock is not advanced, so only the controller's shutdown can have written this switch.
    c.reset();
    EXPECT_EQ(activeOnDisk(), b);
    auto again = makeController();
    EXPECT_EQ(again->activeFreeChatId(), b);
}

TEST_F(ControllerShelf, CapsuleThreadCountsFollowTheirChatFiles) {
    auto c = makeController();
    const QString id = addCapsule(c.get(), {{"id", "cap-n"}, {"name", "计数"}});
    // Returns -1 when the capsule has no row at all, which keeps a deleted thread apart from one
    // with 0 messages.
    const auto count = [&] {
        for (const QVariant& row : c->shelf()->capsuleThreadRows())
            if (row.toMap().value("id").toString() == id) return row.toMap().value("messageCount").toInt();
        return -1;
    };
    EXPECT_EQ(count(), 0);
    ASSERT_TRUE(c->shelf()->saveCapsuleChat(id, {QVariantMap{{"role", "user"}, {"body", "一"}}}));
    EXPECT_EQ(count(), 1);
    // A save replaces the whole chat, so the count becomes 2 and not 3.
    ASSERT_TRUE(c->shelf()->saveCapsuleChat(id, {QVariantMap{{"role", "user"}, {"body", "一"}},
                                                 QVariantMap{{"role", "assistant"}, {"body", "二"}}}));
    EXPECT_EQ(count(), 2);
    // The thread goes with its capsule.
    ASSERT_TRUE(c->deleteCapsule(id));
    EXPECT_EQ(count(), -1);
}

TEST_F(ControllerShelf, ACorruptFileAtStartIsKeptAsideAndTheDesignerIsTold) {
    // The truncated JSON has to be in place before the controller is built, because the index is
    // read at the start.
    writeFile(dataPath("shelf/shelf.index.json"), "{\"groups\": [");
    auto c = makeController();
    EXPECT_TRUE(c->lastToastIsError());
    // Only the start of the name is checked, as what follows the prefix is not fixed here.
    EXPECT_TRUE(c->lastToast().contains("shelf.index.json.corrupt-")) << c->lastToast().toStdString();
    // The shelf still comes up with its groups although the index could not be read.
    EXPECT_EQ(c->shelfGroups().size(), 5);
}

TEST_F(ControllerShelf, SyncAndIconsNeedALogin) {
    auto c = makeController();
    QSignalSpy login(c.get(), &TeskController::requestOpenLoginModal);
    c->syncWithCloudNow();
    EXPECT_EQ(c->lastToast(), "请先微信扫码登录岚舟账号");
    EXPECT_TRUE(c->lastToastIsError());
    EXPECT_EQ(login.count(), 1);
    // The refusal must not leave the controller looking busy.
    EXPECT_FALSE(c->syncing());
    const QString id = addCapsule(c.get(), {{"name", "图标"}});
    c->regenerateCapsuleIcon(id);
    EXPECT_EQ(c->lastToast(), "请先登录后使用 AI 绘制矢量图标");
    EXPECT_EQ(login.count(), 2);
    c->requestCapsuleIconGeneration(id, "图标", "", "", true);
    // Without a login the capsule must not be listed as generating, since no icon would arrive to
    // take it off again.
    EXPECT_TRUE(c->iconGeneratingIds().isEmpty());
}

} // namespace
} // namespace tesk::desktop::testing

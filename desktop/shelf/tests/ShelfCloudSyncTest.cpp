// The shelf's side of the cloud sync against the real tesk-cloud on loopback: two machines of
// one account pull, merge and push through the service; the conservative merge keeps local
// work, backs it up before a newer cloud copy replaces it, and the service's conflicts come back.

#include "ShelfTestSupport.h"

#include "CloudServiceProcess.h"
#include "shelf/ShelfFiles.h"

#include <QCoreApplication>

namespace tesk::desktop::testing {
namespace {

using cloud::testing::CloudServiceProcess;
using cloud::testing::postJson;

class ShelfCloudSync : public ShelfTest {
protected:
    void SetUp() override {
        ShelfTest::SetUp();
        QString error;
        ASSERT_TRUE(cloud_.start(&error)) << error.toStdString();
        login_ = cloud_.login("designer");
        ASSERT_TRUE(login_.ok);
    }
    // One sync as the controller runs it: pull, merge, push; the push reply, and pulled.
    QJsonObject sync(ShelfStore& store, int* pulled) {
        const auto pull = postJson(cloud_.url("/api/products/tesk/sync/pull"), {}, login_.accessToken);
        EXPECT_EQ(pull.status, 200) << pull.body.toStdString();
        *pulled = store.applyCloudShelfState(pull.json);
        const auto push = postJson(cloud_.url("/api/products/tesk/sync/push"), buildCloudSyncPayload(store),
                                   login_.accessToken);
        EXPECT_EQ(push.status, 200) << push.body.toStdString();
        return push.json;
    }
    std::unique_ptr<ShelfStore> machine(const QString& name) {
        auto s = std::make_unique<ShelfStore>(dir_->filePath(name));
        s->initialize();
        return s;
    }
    CloudServiceProcess cloud_;
    cloud::testing::Login login_;
};

TEST_F(ShelfCloudSync, TwoMachinesShareOwnCapsulesAndKeepLocalWork) {
    auto a = machine("a");
    auto b = machine("b");
    a->upsertCapsule({{"id", "cap-bi"}, {"name", "内置"}, {"sourceType", "builtin"}, {"code", "bi"}},
                     "grp-prepress", "");
    a->upsertCapsule({{"id", "cap-own"}, {"name", "刀线"}, {"code", "v1"}, {"sourceType", "ai-chat"}},
                     "grp-local", "var secret;");
    a->saveCapsuleChat("cap-own", {QVariantMap{{"role", "user"}, {"body", "外扩 3mm"}}});
    a->setShortcut("cap-own", "Ctrl+Alt+1");
    a->renameCapsule("cap-own", "我的刀线");
    int pulled = -1;
    QJsonObject reply = sync(*a, &pulled);
    EXPECT_EQ(pulled, 0);
    EXPECT_EQ(reply.value("acceptedCount").toInt(), 1); // the built-in capsule never travels
    const QJsonObject pushed = cloud_.recordedRequests("/sync/push").last().value("body").toObject();
    EXPECT_FALSE(QJsonDocument(pushed).toJson().contains("var secret;"));

    // Machine B receives the capsule, its thread, its shortcut and alias, in "我的本地".
    reply = sync(*b, &pulled);
    EXPECT_EQ(pulled, 1);
    ASSERT_TRUE(b->hasCapsule("cap-own"));
    EXPECT_EQ(b->capsuleById("cap-own").value("code").toString(), "v1");
    EXPECT_EQ(b->capsuleById("cap-own").value("displayName").toString(), "我的刀线");
    EXPECT_EQ(b->capsuleById("cap-own").value("shortcut").toString(), "Ctrl+Alt+1");
    EXPECT_EQ(b->loadCapsuleChat("cap-own").size(), 1);
    EXPECT_TRUE(b->groups().last().capsuleIds.contains("cap-own"));
    EXPECT_FALSE(b->hasCapsule("cap-bi"));

    // B edits (revision 2) and pushes; A pulls the newer copy after backing up its own state.
    ASSERT_TRUE(b->updateCapsuleCode("cap-own", "v2", {}, "", true));
    sync(*b, &pulled);
    reply = sync(*a, &pulled);
    EXPECT_EQ(pulled, 1);
    EXPECT_EQ(a->capsuleById("cap-own").value("code").toString(), "v2");
    EXPECT_EQ(a->capsuleById("cap-own").value("revision").toInt(), 2);
    const QJsonObject backup = QJsonDocument::fromJson([&] {
                                   QFile f(dir_->filePath("a/capsules/cap-own/revisions/v1.json"));
                                   return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
                               }())
                                   .object();
    EXPECT_EQ(backup.value("note").toString(), "云同步覆盖前本地备份");
    EXPECT_EQ(backup.value("code").toString(), "v1");
    EXPECT_EQ(a->readOriginalJsx("cap-own"), "var secret;"); // the imported source stays

    // A machine that fell behind pushes its older copy: the service keeps its newer one and says so.
    auto c = machine("c");
    c->upsertCapsule({{"id", "cap-own"}, {"name", "旧"}, {"code", "stale"}, {"revision", 1}}, "grp-local",
                     "");
    const auto push =
        postJson(cloud_.url("/api/products/tesk/sync/push"), buildCloudSyncPayload(*c), login_.accessToken);
    ASSERT_EQ(push.status, 200);
    EXPECT_EQ(push.json.value("conflicts").toArray().size(), 1);
    // Its next full sync takes the newer cloud copy first, so it pushes no conflict.
    reply = sync(*c, &pulled);
    EXPECT_EQ(c->capsuleById("cap-own").value("code").toString(), "v2");
    EXPECT_TRUE(reply.value("conflicts").toArray().isEmpty());
}

// A capsule the designer deletes stays deleted: the cloud's copy does not bring it back at the
// next sync, also after a restart in between, and the cloud lets it go.
TEST_F(ShelfCloudSync, ADeletedCapsuleIsNotBroughtBackByTheCloudsCopy) {
    auto a = machine("a");
    a->upsertCapsule({{"id", "cap-own"}, {"name", "刀线"}, {"code", "v1"}, {"sourceType", "ai-chat"}},
                     "grp-local", "");
    a->saveCapsuleChat("cap-own", {QVariantMap{{"role", "user"}, {"body", "外扩 3mm"}}});
    int pulled = -1;
    sync(*a, &pulled);
    ASSERT_TRUE(a->deleteCapsule("cap-own"));
    const auto inCloud = [&] {
        const auto pull = postJson(cloud_.url("/api/products/tesk/sync/pull"), {}, login_.accessToken);
        for (const QJsonValue& v : pull.json.value("capsules").toArray())
            if (v.toObject().value("id").toString() == "cap-own")
                return !v.toObject().value("deleted").toBool();
        return false;
    };
    ASSERT_TRUE(inCloud());

    a = machine("a"); // the program starts again before its next sync
    for (int round = 0; round < 2; ++round) {
        sync(*a, &pulled);
        EXPECT_EQ(pulled, 0) << round;
        EXPECT_FALSE(a->hasCapsule("cap-own")) << round;
        for (const ShelfGroup& g : a->groups())
            EXPECT_FALSE(g.capsuleIds.contains("cap-own")) << round;
        EXPECT_FALSE(QFileInfo::exists(dir_->filePath("a/capsules/cap-own"))) << round;
        EXPECT_FALSE(inCloud()) << round;
    }
}

// The other machine of the account still holds the capsule deleted here and pushes it at each
// of its syncs: its unchanged copy never brings the capsule back here, whatever the order of
// the syncs, while a change made there does, so that work is not lost; neither machine loses or
// doubles anything.
TEST_F(ShelfCloudSync, ADeletionHoldsAgainstTheOtherMachinesCopyButNotItsChange) {
    auto a = machine("a");
    auto b = machine("b");
    for (const char* id : {"cap-kept", "cap-changed"}) {
        a->upsertCapsule({{"id", id}, {"name", id}, {"code", "v1"}, {"sourceType", "ai-chat"}}, "grp-local",
                         "");
        a->saveCapsuleChat(id, {QVariantMap{{"role", "user"}, {"title", "我"}, {"body", "外扩 3mm"}}});
    }
    int pulled = -1;
    sync(*a, &pulled);
    sync(*b, &pulled);
    ASSERT_TRUE(b->hasCapsule("cap-kept") && b->hasCapsule("cap-changed"));
    ASSERT_TRUE(a->deleteCapsule("cap-kept"));
    ASSERT_TRUE(a->deleteCapsule("cap-changed"));
    // One made and deleted between two syncs never reached the cloud: nothing to hold against.
    a->upsertCapsule({{"id", "cap-brief"}, {"name", "片刻"}, {"code", "v1"}, {"sourceType", "ai-chat"}},
                     "grp-local", "");
    ASSERT_TRUE(a->deleteCapsule("cap-brief"));
    const auto inGroups = [](const ShelfStore& s, const QString& id) {
        int n = 0;
        for (const ShelfGroup& g : s.groups())
            n += int(g.capsuleIds.count(id));
        return n;
    };
    const auto expectDeletedHere = [&](const QString& id, int round) {
        EXPECT_FALSE(a->hasCapsule(id)) << id.toStdString() << " " << round;
        EXPECT_EQ(inGroups(*a, id), 0) << id.toStdString() << " " << round;
    };
    // Here twice, then there, then here again; once more after a restart here.
    const char order[] = "aabaab";
    for (int round = 0; order[round]; ++round) {
        if (round == 4) a = machine("a");
        sync(order[round] == 'a' ? *a : *b, &pulled);
        expectDeletedHere("cap-kept", round);
        expectDeletedHere("cap-changed", round);
    }
    QFile index(dir_->filePath("a/shelf.index.json"));
    ASSERT_TRUE(index.open(QIODevice::ReadOnly));
    EXPECT_FALSE(index.readAll().contains("cap-brief"));
    ASSERT_TRUE(b->updateCapsuleCode("cap-changed", "v2", {}, "", true));
    sync(*b, &pulled);
    for (int round = 0; round < 2; ++round) {
        sync(*a, &pulled);
        expectDeletedHere("cap-kept", round);
        EXPECT_EQ(a->capsuleById("cap-changed").value("code").toString(), "v2") << round;
        EXPECT_EQ(inGroups(*a, "cap-changed"), 1) << round;
        sync(*b, &pulled);
    }
    for (const char* id : {"cap-kept", "cap-changed"}) {
        EXPECT_TRUE(b->hasCapsule(id)) << id;
        EXPECT_EQ(inGroups(*b, id), 1) << id;
        EXPECT_EQ(b->loadCapsuleChat(id).size(), 1) << id;
    }
    EXPECT_EQ(b->capsuleById("cap-changed").value("code").toString(), "v2");
    EXPECT_EQ(a->loadCapsuleChat("cap-changed").size(), 1);
}

// A shelf index written before deletions kept their state names only the deleted ids: those
// capsules stay deleted against the copy the other machine goes on pushing, and a change made
// there afterwards still comes back.
TEST_F(ShelfCloudSync, ADeletionRecordedByAnEarlierBuildStillHolds) {
    auto a = machine("a");
    auto b = machine("b");
    for (const char* id : {"cap-kept", "cap-changed"})
        a->upsertCapsule({{"id", id}, {"name", id}, {"code", "v1"}, {"sourceType", "ai-chat"}}, "grp-local",
                         "");
    int pulled = -1;
    sync(*a, &pulled);
    sync(*b, &pulled);
    ASSERT_TRUE(a->deleteCapsule("cap-kept"));
    ASSERT_TRUE(a->deleteCapsule("cap-changed"));
    a.reset();
    const QString indexPath = dir_->filePath("a/shelf.index.json");
    const auto readIndex = [&] {
        QFile f(indexPath);
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    };
    QJsonObject index = readIndex();
    ASSERT_EQ(index.value("deletedCapsules").toArray().size(), 2);
    index.remove("deletedCapsules");
    index.insert("deletedCapsuleIds", QJsonArray{"cap-kept", "cap-changed"});
    {
        QFile f(indexPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(index).toJson());
    }
    a = machine("a");
    for (int round = 0; round < 3; ++round) {
        if (round == 2) a = machine("a");
        sync(*b, &pulled);
        sync(*a, &pulled);
        EXPECT_EQ(pulled, 0) << round;
        EXPECT_FALSE(a->hasCapsule("cap-kept")) << round;
        EXPECT_FALSE(a->hasCapsule("cap-changed")) << round;
    }
    ASSERT_TRUE(b->updateCapsuleCode("cap-changed", "v2", {}, "", true));
    sync(*b, &pulled);
    sync(*a, &pulled);
    EXPECT_EQ(pulled, 1);
    EXPECT_FALSE(a->hasCapsule("cap-kept"));
    EXPECT_EQ(a->capsuleById("cap-changed").value("code").toString(), "v2");
}

// A shortcut or display name the designer takes away here stays away: neither the cloud's copy
// of the state before (this machine's own last push) nor the other machine pushing its unchanged
// copy brings it back, also after a restart, while a new one set there does come in.
TEST_F(ShelfCloudSync, AShortcutOrNameTakenAwayHereIsNotBroughtBack) {
    auto a = machine("a");
    for (const char* id : {"cap-x", "cap-y"})
        a->upsertCapsule({{"id", id}, {"name", id}, {"code", "v1"}, {"sourceType", "ai-chat"}}, "grp-local",
                         "");
    a->setShortcut("cap-x", "Ctrl+Alt+1");
    a->renameCapsule("cap-x", "刀线");
    a->renameCapsule("cap-y", "出血");
    int pulled = -1;
    sync(*a, &pulled);
    auto b = machine("b");
    sync(*b, &pulled);
    ASSERT_EQ(b->shortcuts().value("cap-x"), "Ctrl+Alt+1");
    ASSERT_EQ(b->aliases().value("cap-y"), "出血");

    // The shortcut moves to another capsule, one name is cleared.
    a->setShortcut("cap-y", "Ctrl+Alt+1");
    a->renameCapsule("cap-y", "");
    const auto expectTakenAway = [&](ShelfStore& s, const char* when) {
        EXPECT_FALSE(s.shortcuts().contains("cap-x")) << when;
        EXPECT_EQ(s.shortcuts().value("cap-y"), "Ctrl+Alt+1") << when;
        EXPECT_FALSE(s.aliases().contains("cap-y")) << when;
        EXPECT_EQ(s.aliases().value("cap-x"), "刀线") << when;
    };
    sync(*a, &pulled);
    expectTakenAway(*a, "own earlier push");
    sync(*a, &pulled); // the cloud holds them no more for a while
    sync(*b, &pulled); // b still holds both and pushes them again
    EXPECT_EQ(b->shortcuts().value("cap-x"), "Ctrl+Alt+1");
    a = machine("a");
    sync(*a, &pulled);
    expectTakenAway(*a, "other machine's unchanged copy, after a restart");

    // A name given there afterwards is the designer's newer choice: it comes in.
    b->renameCapsule("cap-y", "新出血");
    sync(*b, &pulled);
    sync(*a, &pulled);
    EXPECT_EQ(a->aliases().value("cap-y"), "新出血");
    EXPECT_FALSE(a->shortcuts().contains("cap-x"));
}

// A text the designer changed here before taking it away stays away as well: the other
// machine still holds and pushes the text from before the change, which is no newer choice.
TEST_F(ShelfCloudSync, ATextChangedHereBeforeItIsTakenAwayIsNotBroughtBack) {
    auto a = machine("a");
    a->upsertCapsule({{"id", "cap-x"}, {"name", "cap-x"}, {"code", "v1"}, {"sourceType", "ai-chat"}},
                     "grp-local", "");
    a->setShortcut("cap-x", "Ctrl+Alt+1");
    a->renameCapsule("cap-x", "刀线");
    int pulled = -1;
    sync(*a, &pulled);
    auto b = machine("b");
    sync(*b, &pulled);
    ASSERT_EQ(b->shortcuts().value("cap-x"), "Ctrl+Alt+1");
    ASSERT_EQ(b->aliases().value("cap-x"), "刀线");

    a->setShortcut("cap-x", "Ctrl+Alt+2");
    a->renameCapsule("cap-x", "刀线二");
    sync(*a, &pulled);
    sync(*a, &pulled); // the cloud holds the texts of this machine now
    sync(*b, &pulled); // b keeps its own texts and pushes them again
    a->setShortcut("cap-x", "");
    a->renameCapsule("cap-x", "");
    for (int round = 0; round < 3; ++round) {
        if (round == 1) a = machine("a");
        sync(*a, &pulled);
        EXPECT_FALSE(a->shortcuts().contains("cap-x")) << round;
        EXPECT_FALSE(a->aliases().contains("cap-x")) << round;
        sync(*b, &pulled);
    }

    // Set there afterwards, a name is the designer's newer choice and comes in.
    b->renameCapsule("cap-x", "新刀线");
    sync(*b, &pulled);
    sync(*a, &pulled);
    EXPECT_EQ(a->aliases().value("cap-x"), "新刀线");
    EXPECT_FALSE(a->shortcuts().contains("cap-x"));
}

// Both machines talk in a capsule's thread; the other one also changes its code, so its copy
// wins here. The thread becomes the other machine's, and what was said here since the last sync
// stays after it, instead of being lost with the thread it replaced. A message whose flags moved
// on (saved as a capsule there) is still one message.
TEST_F(ShelfCloudSync, ANewerCloudThreadKeepsTheMessagesWrittenHereSinceTheLastSync) {
    auto a = machine("a");
    auto b = machine("b");
    const QVariantMap first{{"role", "user"}, {"title", "我"}, {"body", "外扩 3mm"}, {"timestamp", "10:00"}};
    const QVariantMap card{{"role", "assistant"},
                           {"title", "刀线"},
                           {"body", "已外扩"},
                           {"timestamp", "10:01"},
                           {"solidified", false}};
    a->upsertCapsule({{"id", "cap-own"}, {"name", "刀线"}, {"code", "v1"}, {"sourceType", "ai-chat"}},
                     "grp-local", "");
    a->saveCapsuleChat("cap-own", {first, card});
    int pulled = -1;
    sync(*a, &pulled);
    sync(*b, &pulled);

    const QVariantMap here{
        {"role", "user"}, {"title", "我"}, {"body", "这台机器上的话"}, {"timestamp", "10:05"}};
    a->saveCapsuleChat("cap-own", {first, card, here});
    QVariantMap savedThere = card;
    savedThere.insert("solidified", true);
    const QVariantMap there{
        {"role", "assistant"}, {"title", "回答"}, {"body", "另一台机器上的回答"}, {"timestamp", "10:06"}};
    ASSERT_TRUE(b->saveCapsuleChat("cap-own", {first, savedThere, there}));
    ASSERT_TRUE(b->updateCapsuleCode("cap-own", "v2", {}, "", true));
    sync(*b, &pulled);

    sync(*a, &pulled);
    EXPECT_EQ(pulled, 1);
    EXPECT_EQ(a->capsuleById("cap-own").value("code").toString(), "v2");
    QStringList bodies;
    for (const QVariant& m : a->loadCapsuleChat("cap-own"))
        bodies.append(m.toMap().value("body").toString());
    EXPECT_EQ(bodies, (QStringList{"外扩 3mm", "已外扩", "另一台机器上的回答", "这台机器上的话"}));
    EXPECT_TRUE(a->loadCapsuleChat("cap-own").value(1).toMap().value("solidified").toBool());
}

// The messages kept are those after the last one the two threads share, in order: a prompt
// repeated here since the last sync is kept though an earlier one says the same (prompts carry
// no time), and an older message the other machine let go does not come back after its newest.
TEST_F(ShelfCloudSync, ANewerCloudThreadKeepsWhatFollowsTheLastSharedMessage) {
    const auto prompt = [](const QString& body) {
        return QVariantMap{{"role", "user"}, {"title", "我"}, {"body", body}};
    };
    const auto reply = [](const QString& body, const QString& time) {
        return QVariantMap{{"role", "assistant"}, {"title", "回答"}, {"body", body}, {"timestamp", time}};
    };
    const QVariantMap record{
        {"role", "system"}, {"title", "执行记录"}, {"body", "已运行"}, {"timestamp", "09:59:00"}};
    struct Case {
        const char* id;
        QVariantList shared, there, here, expected;
    };
    const Case cases[] = {
        {"cap-again",
         {prompt("继续"), reply("第一轮", "10:00:00")},
         {prompt("继续"), reply("第一轮", "10:00:00"), reply("那边的补充", "10:02:00")},
         {prompt("继续"), reply("第一轮", "10:00:00"), prompt("继续"), reply("这边第二轮", "10:03:00")},
         {prompt("继续"), reply("第一轮", "10:00:00"), reply("那边的补充", "10:02:00"), prompt("继续"),
          reply("这边第二轮", "10:03:00")}},
        {"cap-cleared",
         {record, prompt("外扩"), reply("已外扩", "10:00:00")},
         {prompt("外扩"), reply("已外扩", "10:00:00"), reply("那边的回答", "10:02:00")},
         {record, prompt("外扩"), reply("已外扩", "10:00:00"), prompt("这边的话")},
         {prompt("外扩"), reply("已外扩", "10:00:00"), reply("那边的回答", "10:02:00"), prompt("这边的话")}},
    };
    auto a = machine("a");
    auto b = machine("b");
    for (const Case& c : cases) {
        a->upsertCapsule({{"id", c.id}, {"name", c.id}, {"code", "v1"}, {"sourceType", "ai-chat"}},
                         "grp-local", "");
        ASSERT_TRUE(a->saveCapsuleChat(c.id, c.shared));
    }
    int pulled = -1;
    sync(*a, &pulled);
    sync(*b, &pulled);
    for (const Case& c : cases) {
        ASSERT_TRUE(a->saveCapsuleChat(c.id, c.here));
        ASSERT_TRUE(b->saveCapsuleChat(c.id, c.there));
        ASSERT_TRUE(b->updateCapsuleCode(c.id, "v2", {}, "", true));
    }
    sync(*b, &pulled);
    sync(*a, &pulled);
    EXPECT_EQ(pulled, 2);
    const auto bodies = [](const QVariantList& messages) {
        QStringList out;
        for (const QVariant& m : messages)
            out.append(m.toMap().value("body").toString());
        return out;
    };
    for (const Case& c : cases)
        EXPECT_EQ(bodies(a->loadCapsuleChat(c.id)), bodies(c.expected)) << c.id;
}

TEST_F(ShelfCloudSync, ACapsuleMadeInThisSessionIsNotTakenBackFromItsOwnPush) {
    // The record of a capsule added while the program runs holds no content hash until the next
    // start; its own copy coming back from the cloud is no newer state and replaces nothing.
    auto a = machine("a");
    const QVariantMap first{{"role", "user"}, {"body", "外扩 3mm"}};
    const QVariantMap later{{"role", "user"}, {"body", "再加出血"}};
    const QString id =
        a->upsertCapsule({{"name", "刀线"}, {"code", "v1"}, {"sourceType", "ai-chat"}}, "grp-local", "");
    ASSERT_FALSE(id.isEmpty());
    a->saveCapsuleChat(id, {first});
    int pulled = -1;
    sync(*a, &pulled);
    a->saveCapsuleChat(id, {first, later});
    sync(*a, &pulled);
    EXPECT_EQ(pulled, 0);
    EXPECT_EQ(a->loadCapsuleChat(id).size(), 2);
    EXPECT_TRUE(a->listRevisions(id).isEmpty()); // no backup: nothing was replaced
}

// A newer cloud copy never replaces local code that could not be backed up first: the local
// capsule stays as it is, and the service keeps its newer copy of the push.
TEST_F(ShelfCloudSync, ANewerCloudCopyLeavesCodeThatCannotBeBackedUp) {
    auto a = machine("a");
    auto b = machine("b");
    a->upsertCapsule({{"id", "cap-own"}, {"name", "刀线"}, {"code", "v1"}, {"sourceType", "ai-chat"}},
                     "grp-local", "");
    int pulled = -1;
    sync(*a, &pulled);
    sync(*b, &pulled);
    ASSERT_TRUE(b->updateCapsuleCode("cap-own", "v2", {}, "", true));
    sync(*b, &pulled);

    // The revisions folder of A's capsule cannot be made: a file holds its name.
    const QString revisions = dir_->filePath("a/capsules/cap-own/revisions");
    QDir(revisions).removeRecursively();
    {
        QFile blocker(revisions);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const QJsonObject reply = sync(*a, &pulled);
    EXPECT_EQ(pulled, 0);
    EXPECT_EQ(a->capsuleById("cap-own").value("code").toString(), "v1");
    EXPECT_EQ(reply.value("conflicts").toArray().size(), 1);
}

TEST_F(ShelfCloudSync, APullWithoutCapsulesStillMakesTheLocalGroupAndPushes) {
    auto a = machine("a");
    while (a->groups().size() > 1)
        a->deleteGroup(a->groups().last().id);
    int pulled = -1;
    const QJsonObject reply = sync(*a, &pulled);
    EXPECT_EQ(pulled, 0);
    EXPECT_EQ(a->groups().last().name, "我的本地");
    EXPECT_EQ(reply.value("acceptedCount").toInt(), 0);
}

} // namespace
} // namespace tesk::desktop::testing

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The controller's cloud sync and AI-drawn icons end to end: a real QR login through the cloud
// client against the real tesk-cloud on loopback starts a sync that pulls, merges and pushes.

#include "ControllerTestSupport.h"

#include "CloudServiceProcess.h"
#include "shelf/ShelfFiles.h"
#include "shelf/ShelfStore.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace tesk::desktop::testing {
namespace {

using cloud::testing::CloudServiceProcess;
using cloud::testing::postJson;

class ControllerCloudSync : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        QString error;
        ASSERT_TRUE(cloud_.start(&error)) << error.toStdString();
        savedBase_ = qgetenv("TESK_CLOUD_BASE_URL");
        qputenv("TESK_CLOUD_BASE_URL", cloud_.baseUrl().toUtf8());
    }
    void TearDown() override {
        qputenv("TESK_CLOUD_BASE_URL", savedBase_);
        ControllerTest::TearDown();
    }
    // Logs the controller in as the WeChat user "designer" through the QR flow.
    bool logIn(TeskController& c) {
        QSignalSpy succeeded(c.cloud(), &CloudAccountClient::loginSucceeded);
        c.startWechatLogin();
        if (!cloud_.approveNextLogin("designer")) return false;
        return succeeded.count() > 0 || succeeded.wait(15000);
    }
    CloudServiceProcess cloud_;
    QByteArray savedBase_;
};

TEST_F(ControllerCloudSync, ALoginSyncsTheShelfWithTheCloud) {
    // Another machine of the same account already pushed a capsule.
    {
        const auto other = cloud_.login("designer");
        ASSERT_TRUE(other.ok);
        ShelfStore remote(tempPath("remote-shelf"));
        remote.initialize();
        remote.upsertCapsule({{"id", "cap-remote"}, {"name", "远端胶囊"}, {"code", "return 'remote';"}},
                             "grp-local", "");
        const auto push = postJson(cloud_.url("/api/products/tesk/sync/push"), buildCloudSyncPayload(remote),
                                   other.accessToken);
        ASSERT_EQ(push.status, 200);
    }
    auto c = makeController();
    c->shelf()->upsertCapsule({{"id", "cap-local"}, {"name", "本机胶囊"}, {"code", "return 1;"}}, "grp-local",
                              "");
    QSignalSpy sync(c.get(), &TeskController::syncChanged);
    ASSERT_TRUE(logIn(*c));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->syncing() && !c->lastSyncText().isEmpty(); }, 15000))
        << c->lastToast().toStdString();
    EXPECT_GE(sync.count(), 2);
    EXPECT_TRUE(c->lastSyncText().contains(" · 拉取 1 / 推送 ")) << c->lastSyncText().toStdString();
    EXPECT_TRUE(c->lastToast().startsWith("☁️ 云同步完成（拉取 1 · 推送 ")) << c->lastToast().toStdString();
    EXPECT_FALSE(c->lastToastIsError());
    EXPECT_EQ(c->getCapsuleDetail("cap-remote").value("code").toString(), "return 'remote';");
    bool listed = false;
    for (const QVariant& g : c->shelfGroups())
        for (const QVariant& s : g.toMap().value("scripts").toList())
            listed = listed || s.toMap().value("id") == "cap-remote";
    EXPECT_TRUE(listed);

    // The cloud now holds this machine's capsule too.
    const auto other = cloud_.login("designer");
    const auto pull = postJson(cloud_.url("/api/products/tesk/sync/pull"), {}, other.accessToken);
    QStringList ids;
    for (const QJsonValue& v : pull.json.value("capsules").toArray())
        ids.append(v.toObject().value("id").toString());
    EXPECT_TRUE(ids.contains("cap-local"));

    // A sync asked for while one runs does nothing.
    const auto pulls = cloud_.recordedRequests("/sync/pull").size();
    c->syncWithCloudNow();
    ASSERT_TRUE(c->syncing());
    c->syncWithCloudNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->syncing(); }, 15000));
    EXPECT_EQ(cloud_.recordedRequests("/sync/pull").size(), pulls + 1);
}

// The capsules a login's cloud holds.
QStringList cloudCapsuleIds(CloudServiceProcess& cloud, const QString& accessToken) {
    const auto pull = postJson(cloud.url("/api/products/tesk/sync/pull"), {}, accessToken);
    QStringList ids;
    for (const QJsonValue& v : pull.json.value("capsules").toArray())
        ids.append(v.toObject().value("id").toString());
    return ids;
}

// Another account signs in while a sync of the account before is pulling. That pull brings the
// cloud of the account before: none of it lands on the shelf, nor is it pushed into the cloud of
// the account now signed in; the new account's own sync, held back by the running one, runs.
TEST_F(ControllerCloudSync, ASyncOfTheAccountBeforePushesNothingIntoTheNextAccountsCloud) {
    auto c = makeController();
    c->shelf()->upsertCapsule({{"id", "cap-local"}, {"name", "本机胶囊"}, {"code", "return 1;"}}, "grp-local",
                              "");
    ASSERT_TRUE(logIn(*c));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->syncing() && !c->lastSyncText().isEmpty(); }, 15000))
        << c->lastToast().toStdString();
    // Since then, another machine of the same account pushed a capsule of its own.
    {
        const auto other = cloud_.login("designer");
        ASSERT_TRUE(other.ok);
        ShelfStore remote(tempPath("remote-shelf"));
        remote.initialize();
        remote.upsertCapsule({{"id", "cap-designer"}, {"name", "她的胶囊"}, {"code", "return 'hers';"}},
                             "grp-local", "");
        ASSERT_EQ(postJson(cloud_.url("/api/products/tesk/sync/push"), buildCloudSyncPayload(remote),
                           other.accessToken)
                      .status,
                  200);
    }
    const auto next = cloud_.login("colleague");
    ASSERT_TRUE(next.ok);
    const auto pulls = cloud_.recordedRequests("/sync/pull").size();
    c->syncWithCloudNow();
    ASSERT_TRUE(c->syncing());
    // The pull is on its way with the first account's token; the second account takes the login
    // over (its own login's sync finds this one running).
    c->cloud()->clearSession();
    c->cloud()->applyTokenResponse(next.reply);
    ASSERT_EQ(c->cloud()->userId(), next.userId);
    c->syncWithCloudNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->syncing() && !c->lastSyncText().isEmpty(); }, 15000))
        << c->lastToast().toStdString();
    EXPECT_EQ(cloud_.recordedRequests("/sync/pull").size(), pulls + 2);
    EXPECT_FALSE(c->lastToastIsError()) << c->lastToast().toStdString();
    EXPECT_TRUE(c->getCapsuleDetail("cap-designer").isEmpty());
    const QStringList held = cloudCapsuleIds(cloud_, next.accessToken);
    EXPECT_FALSE(held.contains("cap-designer")) << held.join(' ').toStdString();
    EXPECT_TRUE(held.contains("cap-local")) << held.join(' ').toStdString();
}

// Another machine named the capsule and gave it a shortcut; this machine holds the same code, so
// no capsule is pulled, yet the shelf shows the name and the shortcut the sync took over.
TEST_F(ControllerCloudSync, ANameAndShortcutTakenOverWithoutACapsuleShowOnTheShelf) {
    const CapsuleManifest shared{{"id", "cap-shared"},
                                 {"name", "拼版"},
                                 {"code", "return 2;"},
                                 {"revision", 1},
                                 {"contentHash", computeContentHash("return 2;", {})}};
    {
        const auto other = cloud_.login("designer");
        ASSERT_TRUE(other.ok);
        ShelfStore remote(tempPath("remote-shelf"));
        remote.initialize();
        ASSERT_FALSE(remote.upsertCapsule(shared, "grp-local", "").isEmpty());
        remote.renameCapsule("cap-shared", "我的拼版");
        remote.setShortcut("cap-shared", "Ctrl+Shift+7");
        const auto push = postJson(cloud_.url("/api/products/tesk/sync/push"), buildCloudSyncPayload(remote),
                                   other.accessToken);
        ASSERT_EQ(push.status, 200);
    }
    auto c = makeController();
    ASSERT_FALSE(c->shelf()->upsertCapsule(shared, "grp-local", "").isEmpty());
    c->refreshShelfModels();
    const auto row = [&] {
        for (const QVariant& g : c->shelfGroups())
            for (const QVariant& s : g.toMap().value("scripts").toList())
                if (s.toMap().value("id") == "cap-shared") return s.toMap();
        return QVariantMap();
    };
    ASSERT_EQ(row().value("displayName").toString(), "拼版");
    ASSERT_TRUE(logIn(*c));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->syncing() && !c->lastSyncText().isEmpty(); }, 15000))
        << c->lastToast().toStdString();
    EXPECT_TRUE(c->lastSyncText().contains(" · 拉取 0 / 推送 ")) << c->lastSyncText().toStdString();
    EXPECT_EQ(row().value("displayName").toString(), "我的拼版");
    EXPECT_EQ(row().value("shortcut").toString(), "Ctrl+Shift+7");
}

// Another machine answered in a capsule's thread that this machine has open. The pull replaces
// the thread's file; the open thread shows what the pull brought, and the next message joins it
// instead of writing the old thread back over it. A pasted image too large for the file stays
// on the message it came with, as it was on screen before the pull.
TEST_F(ControllerCloudSync, APulledThreadReachesTheOpenThreadAndTheNextMessageJoinsIt) {
    const QString pasted = "data:image/png;base64," + QString(70000, QLatin1Char('A'));
    const QVariantMap first{{"role", "user"}, {"title", "我"}, {"body", "外扩 3mm"}, {"image", pasted}};
    const QVariantMap remoteReply{{"role", "assistant"}, {"title", "结果"}, {"body", "另一台机器上的回答"}};
    const QVariantMap next{{"role", "user"}, {"title", "我"}, {"body", "再加出血"}};
    const auto bodies = [](const QVariantList& messages) {
        QStringList out;
        for (const QVariant& m : messages)
            out.append(m.toMap().value("body").toString());
        return out;
    };
    auto c = makeController();
    ASSERT_FALSE(
        c->shelf()
            ->upsertCapsule({{"id", "cap-own"}, {"name", "刀线"}, {"code", "v1"}, {"sourceType", "ai-chat"}},
                            "grp-local", "")
            .isEmpty());
    c->refreshShelfModels();
    c->openCapsuleThread("cap-own");
    ASSERT_EQ(c->activeThreadId(), "cap-own");
    c->appendThreadMessage(first, "__active__");
    ASSERT_TRUE(logIn(*c));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->syncing() && !c->lastSyncText().isEmpty(); }, 15000))
        << c->lastToast().toStdString();

    {
        const auto other = cloud_.login("designer");
        ASSERT_TRUE(other.ok);
        ShelfStore remote(tempPath("remote-shelf"));
        remote.initialize();
        const auto pull = postJson(cloud_.url("/api/products/tesk/sync/pull"), {}, other.accessToken);
        ASSERT_EQ(pull.status, 200);
        remote.applyCloudShelfState(pull.json);
        ASSERT_EQ(bodies(remote.loadCapsuleChat("cap-own")), QStringList{"外扩 3mm"});
        ASSERT_TRUE(remote.saveCapsuleChat("cap-own", {first, remoteReply}));
        ASSERT_TRUE(remote.updateCapsuleCode("cap-own", "v2", {}, "", true));
        const auto push = postJson(cloud_.url("/api/products/tesk/sync/push"), buildCloudSyncPayload(remote),
                                   other.accessToken);
        ASSERT_EQ(push.status, 200);
    }

    c->syncWithCloudNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->syncing(); }, 15000));
    EXPECT_FALSE(c->lastToastIsError()) << c->lastToast().toStdString();
    EXPECT_EQ(c->getCapsuleDetail("cap-own").value("code").toString(), "v2");
    EXPECT_EQ(c->activeThreadId(), "cap-own");
    EXPECT_EQ(bodies(c->messages()), (QStringList{"外扩 3mm", "另一台机器上的回答"}));
    EXPECT_EQ(c->messages().value(0).toMap().value("image").toString(), pasted);
    EXPECT_FALSE(c->messages().value(1).toMap().contains("image"));

    c->appendThreadMessage(next, "__active__");
    EXPECT_EQ(bodies(c->shelf()->loadCapsuleChat("cap-own")),
              (QStringList{"外扩 3mm", "另一台机器上的回答", "再加出血"}));
    EXPECT_EQ(bodies(c->messages()), (QStringList{"外扩 3mm", "另一台机器上的回答", "再加出血"}));
}

TEST_F(ControllerCloudSync, AFailedPullChangesNothingAndSaysWhy) {
    auto c = makeController();
    ASSERT_TRUE(logIn(*c));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->syncing(); }, 15000));
    const QByteArray index = readFile(dataPath("shelf/shelf.index.json"));
    cloud_.stop();
    c->syncWithCloudNow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->syncing(); }, 30000));
    EXPECT_TRUE(c->lastToastIsError());
    EXPECT_FALSE(c->lastToast().isEmpty());
    EXPECT_EQ(readFile(dataPath("shelf/shelf.index.json")), index);
}

TEST_F(ControllerCloudSync, TheModelDrawsACapsuleIcon) {
    auto c = makeController();
    ASSERT_TRUE(logIn(*c));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !c->syncing(); }, 15000));
    const QString id = c->shelf()->upsertCapsule({{"name", "拼版"}, {"code", "return 1;"}}, "grp-local", "");
    c->renameCapsule(id, "我的拼版");
    QSignalSpy busy(c.get(), &TeskController::iconGeneratingChanged);
    c->regenerateCapsuleIcon(id);
    EXPECT_EQ(c->lastToast(), "AI 正在为「我的拼版」绘制统一风格矢量图标…");
    EXPECT_EQ(c->iconGeneratingIds(), QStringList{id});
    c->regenerateCapsuleIcon(id);
    EXPECT_EQ(c->lastToast(), "正在为该胶囊绘制图标，请稍候…");
    ASSERT_TRUE(QTest::qWaitFor([&] { return c->iconGeneratingIds().isEmpty(); }, 30000));
    EXPECT_EQ(busy.count(), 2);
    EXPECT_EQ(cloud_.recordedRequests("/ai/chat").size(), 1);
    EXPECT_EQ(c->lastToast(), "✨ 已为「我的拼版」绘制专属矢量图标") << c->lastToast().toStdString();
    const QVariantMap detail = c->getCapsuleDetail(id);
    EXPECT_EQ(detail.value("iconSvg").toString(), "M4 4h16v16H4z M8 8h8v8H8z");
    EXPECT_EQ(detail.value("iconKey").toString(), "layers");
    EXPECT_EQ(detail.value("accentColor").toString(), "#2563EB");
    const QJsonObject manifest =
        QJsonDocument::fromJson(readFile(dataPath("shelf/capsules/" + id + "/manifest.json"))).object();
    EXPECT_EQ(manifest.value("iconSvg").toString(), "M4 4h16v16H4z M8 8h8v8H8z");
}

} // namespace
} // namespace tesk::desktop::testing

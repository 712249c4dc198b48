// Bringing finished pictures home from the real tesk-cloud on loopback, whose scripted image
// model serves each fault: a download that fails ends with its item failed and carrying the
// message the designer saw, and a later download that succeeds clears it.

#include "CloudTestSupport.h"
#include "ImageGenTestSupport.h"

#include "imagegen/ImageGenManager.h"
#include "imagegen/ImageHistoryModel.h"
#include "imagegen/bleed/LocalBleedWorker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <optional>

namespace tesk::desktop::testing {
namespace {

class ImageDownloadTest : public CloudServiceTest {
protected:
    // One rule per prompt; each item names what the service does with its picture.
    QStringList extraArgs() const override {
        const auto rule = [](const char* prompt, const QJsonObject& item) {
            return QJsonObject{{"match", QJsonObject{{"prompt", prompt}}}, {"items", QJsonArray{item}}};
        };
        const QJsonObject picture{{"solid", "#ff8800"}, {"width", 48}, {"height", 32}};
        return scriptedImageModel(
            root_->path() + QStringLiteral("/image-script.json"),
            {rule("http", {{"fault", "status"}, {"faultStatus", 503}}), rule("empty", {{"fault", "empty"}}),
             rule("corrupt", {{"fault", "corrupt"}}), rule("path", {{"assetId", "../x"}}),
             rule("device", {{"assetId", "NUL"}}),
             rule("again-fails", {{"assetId", "again"}, {"fault", "status"}}),
             rule("again-served", {{"assetId", "again"}, {"picture", picture}}),
             // Two pictures, the second still being made: the job runs on.
             QJsonObject{{"match", QJsonObject{{"prompt", "still-running"}}},
                         {"items", QJsonArray{QJsonObject{{"assetId", "later"}, {"fault", "status"}},
                                              QJsonObject{{"picture", picture}, {"polls", 100000}}}}},
             rule("later-served", {{"assetId", "later"}, {"picture", picture}}),
             rule("keeps-running", {{"picture", picture}, {"polls", 100000}}),
             rule("held", {{"picture", picture}, {"fault", "hold"}}),
             QJsonObject{{"match", QJsonObject{{"prompt", "refused"}}},
                         {"submit", QJsonObject{{"status", 503}, {"message", "生图服务繁忙"}}}},
             rule("agent-fails", {{"status", "error"}, {"error", "风格不符"}})});
    }
    void SetUp() override {
        CloudServiceTest::SetUp();
        if (HasFatalFailure()) return;
        client_ = signedInClient();
        startManager();
    }
    // A manager (as a start of the program makes it) on the history the folder holds.
    void startManager() {
        ImageGenHostHooks hooks;
        hooks.toast = [this](const QString& m, bool e) { toasts_.append({m, e}); };
        manager_ = std::make_unique<ImageGenManager>(client_.get(), hooks, nullptr,
                                                     root_->path() + QStringLiteral("/image-gen"));
    }
    void TearDown() override {
        manager_.reset();
        client_.reset();
        CloudServiceTest::TearDown();
    }

    // Sends a job of `count` pictures; its id once the history holds it, else empty.
    QString submit(const QString& prompt, int count = 1) {
        const qsizetype before = manager_->history().size();
        manager_->submitImageJob(QStringLiteral("create"), prompt, prompt, {}, {}, QStringLiteral("自由比例"),
                                 0, 0, false, false, count, {}, {});
        if (!waitUntil([&] { return manager_->history().size() > before; })) return {};
        return manager_->history().last().toMap().value("id").toString();
    }
    // Asks for the status of the running jobs until the predicate holds (one request a job at a
    // time, as the manager allows): its own timer polls too slowly for a test.
    template <class Pred> bool pollUntil(Pred pred) {
        return waitUntil([&] {
            manager_->pollActiveJobs();
            return pred();
        });
    }
    // Sends a job, asks for its status once and waits until its first item stands failed or
    // ready; the job's id, empty when it never got there. (Asked again and again, a running
    // job's failed item would be fetched again at every answer.)
    QString runJob(const QString& prompt, int count = 1) {
        const QString id = submit(prompt, count);
        if (id.isEmpty()) return {};
        manager_->pollActiveJobs();
        const bool ended = waitUntil([&] {
            const QString phase = shownItem(id).value("phase").toString();
            return phase == QLatin1String("failed") || phase == QLatin1String("ready");
        });
        return ended ? id : QString();
    }
    // Item 0 of the job as the history model hands it to the views.
    QVariantMap shownItem(const QString& jobId) const {
        const ImageHistoryModel* model = manager_->historyModel();
        for (int row = 0; row < model->count(); ++row) {
            const QVariantMap job = model->data(model->index(row), ImageHistoryModel::JobRole).toMap();
            if (job.value("id").toString() == jobId) return job.value("items").toList().value(0).toMap();
        }
        return {};
    }
    // Item 0 of the job as the history file keeps it.
    QJsonObject storedItem(const QString& jobId) const {
        QFile f(manager_->historyPath());
        if (!f.open(QIODevice::ReadOnly)) return {};
        for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).array())
            if (v.toObject().value("id").toString() == jobId)
                return v.toObject().value("items").toArray().at(0).toObject();
        return {};
    }
    QStringList assetFiles() const {
        return QDir(manager_->assetsDir()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    std::unique_ptr<CloudAccountClient> client_;
    std::unique_ptr<ImageGenManager> manager_;
    QList<std::pair<QString, bool>> toasts_;
};

TEST_F(ImageDownloadTest, AFailedDownloadLeavesTheItemFailedWithItsMessage) {
    struct Case {
        const char* prompt;
        QString exact;  // the whole message, when it is known here
        QString prefix; // else how it starts
    };
    const Case cases[] = {
        {"http", {}, {}},
        {"empty", QStringLiteral("下载生成图片失败"), {}},
        {"corrupt", {}, QStringLiteral("图片下载失败：")},
        {"path", QStringLiteral("图片下载失败"), {}},
        {"device", QStringLiteral("图片下载失败"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        toasts_.clear();
        const QString id = runJob(QString::fromLatin1(c.prompt));
        ASSERT_FALSE(id.isEmpty());
        const QVariantMap shown = shownItem(id);
        EXPECT_EQ(shown.value("phase").toString(), QStringLiteral("failed"));
        EXPECT_EQ(shown.value("status").toString(), QStringLiteral("done"));
        EXPECT_TRUE(shown.value("fileUrl").toString().isEmpty());
        // The tile's reason is the toast the designer saw.
        ASSERT_FALSE(toasts_.isEmpty());
        EXPECT_TRUE(toasts_.last().second);
        const QString message = shown.value("error").toString();
        EXPECT_EQ(message, toasts_.last().first);
        EXPECT_FALSE(message.isEmpty());
        if (!c.exact.isEmpty()) {
            EXPECT_EQ(message, c.exact);
        }
        if (!c.prefix.isEmpty()) {
            EXPECT_TRUE(message.startsWith(c.prefix)) << message.toStdString();
        }
        // Kept in the history file as the reason alone; the phase is never stored.
        const QJsonObject stored = storedItem(id);
        EXPECT_EQ(stored.value("error").toString(), message);
        EXPECT_FALSE(stored.contains("phase"));
        EXPECT_TRUE(assetFiles().isEmpty());
    }
}

TEST_F(ImageDownloadTest, ALaterDownloadThatSucceedsClearsTheFailure) {
    const QString failed = runJob(QStringLiteral("again-fails"));
    ASSERT_FALSE(failed.isEmpty());
    const QVariantMap before = shownItem(failed);
    ASSERT_EQ(before.value("phase").toString(), QStringLiteral("failed"));
    ASSERT_FALSE(before.value("error").toString().isEmpty());

    // A second job makes the service hold a good picture under the same asset id; the first
    // job's item is then fetched again directly (a status merge of a running job would first
    // take the item's error from the service, which reports none).
    const QString served = runJob(QStringLiteral("again-served"));
    ASSERT_FALSE(served.isEmpty());
    ASSERT_EQ(shownItem(served).value("phase").toString(), QStringLiteral("ready"));
    toasts_.clear();
    manager_->downloadItemAsset(failed, 0, before.value("assetId").toString(),
                                before.value("assetUrl").toString());
    ASSERT_TRUE(waitUntil([&] { return shownItem(failed).value("phase") == QStringLiteral("ready"); }));
    const QVariantMap after = shownItem(failed);
    EXPECT_TRUE(after.value("error").toString().isEmpty());
    EXPECT_EQ(after.value("localPath").toString(),
              QDir(manager_->assetsDir()).absoluteFilePath(QStringLiteral("again.png")));
    EXPECT_TRUE(toasts_.isEmpty());
    EXPECT_TRUE(storedItem(failed).value("error").toString().isEmpty());
    EXPECT_FALSE(storedItem(failed).contains("phase"));
}

// While the job still runs on the service, its next status merge fetches a picture that did not
// come home again: the reason goes with the merge and the picture arrives.
TEST_F(ImageDownloadTest, ARunningJobsNextMergeFetchesAFailedPictureAgain) {
    const QString running = runJob(QStringLiteral("still-running"), 2);
    ASSERT_FALSE(running.isEmpty());
    ASSERT_EQ(shownItem(running).value("phase").toString(), QStringLiteral("failed"));
    // A second job makes the service hold a good picture under the first one's asset id (its
    // own item is not waited for: both download the same file).
    ASSERT_FALSE(submit(QStringLiteral("later-served")).isEmpty());
    ASSERT_TRUE(pollUntil([&] { return shownItem(running).value("phase") == QStringLiteral("ready"); }));
    EXPECT_TRUE(shownItem(running).value("error").toString().isEmpty());
    EXPECT_TRUE(storedItem(running).value("error").toString().isEmpty());
    EXPECT_TRUE(manager_->hasActiveJobs()); // the second picture is still being made
}

// The service names where a picture lies as a path of its own. Anything else would be joined to
// the service's address as a different host, which would then receive the designer's sign-in:
// it is refused before anything is fetched, like an asset id that is no plain file name.
TEST_F(ImageDownloadTest, APictureAddressThatIsNoPathOfTheServiceIsNeverFetched) {
    // Another server on this machine, which answers every request at once with a 404.
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost));
    QByteArray received;
    QObject::connect(&other, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = other.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &received] {
                received += socket->readAll();
                if (!received.contains("\r\n\r\n")) return;
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
        }
    });
    const QString id = runJob(QStringLiteral("again-served"));
    ASSERT_FALSE(id.isEmpty());
    const QString elsewhere = QStringLiteral("@127.0.0.1:%1/x.png").arg(other.serverPort());
    const QString relative = QStringLiteral("api/products/tesk/image/assets/again");
    for (const QString& url : {elsewhere, relative}) {
        SCOPED_TRACE(url.toStdString());
        toasts_.clear();
        manager_->downloadItemAsset(id, 0, QStringLiteral("fresh"), url);
        ASSERT_TRUE(waitUntil([&] { return !toasts_.isEmpty(); }));
        EXPECT_EQ(toasts_.last().first, QStringLiteral("图片下载失败"));
        EXPECT_TRUE(toasts_.last().second);
    }
    EXPECT_TRUE(received.isEmpty()) << received.toStdString();
    EXPECT_FALSE(
        QFileInfo::exists(QDir(manager_->assetsDir()).absoluteFilePath(QStringLiteral("fresh.png"))));
}

// The agent's request belongs to its own job once the service has accepted it. Before that, a
// job that ends can only be another one (the designer's own, still running): its end is no
// answer, or the agent would take its own request for failed while its picture is still made.
TEST_F(ImageDownloadTest, AnotherJobsEndIsNoAnswerToTheAgentsRequestBeforeItsJobIsKnown) {
    const QString designers = submit(QStringLiteral("keeps-running"));
    ASSERT_FALSE(designers.isEmpty());
    std::optional<QJsonObject> answer;
    manager_->generateForAgent(QStringLiteral("agent-fails"), 0, 0, false, {},
                               [&](const QJsonObject& a) { answer = a; });
    ASSERT_TRUE(manager_->agentRequestPending());
    // The designer's job is reported failed before the agent's submission has been answered.
    manager_->mergeJobStatus(
        QJsonObject{{"id", designers},
                    {"status", "failed"},
                    {"items", QJsonArray{QJsonObject{{"status", "error"}, {"error", "生成失败"}}}}},
        client_->sessionEpoch());
    EXPECT_FALSE(answer.has_value()) << QJsonDocument(answer.value_or(QJsonObject{})).toJson().toStdString();
    EXPECT_TRUE(manager_->agentRequestPending());
    // The agent's own job fails on the service, and that is its answer.
    ASSERT_TRUE(pollUntil([&] { return answer.has_value(); }));
    const QString agents = manager_->history().last().toMap().value("id").toString();
    EXPECT_NE(agents, designers);
    EXPECT_FALSE(answer->value("ok").toBool());
    EXPECT_EQ(answer->value("jobId").toString(), agents);
    EXPECT_EQ(answer->value("error").toString(), QStringLiteral("风格不符"));
}

// A local bleed the designer starts from the image tab while the agent waits for a picture of
// its own: the bleed's failure is the designer's, shown to them, and no answer to the agent,
// whose picture is still being made.
TEST_F(ImageDownloadTest, ALocalBleedThatFailsIsNoAnswerToTheAgentsPicture) {
    std::optional<QJsonObject> answer;
    manager_->generateForAgent(QStringLiteral("keeps-running"), 0, 0, false, {},
                               [&](const QJsonObject& a) { answer = a; });
    ASSERT_TRUE(manager_->agentRequestPending());
    ASSERT_TRUE(waitUntil([&] { return !manager_->submitting() && manager_->history().size() == 1; }));
    LocalBleedTask bleed;
    bleed.selection.image = QImage(3, 40, QImage::Format_RGBA8888); // too narrow to bleed
    bleed.selection.image.fill(Qt::red);
    bleed.selection.origWidthMm = 10;
    bleed.selection.origHeightMm = 10;
    bleed.bleedMm = 3;
    manager_->startLocalBleed(bleed);
    ASSERT_TRUE(waitUntil([&] { return !manager_->submitting(); }));
    ASSERT_FALSE(toasts_.isEmpty());
    EXPECT_EQ(toasts_.last().first, QStringLiteral("结构张量流场出血计算失败"));
    EXPECT_TRUE(toasts_.last().second);
    EXPECT_FALSE(answer.has_value()) << QJsonDocument(answer.value_or(QJsonObject{})).toJson().toStdString();
    EXPECT_TRUE(manager_->agentRequestPending());
    EXPECT_EQ(manager_->history().size(), 1);
}

// Once the agent's picture is being made, a failure that names no job (here the designer's own
// submission, refused by the service) is no answer to it: the agent goes on waiting for its
// picture.
TEST_F(ImageDownloadTest, TheDesignersRefusedSubmissionIsNoAnswerToTheAgentsPicture) {
    std::optional<QJsonObject> answer;
    manager_->generateForAgent(QStringLiteral("keeps-running"), 0, 0, false, {},
                               [&](const QJsonObject& a) { answer = a; });
    ASSERT_TRUE(waitUntil([&] { return !manager_->submitting() && manager_->history().size() == 1; }));
    toasts_.clear();
    manager_->submitImageJob(QStringLiteral("create"), QStringLiteral("refused"), QStringLiteral("refused"),
                             {}, {}, QStringLiteral("自由比例"), 0, 0, false, false, 1, {}, {});
    ASSERT_TRUE(waitUntil([&] { return !manager_->submitting() && !toasts_.isEmpty(); }));
    EXPECT_EQ(toasts_.last().first, QStringLiteral("生图服务繁忙"));
    EXPECT_FALSE(answer.has_value()) << QJsonDocument(answer.value_or(QJsonObject{})).toJson().toStdString();
    EXPECT_TRUE(manager_->agentRequestPending());
}

// The balance a status reply reports is the wallet of the account the job was asked for in. When
// that account signs out and another signs in while the request is open, the reply still merges
// the job into the history but leaves the new account's wallet as it was.
TEST_F(ImageDownloadTest, AJobsBalanceGoesOnlyToTheWalletOfTheSessionItWasPolledIn) {
    const QString id = submit(QStringLiteral("keeps-running"));
    ASSERT_FALSE(id.isEmpty());
    const int designers = client_->balanceMilliYuan();
    ASSERT_GT(designers, 0) << "the submission reported the designer's balance";
    const Login other = cloud_->login(QStringLiteral("colleague"));
    ASSERT_TRUE(other.ok);

    struct Case {
        const char* name;
        bool switchAccount; // signed out and the colleague signed in while the status is asked for
    };
    const Case cases[] = {{"same session", false}, {"another account signed in", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A figure no reply reports, so that the one the reply leaves shows which it was.
        if (!c.switchAccount) client_->setBalanceMilliYuan(designers + 7);
        int merges = 0;
        const QMetaObject::Connection counted =
            QObject::connect(manager_.get(), &ImageGenManager::historyChanged, [&] { ++merges; });
        manager_->pollActiveJobs(); // sent at once: the access token is fresh
        if (c.switchAccount) {
            // Signed out as logout does it here, then the colleague's login: both before the
            // status reply can arrive.
            client_->clearSession();
            client_->applyTokenResponse(other.reply);
            ASSERT_EQ(client_->userId(), other.userId);
        }
        const int shownBefore = client_->balanceMilliYuan();
        ASSERT_NE(shownBefore, designers);
        ASSERT_TRUE(waitUntil([&] { return merges > 0; })) << "the status reply never merged";
        QObject::disconnect(counted);
        EXPECT_EQ(client_->balanceMilliYuan(), c.switchAccount ? shownBefore : designers);
        EXPECT_EQ(manager_->history().last().toMap().value("status").toString(), QStringLiteral("running"));
    }
}

// A job belongs to the account that sent it. After that account signs out and another signs in,
// the other's polling leaves the job alone (the service would answer the stranger that there is
// no such job, and the job would end as failed for good); its owner, signed in again, asks on.
TEST_F(ImageDownloadTest, AnotherAccountNeverAsksForTheJobsOfTheAccountSignedOutBefore) {
    const QString designers = submit(QStringLiteral("keeps-running"));
    ASSERT_FALSE(designers.isEmpty());
    const QString jobPath = QStringLiteral("/api/products/tesk/image/jobs/");
    client_->logout();
    const Login colleague = cloud_->login(QStringLiteral("colleague"));
    ASSERT_TRUE(colleague.ok);
    // The welcome bonus went to the designer on this computer: the colleague pays for a picture.
    ASSERT_EQ(cloud_->topUp(colleague.accessToken, QStringLiteral("10")).status, 200);
    client_->applyTokenResponse(colleague.reply);
    const QString colleagues = submit(QStringLiteral("keeps-running"));
    ASSERT_FALSE(colleagues.isEmpty());
    // Several rounds of the colleague's own polling: any request for the designer's job would be
    // sent in the first of them.
    ASSERT_TRUE(pollUntil([&] { return cloud_->recordedRequests(jobPath + colleagues).size() >= 3; }));
    EXPECT_TRUE(cloud_->recordedRequests(jobPath + designers).isEmpty());
    const auto statusOf = [&](const QString& id) {
        for (const QVariant& v : manager_->history())
            if (v.toMap().value("id").toString() == id) return v.toMap().value("status").toString();
        return QString();
    };
    EXPECT_EQ(statusOf(designers), QStringLiteral("running"));

    client_->logout();
    // Signed out, the manager's poll timer stops at its next tick.
    ASSERT_TRUE(waitUntil([&] { return !manager_->jobPollTimer().isActive(); }));
    const Login again = cloud_->login(QStringLiteral("designer"));
    ASSERT_TRUE(again.ok);
    client_->applyTokenResponse(again.reply);
    // The manager's own poll timer asks again for the designer's job, now signed in again.
    ASSERT_TRUE(waitUntil([&] { return !cloud_->recordedRequests(jobPath + designers).isEmpty(); }));
    EXPECT_EQ(statusOf(designers), QStringLiteral("running"));
}

// Pictures of jobs that no longer run, made by the service but never brought home (the program
// was closed while they came): the next start asks for this account's own once, and one that
// fails is not asked for again at the later ticks; those of the account signed out before are
// neither asked for nor touched until their owner signs in, whose sign-in asks for them.
TEST_F(ImageDownloadTest, UnfetchedPicturesAreAskedForOnceAndOnlyByTheirOwner) {
    const Login colleague = cloud_->login(QStringLiteral("colleague"));
    ASSERT_TRUE(colleague.ok);
    const QString assetsPath = QStringLiteral("/api/products/tesk/image/assets/");
    const auto finished = [&](const QString& id, const QString& owner, const QString& asset) {
        const QJsonObject item{{"id", id + "-0"},
                               {"index", 0},
                               {"status", "done"},
                               {"assetId", asset},
                               {"assetUrl", assetsPath + asset},
                               {"localPath", ""},
                               {"fileUrl", ""},
                               {"error", ""}};
        return QJsonObject{{"id", id},        {"jobKind", "create"}, {"status", "done"},
                           {"userId", owner}, {"prompt", "poster"},  {"items", QJsonArray{item}}};
    };
    manager_.reset();
    QFile file(root_->path() + QStringLiteral("/image-gen/history.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QJsonDocument(QJsonArray{finished("job_own", client_->userId(), "asset_own_gone"),
                                        finished("job_theirs", colleague.userId, "asset_theirs_gone")})
                   .toJson(QJsonDocument::Compact));
    file.close();
    startManager();
    ASSERT_TRUE(manager_->jobPollTimer().isActive());

    // One tick: with nothing running it asks for the own picture and the timer stops.
    manager_->pollActiveJobs();
    EXPECT_FALSE(manager_->jobPollTimer().isActive());
    ASSERT_TRUE(
        waitUntil([&] { return shownItem("job_own").value("phase").toString() == QLatin1String("failed"); }));
    EXPECT_EQ(storedItem("job_own").value("error").toString(), QStringLiteral("生成图片不存在或已过期"));

    // A job of this account runs on, so the ticks go on; several of them ask for neither
    // picture (any such request would be sent in the first of them).
    const QString running = submit(QStringLiteral("keeps-running"));
    ASSERT_FALSE(running.isEmpty());
    const QString jobPath = QStringLiteral("/api/products/tesk/image/jobs/") + running;
    ASSERT_TRUE(pollUntil([&] { return cloud_->recordedRequests(jobPath).size() >= 3; }));
    EXPECT_EQ(cloud_->recordedRequests(assetsPath + "asset_own_gone").size(), 1);
    EXPECT_TRUE(cloud_->recordedRequests(assetsPath + "asset_theirs_gone").isEmpty());
    EXPECT_EQ(shownItem("job_theirs").value("phase").toString(), QStringLiteral("downloading"));
    EXPECT_TRUE(storedItem("job_theirs").value("error").toString().isEmpty());

    // The owner signs in, with no job running: the manager's own timer asks for that picture.
    manager_->deleteHistoryJob(running);
    client_->logout();
    ASSERT_TRUE(waitUntil([&] { return !manager_->jobPollTimer().isActive(); }));
    client_->applyTokenResponse(colleague.reply);
    ASSERT_TRUE(waitUntil(
        [&] { return shownItem("job_theirs").value("phase").toString() == QLatin1String("failed"); }));
    EXPECT_EQ(cloud_->recordedRequests(assetsPath + "asset_theirs_gone").size(), 1);
    EXPECT_EQ(cloud_->recordedRequests(assetsPath + "asset_own_gone").size(), 1);
    EXPECT_EQ(storedItem("job_theirs").value("error").toString(), QStringLiteral("生成图片不存在或已过期"));
}

// The service listens at an address chosen here, so that it can be stopped (nothing answers
// there, as when the network is down) and started again on the same data at the same address.
// The port stays held by a socket bound to it that never listens, for the test's whole life: a
// connection to it is refused while the service is stopped, and no other program asking for a
// free port is given it meanwhile (a port only probed and let go could go to any of them: the
// service's start would then fail, or the client reach another program's server). The service
// can listen on it too, as both ask to reuse the address.
class ImageDownloadOfflineTest : public ImageDownloadTest {
protected:
    ImageDownloadOfflineTest() {
        if (held_.bind(QHostAddress::LocalHost, 0, QAbstractSocket::ReuseAddressHint))
            port_ = held_.localPort();
    }
    QStringList extraArgs() const override {
        return ImageDownloadTest::extraArgs()
               << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:%1").arg(port_);
    }
    // A picture the service made and holds, whose job has ended with the file never fetched
    // (the program was closed while it came): the program starts again on that history, which
    // the manager asks for at its first tick. The job's id, empty when it could not be made.
    QString unfetchedPicture() {
        const QString id = runJob(QStringLiteral("again-served"));
        if (id.isEmpty() || shownItem(id).value("phase") != QStringLiteral("ready")) return {};
        manager_.reset();
        QFile file(root_->path() + QStringLiteral("/image-gen/history.json"));
        if (!file.open(QIODevice::ReadOnly)) return {};
        QJsonArray jobs = QJsonDocument::fromJson(file.readAll()).array();
        file.close();
        QJsonObject job = jobs.at(0).toObject();
        QJsonArray items = job.value("items").toArray();
        QJsonObject item = items.at(0).toObject();
        if (!QFile::remove(item.value("localPath").toString())) return {};
        item["localPath"] = "";
        item["fileUrl"] = "";
        item.remove("rawLocalPath");
        items[0] = item;
        job["items"] = items;
        jobs[0] = job;
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
        file.write(QJsonDocument(jobs).toJson(QJsonDocument::Compact));
        file.close();
        startManager();
        return shownItem(id).value("phase") == QStringLiteral("downloading") ? id : QString();
    }
    // One tick of the manager's poll with nothing running: it fetches the picture and stops.
    // Waits until the fetch has ended: the timer set going again for another try, or the
    // picture failed or home.
    bool tickAndFetch(const QString& id) {
        manager_->pollActiveJobs();
        if (manager_->jobPollTimer().isActive()) return false;
        return waitUntil([&] {
            return manager_->jobPollTimer().isActive() ||
                   shownItem(id).value("phase") != QStringLiteral("downloading");
        });
    }

    QTcpSocket held_;
    quint16 port_ = 0;
};

// A brief loss of the network as the program starts: the paid picture is not failed for it, but
// fetched once the service answers again.
TEST_F(ImageDownloadOfflineTest, APictureWhoseFetchFindsNoServiceIsFetchedOnceItAnswers) {
    ASSERT_NE(port_, 0);
    const QString id = unfetchedPicture();
    ASSERT_FALSE(id.isEmpty());
    cloud_->stop();
    toasts_.clear();
    ASSERT_TRUE(manager_->jobPollTimer().isActive());
    ASSERT_TRUE(tickAndFetch(id));
    EXPECT_TRUE(manager_->jobPollTimer().isActive()) << "no further try is coming";
    EXPECT_EQ(shownItem(id).value("phase").toString(), QStringLiteral("downloading"));
    EXPECT_TRUE(storedItem(id).value("error").toString().isEmpty());
    EXPECT_TRUE(toasts_.isEmpty());

    QString error;
    ASSERT_TRUE(cloud_->start(&error)) << error.toStdString();
    ASSERT_EQ(cloud_->baseUrl(), client_->baseUrl());
    ASSERT_TRUE(tickAndFetch(id));
    const QVariantMap shown = shownItem(id);
    EXPECT_EQ(shown.value("phase").toString(), QStringLiteral("ready"));
    EXPECT_TRUE(shown.value("error").toString().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(shown.value("localPath").toString()));
    EXPECT_TRUE(toasts_.isEmpty());
}

// The tries are bounded: a service that never comes back leaves the picture failed with the
// reason, told once.
TEST_F(ImageDownloadOfflineTest, APictureWhoseFetchNeverFindsTheServiceFailsAfterAFewTries) {
    ASSERT_NE(port_, 0);
    const QString id = unfetchedPicture();
    ASSERT_FALSE(id.isEmpty());
    cloud_->stop();
    toasts_.clear();
    int tries = 0;
    while (shownItem(id).value("phase") == QStringLiteral("downloading") && tries < 100) {
        ASSERT_TRUE(tickAndFetch(id));
        ++tries;
    }
    EXPECT_GT(tries, 1);
    EXPECT_LT(tries, 100);
    EXPECT_EQ(shownItem(id).value("phase").toString(), QStringLiteral("failed"));
    EXPECT_FALSE(manager_->jobPollTimer().isActive());
    ASSERT_EQ(toasts_.size(), 1);
    EXPECT_TRUE(toasts_.first().second);
    EXPECT_EQ(storedItem(id).value("error").toString(), toasts_.first().first);
}

// A service that takes the picture's request and never answers it: the tile says the download
// is being tried again, and the tries end within the picture's patience however long each would
// wait, the last one cut to what is left of it.
TEST_F(ImageDownloadOfflineTest, APictureTheServiceNeverAnswersFailsOnceItsPatienceIsSpent) {
    ASSERT_NE(port_, 0);
    qint64 now = 0;
    manager_->setClock([&now] { return now; });
    const QString id = submit(QStringLiteral("held"));
    ASSERT_FALSE(id.isEmpty());
    manager_->pollActiveJobs();
    ASSERT_TRUE(waitUntil([&] { return !shownItem(id).value("assetUrl").toString().isEmpty(); }));
    const QString assetUrl = shownItem(id).value("assetUrl").toString();
    ASSERT_TRUE(waitUntil([&] { return cloud_->recordedRequests(assetUrl).size() == 1; }));
    toasts_.clear();

    // Half a minute on, the connection drops: the picture is tried again, and its tile says so.
    now = 30000;
    cloud_->kill();
    ASSERT_TRUE(waitUntil([&] { return shownItem(id).value("downloadRetrying").toBool(); }));
    EXPECT_EQ(shownItem(id).value("phase").toString(), QStringLiteral("downloading"));
    EXPECT_TRUE(toasts_.isEmpty());

    // The service is back and holds the next try too; what is left of the patience bounds it.
    QString error;
    ASSERT_TRUE(cloud_->start(&error)) << error.toStdString();
    now = 55000;
    manager_->pollActiveJobs();
    ASSERT_TRUE(waitUntil([&] { return cloud_->recordedRequests(assetUrl).size() == 2; }));
    // The clock as it will read when the shortest time-out the client allows (ten seconds) ends.
    now = 65000;
    ASSERT_TRUE(
        waitUntil([&] { return shownItem(id).value("phase").toString() == QLatin1String("failed"); }, 30000));
    EXPECT_FALSE(shownItem(id).value("downloadRetrying").toBool());
    ASSERT_EQ(toasts_.size(), 1);
    EXPECT_TRUE(toasts_.first().second);
    EXPECT_EQ(storedItem(id).value("error").toString(), toasts_.first().first);
}

// The tries of a picture end unfailed when the program closes or the account signs out: the
// next start, or the next sign-in, tells no retry before one is made, and its tries have their
// whole patience however long ago the earlier ones began.
TEST_F(ImageDownloadOfflineTest, TriesThatEndedUnfailedLeaveNoRetryShownAndTheNextTheirPatience) {
    ASSERT_NE(port_, 0);
    const QString id = unfetchedPicture();
    ASSERT_FALSE(id.isEmpty());
    toasts_.clear();
    const Login again = cloud_->login(QStringLiteral("designer"));
    ASSERT_TRUE(again.ok);
    qint64 now = 0;
    manager_->setClock([&now] { return now; });
    cloud_->stop();
    ASSERT_TRUE(tickAndFetch(id));
    ASSERT_TRUE(shownItem(id).value("downloadRetrying").toBool());

    // The program closes and starts again.
    manager_.reset();
    startManager();
    manager_->setClock([&now] { return now; });
    EXPECT_EQ(shownItem(id).value("phase").toString(), QStringLiteral("downloading"));
    EXPECT_FALSE(shownItem(id).value("downloadRetrying").toBool());
    ASSERT_TRUE(tickAndFetch(id));
    ASSERT_TRUE(shownItem(id).value("downloadRetrying").toBool());

    // Signed out, nothing is tried; two minutes on, the designer signs in again.
    client_->logout();
    EXPECT_FALSE(shownItem(id).value("downloadRetrying").toBool());
    EXPECT_FALSE(storedItem(id).value("downloadRetrying").toBool());
    now = 120000;
    client_->applyTokenResponse(again.reply);
    ASSERT_TRUE(manager_->jobPollTimer().isActive());
    ASSERT_TRUE(tickAndFetch(id));
    EXPECT_EQ(shownItem(id).value("phase").toString(), QStringLiteral("downloading"));
    EXPECT_TRUE(shownItem(id).value("downloadRetrying").toBool());
    EXPECT_TRUE(toasts_.isEmpty());
}

} // namespace
} // namespace tesk::desktop::testing

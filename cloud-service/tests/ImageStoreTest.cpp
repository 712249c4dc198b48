// Image jobs live in the store: a job past its time-out fails after a restart and gives its
// money back, and on PostgreSQL a job submitted to one instance is polled and downloaded from
// another.
#include "ImageTestSupport.h"
#include "PostgresServer.h"

#include <QThread>

#include <gtest/gtest.h>

using namespace tesk::cloud::test;

namespace {

// The rules match on a part of the prompt: "永不" also takes "永不结束", and "慢" takes "慢一点".
const QByteArray kScript = R"({
  "model": "store-image",
  "rules": [
    {"match": {"prompt": "永不"}, "items": [{"status": "never"}]},
    {"match": {"prompt": "慢"}, "items": [{"polls": 3, "picture": {"solid": "#123456", "width": 48, "height": 48}}]}
  ]
})";

// Polls, a tenth of a second apart, until the job leaves "running" (at most 30 s).
QJsonObject waitForEnd(const ImageClient& c, const QString& id) {
    // The pause is what sets this apart from pollUntilEnded: here the job ends by the clock, not
    // after a number of polls. A reply without a job has an empty status and ends the loop too.
    QJsonObject job;
    for (int i = 0; i < 300; ++i) {
        job = c.poll(id);
        if (job.value("status").toString() != "running") break;
        QThread::msleep(100);
    }
    return job;
}

} // namespace

// The item never finishes by itself, so only the time-out of one second can end the job.
TEST(ImageStore, AJobPastItsTimeoutEndsFailedAfterARestartAndCostsNothing) {
    auto r = startImageService("script:", kScript, {"--image-job-timeout", "1", "--image-price", "100"});
    const ImageClient c = clientOf(*r);
    const qint64 before = c.balance();
    const QJsonObject job = c.submit({{"prompt", "永不结束"}, {"count", 2}}).value("job").toObject();
    ASSERT_EQ(job.value("balanceMilliYuan").toInteger(), before - 200);
    EXPECT_EQ(c.poll(job.value("id").toString()).value("status").toString(), "running");
    // Killed, not shut down in order, so what the next process knows of the job has to come from
    // the store.
    r->cloud->kill();
    QString error;
    ASSERT_TRUE(r->cloud->restart(&error)) << error.toStdString();
    // The client still works after the restart: it points to the same CloudServiceProcess object,
    // and its token is still accepted.
    const QJsonObject ended = waitForEnd(c, job.value("id").toString());
    EXPECT_EQ(ended.value("status").toString(), "failed");
    for (const QJsonValue& v : ended.value("items").toArray()) {
        EXPECT_EQ(v.toObject().value("status").toString(), "error");
        EXPECT_EQ(v.toObject().value("error").toString(), "生成超时，本次未扣费");
        EXPECT_FALSE(v.toObject().contains("assetUrl"));
    }
    // Both reserved pictures, 200 in all, are back.
    EXPECT_EQ(c.balance(), before);
}

TEST(ImageStore, InstancesOnOnePostgresAnswerEachOthersJobs) {
    PostgresServer server;
    QString why;
    if (!server.start(&why)) GTEST_SKIP() << why.toStdString();
    const QString db = server.newDatabase(&why);
    ASSERT_FALSE(db.isEmpty()) << why.toStdString();
    // Outlives both services, which are declared after it.
    QTemporaryDir scripts;
    const QStringList args{"--image-model", "script:" + writeScript(scripts, kScript), "--image-price",
                           "100"};
    CloudServiceProcess a({.db = db, .extraArgs = args}), b({.db = db, .extraArgs = args});
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    const Login login = a.login("pg-designer");
    ASSERT_TRUE(login.ok);
    // One login serves both: the token issued by A has to be valid on B.
    const ImageClient onA{&a, login.accessToken}, onB{&b, login.accessToken};
    const qint64 before = onA.balance();
    const QJsonObject job = onA.submit({{"prompt", "慢一点"}, {"count", 1}}).value("job").toObject();
    const QString id = job.value("id").toString();
    // The item needs three polls, spread here over B, A and B. Counting per instance would leave B
    // at two and the job still running.
    EXPECT_EQ(onB.poll(id).value("status").toString(), "running");
    EXPECT_EQ(onA.poll(id).value("status").toString(), "running");
    const QJsonObject ended = onB.poll(id); // the third poll, wherever it lands
    ASSERT_EQ(ended.value("status").toString(), "done");
    const QJsonObject item = ended.value("items").toArray()[0].toObject();
    // B saw the job finish, yet A has to deliver the picture.
    const HttpReply picture = onA.get(item.value("assetUrl").toString());
    EXPECT_EQ(decoded(picture.body).pixelColor(3, 3), QColor("#123456"));
    EXPECT_EQ(onB.balance(), before - 100);
}

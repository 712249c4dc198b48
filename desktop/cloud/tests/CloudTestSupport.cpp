/*
 * Gives a test its own scratch folder, points the cloud client at it through environment
 * variables, and can run the real service beside it. The folder has to exist before the service
 * starts, because the model script is written into it and its path is handed over at the start.
 * Tear-down goes the other way: service, then variables, then folder. The last login is kept in
 * login_, so a test can still use its refresh token after the client has moved on.
 */
#include "CloudTestSupport.h"

#include <QDir>
#include <QFile>
#include <QThread>

namespace tesk::desktop::testing {

void CloudClientTest::SetUp() {
    root_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(root_->isValid());
    QDir(root_->path()).mkpath(QStringLiteral("data"));
    QDir(root_->path()).mkpath(QStringLiteral("config"));
    qputenv("TESK_DATA_DIR", dataPath({}).toUtf8());
    qputenv("XDG_CONFIG_HOME", configPath({}).toUtf8());
    qunsetenv("TESK_CLOUD_BASE_URL");
}

void CloudClientTest::TearDown() {
    qunsetenv("TESK_DATA_DIR");
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("TESK_CLOUD_BASE_URL");
    root_.reset();
}

QString CloudClientTest::dataPath(const QString& name) const {
    return QDir(root_->path() + QStringLiteral("/data")).absoluteFilePath(name);
}

QString CloudClientTest::configPath(const QString& name) const {
    return QDir(root_->path() + QStringLiteral("/config")).absoluteFilePath(name);
}

QByteArray CloudClientTest::readSessionFile() const {
    QFile f(sessionPath());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void CloudClientTest::writeSessionFile(const QByteArray& json) const {
    QFile f(sessionPath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(json);
}

QByteArray CloudServiceTest::script() const {
    return R"({"model": "tesk-script", "rules": [], "fallback": {"content": "好的", "json": {"mode": "chat", "reply": "好的"}}})";
}

void CloudServiceTest::SetUp() {
    CloudClientTest::SetUp();
    // A failed ASSERT returns from the base SetUp alone, so without this check the service would
    // be started without a valid folder.
    if (HasFatalFailure()) return;
    scriptPath_ = root_->path() + QStringLiteral("/model.json");
    setScript(script());
    CloudServiceOptions options;
    options.script = scriptPath_;
    options.extraArgs = extraArgs();
    cloud_ = std::make_unique<CloudServiceProcess>(options);
    QString error;
    ASSERT_TRUE(cloud_->start(&error)) << error.toStdString();
    qputenv("TESK_CLOUD_BASE_URL", cloud_->baseUrl().toUtf8());
}

void CloudServiceTest::TearDown() {
    cloud_.reset();
    CloudClientTest::TearDown();
}

void CloudServiceTest::setScript(const QByteArray& json) {
    QFile f(scriptPath_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(json);
    f.close();
}

std::unique_ptr<CloudAccountClient> CloudServiceTest::signedInClient(const QString& account) {
    login_ = cloud_->login(account);
    // EXPECT rather than ASSERT, which needs a function returning void; after a failed login the
    // caller still gets a client.
    EXPECT_TRUE(login_.ok);
    auto client = std::make_unique<CloudAccountClient>();
    client->applyTokenResponse(login_.reply);
    EXPECT_TRUE(client->isLoggedIn());
    return client;
}

} // namespace tesk::desktop::testing

/*
 * Points the client code at throwaway folders through environment variables, runs a service
 * process against a script file kept in that folder, and relays TCP bytes between a client and
 * that service. The service fixture builds on the client fixture: the folder exists first, then
 * the script, then the process, and teardown goes the other way. The relay pairs an accepted
 * socket with one of its own to the service, and the pair's shared state decides whether bytes are
 * passed on, held back or answered on the spot. It works inside Qt signals, so a test must spin
 * the event loop for anything to move.
 */
#include "CloudTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <utility>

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
    // A failed ASSERT in the base SetUp only returns from that function, so the failure has to be
    // checked here before root_ is used.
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
    // The process goes first, because the base teardown deletes the folder that holds its script.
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
    // ASSERT cannot be used in a function that returns a value, so a failed login is recorded and
    // a client is still returned.
    EXPECT_TRUE(login_.ok);
    auto client = std::make_unique<CloudAccountClient>();
    client->applyTokenResponse(login_.reply);
    EXPECT_TRUE(client->isLoggedIn());
    return client;
}

struct Relay::Link {
    QTcpSocket* in = nullptr;
    QTcpSocket* out = nullptr;
    QByteArray path;
    bool answered = false;
    bool held = false;
    bool paged = false;
    QByteArray pending;
};

Relay::Relay(const QString& serviceUrl) : servicePort_(quint16(QUrl(serviceUrl).port())) {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* in = server_.nextPendingConnection())
            link(in);
    });
}

QString Relay::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
}

int Relay::held() const {
    return int(std::count_if(links_.begin(), links_.end(), [](const auto& l) { return l->held; }));
}

// Clearing the path first lets later requests through; the held bytes then go out in the order
// they arrived.
void Relay::release() {
    heldPath_.clear();
    for (const auto& l : links_) {
        if (!l->held) continue;
        l->held = false;
        l->out->write(std::exchange(l->pending, {}));
    }
}

// The held bytes are dropped, so the service does not see them, and the 503 does not count in
// answers_.
void Relay::fail() {
    heldPath_.clear();
    for (const auto& l : links_) {
        if (!l->held) continue;
        l->held = false;
        l->pending.clear();
        l->in->write("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        l->in->disconnectFromHost();
    }
}

void Relay::link(QTcpSocket* in) {
    auto l = std::make_shared<Link>();
    l->in = in;
    l->out = new QTcpSocket(in);
    links_.push_back(l);
    connect(in, &QTcpSocket::readyRead, this, [this, l] {
        const QByteArray data = l->in->readAll();
        // A connection answered with the page is closing: the rest of its request goes nowhere.
        if (l->paged) return;
        // A new request on this connection starts with its request line.
        const qsizetype space = data.indexOf(' ');
        // Takes an upper-case word of one to seven characters before the first space as a method.
        // For "POST /a/b?x=1 HTTP/1.1", space is 4 and end is 13, so the path becomes "/a/b"
        // without its query. Other chunks count as the rest of the current request and keep its
        // held state.
        if (space > 0 && space < 8 && data.left(space).toUpper() == data.left(space)) {
            if (paging_) {
                const QByteArray page = "<html><body>请先登录酒店无线网络</body></html>";
                l->paged = true;
                l->in->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                             QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
                l->in->disconnectFromHost();
                ++pagesGiven_;
                return;
            }
            const qsizetype end = data.indexOf(' ', space + 1);
            l->path = data.mid(space + 1, end - space - 1).split('?').first();
            l->answered = false;
            if (!heldPath_.isEmpty() && l->path == heldPath_) l->held = true;
        }
        if (l->held)
            l->pending += data;
        else
            l->out->write(data);
    });
    connect(l->out, &QTcpSocket::readyRead, this, [this, l] {
        l->in->write(l->out->readAll());
        // An answer may arrive in several reads; only the first one counts.
        if (!l->answered) ++answers_[l->path];
        l->answered = true;
    });
    connect(in, &QTcpSocket::disconnected, l->out, &QTcpSocket::disconnectFromHost);
    connect(l->out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
    // The connection completes later; QTcpSocket buffers what is written until then.
    l->out->connectToHost(QHostAddress::LocalHost, servicePort_);
}

} // namespace tesk::desktop::testing

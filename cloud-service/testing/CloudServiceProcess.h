#pragma once
// Test support: runs the real tesk-cloud as a child process on a free loopback port, with a
// scripted model and a temporary data folder, and speaks to it over real HTTP. Needs a
// QCoreApplication (or QGuiApplication) in the test process; everything blocks the caller
// while spinning a local event loop, so Qt objects of the test keep working meanwhile.
//
//   tesk::cloud::testing::CloudServiceProcess cloud({.script = "my-model.json"});
//   ASSERT_TRUE(cloud.start());
//   qputenv("TESK_CLOUD_BASE_URL", cloud.baseUrl().toUtf8());
//   client.startWechatLogin();                      // the program under test asks for a QR code
//   ASSERT_TRUE(cloud.approveNextLogin());           // "the phone" scans and confirms it
//   … client's poll answers "ok" …
//   auto sent = cloud.recordedRequests("/ai/agent-stream"); // what the model was given

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <utility>

namespace tesk::cloud::testing {

struct CloudServiceOptions {
    QString script{};        // model script file (`--model script:FILE`); empty: the shipped demo
    QString model{};         // any other `--model` spec; wins over `script` when set
    QString imageScript{};   // image model script file (`--image-model script:FILE`); empty: the demo
    QString db{};            // `--db` (a postgresql:// URL); empty: SQLite in the data folder
    QString dataDir{};       // empty: a fresh temporary folder, removed with this object
    QStringList extraArgs{}; // further options, e.g. {"--welcome-bonus", "0"}
    int startTimeoutMs = 20000;
    bool record = true; // keep the request record (false: as a deployed service runs, for benchmarks)
};

struct HttpReply {
    int status = 0; // 0 when no HTTP answer came
    QByteArray body;
    QJsonObject json; // the body as a JSON object, when it is one
    QList<std::pair<QByteArray, QByteArray>> headers;
    QString error; // network error text, empty on success
    QByteArray header(const QByteArray& name) const;
};

// Blocking HTTP on loopback (no proxy). `headers` are sent as given.
HttpReply httpRequest(const QString& method, const QString& url, const QByteArray& body = {},
                      const QList<std::pair<QByteArray, QByteArray>>& headers = {}, int timeoutMs = 15000);
// POST of a compact JSON object; with a bearer token also the Authorization and a device hash.
HttpReply postJson(const QString& url, const QJsonObject& body, const QString& bearer = {},
                   const QString& deviceHash = {});
HttpReply getJson(const QString& url, const QString& bearer = {}, const QString& deviceHash = {});
// The charges in a designer's recent ledger as `/me` at `meUrl` lists them (newest first), each
// as the positive number of milli-yuan taken.
QList<int> chargesInLedger(const QString& meUrl, const QString& bearer, const QString& deviceHash = {});

// A PKCE pair as the desktop program makes it (43-character verifier, S256 challenge).
std::pair<QString, QString> makePkcePair();

struct Login {
    bool ok = false;
    QString accessToken;
    QString refreshToken;
    QString userId;
    QJsonObject reply; // the whole "ok" poll reply
};

class CloudServiceProcess {
public:
    explicit CloudServiceProcess(CloudServiceOptions options = {});
    ~CloudServiceProcess(); // SIGTERM, then kill after 5 s
    CloudServiceProcess(const CloudServiceProcess&) = delete;
    CloudServiceProcess& operator=(const CloudServiceProcess&) = delete;

    // Starts tesk-cloud and waits for its "listening" line; false with `error` on failure.
    bool start(QString* error = nullptr);
    void stop();                            // SIGTERM and wait
    void kill();                            // SIGKILL and wait (the data folder stays)
    bool restart(QString* error = nullptr); // stop (if running) and start on the same data
    bool running() const;

    QString baseUrl() const { return baseUrl_; } // "http://127.0.0.1:PORT"
    QString url(const QString& path) const { return baseUrl_ + path; }
    QString dataDir() const { return dataDir_; }
    QString recordPath() const;
    QString stderrText() const { return stderr_; }
    // How the last run ended: the exit code after stop() (0 for a clean SIGTERM), -1 if killed.
    int lastExitCode() const { return lastExitCode_; }

    // The confirmation URL of the next QR login the service announces (one that was started
    // after the last call), or empty after `timeoutMs`.
    QString waitForPendingLogin(int timeoutMs = 10000);
    // What a phone does with a scanned code: GET (the poll then answers "scanned"), then the
    // confirm button's POST (the poll then answers "ok") as WeChat user `account`.
    bool approve(const QString& confirmUrl, const QString& account = QStringLiteral("designer"),
                 const QString& displayName = {});
    bool scanOnly(const QString& confirmUrl); // only the GET
    bool approveNextLogin(const QString& account = QStringLiteral("designer"), int timeoutMs = 10000);
    // A whole login over HTTP as the desktop does it: start with a fresh PKCE pair, approve,
    // poll once. Each distinct `account` is its own user.
    Login login(const QString& account = QStringLiteral("designer"));

    // What a browser does on the pricing page the desktop opened (`openedUrl`, the signed
    // hand-off or the plain page): follows the hand-off for its session cookie, then submits
    // the top-up form with `amountYuan` as typed. The reply of the form's POST.
    HttpReply payInBrowser(const QString& openedUrl, const QString& amountYuan) const;
    // The same, signing the browser in with a hand-off asked for with `accessToken`.
    HttpReply topUp(const QString& accessToken, const QString& amountYuan) const;

    // The requests the service received, oldest first: {"method", "path", "body", "query",
    // "timeMs"}, with secrets redacted; only those whose path ends with `pathSuffix`.
    QList<QJsonObject> recordedRequests(const QString& pathSuffix = {}) const;
    // The tool results ("role": "tool" messages) of the last recorded model request.
    QJsonArray lastToolResults(const QString& pathSuffix = QStringLiteral("/ai/agent-stream")) const;

    static QString executable();

private:
    void readOutput();
    CloudServiceOptions options_;
    std::unique_ptr<QTemporaryDir> tmp_;
    QString dataDir_;
    std::unique_ptr<QProcess> process_;
    QString baseUrl_;
    QByteArray stdoutBuffer_;
    QStringList announced_;
    int announcedTaken_ = 0;
    QString stderr_;
    int lastExitCode_ = 0;
};

} // namespace tesk::cloud::testing

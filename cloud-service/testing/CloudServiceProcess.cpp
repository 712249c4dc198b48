/*
 * Runs the service executable as a child process and drives it over real, blocking HTTP. start()
 * builds the command line and waits until readOutput() has found the service's address in the
 * child's standard output; the same reader queues the confirmation URLs of pending logins, which
 * the login helpers take one by one. The child's output is noticed while an event loop turns, so
 * the waits here spin one instead of sleeping. Requests built with url() need a successful start()
 * first. The request record is read back from a file in the data folder, which outlives a single
 * run of the child.
 */
#include "CloudServiceProcess.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace tesk::cloud::testing {

namespace {

// Stands in when a caller gives a bearer token but no device hash, so all such calls present the
// same device.
const QString kTestDevice = QString(64, QChar('a'));

// The URL-safe alphabet without '=' padding is the form PKCE asks for; 32 bytes become 43
// characters.
QString b64url(const QByteArray& b) {
    return QString::fromLatin1(b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Spins the event loop until `done` or the deadline.
template <typename F> bool spinUntil(F done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so something already true succeeds even with a
    // timeout of 0.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QEventLoop loop;
        // Bounds each turn to about 10 ms, so the condition is looked at again even when no other
        // event arrives.
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace

// Names compare without regard to case and the first match wins. A missing header and an empty one
// both give an empty result.
QByteArray HttpReply::header(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

HttpReply httpRequest(const QString& method, const QString& url, const QByteArray& body,
                      const QList<std::pair<QByteArray, QByteArray>>& headers, int timeoutMs) {
    // A new manager for each call means no cookies or connections carry over; a caller that needs
    // a session has to pass its cookie in `headers`.
    QNetworkAccessManager nam;
    nam.setProxy(QNetworkProxy::NoProxy);
    // Redirects come back as they are, so the caller can see the 3xx status and the cookies set
    // along with it.
    nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest req{QUrl(url)};
    for (const auto& [k, v] : headers)
        req.setRawHeader(k, v);
    // Limits how long the transfer may stay silent, not its total length. Running out aborts the
    // reply, which still emits finished and so ends the loop below.
    req.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = nam.sendCustomRequest(req, method.toLatin1(), body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished()) loop.exec();
    HttpReply out;
    // Without an HTTP answer the attribute is an invalid variant, which toInt() turns into 0.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    for (const auto& pair : reply->rawHeaderPairs())
        out.headers.append({pair.first, pair.second});
    // Qt also reports 4xx and 5xx answers as errors. Those have a status, so a 404 leaves `error`
    // empty, while a refused connection gives status 0 and a text.
    if (reply->error() != QNetworkReply::NoError && out.status == 0) out.error = reply->errorString();
    const QJsonDocument doc = QJsonDocument::fromJson(out.body);
    if (doc.isObject()) out.json = doc.object();
    delete reply;
    return out;
}

// The device hash goes out only together with a bearer token; without one, a given `device` is
// ignored.
static QList<std::pair<QByteArray, QByteArray>> authHeaders(const QString& bearer, const QString& device) {
    QList<std::pair<QByteArray, QByteArray>> h{{"Content-Type", "application/json"}};
    if (!bearer.isEmpty()) {
        h.append({"Authorization", "Bearer " + bearer.toUtf8()});
        h.append({"X-TESK-Device-Hash", (device.isEmpty() ? kTestDevice : device).toUtf8()});
    }
    return h;
}

HttpReply postJson(const QString& url, const QJsonObject& body, const QString& bearer,
                   const QString& deviceHash) {
    return httpRequest("POST", url, QJsonDocument(body).toJson(QJsonDocument::Compact),
                       authHeaders(bearer, deviceHash));
}

HttpReply getJson(const QString& url, const QString& bearer, const QString& deviceHash) {
    return httpRequest("GET", url, {}, authHeaders(bearer, deviceHash));
}

// Credits have a positive delta and are left out: entries of -120, 500 and -30 give 120 and 30. A
// failed request also gives an empty list, so an empty result alone does not prove that nothing
// was charged.
QList<int> chargesInLedger(const QString& meUrl, const QString& bearer, const QString& deviceHash) {
    QList<int> taken;
    const QJsonArray ledger = getJson(meUrl, bearer, deviceHash).json.value("recentLedger").toArray();
    for (const QJsonValue& entry : ledger)
        if (const int delta = entry.toObject().value("deltaMilliYuan").toInt(); delta < 0)
            taken.append(-delta);
    return taken;
}

std::pair<QString, QString> makePkcePair() {
    QByteArray raw(32, Qt::Uninitialized);
    // Eight draws of 32 bits fill the 32 uninitialised bytes completely; the step of 4 must keep
    // dividing the length.
    for (int i = 0; i < 32; i += 4) {
        const quint32 v = QRandomGenerator::system()->generate();
        for (int k = 0; k < 4; ++k)
            raw[i + k] = char((v >> (8 * k)) & 0xff);
    }
    const QString verifier = b64url(raw);
    // The hash covers the verifier's text, not the raw bytes behind it, as the S256 method
    // defines.
    return {verifier, b64url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256))};
}

CloudServiceProcess::CloudServiceProcess(CloudServiceOptions options) : options_(std::move(options)) {}

CloudServiceProcess::~CloudServiceProcess() {
    stop();
}

QString CloudServiceProcess::executable() {
#ifdef TESK_CLOUD_EXECUTABLE
    return QStringLiteral(TESK_CLOUD_EXECUTABLE);
#else
    return QCoreApplication::applicationDirPath() + "/tesk-cloud";
#endif
}

QString CloudServiceProcess::recordPath() const {
    return dataDir_ + "/requests.jsonl";
}

bool CloudServiceProcess::running() const {
    return process_ && process_->state() == QProcess::Running;
}

bool CloudServiceProcess::start(QString* error) {
    auto failWith = [&](const QString& e) {
        if (error) *error = e;
        return false;
    };
    // The folder is chosen once per object, so a later start() or restart() finds the data of the
    // run before. A temporary one lives as long as `tmp_`.
    if (dataDir_.isEmpty()) {
        if (options_.dataDir.isEmpty()) {
            tmp_ = std::make_unique<QTemporaryDir>();
            if (!tmp_->isValid()) return failWith("cannot make a temporary folder");
            dataDir_ = tmp_->path();
        } else {
            dataDir_ = options_.dataDir;
        }
    }
    // Port 0 lets the kernel pick a free port; the real one is learnt from the "listening" line,
    // which is why start() has to wait for it.
    QStringList args{"--listen", "127.0.0.1:0", "--data", dataDir_, "--announce-logins"};
    if (options_.record) args << "--record" << recordPath();
    if (!options_.model.isEmpty())
        args << "--model" << options_.model;
    else if (!options_.script.isEmpty())
        args << "--model" << "script:" + options_.script;
    if (!options_.imageScript.isEmpty()) args << "--image-model" << "script:" + options_.imageScript;
    if (!options_.db.isEmpty()) args << "--db" << options_.db;
    args << options_.extraArgs;

    process_ = std::make_unique<QProcess>();
    process_->setProgram(executable());
    process_->setArguments(args);
    // The service dies with the test process, also when the test crashes or is killed.
    process_->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // The process is also the context object, so this connection ends with it when `process_` is
    // reset or replaced.
    QObject::connect(process_.get(), &QProcess::readyReadStandardOutput, process_.get(),
                     [this] { readOutput(); });
    QObject::connect(process_.get(), &QProcess::readyReadStandardError, process_.get(),
                     [this] { stderr_ += QString::fromUtf8(process_->readAllStandardError()); });
    // Forgets the run before, or the wait below would accept its old address at once. `stderr_` is
    // kept and grows over all runs.
    stdoutBuffer_.clear();
    baseUrl_.clear();
    announced_.clear();
    announcedTaken_ = 0;
    process_->start();
    if (!process_->waitForStarted(5000))
        return failWith("tesk-cloud did not start: " + process_->errorString());
    // Also ends when the child exits, so a rejected option fails at once and not after the whole
    // start timeout.
    const bool up =
        spinUntil([this] { return !baseUrl_.isEmpty() || process_->state() != QProcess::Running; },
                  options_.startTimeoutMs);
    if (!up || baseUrl_.isEmpty()) {
        // Gives an exiting child a moment to finish, so that its last error output gets into the
        // message. A child that is merely slow keeps running until stop(), kill() or the
        // destructor ends it.
        process_->waitForFinished(100);
        stderr_ += QString::fromUtf8(process_->readAllStandardError());
        return failWith("tesk-cloud did not come up: " + stderr_);
    }
    return true;
}

void CloudServiceProcess::readOutput() {
    stdoutBuffer_ += process_->readAllStandardOutput();
    qsizetype nl;
    // Output arrives in arbitrary pieces, so only complete lines are taken and the rest waits for
    // the next read: "tesk-cloud liste" stays buffered until "ning on ..." and its newline follow.
    while ((nl = stdoutBuffer_.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(stdoutBuffer_.left(nl)).trimmed();
        stdoutBuffer_.remove(0, nl + 1);
        // Both prefixes must match the service's output word for word; lines that start with
        // neither are dropped.
        static const QString listening = QStringLiteral("tesk-cloud listening on ");
        static const QString pending = QStringLiteral("tesk-cloud login pending: ");
        if (line.startsWith(listening))
            baseUrl_ = line.mid(listening.size());
        else if (line.startsWith(pending))
            announced_ << line.mid(pending.size());
    }
}

// Does nothing without a process, so the destructor may follow an earlier stop() or kill(). In the
// worst case it blocks for about 10 seconds, 5 for each signal.
void CloudServiceProcess::stop() {
    if (!process_) return;
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(5000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    // A child ended by a signal counts as a crash exit and gives -1; one that had already exited
    // by itself still reports its own code.
    lastExitCode_ = process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
    stderr_ += QString::fromUtf8(process_->readAllStandardError());
    process_.reset();
}

void CloudServiceProcess::kill() {
    if (!process_) return;
    if (process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(5000);
    }
    lastExitCode_ = -1;
    process_.reset();
}

// The new run usually gets another port and starts with no announced logins, so read baseUrl()
// again afterwards.
bool CloudServiceProcess::restart(QString* error) {
    stop();
    return start(error);
}

// Announcements are handed out once each, in order of arrival. One that came in before this call
// and was not taken yet is returned without waiting.
QString CloudServiceProcess::waitForPendingLogin(int timeoutMs) {
    if (!spinUntil([this] { return announced_.size() > announcedTaken_; }, timeoutMs)) return {};
    return announced_.at(announcedTaken_++);
}

bool CloudServiceProcess::scanOnly(const QString& confirmUrl) {
    return httpRequest("GET", confirmUrl).status == 200;
}

bool CloudServiceProcess::approve(const QString& confirmUrl, const QString& account,
                                  const QString& displayName) {
    // The GET comes first, as with a real phone; when it fails, nothing is posted.
    if (!scanOnly(confirmUrl)) return false;
    QUrlQuery form;
    form.addQueryItem("account", account);
    if (!displayName.isEmpty()) form.addQueryItem("name", displayName);
    const HttpReply r = httpRequest("POST", confirmUrl, form.toString(QUrl::FullyEncoded).toUtf8(),
                                    {{"Content-Type", "application/x-www-form-urlencoded"}});
    return r.status == 200;
}

HttpReply CloudServiceProcess::payInBrowser(const QString& openedUrl, const QString& amountYuan) const {
    QList<std::pair<QByteArray, QByteArray>> headers{{"Content-Type", "application/x-www-form-urlencoded"}};
    const HttpReply landing = httpRequest("GET", openedUrl);
    // A Cookie header carries only the name and value, so "sid=abc; Path=/" is cut to "sid=abc".
    // When the page sets no cookie this is empty and the form goes out without one.
    const QByteArray cookie = landing.header("Set-Cookie").split(';').first();
    if (!cookie.isEmpty()) headers.append({"Cookie", cookie});
    QUrlQuery form;
    form.addQueryItem("amount", amountYuan);
    return httpRequest("POST", url("/tesk/pricing"), form.toString(QUrl::FullyEncoded).toUtf8(), headers);
}

HttpReply CloudServiceProcess::topUp(const QString& accessToken, const QString& amountYuan) const {
    const HttpReply h = postJson(url("/api/platform/desktop/web-handoff"),
                                 {{"client_id", "tesk-desktop"}, {"target", "/tesk/pricing"}}, accessToken);
    return payInBrowser(h.json.value("url").toString(), amountYuan);
}

bool CloudServiceProcess::approveNextLogin(const QString& account, int timeoutMs) {
    const QString url = waitForPendingLogin(timeoutMs);
    return !url.isEmpty() && approve(url, account);
}

Login CloudServiceProcess::login(const QString& account) {
    Login out;
    // Only the challenge is sent at the start; the verifier stays here until the poll, which shows
    // that both come from the same client.
    const auto [verifier, challenge] = makePkcePair();
    const HttpReply start = postJson(
        url("/api/platform/desktop/wechat/start"),
        {{"client_id", "tesk-desktop"}, {"code_challenge", challenge}, {"code_challenge_method", "S256"}});
    const QString pollToken = start.json.value("pollToken").toString();
    // The approval takes the oldest announcement not yet taken, so no other login may be waiting
    // when this is called.
    if (pollToken.isEmpty() || !approveNextLogin(account)) return out;
    const HttpReply poll =
        postJson(url("/api/platform/desktop/wechat/poll"),
                 {{"client_id", "tesk-desktop"}, {"poll_token", pollToken}, {"code_verifier", verifier}});
    // One poll is enough because the approval has already been answered. On any other status the
    // result keeps `ok` false and its tokens empty.
    if (poll.json.value("status").toString() != "ok") return out;
    out.ok = true;
    out.reply = poll.json;
    out.accessToken = poll.json.value("accessToken").toString();
    out.refreshToken = poll.json.value("refreshToken").toString();
    out.userId = poll.json.value("user").toObject().value("id").toString();
    return out;
}

QList<QJsonObject> CloudServiceProcess::recordedRequests(const QString& pathSuffix) const {
    QList<QJsonObject> out;
    QFile f(recordPath());
    // With recording off there is no file to open in a fresh folder, and the list is simply empty.
    if (!f.open(QIODevice::ReadOnly)) return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        // The empty piece after the last newline, or a line not fully written yet, does not parse
        // and yields an empty object, which the next check drops.
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (!o.isEmpty() && o.value("path").toString().endsWith(pathSuffix)) out << o;
    }
    return out;
}

QJsonArray CloudServiceProcess::lastToolResults(const QString& pathSuffix) const {
    const QList<QJsonObject> requests = recordedRequests(pathSuffix);
    QJsonArray out;
    // last() needs a non-empty list, so this check has to stay ahead of the loop.
    if (requests.isEmpty()) return out;
    for (const QJsonValue& m : requests.last().value("body").toObject().value("messages").toArray())
        if (m.toObject().value("role").toString() == "tool") out.append(m);
    return out;
}

} // namespace tesk::cloud::testing

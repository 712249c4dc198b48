// The program's releases: one folder per version under the releases folder, holding
// "TESK-Setup-<version>-win-x64.exe" and optionally "release.json" (notes, minRequiredVersion,
// silentArgs). The digest and size are computed here, so a manifest always names the file served.

#include "Service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <array>

namespace tesk::cloud {

namespace {

std::array<int, 4> versionParts(QString v) {
    v = v.trimmed();
    if (v.startsWith('v', Qt::CaseInsensitive)) v.remove(0, 1);
    v = v.section('-', 0, 0).section('+', 0, 0);
    const QStringList pieces = v.split('.', Qt::SkipEmptyParts);
    std::array<int, 4> out{0, 0, 0, 0};
    for (int i = 0; i < 4 && i < pieces.size(); ++i) {
        bool ok = false;
        const int n = pieces[i].toInt(&ok);
        out[size_t(i)] = ok ? n : 0;
    }
    return out;
}

QString installerName(const QString& version) {
    return QStringLiteral("TESK-Setup-%1-win-x64.exe").arg(version);
}

// Only plain version names are folders of releases: nothing a request names can leave the folder.
bool plainVersion(const QString& v) {
    static const QRegularExpression re(QStringLiteral("^[0-9A-Za-z][0-9A-Za-z._-]{0,39}$"));
    return re.match(v).hasMatch() && !v.contains(QStringLiteral(".."));
}

// The newest release with an installer, above `above` when given.
QString newestRelease(const QString& dir, const QString& above) {
    QString best;
    for (const QString& v : QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!plainVersion(v) || !QFile::exists(QDir(dir).filePath(v + '/' + installerName(v)))) continue;
        if (!above.isEmpty() && versionParts(v) <= versionParts(above)) continue;
        if (best.isEmpty() || versionParts(v) > versionParts(best)) best = v;
    }
    return best;
}

// An installer sent on its connection in paced pieces, a test aid for the desktop program's
// downloads: at a set rate, or cut off halfway with the connection closed, as a dropped line
// leaves it. The header announces the whole length either way. The object ends with the
// connection; the responder it holds goes only then, so nothing else is written after the body.
class PacedTransfer final : public QObject {
public:
    PacedTransfer(QHttpServerResponder&& responder, QTcpSocket* socket, QByteArray bytes, qint64 stopAt,
                  qint64 bytesPerTick)
        : responder_(std::move(responder)), socket_(socket), bytes_(std::move(bytes)), stopAt_(stopAt),
          perTick_(std::max<qint64>(1, bytesPerTick)) {
        connect(socket_, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
        socket_->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: " +
                       QByteArray::number(bytes_.size()) + "\r\nConnection: close\r\n\r\n");
        tick();
    }

    static constexpr int kTickMs = 50;

private:
    void tick() {
        if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return;
        const qint64 n = std::min(perTick_, stopAt_ - sent_);
        socket_->write(bytes_.constData() + sent_, n);
        sent_ += n;
        if (sent_ >= stopAt_) {
            socket_->disconnectFromHost(); // after what was written has gone out
            return;
        }
        QTimer::singleShot(kTickMs, this, [this] { tick(); });
    }

    QHttpServerResponder responder_;
    QPointer<QTcpSocket> socket_;
    QByteArray bytes_;
    qint64 stopAt_;
    qint64 perTick_;
    qint64 sent_ = 0;
};

} // namespace

QJsonObject Service::releaseRecord(const QString& version) const {
    const QString folder = QDir(options_.releasesDir).filePath(version);
    QFile installer(QDir(folder).filePath(installerName(version)));
    QJsonObject rec;
    if (!installer.open(QIODevice::ReadOnly)) return rec;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&installer);
    QFile extra(QDir(folder).filePath(QStringLiteral("release.json")));
    if (extra.open(QIODevice::ReadOnly)) {
        const QJsonObject o = QJsonDocument::fromJson(extra.readAll()).object();
        for (const char* key : {"notes", "minRequiredVersion", "silentArgs"})
            if (o.value(key).isString()) rec.insert(key, o.value(key));
    }
    rec.insert("version", version);
    rec.insert("installerUrl",
               baseUrl() + "/downloads/tesk/releases/" + version + '/' + installerName(version));
    rec.insert("sha256", QString::fromLatin1(hash.result().toHex()));
    rec.insert("sizeBytes", double(installer.size()));
    return rec;
}

void Service::releaseLatest(Call& c) {
    const QString above = QUrlQuery(c.request.url()).queryItemValue("version");
    const QString v = newestRelease(options_.releasesDir, above);
    if (v.isEmpty()) {
        replyJson(c.responder, {{"error", "no newer release"}}, 404);
        return;
    }
    replyJson(c.responder, {{"release", releaseRecord(v)}});
}

void Service::releaseManifest(Call& c) {
    const QString v = newestRelease(options_.releasesDir, QString());
    if (v.isEmpty()) {
        replyJson(c.responder, {{"error", "no release"}}, 404);
        return;
    }
    replyJson(c.responder, releaseRecord(v));
}

void Service::releaseInstaller(Call& c) {
    const QString rest = c.path.mid(QStringLiteral("/downloads/tesk/releases/").size());
    const QString version = rest.section('/', 0, 0);
    const QString file = rest.section('/', 1);
    if (!plainVersion(version) || file != installerName(version)) {
        replyJson(c.responder, {{"error", "not found"}}, 404);
        return;
    }
    QFile installer(QDir(options_.releasesDir).filePath(version + '/' + file));
    if (!installer.open(QIODevice::ReadOnly)) {
        replyJson(c.responder, {{"error", "not found"}}, 404);
        return;
    }
    const QString& transfer = options_.releaseTransfer;
    QTcpSocket* socket = transfer.isEmpty() ? nullptr : socketOf(c.request);
    if (socket) {
        QByteArray bytes = installer.readAll();
        const qint64 size = bytes.size();
        if (transfer == QLatin1String("cut"))
            new PacedTransfer(std::move(c.responder), socket, std::move(bytes), size / 2, 256 * 1024);
        else
            new PacedTransfer(std::move(c.responder), socket, std::move(bytes), size,
                              transfer.mid(5).toLongLong() * PacedTransfer::kTickMs / 1000);
        return;
    }
    QHttpHeaders headers;
    headers.append(QHttpHeaders::WellKnownHeader::ContentType, "application/octet-stream");
    c.responder.write(installer.readAll(), headers, QHttpServerResponder::StatusCode::Ok);
}

} // namespace tesk::cloud

// The program's releases: one folder per version under the releases folder, holding
// "TESK-Setup-<version>-win-x64.exe" and optionally "release.json" (notes, minRequiredVersion,
// silentArgs). The digest and size are computed here, so a manifest always names the file served.

#include "Service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrlQuery>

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
    QHttpHeaders headers;
    headers.append(QHttpHeaders::WellKnownHeader::ContentType, "application/octet-stream");
    c.responder.write(installer.readAll(), headers, QHttpServerResponder::StatusCode::Ok);
}

} // namespace tesk::cloud

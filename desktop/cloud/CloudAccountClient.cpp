#include "cloud/CloudAccountClient.h"

#include "app/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtGlobal>

namespace tesk::desktop {

namespace {
const QString kAccountPending = QStringLiteral("云端账户服务尚未接入本版本，请稍后再试");
}

QString CloudAccountClient::defaultBaseUrl() {
    return QString::fromUtf8(TESK_CLOUD_DEFAULT_URL);
}

CloudAccountClient::CloudAccountClient(QObject* parent) : QObject(parent) {
    ensureAppDataDir();
    sessionFilePath_ = QDir(appDataDir()).absoluteFilePath(QStringLiteral("cloud_session.json"));
    QString base = qEnvironmentVariable("TESK_CLOUD_BASE_URL").trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    baseUrl_ = base.isEmpty() ? defaultBaseUrl() : base;
    loadSession();
}

void CloudAccountClient::loadSession() {
    QFile file(sessionFilePath_);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject()) return;
    const QJsonObject o = doc.object();
    const QString raw = o.value(QStringLiteral("refreshToken")).toString().trimmed();
    // A protected token needs the platform's secret store, which is not wired in yet; such a
    // session reads as signed out rather than as a login that cannot refresh.
    if (!raw.startsWith(QStringLiteral("dpapi:"))) refreshToken_ = raw;
    userId_ = o.value(QStringLiteral("userId")).toString().trimmed();
    displayName_ = o.value(QStringLiteral("displayName")).toString().trimmed();
    avatarUrl_ = o.value(QStringLiteral("avatarUrl")).toString().trimmed();
}

void CloudAccountClient::fetchProfile(std::function<void(bool, const QString&)> done) {
    if (done) done(false, kAccountPending);
}

bool CloudAccountClient::openWebPage(const QString& path, QString* error) {
    Q_UNUSED(path);
    if (error) *error = kAccountPending;
    return false;
}

} // namespace tesk::desktop

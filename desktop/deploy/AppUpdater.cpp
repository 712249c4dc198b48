#include "deploy/AppUpdater.h"

#include <QtGlobal>

namespace tesk::desktop {

AppUpdater::AppUpdater(const QString& baseUrl, QObject* parent) : QObject(parent) {
    QString base = baseUrl.trimmed();
    if (base.endsWith(QLatin1Char('/'))) base.chop(1);
    baseUrl_ = base;
    const QString overrideUrl = qEnvironmentVariable("TESK_UPDATE_MANIFEST_URL").trimmed();
    manifestUrl_ = overrideUrl.isEmpty() ? baseUrl_ + QStringLiteral("/downloads/tesk/latest-win-x64.json")
                                         : overrideUrl;
}

void AppUpdater::checkForUpdates(bool silent) {
    if (silent) return;
    emit toastRequested(QStringLiteral("当前版本尚未接入在线更新，请前往官网下载新版本"), true);
}

} // namespace tesk::desktop

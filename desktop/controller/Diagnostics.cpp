// The diagnostics archive: a description of the system and the connection, the desktop logs
// and the plug-in's log with their tokens blanked out, and the two newest crash dumps, packed
// into one ZIP file that the user chose.

#include "controller/TeskController.h"

#include "controller/HostLink.h"
#include "controller/LogRedaction.h"
#include "platform/AppPaths.h"
#include "platform/SaveFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

namespace tesk::desktop {

namespace {

constexpr int kArchiverTimeoutMs = 15000;

QString defaultArchiveFolder() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (dir.isEmpty()) dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return dir;
}

} // namespace

QJsonObject TeskController::diagnosticsSystemInfo() const {
    QJsonObject o;
    o.insert(QStringLiteral("exportedAt"), QDateTime::currentDateTime().toString(Qt::ISODate));
    o.insert(QStringLiteral("appVersion"), appVersion());
    o.insert(QStringLiteral("qtVersion"), QString::fromLatin1(qVersion()));
    o.insert(QStringLiteral("osProduct"), QSysInfo::prettyProductName());
    o.insert(QStringLiteral("osKernel"), QSysInfo::kernelVersion());
    o.insert(QStringLiteral("cpuArch"), QSysInfo::currentCpuArchitecture());
    o.insert(QStringLiteral("hostConnected"), hostLink_->connected());
    // The raw flag, not combined with the connection: it shows what the host link last decided.
    o.insert(QStringLiteral("connectedToRealHost"), hostLink_->connectedToRealHost());
    o.insert(QStringLiteral("hostLabel"), hostLink_->hostLabel());
    o.insert(QStringLiteral("engineLabel"), hostLink_->engineLabel());
    o.insert(QStringLiteral("runningAdapterVersion"), hostLink_->runningAdapterVersion());
    o.insert(QStringLiteral("cloudBaseUrl"), cloudClient_.baseUrl());
    o.insert(QStringLiteral("loggedIn"), cloudClient_.isLoggedIn());
    o.insert(QStringLiteral("installedHosts"), QJsonArray::fromVariantList(installedHosts()));
    return o;
}

bool TeskController::redactSecrets(const QString& sourcePath, const QString& name,
                                   const QString& stagingDir) {
    QFile in(sourcePath);
    if (!in.exists() || !in.open(QIODevice::ReadOnly | QIODevice::Text)) return true;
    const QString text = redactLogText(QString::fromUtf8(in.readAll()));
    return saveFileWhole(QDir(stagingDir).absoluteFilePath(name), withCrLfLineEnds(text).toUtf8());
}

bool TeskController::exportDiagnosticsZip() {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QString defaultPath =
        QDir(defaultArchiveFolder()).absoluteFilePath(QStringLiteral("tesk-diagnostics-%1.zip").arg(stamp));
    const QString target = platform_.shell
                               ->saveFileName(QStringLiteral("导出岚舟胶囊诊断包"), defaultPath,
                                              QStringLiteral("ZIP 压缩包 (*.zip)"))
                               .trimmed();
    if (target.isEmpty()) return false;

    // Two exports within one second share the folder name: start from an empty one. The logs
    // and dumps wait there unpacked, so the folder is the user's alone (the temporary folder may
    // be shared with other users, who could also have planted the name).
    const QString staging =
        QDir(QDir::tempPath()).absoluteFilePath(QStringLiteral("tesk-diag-%1").arg(stamp));
    if (!makeFreshPrivateFolder(staging)) {
        showToast(QStringLiteral("导出诊断包失败，请重试或直接打开日志目录"), true);
        return false;
    }

    // A file that could not be staged (a full disk) fails the export: a package without the log
    // it was made for must not be reported as exported.
    bool staged = saveFileWhole(QDir(staging).absoluteFilePath(QStringLiteral("system-info.json")),
                                QJsonDocument(diagnosticsSystemInfo()).toJson(QJsonDocument::Indented));

    // Read where the log file is kept, never from the working folder when that place is unusable.
    const QDir logs(logsFolderFor(appDataDir()));
    staged = redactSecrets(logs.absoluteFilePath(QStringLiteral("tesk-desktop.log")),
                           QStringLiteral("tesk-desktop.log"), staging) &&
             staged;
    staged = redactSecrets(logs.absoluteFilePath(QStringLiteral("tesk-desktop.prev.log")),
                           QStringLiteral("tesk-desktop.prev.log"), staging) &&
             staged;
    staged = redactSecrets(QDir(QDir::tempPath()).absoluteFilePath(QStringLiteral("TeskHostBridge.log")),
                           QStringLiteral("TeskHostBridge.log"), staging) &&
             staged;

    // Dumps are written only into a data folder; without one there are none to take.
    const QDir crashes(QDir(appDataDir()).absoluteFilePath(QStringLiteral("crashes")));
    if (!appDataDir().isEmpty() && crashes.exists()) {
        const QFileInfoList dumps = crashes.entryInfoList({QStringLiteral("*.dmp")}, QDir::Files, QDir::Time);
        for (qsizetype i = 0; i < dumps.size() && i < 2; ++i)
            staged = QFile::copy(dumps[i].absoluteFilePath(),
                                 QDir(staging).absoluteFilePath(dumps[i].fileName())) &&
                     staged;
    }

    // The archive is made beside the staging folder (in the user's own private folder) and
    // only then replaces the target whole: a failed export leaves an earlier file of that name
    // as it was.
    const QString packed = staging + QStringLiteral("-pack");
    const QString archive = QDir(packed).absoluteFilePath(QStringLiteral("diagnostics.zip"));
    bool archived =
        staged && makeFreshPrivateFolder(packed) && writeZipArchive(staging, archive, kArchiverTimeoutMs);
    QDir(staging).removeRecursively();
    if (archived) {
        QFile made(archive);
        archived = made.open(QIODevice::ReadOnly) && saveFileWhole(target, made.readAll());
    }
    QDir(packed).removeRecursively();
    if (archived) {
        platform_.shell->revealFile(target);
        showToast(QStringLiteral("诊断包已导出（已自动脱敏）"), false);
        return true;
    }
    showToast(QStringLiteral("导出诊断包失败，请重试或直接打开日志目录"), true);
    return false;
}

void TeskController::openLogsFolder() {
    const QString logs = logsFolderFor(appDataDir());
    QDir().mkpath(logs);
    platform_.shell->openUrl(QUrl::fromLocalFile(logs));
}

} // namespace tesk::desktop

#pragma once
// Evaluating many legacy scripts at once: a folder tree of .jsx/.js files or a script pool (a
// JSON array of {name, code, classify}), each script analysed, counted by tier and listed; and
// one pool entry read and analysed again by its index.

#include <QJsonArray>
#include <QString>
#include <QVariantMap>

namespace tesk::desktop {

// A folder scan lists at most this many files.
constexpr int kMaxScannedScriptFiles = 500;

// `JsxScanResult`: ok, sourceType, sourcePath, total, tierA…tierD, encryptedCount,
// eligibleCount, items (`JsxPoolItem` rows); or ok false with `error`.
QVariantMap scanJsxSources(const QString& pathOrUrl);
// The analysis of one pool entry, or {eligible false, tier "D", reason}.
QVariantMap readJsonPoolEntry(const QString& poolPathOrUrl, int index);

// A pool read once, for the batch that walks a scan and re-reads its entries.
struct JsonPool {
    bool ok = false;
    QString error; // the entry read's reason when !ok
    QJsonArray entries;
};
JsonPool loadJsonPool(const QString& localPath);
QVariantMap scanJsonPool(const QString& localPath, const JsonPool& pool);
QVariantMap analyzeJsonPoolEntry(const JsonPool& pool, int index);

// TESK_LEGACY_POOL_PATH, trimmed, when something exists there; else empty.
QString defaultLegacyPoolPath();

} // namespace tesk::desktop

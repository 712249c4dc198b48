/*
 * Turns a folder tree or a JSON pool into one result map of analysed rows and tier totals. Both
 * routes run each script through the analysis, shape it with row() and tally it in Counts, whose
 * finish() writes the totals. A pool row carries its array index, and the entry functions use that
 * index to run the same analysis again on the same name, code and classify hint. Failures come
 * back as maps with a message.
 */
#include "jsx/JsxScan.h"

#include "jsx/JsxAnalysis.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>

namespace tesk::desktop {

namespace {

// A pool file is read whole; one larger than this is no script pool a person keeps.
constexpr qint64 kMaxPoolBytes = 64 * 1024 * 1024;

// The map is taken by value and extended, so a sourcePath set earlier stays in the failed result.
QVariantMap failedScan(QVariantMap r, const QString& error) {
    r.insert(QStringLiteral("ok"), false);
    r.insert(QStringLiteral("error"), error);
    return r;
}

// A key the analysis lacks gives an invalid QVariant, so the row still has that column without an
// invented value.
QVariant fromAnalysis(const QVariantMap& a, const char* key) {
    const QString k = QString::fromLatin1(key);
    return a.contains(k) ? a.value(k) : QVariant();
}

// A pool row has an index and an empty filePath; a folder row has index -1 and its path. This
// tells the two kinds apart.
QVariantMap row(const QVariantMap& a, const QVariant& classify, int poolIndex, const QString& filePath) {
    return {{QStringLiteral("name"), fromAnalysis(a, "suggestedName")},
            {QStringLiteral("classify"), classify},
            {QStringLiteral("suggestedGroup"), fromAnalysis(a, "suggestedGroup")},
            {QStringLiteral("tier"), a.value(QStringLiteral("tier")).toString()},
            {QStringLiteral("tierLabel"), fromAnalysis(a, "tierLabel")},
            {QStringLiteral("eligible"), fromAnalysis(a, "eligible")},
            {QStringLiteral("hasAlt"), fromAnalysis(a, "hasAlt")},
            {QStringLiteral("hasScriptUI"), fromAnalysis(a, "hasScriptUI")},
            {QStringLiteral("sourceLength"), fromAnalysis(a, "sourceLength")},
            {QStringLiteral("reason"), fromAnalysis(a, "reason")},
            {QStringLiteral("detectedApis"), fromAnalysis(a, "detectedApis")},
            {QStringLiteral("poolIndex"), poolIndex},
            {QStringLiteral("filePath"), filePath}};
}

struct Counts {
    int a = 0, b = 0, c = 0, d = 0, encrypted = 0;
    QVariantList items;
    // A tier other than A, B or C, a missing one included, counts as D, so the four tallies add up
    // to the number of items. Encrypted scripts are counted on top of their tier, not instead of
    // it.
    void add(const QVariantMap& analysis, QVariantMap item) {
        const QString tier = analysis.value(QStringLiteral("tier")).toString();
        if (tier == QLatin1String("A"))
            ++a;
        else if (tier == QLatin1String("B"))
            ++b;
        else if (tier == QLatin1String("C"))
            ++c;
        else
            ++d;
        if (analysis.value(QStringLiteral("isEncrypted")).toBool()) ++encrypted;
        items.append(std::move(item));
    }
    QVariantMap finish(QVariantMap r, const QString& type) const {
        r.insert(QStringLiteral("ok"), true);
        r.insert(QStringLiteral("sourceType"), type);
        r.insert(QStringLiteral("total"), int(items.size()));
        r.insert(QStringLiteral("tierA"), a);
        r.insert(QStringLiteral("tierB"), b);
        r.insert(QStringLiteral("tierC"), c);
        r.insert(QStringLiteral("tierD"), d);
        r.insert(QStringLiteral("encryptedCount"), encrypted);
        // Derived from the tiers, not from the rows' eligible values: 3 A, 2 B, 1 C and 4 D give a
        // total of 10 and 6 eligible.
        r.insert(QStringLiteral("eligibleCount"), a + b + c);
        r.insert(QStringLiteral("items"), items);
        return r;
    }
};

struct Entry {
    QString name;
    QString code;
    QString classify;
};

// An entry without a string name is named by its place in the pool, both in its scan row and
// when it is read again to be stored, so the capsule bears the name its row showed and two
// nameless entries do not both become one default name.
Entry entryAt(const QJsonArray& entries, int i) {
    // An element that is no object reads as an empty one, so it still gets a row, with empty code
    // and a name from its place: element 0 becomes "脚本 #1". A name that is an empty string stays
    // empty here.
    const QJsonObject o = entries.at(i).toObject();
    Entry e;
    e.name = o.value(QStringLiteral("name")).isString()
                 ? o.value(QStringLiteral("name")).toString(QStringLiteral(""))
                 : QStringLiteral("脚本 #%1").arg(i + 1);
    e.code = o.value(QStringLiteral("code")).toString();
    e.classify = o.value(QStringLiteral("classify")).toString();
    return e;
}

} // namespace

JsonPool loadJsonPool(const QString& localPath) {
    JsonPool pool;
    QFile file(localPath);
    // The file type is tested before opening, since opening a FIFO could block.
    if (!QFileInfo(localPath).isFile() || !file.open(QIODevice::ReadOnly)) {
        pool.error = QStringLiteral("无法读取 JSON 文件");
        return pool;
    }
    // Asking for one byte past the limit tells a file of exactly the limit, which is accepted,
    // from a larger one, without reading the rest.
    const QByteArray bytes = file.read(kMaxPoolBytes + 1);
    if (bytes.size() > kMaxPoolBytes) {
        pool.error = QStringLiteral("无法读取 JSON 文件");
        return pool;
    }
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray()) {
        pool.error = QStringLiteral("JSON 不是脚本数组");
        return pool;
    }
    pool.ok = true;
    pool.entries = doc.array();
    return pool;
}

QVariantMap scanJsonPool(const QString& localPath, const JsonPool& pool) {
    QVariantMap r{{QStringLiteral("sourcePath"), localPath}};
    // The loader's short message is matched by its text and swapped for one naming the accepted
    // format, so the two literals must change together.
    if (!pool.ok)
        return failedScan(r, pool.error == QStringLiteral("JSON 不是脚本数组")
                                 ? QStringLiteral("JSON 格式不是脚本数组（支持 scripts_pool.json 格式）")
                                 : pool.error);
    Counts counts;
    for (int i = 0; i < pool.entries.size(); ++i) {
        const Entry e = entryAt(pool.entries, i);
        const QVariantMap analysis =
            analyzeJsxSource(e.code, e.name, e.name + QStringLiteral(".jsx"), e.classify);
        // The pool's own classify is shown when present; the analysed group only fills the gap.
        const QVariant classify =
            !e.classify.isEmpty() ? QVariant(e.classify) : fromAnalysis(analysis, "suggestedGroup");
        // The index is the position in the array. readJsonPoolEntry loads the file anew, so it
        // finds the same script only while the array keeps its order.
        counts.add(analysis, row(analysis, classify, i, QString()));
    }
    return counts.finish(r, QStringLiteral("json"));
}

QVariantMap analyzeJsonPoolEntry(const JsonPool& pool, int index) {
    // A refusal has the keys a caller reads from an analysis, so both outcomes can be handled
    // alike.
    auto refuse = [](const QString& reason) {
        return QVariantMap{{QStringLiteral("eligible"), false},
                           {QStringLiteral("tier"), QStringLiteral("D")},
                           {QStringLiteral("reason"), reason}};
    };
    if (!pool.ok) return refuse(pool.error);
    if (index < 0 || index >= pool.entries.size()) return refuse(QStringLiteral("索引越界"));
    const Entry e = entryAt(pool.entries, index);
    return analyzeJsxSource(e.code, e.name, e.name + QStringLiteral(".jsx"), e.classify);
}

QVariantMap readJsonPoolEntry(const QString& poolPathOrUrl, int index) {
    return analyzeJsonPoolEntry(loadJsonPool(toLocalFilePath(poolPathOrUrl)), index);
}

QVariantMap scanJsxSources(const QString& pathOrUrl) {
    const QString p = toLocalFilePath(pathOrUrl);
    QVariantMap r{{QStringLiteral("sourcePath"), p}};
    const QFileInfo info(p);
    // A dangling link does not exist but is still a link, so it passes here and is refused below
    // as neither file nor folder.
    if (p.isEmpty() || (!info.exists() && !info.isSymLink()))
        return failedScan(r, QStringLiteral("路径不存在：%1").arg(p));
    // A folder whose name ends in .json is not a file, so it goes on to the folder scan.
    if (info.isFile() && info.suffix().compare(QLatin1String("json"), Qt::CaseInsensitive) == 0)
        return scanJsonPool(p, loadJsonPool(p));
    if (!info.isDir()) return failedScan(r, QStringLiteral("请选择脚本目录或 scripts_pool.json 文件"));

    // Files only, hidden ones and links to folders left out (a link loop cannot trap the walk);
    // a FIFO or a device named .jsx is no file and is not listed.
    Counts counts;
    QDirIterator it(p, {QStringLiteral("*.jsx"), QStringLiteral("*.js")}, QDir::Files,
                    QDirIterator::Subdirectories);
    // The limit counts listed rows, so skipped entries do not use it up. The iterator does not
    // sort, so which files make the first 500 depends on the file system.
    while (it.hasNext() && counts.items.size() < kMaxScannedScriptFiles) {
        const QString file = it.next();
        if (!it.fileInfo().isFile()) continue; // a link to a device or a FIFO
        const QVariantMap analysis = analyzeJsxSourceFile(file);
        counts.add(analysis, row(analysis, fromAnalysis(analysis, "suggestedGroup"), -1, file));
    }
    return counts.finish(r, QStringLiteral("folder"));
}

QString defaultLegacyPoolPath() {
    const QString path = qEnvironmentVariable("TESK_LEGACY_POOL_PATH").trimmed();
    if (path.isEmpty() || !QFileInfo::exists(path)) return {};
    return path;
}

} // namespace tesk::desktop

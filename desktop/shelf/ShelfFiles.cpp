#include "shelf/ShelfFiles.h"

#include "platform/DeviceNames.h"
#include "platform/FileOps.h"
#include "platform/SaveFile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <atomic>
#include <filesystem>
#include <system_error>

namespace tesk::desktop {

QString makeId(const QString& prefix) {
    static std::atomic<quint32> counter{0};
    const quint32 n = counter.fetch_add(1);
    return QStringLiteral("%1-%2-%3").arg(prefix).arg(QDateTime::currentMSecsSinceEpoch()).arg(n);
}

QString computeContentHash(const QString& code, const QVariantList& paramsSchema) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(code.toUtf8());
    hash.addData(QByteArrayView("\n---\n"));
    hash.addData(QJsonDocument(QJsonArray::fromVariantList(paramsSchema)).toJson(QJsonDocument::Compact));
    return QString::fromLatin1(hash.result().toHex().left(16));
}

const QStringList& accentPalette() {
    static const QStringList palette{QStringLiteral("#2563EB"), QStringLiteral("#4F46E5"),
                                     QStringLiteral("#0D9488"), QStringLiteral("#D97706"),
                                     QStringLiteral("#E11D48"), QStringLiteral("#7C3AED"),
                                     QStringLiteral("#0284C7"), QStringLiteral("#16A34A")};
    return palette;
}

QString accentForKey(const QString& key) {
    quint32 h = 0;
    for (const QChar c : key)
        h = h * 31u + c.unicode();
    return accentPalette().at(static_cast<int>(h % 8u));
}

bool isSafeStoreId(const QString& id) {
    if (id.isEmpty() || id.size() > 200 || id == QLatin1String(".") || id == QLatin1String(".."))
        return false;
    static const QString forbidden = QStringLiteral("/\\:<>\"|?*");
    for (const QChar c : id) {
        if (forbidden.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
    }
    if (platform::isWindowsDeviceName(id)) return false;
    // Windows drops trailing dots and spaces from names, which would make two ids one folder.
    const QChar last = id.back();
    return last != QLatin1Char('.') && last != QLatin1Char(' ');
}

namespace {

QString asideName(const QString& path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = path + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = path + QStringLiteral(".corrupt-%1-%2").arg(stamp).arg(n);
    return candidate;
}

// The folders of the files given: where the renames of a set land.
void flushFoldersOf(const QStringList& paths) {
    QStringList folders;
    for (const QString& path : paths) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!folders.contains(folder)) folders.append(folder);
    }
    for (const QString& folder : folders)
        tesk::platform::flushFolder(QFile::encodeName(folder).toStdString());
}

} // namespace

bool writeJsonFile(const QString& path, const QJsonDocument& document) {
    return saveFileWhole(path, document.toJson(QJsonDocument::Indented));
}

bool writeTextFile(const QString& path, const QString& text) {
    return saveFileWhole(path, text.toUtf8(), QIODevice::Text);
}

bool writeFilesTogether(const QList<FileInSet>& files, QStringList* failedPaths) {
    const auto pendingPath = [](const QString& path) { return path + QStringLiteral(".pending"); };
    const auto dropPending = [&](qsizetype from) {
        for (qsizetype i = from; i < files.size(); ++i)
            QFile::remove(pendingPath(files[i].path));
    };
    QStringList saved;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const FileInSet& f = files[i];
        // The last file's pending copy tells a load after a crash that the whole set was saved:
        // the others' copies are on the disk before it appears, or a power cut could keep it
        // without one of them and the load would place it beside a file of the old set.
        if (i > 0 && i == files.size() - 1) flushFoldersOf(saved);
        if (!saveFileWhole(pendingPath(f.path), f.bytes,
                           f.textMode ? QIODevice::Text : QIODevice::OpenMode{})) {
            failedPaths->append(f.path);
            dropPending(0);
            return false;
        }
        saved.append(f.path);
    }
    // What stands in place now, so that a set placed only in part can be put back.
    struct Previous {
        bool existed = false;
        bool readable = false;
        QByteArray bytes;
    };
    QList<Previous> previous;
    for (const FileInSet& f : files) {
        Previous p;
        QFile old(f.path);
        p.readable = old.open(QIODevice::ReadOnly);
        p.existed = p.readable || old.exists();
        if (p.readable) p.bytes = old.readAll();
        previous.append(p);
    }
    QStringList placed;
    for (qsizetype i = 0; i < files.size(); ++i) {
        // The last file names the others: the renames before it are on the disk before it is
        // placed, so that a power cut never keeps it beside files of the old set.
        if (i > 0 && i == files.size() - 1) flushFoldersOf(placed);
        std::error_code error;
        std::filesystem::rename(QFile(pendingPath(files[i].path)).filesystemFileName(),
                                QFile(files[i].path).filesystemFileName(), error);
        if (!error) {
            placed.append(files[i].path);
            continue;
        }
        failedPaths->append(files[i].path);
        dropPending(i);
        for (qsizetype j = i - 1; j >= 0; --j) {
            const Previous& p = previous[j];
            const bool back = p.readable ? saveFileWhole(files[j].path, p.bytes)
                                         : !p.existed && QFile::remove(files[j].path);
            if (!back) failedPaths->append(files[j].path);
        }
        return false;
    }
    flushFoldersOf(placed);
    return true;
}

bool settleFilesTogether(const QString& folder, const QStringList& names) {
    if (names.isEmpty()) return true;
    const QDir dir(folder);
    const auto pendingName = [](const QString& name) { return name + QStringLiteral(".pending"); };
    // One look per name of the set: every capsule folder is settled at each load, and listing
    // each folder would cost the shelf's start more than reading the capsules themselves.
    QStringList pending;
    for (const QString& name : names)
        if (QFileInfo(dir.filePath(pendingName(name))).isFile()) pending.append(pendingName(name));
    if (pending.isEmpty()) return true;
    const bool whole = pending.contains(pendingName(names.last()));
    bool ok = true;
    for (const QString& name : names) {
        if (!pending.contains(pendingName(name))) continue;
        const QString from = dir.filePath(pendingName(name));
        if (!whole) {
            ok = QFile::remove(from) && ok;
            continue;
        }
        // As in writeFilesTogether: the others are on the disk before the last one is placed.
        if (name == names.last() && names.size() > 1) flushFoldersOf({from});
        std::error_code error;
        std::filesystem::rename(QFile(from).filesystemFileName(),
                                QFile(dir.filePath(name)).filesystemFileName(), error);
        // Placing those after it would put the manifest over a script it does not name, and
        // with the manifest no longer pending the next load would take the rest for a save
        // that never got whole and delete them: they wait, still pending, for a load that can
        // place them all.
        if (error) return false;
    }
    if (whole) flushFoldersOf({dir.filePath(names.last())});
    return ok;
}

QString readTextFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    return QString::fromUtf8(file.readAll());
}

QString utcNowSeconds() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

QString utcNowMillis() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

JsonRead readJsonFile(const QString& path, QJsonDocument* document, QString* keptAsidePath) {
    *document = {};
    QFile file(path);
    // Open first: a library of a thousand capsules reads several thousand files at start, and
    // asking whether each exists first would double the calls into the file system.
    if (!file.open(QIODevice::ReadOnly)) return file.exists() ? JsonRead::Unreadable : JsonRead::Missing;
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError && !parsed.isNull()) {
        *document = parsed;
        return JsonRead::Ok;
    }
    const QString aside = keepFileAside(path);
    if (keptAsidePath) *keptAsidePath = aside;
    return JsonRead::Corrupt;
}

QString keepFileAside(const QString& path) {
    const QString aside = asideName(path);
    return QFile::rename(path, aside) ? aside : QString();
}

} // namespace tesk::desktop

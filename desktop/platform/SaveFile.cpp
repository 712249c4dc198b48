/*
 * Replaces files through QSaveFile, moves unreadable ones aside and sorts JSON files by what they
 * hold. Both writers end in saveFileWhole, so a picture reaches the disk by the same commit as
 * plain bytes. The functions share no state; the caller decides when a read result leads to
 * setFileAside and a new save.
 */
#include "platform/SaveFile.h"

#include <QBuffer>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>

namespace tesk::desktop {

bool saveFileWhole(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode, QString* error) {
    // QSaveFile writes a temporary file, syncs it to the disk on commit and only then renames it
    // over the target.
    QSaveFile file(path);
    // The chain stops at the first failure, so a short write never reaches commit.
    const bool ok =
        file.open(QIODevice::WriteOnly | mode) && file.write(bytes) == bytes.size() && file.commit();
    if (!ok) {
        // Read before cancelWriting, which replaces the error text with its own.
        if (error) *error = file.errorString();
        // Without a commit the temporary file is removed when `file` goes.
        file.cancelWriting();
    }
    return ok;
}

bool saveImageWhole(const QString& path, const QImage& image, const char* format, int quality,
                    QString* error) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality)) {
        if (error) *error = QStringLiteral("%1 编码失败").arg(QLatin1String(format));
        return false;
    }
    // No Text flag here: translating line ends would corrupt the encoded picture.
    return saveFileWhole(path, bytes, {}, error);
}

QString setFileAside(const QString& path) {
    const QFileInfo info(path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Only the last suffix is split off: "a.b.json" becomes "a.b.corrupt-<time>.json".
    const QString base = info.completeBaseName() + QStringLiteral(".corrupt-") + stamp;
    const QString ext = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    QString target = info.dir().absoluteFilePath(base + ext);
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = info.dir().absoluteFilePath(QStringLiteral("%1-%2%3").arg(base).arg(n).arg(ext));
    // QFile::rename does not overwrite, so a target created since the check gives an empty result.
    if (!QFile::rename(path, target)) return {};
    return target;
}

JsonObjectFile readJsonObjectFile(const QString& path) {
    JsonObjectFile read;
    QFile file(path);
    if (!file.exists()) return read;
    if (!file.open(QIODevice::ReadOnly)) {
        read.state = JsonObjectFile::State::Unopenable;
        return read;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    // A valid array such as "[1]" is no object either and ends as Damaged, while "{}" counts as
    // Object.
    if (doc.isObject()) {
        read.state = JsonObjectFile::State::Object;
        read.object = doc.object();
    } else {
        read.state =
            bytes.trimmed().isEmpty() ? JsonObjectFile::State::Empty : JsonObjectFile::State::Damaged;
    }
    return read;
}

} // namespace tesk::desktop

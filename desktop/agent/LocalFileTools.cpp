#include "agent/LocalFileTools.h"

#include "platform/AppPaths.h"
#include "platform/DeviceNames.h"
#include "platform/FileOps.h"
#include "platform/TextCut.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace tesk::desktop {

namespace {

constexpr qint64 kMaxReadBytes = 8 * 1024 * 1024;

const QString kListBlocked = QStringLiteral("安全策略拦截：禁止枚举系统目录");
const QString kReadBlocked = QStringLiteral("安全策略拦截：禁止读取系统目录文件");

QJsonObject failure(const QString& error) {
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

QString cleanedPath(const QString& path) {
    QString p = path.trimmed();
    p.remove(QLatin1Char('"'));
    return p;
}

// Refusals decided on the text alone, before anything asks the file system: a stat of a UNC
// path already sends the user's credentials to that server, and a device never answers as a file.
bool isRefusedPathText(const QString& p) {
    const auto isSep = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    if (p.size() >= 2 && isSep(p.at(0)) && isSep(p.at(1))) return true; // UNC, \\.\ and \\?\ paths
    if (p.startsWith(QStringLiteral("\\??\\"))) return true;
    // A colon is a drive letter's only; anywhere else it names an alternate stream or a device.
    for (qsizetype i = 0; i < p.size(); ++i)
        if (p.at(i) == QLatin1Char(':') && !(i == 1 && p.at(0).isLetter())) return true;
    const QStringList parts = QString(p).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    return std::any_of(parts.begin(), parts.end(), platform::isWindowsDeviceName);
}

bool isInside(const QString& path, const QString& root, Qt::CaseSensitivity cs) {
    if (root.isEmpty()) return false;
    if (path.compare(root, cs) == 0) return true;
    const QString withSep = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(withSep, cs);
}

// Where a path really leads, links followed and every step named in full, so that a short alias
// (C:/PROGRA~1) cannot pass for a folder other than the one it names.
QString canonical(const QString& path) {
    const QString real = QFileInfo(path).canonicalFilePath();
    if (real.isEmpty()) return {};
    return QDir::fromNativeSeparators(
        QString::fromStdString(platform::longPathName(QDir::toNativeSeparators(real).toStdString())));
}

QString lowerSuffixOf(const QFileInfo& info) {
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// The local 8-bit code page. Where that is UTF-8 itself, GB18030 (a superset of GBK) stands in
// for the Chinese Windows code page, so tables saved by Excel there read the same here.
QString decodeLegacy(const QByteArray& bytes) {
    static const bool kLocalIsUtf8 = QString::fromLocal8Bit("\xE4\xB8\xAD") == QStringLiteral("中");
    if (!kLocalIsUtf8) return QString::fromLocal8Bit(bytes);
    QStringDecoder gb("GB18030");
    if (gb.isValid()) return gb.decode(bytes);
    return QString::fromLocal8Bit(bytes);
}

QString decodeText(const QByteArray& bytes) {
    if (bytes.isEmpty()) return {};
    if (bytes.size() >= 3 && bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    if (bytes.size() >= 2 && bytes.startsWith("\xFF\xFE")) {
        QStringDecoder utf16(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
        return utf16.decode(bytes.mid(2));
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    return decodeLegacy(bytes);
}

QJsonObject entryObject(const QFileInfo& info) {
    return QJsonObject{{QStringLiteral("name"), info.fileName()},
                       {QStringLiteral("path"), QDir::toNativeSeparators(info.absoluteFilePath())},
                       {QStringLiteral("isDir"), info.isDir()},
                       {QStringLiteral("ext"), lowerSuffixOf(info)},
                       {QStringLiteral("bytes"), static_cast<double>(info.isDir() ? 0 : info.size())}};
}

} // namespace

LocalFileScope LocalFileScope::forCurrentUser() {
    LocalFileScope scope;
    for (const auto location :
         {QStandardPaths::HomeLocation, QStandardPaths::DesktopLocation, QStandardPaths::DocumentsLocation,
          QStandardPaths::DownloadLocation, QStandardPaths::PicturesLocation}) {
        const QString dir = QStandardPaths::writableLocation(location);
        if (!dir.isEmpty() && !scope.allowedRoots.contains(dir)) scope.allowedRoots.append(dir);
    }
    QStringList drives;
    for (const QFileInfo& drive : QDir::drives())
        drives.append(drive.absoluteFilePath());
    for (const QString& root : driveLetterRoots(drives))
        if (!scope.allowedRoots.contains(root)) scope.allowedRoots.append(root);
    // The program's own files: the login session, tokens, logs and crash dumps live in the data
    // folder; diagnostics are staged, and the plug-in logs, in the temporary folder.
    scope.deniedRoots = {appDataDir(), QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation),
                         QStandardPaths::writableLocation(QStandardPaths::AppDataLocation),
                         QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
                         QDir::tempPath()};
    // The operating system's own folders wherever this installation put them: the blocked
    // prefixes name them on drive C only, and the system drive's root is open like any other.
    for (const char* name : {"SystemRoot", "windir", "ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"})
        scope.deniedRoots.append(qEnvironmentVariable(name));
    if (const QString programData = qEnvironmentVariable("ProgramData"); !programData.isEmpty())
        scope.deniedRoots.append(programData + QStringLiteral("/Microsoft"));
    scope.deniedRoots.removeAll(QString());
    return scope;
}

bool LocalFileScope::admits(const QString& path) const {
    const QString real = canonical(path);
    if (real.isEmpty()) return false;
    if (isBlockedSystemPath(real)) return false;
    for (const QString& denied : deniedRoots) {
        const QString d = canonical(denied);
        if (isInside(real, d.isEmpty() ? QDir::cleanPath(denied) : d, Qt::CaseInsensitive)) return false;
    }
    for (const QString& allowed : allowedRoots) {
        const QString root = canonical(allowed);
        if (root.isEmpty() || !isInside(real, root, Qt::CaseSensitive)) continue;
        // Hidden folders below the root hold other programs' settings and keys (AppData, .ssh).
        bool hidden = false;
        for (QFileInfo step(real); !hidden && step.absoluteFilePath().size() > root.size();
             step = QFileInfo(step.absolutePath()))
            hidden = step.isHidden() || step.fileName().startsWith(QLatin1Char('.'));
        if (!hidden) return true;
    }
    return false;
}

QStringList driveLetterRoots(const QStringList& driveRoots) {
    QStringList out;
    for (const QString& root : driveRoots) {
        const QString r = QString(root).replace(QLatin1Char('\\'), QLatin1Char('/'));
        const bool driveLetter = r.size() >= 2 && r.size() <= 3 && r[0].isLetter() &&
                                 r[1] == QLatin1Char(':') && (r.size() == 2 || r[2] == QLatin1Char('/'));
        if (!driveLetter) continue;
        out.append(r.left(2).toUpper() + QLatin1Char('/'));
    }
    return out;
}

bool isBlockedSystemPath(const QString& path) {
    static const QStringList kPrefixes = {QStringLiteral("c:/windows"),
                                          QStringLiteral("c:/program files"),
                                          QStringLiteral("c:/program files (x86)"),
                                          QStringLiteral("c:/programdata/microsoft"),
                                          QStringLiteral("/etc/"),
                                          QStringLiteral("/usr/"),
                                          QStringLiteral("/system/")};
    const QString p = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')).toLower();
    return std::any_of(kPrefixes.begin(), kPrefixes.end(),
                       [&](const QString& prefix) { return p.startsWith(prefix); });
}

bool isReadableTextSuffix(const QString& lowerSuffix) {
    static const QSet<QString> kSuffixes = {
        QStringLiteral("csv"),   QStringLiteral("tsv"), QStringLiteral("txt"), QStringLiteral("json"),
        QStringLiteral("jsonl"), QStringLiteral("md"),  QStringLiteral("xml"), QStringLiteral("yaml"),
        QStringLiteral("yml"),   QStringLiteral("ini"), QStringLiteral("log")};
    return kSuffixes.contains(lowerSuffix);
}

QStringList splitDelimitedLine(const QString& line, QChar separator) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"') && field.isEmpty()) {
            quoted = true;
        } else if (c == separator) {
            fields.append(field.trimmed());
            field.clear();
        } else {
            field += c;
        }
    }
    fields.append(field.trimmed());
    return fields;
}

QJsonObject parseDelimitedTable(const QString& text, QChar separator, int rowLimit) {
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines;
    for (const QString& line : normalised.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) lines.append(line);

    const QString format = separator == QLatin1Char('\t') ? QStringLiteral("tsv") : QStringLiteral("csv");
    QJsonObject result{{QStringLiteral("ok"), true}, {QStringLiteral("format"), format}};
    if (lines.isEmpty()) {
        result.insert(QStringLiteral("headers"), QJsonArray());
        result.insert(QStringLiteral("totalRows"), 0);
        result.insert(QStringLiteral("rows"), QJsonArray());
        return result;
    }

    const QStringList headers = splitDelimitedLine(lines.first(), separator);
    const qsizetype totalRows = lines.size() - 1;
    const int limit = std::clamp(rowLimit, 1, 500);
    const qsizetype returned = std::min<qsizetype>(limit, totalRows);
    QStringList keys;
    for (qsizetype j = 0; j < headers.size(); ++j)
        keys.append(headers.at(j).isEmpty() ? QStringLiteral("col_%1").arg(j + 1) : headers.at(j));
    QJsonArray rows;
    for (qsizetype r = 1; r <= returned; ++r) {
        const QStringList fields = splitDelimitedLine(lines.at(r), separator);
        QJsonObject row;
        for (qsizetype j = 0; j < keys.size(); ++j)
            row.insert(keys.at(j), j < fields.size() ? fields.at(j) : QString());
        rows.append(row);
    }
    result.insert(QStringLiteral("headers"), QJsonArray::fromStringList(headers));
    result.insert(QStringLiteral("totalRows"), static_cast<double>(totalRows));
    result.insert(QStringLiteral("returnedRows"), static_cast<double>(returned));
    result.insert(QStringLiteral("truncated"), limit < totalRows);
    result.insert(QStringLiteral("rows"), rows);
    return result;
}

QJsonObject listLocalDir(const QString& dirPath, const QString& extFilter, int maxEntries,
                         const LocalFileScope& scope) {
    const QString path = cleanedPath(dirPath);
    if (path.isEmpty()) return failure(QStringLiteral("目录路径不能为空"));
    if (isRefusedPathText(path)) return failure(kListBlocked);
    const QFileInfo info(path);
    if (!info.isDir()) return failure(QStringLiteral("目录不存在：%1").arg(path));
    if (isBlockedSystemPath(QDir::cleanPath(info.absoluteFilePath())) || !scope.admits(path))
        return failure(kListBlocked);

    QStringList nameFilters;
    const QString filter = extFilter.trimmed().toLower();
    if (!filter.isEmpty()) {
        for (QString piece : filter.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            piece = piece.trimmed();
            if (piece.startsWith(QLatin1Char('.')))
                nameFilters.append(QLatin1Char('*') + piece);
            else if (piece.startsWith(QLatin1Char('*')))
                nameFilters.append(piece);
            else
                nameFilters.append(QStringLiteral("*.") + piece);
        }
    }

    // The folder as it really is: what is listed is what the scope admitted, not a link to it.
    QDir dir(canonical(path));
    // A folder the system will not open lists as no entries at all, which the model would take
    // for an empty folder and act on; it is told the folder could not be read instead.
    std::error_code openError;
    std::filesystem::directory_iterator opened(QFile(dir.absolutePath()).filesystemFileName(), openError);
    if (openError)
        return failure(QStringLiteral("无法读取目录：%1，请检查该文件夹的访问权限后重试").arg(path));
    QDir::Filters filters = QDir::NoDotAndDotDot | QDir::Files;
    if (nameFilters.isEmpty()) filters |= QDir::Dirs;
    dir.setFilter(filters);
    dir.setNameFilters(nameFilters);
    dir.setSorting(QDir::Unsorted);
    QFileInfoList found = dir.entryInfoList();
    // What the tools would refuse to open is not shown either: links out of the scope, the
    // program's own data folder. The folder itself is admitted, so a plain entry in it needs
    // only the cheap tests; a link is judged by where it leads.
    QStringList denied;
    for (const QString& d : scope.deniedRoots) {
        const QString c = canonical(d);
        denied.append(c.isEmpty() ? QDir::cleanPath(d) : c);
    }
    const auto refused = [&](const QFileInfo& e) {
        if (e.isSymLink() || e.isJunction()) return !scope.admits(e.absoluteFilePath());
        const QString p = e.absoluteFilePath();
        return isBlockedSystemPath(p) || std::any_of(denied.begin(), denied.end(), [&](const QString& d) {
                   return isInside(p, d, Qt::CaseInsensitive);
               });
    };
    found.erase(std::remove_if(found.begin(), found.end(), refused), found.end());
    std::sort(found.begin(), found.end(), [](const QFileInfo& a, const QFileInfo& b) {
        return QString::compare(a.fileName(), b.fileName(), Qt::CaseSensitive) < 0;
    });

    const int limit = std::clamp(maxEntries, 1, 200);
    QJsonArray entries;
    for (qsizetype i = 0; i < found.size() && i < limit; ++i)
        entries.append(entryObject(found.at(i)));
    return QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("dirPath"), QDir::toNativeSeparators(dir.absolutePath())},
                       {QStringLiteral("totalCount"), static_cast<double>(found.size())},
                       {QStringLiteral("truncated"), limit < found.size()},
                       {QStringLiteral("entries"), entries}};
}

QJsonObject readLocalFile(const QString& filePath, int maxRows, int maxChars, const LocalFileScope& scope) {
    const QString path = cleanedPath(filePath);
    if (path.isEmpty()) return failure(QStringLiteral("文件路径不能为空"));
    if (isRefusedPathText(path)) return failure(kReadBlocked);
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return failure(QStringLiteral("文件不存在：%1").arg(path));
    if (isBlockedSystemPath(QDir::cleanPath(info.absoluteFilePath())) || !scope.admits(path))
        return failure(kReadBlocked);

    // Judged and opened as the file it really is, so the name of a link cannot pass for a suffix.
    const QFileInfo real(canonical(path));
    const QString suffix = lowerSuffixOf(real);
    if (!isReadableTextSuffix(suffix) || !isReadableTextSuffix(lowerSuffixOf(info)))
        return failure(QStringLiteral("暂不支持直接读取 .%1 文件（支持 csv / tsv / json / txt / md "
                                      "等纯文本数据文件）")
                           .arg(isReadableTextSuffix(suffix) ? lowerSuffixOf(info) : suffix));
    if (real.size() > kMaxReadBytes) return failure(QStringLiteral("文件超过 8MB 限制，请拆分后再读取"));

    QFile file(real.absoluteFilePath());
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("无法打开文件：%1").arg(file.errorString()));
    // Read no more than the limit allows even if the file grew since it was measured.
    const QByteArray bytes = file.read(kMaxReadBytes + 1);
    if (bytes.size() > kMaxReadBytes) return failure(QStringLiteral("文件超过 8MB 限制，请拆分后再读取"));
    const QString text = decodeText(bytes);

    const QJsonValue fileName = real.fileName();
    const QJsonValue fileBytes = static_cast<double>(bytes.size());
    if (suffix == QLatin1String("csv") || suffix == QLatin1String("tsv")) {
        QJsonObject table = parseDelimitedTable(
            text, suffix == QLatin1String("tsv") ? QLatin1Char('\t') : QLatin1Char(','), maxRows);
        table.insert(QStringLiteral("fileName"), fileName);
        table.insert(QStringLiteral("fileBytes"), fileBytes);
        return table;
    }
    // The model sees at most this many characters of a file, whatever its format.
    const int charLimit = std::clamp(maxChars, 256, 32000);
    if (suffix == QLatin1String("json")) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
        const auto compactSize = [](const QJsonValue& v) {
            return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact)).size() - 2;
        };
        // An object larger than the limit goes out as cut text, like any other text file.
        const bool fits = doc.isArray() || (doc.isObject() && compactSize(doc.object()) <= charLimit);
        if (error.error == QJsonParseError::NoError && fits) {
            QJsonObject result{{QStringLiteral("ok"), true},
                               {QStringLiteral("format"), QStringLiteral("json")},
                               {QStringLiteral("fileName"), fileName},
                               {QStringLiteral("fileBytes"), fileBytes}};
            if (doc.isObject()) {
                result.insert(QStringLiteral("data"), doc.object());
            } else {
                const QJsonArray all = doc.array();
                const int limit = std::clamp(maxRows, 1, 500);
                // Items are taken while they fit in the character limit too (the first one
                // always: an array never comes back empty when it has items).
                QJsonArray items;
                qsizetype chars = 2;
                for (qsizetype i = 0; i < all.size() && i < limit; ++i) {
                    chars += compactSize(all.at(i)) + (i > 0 ? 1 : 0);
                    if (i > 0 && chars > charLimit) break;
                    items.append(all.at(i));
                }
                result.insert(QStringLiteral("data"), items);
                result.insert(QStringLiteral("totalItems"), static_cast<double>(all.size()));
                result.insert(QStringLiteral("truncated"), items.size() < all.size());
            }
            return result;
        }
    }
    return QJsonObject{{QStringLiteral("ok"), true},
                       {QStringLiteral("format"), suffix},
                       {QStringLiteral("fileName"), fileName},
                       {QStringLiteral("fileBytes"), fileBytes},
                       {QStringLiteral("truncated"), charLimit < text.size()},
                       {QStringLiteral("content"), leftWholeCharacters(text, charLimit)}};
}

} // namespace tesk::desktop

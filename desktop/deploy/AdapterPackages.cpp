/*
 * Decides which plug-in package fits an Illustrator install and reads facts from package files.
 * The install's executable gives a major version; without one, the release is looked for in the
 * name text. The package name found is then searched for in folders relative to the program and to
 * the current directory. The marker and digest readers load the whole file into memory, and a file
 * that cannot be opened gives empty results instead of an error.
 */
#include "deploy/AdapterPackages.h"

#include "platform/AdobeHostSystem.h"
#include "platform/FileDigest.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace tesk::desktop {

namespace {

// The list the build writes beside the packages: "<digest>  <file name>" per line.
constexpr const char* kPackageListName = "TeskHostBridge-packages.sha256";

QString nativeAbsolute(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The install folder behind a plug-ins folder, an install folder or a file inside one.
QString installFolderOf(const QString& given) {
    const QString path = given.trimmed();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) return {};
    QDir dir = info.isDir() ? QDir(info.absoluteFilePath()) : info.absoluteDir();
    // A plug-ins folder stands directly in the install folder, so one step up is enough, whatever
    // the case of its name.
    if (dir.dirName().compare(QStringLiteral("Plug-ins"), Qt::CaseInsensitive) == 0) {
        dir.cdUp();
        return dir.absolutePath();
    }
    if (info.isDir()) return dir.absolutePath();
    // A file is followed upwards, its own folder first, for at most five folders. From Support
    // Files/Contents/Windows/Illustrator.exe the fourth test reaches the install folder, provided
    // no lower folder holds a Plug-ins folder of its own.
    for (int tested = 0; tested < 5; ++tested) {
        if (QFileInfo::exists(
                dir.filePath(QStringLiteral("Support Files/Contents/Windows/Illustrator.exe"))) ||
            QFileInfo::exists(dir.filePath(QStringLiteral("Plug-ins"))))
            return dir.absolutePath();
        if (!dir.cdUp()) break;
    }
    return dir.absolutePath();
}

// Joins the path as given with the resolved folder, so a release year in either of them can decide
// the package.
QString nameTextFor(const QString& given, const QString& installDir) {
    return installDir.isEmpty() ? given.trimmed() : given.trimmed() + QLatin1Char(' ') + installDir;
}

} // namespace

bool isLegacyIllustrator(const QString& text) {
    // The characters required on both sides keep a match from lying inside a longer word or
    // number: "Illustrator CS6" and "Illustrator_2015" match, "docs6" and "20155" do not.
    static const QRegularExpression cs(QStringLiteral("(?:^|[^a-z0-9])cs[1-6](?:[^a-z0-9]|$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression years(QStringLiteral("(?:^|[^0-9])201[2-6](?:[^0-9]|$)"));
    const QString t = text.trimmed();
    if (t.isEmpty()) return false;
    return cs.match(t).hasMatch() || years.match(t).hasMatch();
}

QString illustratorExeForInstall(const QString& installDir) {
    const QString dir = installDir.trimmed();
    if (dir.isEmpty()) return {};
    // The nested place is tried first and wins when both hold an executable.
    for (const char* sub : {"Support Files/Contents/Windows/Illustrator.exe", "Illustrator.exe"}) {
        const QString candidate = QDir(dir).filePath(QString::fromLatin1(sub));
        if (QFileInfo::exists(candidate)) return nativeAbsolute(candidate);
    }
    return {};
}

unsigned fileMajorVersion(const QString& path) {
    const QString p = path.trimmed();
    if (p.isEmpty() || !QFileInfo::exists(p)) return 0;
    return platform::fileMajorVersion(QDir::toNativeSeparators(p).toStdString()) & 0xFFFFu;
}

// A file version above zero decides alone; the name text counts only when no version could be
// read. The outputs are cleared first, so a refusal leaves package and label empty, while
// majorVersion still receives the version found.
bool resolveAdapterPackage(const QString& installDir, const QString& nameText, QString* packageFile,
                           QString* label, unsigned* majorVersion) {
    if (packageFile) packageFile->clear();
    if (label) label->clear();
    auto set = [&](const QString& file, const QString& text) {
        if (packageFile) *packageFile = file;
        if (label) *label = text;
        return true;
    };
    const QString exe = illustratorExeForInstall(installDir);
    unsigned major = 0;
    if (!exe.isEmpty()) major = fileMajorVersion(exe);
    if (majorVersion) *majorVersion = major;
    if (major >= 1 && major <= 20) return false;
    if (major >= 21 && major <= 30) {
        // Major 21 gives 2017, 29 gives 2025 and 30 gives 2026, which also names the package file.
        const unsigned year = major + 1996;
        return set(QStringLiteral("TeskHostBridge-ai%1.aip").arg(year),
                   QStringLiteral("AI %1 原生底座 (v%2)").arg(year).arg(major));
    }
    if (major >= 31)
        return set(QStringLiteral("TeskHostBridge-ai2027.aip"),
                   QStringLiteral("AI 2027+ 原生底座 (v%1)").arg(major));

    // Must come before the search for years: a name with 2015 alone would otherwise reach the
    // default at the end and count as supported.
    if (isLegacyIllustrator(nameText)) return false;
    for (const char* y : {"2027", "2028", "2029", "2030"})
        if (nameText.contains(QLatin1String(y)))
            return set(QStringLiteral("TeskHostBridge-ai2027.aip"), QStringLiteral("AI 2027+ 原生底座"));
    // Counts down, so the newest year wins: a text with both 2022 and 2024 gets the 2024 package.
    for (int year = 2026; year >= 2017; --year)
        if (nameText.contains(QString::number(year)))
            return set(QStringLiteral("TeskHostBridge-ai%1.aip").arg(year),
                       QStringLiteral("AI %1 原生底座").arg(year));
    // A name without a known year still counts as supported and gets the 2025 package.
    return set(QStringLiteral("TeskHostBridge-ai2025.aip"), QStringLiteral("AI 原生底座 (默认 2025)"));
}

// A folder that does not exist yields an empty install folder, so the given text alone decides;
// without a legacy name in it the answer is false and the version 0.
bool isLegacyPluginsFolder(const QString& folder, unsigned* majorVersion) {
    const QString install = installFolderOf(folder);
    unsigned major = 0;
    const bool supported =
        resolveAdapterPackage(install, nameTextFor(folder, install), nullptr, nullptr, &major);
    if (majorVersion) *majorVersion = major;
    return !supported;
}

QString packagePathForHost(const QString& folder) {
    const QString install = installFolderOf(folder);
    QString file;
    if (!resolveAdapterPackage(install, nameTextFor(folder, install), &file) || file.isEmpty()) return {};
    return findAdapterPackage(file);
}

QString findAdapterPackage(const QString& packageFile) {
    if (packageFile.isEmpty()) return {};
    const QDir app(QCoreApplication::applicationDirPath());
    // Order matters, as the first existing file wins: the adapters folder beside the program, the
    // program's own folder, then the dist folders.
    const QStringList candidates = {
        app.filePath(QStringLiteral("adapters/") + packageFile),
        app.filePath(packageFile),
        app.filePath(QStringLiteral("../../../../dist/win-x64/") + packageFile),
        app.filePath(QStringLiteral("../../../dist/win-x64/") + packageFile),
        QDir::current().filePath(QStringLiteral("dist/win-x64/") + packageFile),
    };
    for (const QString& c : candidates)
        if (QFileInfo::exists(c)) return QDir::toNativeSeparators(QFileInfo(c).absoluteFilePath());
    return {};
}

namespace {

QString markerIn(const QByteArray& bytes) {
    static const QByteArray marker = QByteArrayLiteral("TeskHostBridgeVersion=");
    const qsizetype at = bytes.indexOf(marker);
    if (at < 0) return {};
    QString out;
    // Stops at the first character outside the allowed set, after 24 characters or at the end of
    // the data: "TeskHostBridgeVersion=1.4.2" followed by a zero byte gives 1.4.2.
    for (qsizetype i = at + marker.size(); i < bytes.size() && out.size() < 24; ++i) {
        const char c = bytes[i];
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '-' || c == '.';
        if (!allowed) break;
        out.append(QLatin1Char(c));
    }
    return out;
}

} // namespace

QString readAdapterVersionMarker(const QString& path) {
    if (path.isEmpty()) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return markerIn(file.readAll());
}

AdapterFileFacts readAdapterFile(const QString& path) {
    if (path.isEmpty()) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    // A read that broke off would give the digest of a part of the file, so marker and digest both
    // stay empty.
    if (file.error() != QFileDevice::NoError) return {};
    return {markerIn(bytes),
            QString::fromStdString(platform::sha256Hex(bytes.constData(), std::size_t(bytes.size())))};
}

QString sha256OfFile(const QString& path) {
    if (path.isEmpty()) return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) return {};
    return QString::fromStdString(platform::sha256Hex(bytes.constData(), std::size_t(bytes.size())));
}

QString listedPackageDigest(const QString& packagePath) {
    const QFileInfo info(packagePath);
    QFile list(info.absoluteDir().filePath(QString::fromLatin1(kPackageListName)));
    if (!list.open(QIODevice::ReadOnly | QIODevice::Text)) return {};
    while (!list.atEnd()) {
        const QString line = QString::fromUtf8(list.readLine()).trimmed();
        const qsizetype blank = line.indexOf(QLatin1Char(' '));
        // Skips empty lines and lines with a single word. The line is trimmed, so a blank cannot
        // stand at its start.
        if (blank <= 0) continue;
        QString name = line.mid(blank).trimmed();
        // The sha256sum format marks files read in binary mode with an asterisk before the name.
        if (name.startsWith(QLatin1Char('*'))) name.remove(0, 1);
        // Lower case, to compare directly with what sha256OfFile returns.
        if (name.compare(info.fileName(), Qt::CaseInsensitive) == 0) return line.left(blank).toLower();
    }
    return {};
}

} // namespace tesk::desktop

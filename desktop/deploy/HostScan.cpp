/*
 * Builds one record per supported Adobe install found on the machine. Candidate folders come from
 * fixed Adobe directories, registry values and the running Illustrator, and all of them pass
 * through one duplicate filter. Registry values and the process path are first turned into an
 * install folder by climbing from the file or folder they name. Once the candidates are complete,
 * each is classified and its installed plug-in compared with the packaged one, and folders of no
 * supported kind are dropped. Records keep the order in which the folders were first met.
 */
#include "deploy/HostScan.h"

#include "deploy/AdapterPackages.h"
#include "platform/AdobeHostSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QVariantMap>

Q_LOGGING_CATEGORY(lcHostScan, "tesk.deploy.scan")

namespace tesk::desktop {

namespace {

QString local(const QString& windowsPath) {
    return QString::fromStdString(platform::localPathOf(windowsPath.toStdString()));
}

QString reg(const char* key, const char* value) {
    return QString::fromStdString(platform::registryString(key, value)).trimmed();
}

// Tidies the path as text only: "." and ".." parts go, but symbolic links are not followed, so a
// link and its target remain two different folders.
QString cleanAbsolute(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Sets keep to false on each rejecting return, so the caller tests that flag and not the map. The
// version and running flag passed in affect Illustrator records only.
QVariantMap describe(const QString& dir, const QString& runningAdapterVersion, bool hostRunning, bool* keep) {
    *keep = false;
    const QString name = QFileInfo(dir).fileName();
    const QString exe = illustratorExeForInstall(dir);
    QString type, sub, packageFile, label;
    unsigned major = 0;
    // Finding the executable is enough, so a renamed install folder still counts as Illustrator.
    // An Illustrator with no matching adapter package is rejected here and yields no record.
    if (name.contains(QStringLiteral("Illustrator"), Qt::CaseInsensitive) || !exe.isEmpty()) {
        if (!resolveAdapterPackage(dir, name + QLatin1Char(' ') + dir, &packageFile, &label, &major))
            return {};
        type = QStringLiteral("illustrator");
        sub = QStringLiteral("Plug-ins");
    } else if (name.contains(QStringLiteral("Photoshop"), Qt::CaseInsensitive)) {
        type = QStringLiteral("photoshop");
        sub = QStringLiteral("Plug-ins");
    } else if (name.contains(QStringLiteral("After Effects"), Qt::CaseInsensitive)) {
        type = QStringLiteral("after-effects");
        sub = QStringLiteral("Support Files/Plug-ins");
    } else {
        return {};
    }
    *keep = true;
    const bool illustrator = type == QStringLiteral("illustrator");
    const QString plugins = QDir(dir).filePath(sub);
    const QString installed = QDir(plugins).filePath(QString::fromLatin1(kInstalledAdapterName));
    // Photoshop and After Effects leave packageFile empty, so they have no package and can report
    // neither an update nor a restart.
    const QString packagePath = packageFile.isEmpty() ? QString() : findAdapterPackage(packageFile);
    const bool adapterInstalled = QFileInfo::exists(installed);
    // Each file is read once for both its marker and its digest.
    const AdapterFileFacts mine = adapterInstalled ? readAdapterFile(installed) : AdapterFileFacts{};
    const AdapterFileFacts shipped =
        packagePath.isEmpty() ? AdapterFileFacts{} : readAdapterFile(packagePath);
    const QString installedVersion = mine.version;
    const QString packageVersion = shipped.version;

    bool updateAvailable = false, needsRestart = false;
    // Digests decide, not version texts, so a rebuilt package with an unchanged version still
    // counts as an update. An empty digest on either side means no comparison is possible and no
    // update is claimed.
    const bool differ = adapterInstalled && !packagePath.isEmpty() && !mine.sha256.isEmpty() &&
                        !shipped.sha256.isEmpty() && mine.sha256 != shipped.sha256;
    // A restart is suggested only when no update is pending. If the connected plug-in reports 1.2
    // while the file on disk says 1.3, the host still runs the old one and must be restarted to
    // load the new.
    if (differ)
        updateAvailable = true;
    else
        needsRestart = illustrator && !runningAdapterVersion.isEmpty() && !installedVersion.isEmpty() &&
                       runningAdapterVersion != installedVersion;

    QVariantMap r;
    r.insert(QStringLiteral("name"), name);
    r.insert(QStringLiteral("hostType"), type);
    r.insert(QStringLiteral("installPath"), native(dir));
    r.insert(QStringLiteral("pluginsPath"), native(plugins));
    r.insert(QStringLiteral("pluginsDirExists"), QFileInfo::exists(plugins));
    r.insert(QStringLiteral("adapterInstalled"), adapterInstalled);
    r.insert(QStringLiteral("installedVersion"), installedVersion);
    r.insert(QStringLiteral("packageVersion"), packageVersion);
    r.insert(QStringLiteral("updateAvailable"), updateAvailable);
    r.insert(QStringLiteral("needsRestart"), needsRestart);
    // The running flag is machine-wide: with two Illustrators installed and one open, both records
    // say true.
    r.insert(QStringLiteral("hostRunning"), illustrator && hostRunning);
    r.insert(QStringLiteral("sdkLabel"), label);
    r.insert(QStringLiteral("majorVersion"), static_cast<int>(major));
    r.insert(QStringLiteral("packageFile"), packageFile);
    r.insert(QStringLiteral("packagePath"), packagePath);
    r.insert(QStringLiteral("packageAvailable"), !packagePath.isEmpty());
    r.insert(QStringLiteral("executablePath"), illustrator ? exe : QString());
    return r;
}

} // namespace

QString installDirFromRegistryValue(const QString& value) {
    QString text = value.trimmed();
    // For a quoted value only the text between the quotes is kept, which also drops an icon index
    // after the closing quote.
    if (text.startsWith(QLatin1Char('"')) && text.size() > 1) {
        const qsizetype close = text.indexOf(QLatin1Char('"'), 1);
        if (close > 1) text = text.mid(1, close - 1);
    }
    text = text.trimmed();
    // An ending such as ",0" is cut only when what follows the last comma is a whole number, so a
    // folder name like "Adobe, Inc" stays intact.
    const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
    if (comma > 0) {
        bool ok = false;
        text.mid(comma + 1).trimmed().toInt(&ok);
        if (ok) text = text.left(comma).trimmed();
    }
    if (text.isEmpty()) return {};
    const QString path = local(text);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists()) return {};
    QDir dir = info.isDir() ? QDir(info.absoluteFilePath()) : info.absoluteDir();
    QString fallback;
    // Tests the starting folder and up to four parents. From Support
    // Files/Contents/Windows/Illustrator.exe the start is Windows, and the install folder is
    // reached on the fourth test.
    for (int tested = 0; tested < 5; ++tested) {
        const bool plugins = QFileInfo::exists(dir.filePath(QStringLiteral("Plug-ins")));
        if (plugins &&
            QFileInfo::exists(dir.filePath(QStringLiteral("Support Files/Contents/Windows/Illustrator.exe"))))
            return dir.absolutePath();
        // A folder with Plug-ins but without the executable is remembered, nearest first, and used
        // only if no higher folder has both.
        if (plugins && fallback.isEmpty()) fallback = dir.absolutePath();
        if (dir.isRoot() || !dir.cdUp()) break;
    }
    return fallback;
}

// Paths that are blank or not existing folders are dropped silently, so callers can pass raw
// results, including the empty one from a failed lookup.
void dedupeInstallDirs(InstallCandidates& candidates, const QString& path) {
    const QString p = path.trimmed();
    if (p.isEmpty() || !QFileInfo(p).isDir()) return;
    const QString clean = cleanAbsolute(p);
    const QString key = clean.toLower();
    if (candidates.seen.contains(key)) return;
    candidates.seen.insert(key);
    candidates.dirs.append(clean);
}

QString runningIllustratorPath() {
    const auto snapshot = platform::processSnapshot();
    if (!snapshot) return {};
    QString fallback;
    for (const platform::ProcessEntry& p : *snapshot) {
        if (QString::fromStdString(p.exeName).compare(QStringLiteral("Illustrator.exe"),
                                                      Qt::CaseInsensitive) != 0)
            continue;
        // Without an image path the version can't be checked, so the bare name is held back while
        // the search goes on for a process whose path is known.
        if (p.imagePath.empty()) {
            fallback = QStringLiteral("Illustrator.exe");
            continue;
        }
        const QString path = native(QString::fromStdString(p.imagePath));
        const unsigned major = fileMajorVersion(path);
        // Major versions 1 to 20 are skipped and 21 is accepted. With 0 the number gives no
        // answer, so the legacy test on the path decides.
        if ((major >= 1 && major <= 20) || (major == 0 && isLegacyIllustrator(path))) continue;
        return path;
    }
    return fallback;
}

QVariantList scanAdobeHosts(const QString& runningAdapterVersion) {
    std::string why;
    // Where the host system is unavailable the reason is logged and the list is empty, which
    // callers can't tell from a scan that found nothing.
    if (!platform::adobeHostSystemAvailable(&why)) {
        qCInfo(lcHostScan).noquote() << "no Adobe installs scanned:" << QString::fromStdString(why);
        return {};
    }
    // The bare-name result counts as running too, even though it leads to no known folder.
    const bool hostRunning = !runningIllustratorPath().isEmpty();
    InstallCandidates candidates;
    auto addChildren = [&](const char* folder) {
        const QString dir = local(QString::fromLatin1(folder));
        if (dir.isEmpty() || !QFileInfo(dir).isDir()) return;
        const QDir d(dir);
        for (const QString& child : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            dedupeInstallDirs(candidates, d.absoluteFilePath(child));
    };
    // Only direct subfolders of these are candidates. Being added first, their spelling of a path
    // wins over the registry's.
    for (const char* f : {"C:/Program Files/Adobe", "D:/Program Files/Adobe", "E:/Program Files/Adobe",
                          "F:/Program Files/Adobe", "G:/Program Files/Adobe", "H:/Program Files/Adobe",
                          "C:/Adobe", "D:/Adobe", "E:/Adobe", "F:/Adobe", "G:/Adobe"})
        addChildren(f);
    auto addValue = [&](const QString& v) {
        if (!v.isEmpty()) dedupeInstallDirs(candidates, installDirFromRegistryValue(v));
    };
    // In App Paths the default value names the executable and Path its folder. Both usually lead
    // to the same install, which the duplicate filter then merges.
    for (const char* key :
         {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Illustrator.exe",
          "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Illustrator.exe"}) {
        addValue(reg(key, ""));
        addValue(reg(key, "Path"));
    }
    const std::string illustratorKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Adobe\\Illustrator";
    for (const std::string& sub : platform::registrySubkeys(illustratorKey))
        addValue(
            QString::fromStdString(platform::registryString(illustratorKey + "\\" + sub, "ApplicationPath"))
                .trimmed());
    // The WOW6432Node branch lists 32-bit programs on 64-bit Windows, and the current-user branch
    // those installed for one user.
    for (const std::string root :
         {"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
          "HKEY_LOCAL_MACHINE\\SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall",
          "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"}) {
        for (const std::string& sub : platform::registrySubkeys(root)) {
            const std::string key = root + "\\" + sub;
            if (!QString::fromStdString(platform::registryString(key, "DisplayName"))
                     .contains(QStringLiteral("Illustrator"), Qt::CaseInsensitive))
                continue;
            // Either value may be blank, so both are tried; DisplayIcon is the one likely to carry
            // an icon index.
            addValue(QString::fromStdString(platform::registryString(key, "InstallLocation")).trimmed());
            addValue(QString::fromStdString(platform::registryString(key, "DisplayIcon")).trimmed());
        }
    }
    // Added last, this catches an open Illustrator in a folder that neither the fixed directories
    // nor the registry mention.
    const QString running = runningIllustratorPath();
    if (!running.isEmpty()) dedupeInstallDirs(candidates, installDirFromRegistryValue(running));

    QVariantList records;
    for (const QString& dir : candidates.dirs) {
        bool keep = false;
        const QVariantMap record = describe(dir, runningAdapterVersion, hostRunning, &keep);
        if (keep) records.append(record);
    }
    return records;
}

} // namespace tesk::desktop

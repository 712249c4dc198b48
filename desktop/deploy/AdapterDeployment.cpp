/*
 * Installs, updates and removes the adapter plug-in in Adobe hosts' plug-ins folders, for one
 * host, for a hand-picked folder, in bulk or at start-up. Install paths compare the package's
 * SHA-256 with the listed digest, then copy through copyVerified on the calling thread. Except at
 * start-up, a failed direct operation goes to an elevated process, whose detached waiter thread
 * inspects the disk and posts the outcome back through Liveness. The deploying_ flag is raised
 * before the direct attempt and stays up until an outcome is published, so a second request
 * meanwhile is turned away. What the hosts look like comes from the owner's hooks, refreshed by
 * rescan.
 */
#include "deploy/AdapterDeployment.h"

#include "deploy/AdapterPackages.h"
#include "platform/AdobeHostSystem.h"
#include "platform/FileOps.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QVariantMap>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace tesk::desktop {

// A waiter posts its result only while the deployment lives: the destructor clears target under
// the lock, and a result queued before that is dropped by Qt with the object.
struct AdapterDeployment::Liveness {
    std::mutex mutex;
    AdapterDeployment* target = nullptr;

    // Runs on a waiter thread. The lock is held across the test and the queueing, so the
    // destructor cannot finish between them, and the queued connection makes fn run later in the
    // event loop of the target's own thread, where touching its members needs no lock.
    template <typename Fn> void post(Fn fn) {
        std::lock_guard lock(mutex);
        if (target) QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
    }
};

namespace {

// Shared by the whole process rather than by one deployment, because a detached waiter may outlive
// the object that started it.
std::atomic<int> gActiveWaiters{0};

// Counts a waiter thread from its start until its result is posted (or dropped).
struct WaiterCount {
    WaiterCount() { gActiveWaiters.fetch_add(1); }
    ~WaiterCount() { gActiveWaiters.fetch_sub(1); }
    WaiterCount(const WaiterCount&) = delete;
    WaiterCount& operator=(const WaiterCount&) = delete;
};

// Shown by both installForHost and bulk when a package's digest is absent from the list or differs
// from it.
const QString kPackageRefused =
    QStringLiteral("底座安装包校验失败：与本版本随附的清单不符，请重新安装岚舟胶囊后再部署");

// Produces what the platform functions take here: native separators, then UTF-8, since that is the
// encoding toStdString uses. Non-ASCII folder names therefore survive the conversion.
std::string nativeUtf8(const QString& path) {
    return QDir::toNativeSeparators(path).toStdString();
}

// Judges by the display name alone, ignoring case, so "adobe illustrator 2024" matches. The result
// decides whether a running Illustrator blocks an operation.
bool hostIsIllustrator(const QString& hostName) {
    return hostName.contains(QStringLiteral("Illustrator"), Qt::CaseInsensitive);
}

// A major of 0 stands for an unknown version and leaves the version out; 20 puts " (v20)" after
// the product name.
QString legacyMessage(unsigned major) {
    const QString version = major > 0 ? QStringLiteral(" (v%1)").arg(major) : QString();
    return QStringLiteral("暂不支持旧版 Adobe Illustrator%1（仅支持 CC 2017 / v21 "
                          "及以上版本），已跳过安装以避免启动报错")
        .arg(version);
}

} // namespace

AdapterDeployment::AdapterDeployment(Hooks hooks, QObject* parent)
    : QObject(parent), hooks_(std::move(hooks)), liveness_(std::make_shared<Liveness>()) {
    // Set in the body and cleared in the destructor; waiters hold their own shared_ptr to the
    // Liveness, so its mutex stays valid after this object is gone.
    liveness_->target = this;
}

AdapterDeployment::~AdapterDeployment() {
    // Waits for a post in progress to finish queueing. From here on, later posts find a null
    // target and do nothing.
    std::lock_guard lock(liveness_->mutex);
    liveness_->target = nullptr;
}

int AdapterDeployment::activeWaiters() {
    return gActiveWaiters.load();
}

QString AdapterDeployment::program() const {
    return QDir::toNativeSeparators(hooks_.fileModeProgram.isEmpty() ? QCoreApplication::applicationFilePath()
                                                                     : hooks_.fileModeProgram);
}

// All three fields are set before the signal, so a slot that reads deploying(), status() and
// isError() sees one consistent state.
void AdapterDeployment::publish(bool deploying, const QString& status, bool isError) {
    deploying_ = deploying;
    status_ = status;
    isError_ = isError;
    emit changed();
}

// The state is published before the toast, so whatever the toast hook triggers already sees the
// new status. Hooks are optional, hence the test before the call.
void AdapterDeployment::publishAndToast(bool deploying, const QString& status, bool isError) {
    publish(deploying, status, isError);
    if (hooks_.toast) hooks_.toast(status, isError);
}

// Turns C:\a b\x.aip into "C:\a b\x.aip" with the quotes included, so a path with spaces stays one
// argument. Backslashes pass through unchanged; callers hand in paths of files, not folders with a
// trailing separator.
QString AdapterDeployment::quoteCommandLineArgument(const QString& path) {
    QString quoted = path;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Works on the calling thread and returns only when the target has been replaced or the attempt
// given up. Callers in this class test only for Copied, so InUse and Failed lead them the same
// way.
AdapterDeployment::CopyResult AdapterDeployment::copyVerified(const QString& source, const QString& target,
                                                              const QString& expectedHash) {
    const QFileInfo targetInfo(target);
    const QString folder = targetInfo.absolutePath();
    // Tested before anything is created, so a protected folder fails early and the caller can move
    // on to the elevated route.
    if (!platform::folderWritable(nativeUtf8(folder))) return CopyResult::Failed;
    // Named and swept as the elevated file mode's copies are: what a killed copy of either left
    // goes once its process has ended. Copies run one at a time, so one name per process serves.
    const std::string nativeTarget = nativeUtf8(targetInfo.absoluteFilePath());
    platform::removeAbandonedParts(nativeTarget);
    const QString temp = QString::fromStdString(platform::partFileFor(nativeTarget));
    QFile in(source);
    QFile out(temp);
    if (!in.open(QIODevice::ReadOnly)) return CopyResult::Failed;
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) return CopyResult::Failed;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    bool ok = true;
    // Copies in pieces of 256 KiB, so a large package is not held in memory whole. Either a read
    // error or a short write ends the loop through ok.
    while (ok && !in.atEnd()) {
        const QByteArray chunk = in.read(256 * 1024);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) ok = false;
        hash.addData(chunk);
        if (out.write(chunk) != chunk.size()) ok = false;
    }
    // Qt buffers writes, so an error such as a full disk may appear only here. The file must also
    // be closed before it is read back for its hash and moved over the target, because an open
    // handle can block the replacement on Windows.
    if (!out.flush()) ok = false;
    out.close();
    // The written file itself is checked, not the bytes meant for it.
    if (ok && !expectedHash.isEmpty() && sha256OfFile(temp) != expectedHash) ok = false;
    if (!ok) {
        QFile::remove(temp);
        return CopyResult::Failed;
    }
    // Until this call the target has not been touched; all earlier failures concern only the
    // temporary file.
    const platform::ReplaceResult r = platform::replaceFile(nativeUtf8(temp), nativeTarget);
    if (r == platform::ReplaceResult::Replaced) return CopyResult::Copied;
    QFile::remove(temp);
    return r == platform::ReplaceResult::InUse ? CopyResult::InUse : CopyResult::Failed;
}

// Returns true when the plug-in is in place or when an elevated run is under way, so true does not
// yet mean installed; the final outcome then arrives through finishInstall. False means the
// request was refused or the administrator prompt declined.
bool AdapterDeployment::installForHost(const QString& pluginsPath, const QString& packagePath,
                                       const QString& hostName) {
    // Only a toast here, no publish: publishing would overwrite the status of the running
    // operation and clear deploying_ while it is still at work.
    if (deploying_) {
        if (hooks_.toast) hooks_.toast(QStringLiteral("正在部署底座中，请稍候..."), false);
        return false;
    }
    if (packagePath.isEmpty() || !QFileInfo::exists(packagePath)) {
        publishAndToast(false, QStringLiteral("未找到匹配版本的 .aip 安装包，请先构建底座"), true);
        return false;
    }
    if (pluginsPath.isEmpty() || !QFileInfo::exists(pluginsPath)) {
        publishAndToast(false, QStringLiteral("未找到目标软件的 Plug-ins 目录"), true);
        return false;
    }
    unsigned major = 0;
    if (isLegacyPluginsFolder(pluginsPath, &major)) {
        publishAndToast(false, legacyMessage(major), true);
        return false;
    }
    const QString targetPath = QDir(pluginsPath).absoluteFilePath(QString::fromLatin1(kInstalledAdapterName));
    // The marker only decorates messages: "1.2" gives " v1.2", and a package without one gives no
    // suffix. It plays no part in accepting the package.
    const QString marker = readAdapterVersionMarker(packagePath);
    const QString versionSuffix = marker.isEmpty() ? QString() : QStringLiteral(" v%1").arg(marker);
    const QString packageHash = sha256OfFile(packagePath);
    // Only the package the build shipped goes into a host: a changed or unlisted file is refused.
    const QString listed = listedPackageDigest(packagePath);
    // The empty tests matter: without them two empty strings would compare equal, and a package
    // with neither hash nor listing would pass.
    if (packageHash.isEmpty() || listed.isEmpty() || listed != packageHash) {
        publishAndToast(false, kPackageRefused, true);
        return false;
    }
    const bool illustratorRuns = hooks_.illustratorRunning && hooks_.illustratorRunning();
    // Only replacing an existing file is blocked while Illustrator runs. A first install goes
    // ahead, as there is no loaded plug-in file to overwrite.
    if (QFileInfo::exists(targetPath) && hostIsIllustrator(hostName) && illustratorRuns) {
        publishAndToast(
            false, QStringLiteral("请先完全关闭 Adobe Illustrator（当前正占用旧版底座），再点击更新"), true);
        if (hooks_.rescan) hooks_.rescan();
        return false;
    }
    // Raises deploying_ before the copy. Each way out below must lower it again, either by
    // publishing false or, once a waiter has started, in finishInstall.
    publish(true, QStringLiteral("正在部署原生底座%1 到 %2 ...").arg(versionSuffix, hostName), false);

    if (copyVerified(packagePath, targetPath, packageHash) == CopyResult::Copied) {
        if (hooks_.rescan) hooks_.rescan();
        publishAndToast(
            false, QStringLiteral("已成功部署底座%1 到 %2，请启动/重启软件生效").arg(versionSuffix, hostName),
            false);
        return true;
    }

    // Gives --install-aip "package" "target", the same pair order that bulk repeats for several
    // hosts.
    const QString parameters = QStringLiteral("--install-aip %1 %2")
                                   .arg(quoteCommandLineArgument(QDir::toNativeSeparators(packagePath)),
                                        quoteCommandLineArgument(QDir::toNativeSeparators(targetPath)));
    bool declined = false;
    std::unique_ptr<platform::ElevatedProcess> process =
        platform::launchElevated(program().toStdString(), parameters.toStdString(), &declined);
    // A declined prompt is an answer from the user, so it ends the operation with its own message
    // and no waiter is started.
    if (declined) {
        publishAndToast(false, QStringLiteral("已取消管理员授权，底座未更新"), true);
        return false;
    }
    if (hooks_.toast)
        hooks_.toast(QStringLiteral("正在等待管理员部署%1 到 %2 ...").arg(versionSuffix, hostName), false);
    // The closure captures values and the shared Liveness but not this, since the deployment may
    // be destroyed during the wait. The counter is created on the calling thread, so
    // activeWaiters() already includes this waiter when the method returns, and it drops only when
    // the closure is destroyed, after the post.
    std::thread([counted = std::make_unique<WaiterCount>(), process = std::move(process),
                 liveness = liveness_, targetPath, packageHash, versionSuffix, hostName,
                 waitMs = hooks_.installWaitMs]() mutable {
        // A null process that was not reported as declined counts as code 0; the file check below
        // still decides the outcome.
        const int code = process ? process->waitFor(waitMs) : 0;
        process.reset();
        const bool present = QFileInfo::exists(targetPath);
        // The package hash cannot be empty here, because installForHost refused that earlier.
        // Success therefore means the target now has the package's exact content, whatever code
        // the process returned.
        const bool ok =
            present && (packageHash.isEmpty() ? code == 0 : sha256OfFile(targetPath) == packageHash);
        liveness->post([liveness, ok, versionSuffix, hostName] {
            // Executed on the deployment's thread, where finishInstall may change state and call
            // the hooks.
            if (liveness->target) liveness->target->finishInstall(ok, versionSuffix, hostName);
        });
    }).detach();
    return true;
}

// Second half of an elevated install. deploying_ is lowered before rescan, so code reached from
// that hook no longer sees an operation in progress; the views are notified afterwards by the
// publish.
void AdapterDeployment::finishInstall(bool ok, const QString& versionSuffix, const QString& hostName) {
    deploying_ = false;
    if (hooks_.rescan) hooks_.rescan();
    QString status;
    if (ok)
        status = QStringLiteral("已成功更新底座%1 到 %2，请启动/重启软件生效").arg(versionSuffix, hostName);
    else if (hooks_.illustratorRunning && hooks_.illustratorRunning())
        status = QStringLiteral("更新失败：Adobe Illustrator 仍在运行占用底座文件，请完全退出后重试");
    else
        status = QStringLiteral("更新未生效：复制失败或权限不足，请重试");
    publishAndToast(false, status, !ok);
}

// Accepts either the program folder or its Plug-ins folder and derives both. Picking
// D:\Ai\Plug-ins gives that as the target, D:\Ai as install folder and "Ai" as host name; picking
// D:\Ai gives the same three if the subfolder exists. Without a Plug-ins subfolder, the chosen
// folder itself is the target.
bool AdapterDeployment::installToManualDir() {
    const QString chosen =
        hooks_.pickFolder
            ? hooks_.pickFolder(QStringLiteral("选择 Adobe Illustrator 安装目录或 Plug-ins 目录"))
            : QString();
    // An empty answer means the user cancelled, so nothing is shown.
    if (chosen.isEmpty()) return false;
    const QFileInfo info(chosen);
    QString targetDir = info.absoluteFilePath();
    QString installDir = targetDir;
    QString hostName = info.fileName();
    if (hostName.compare(QStringLiteral("Plug-ins"), Qt::CaseInsensitive) == 0) {
        QDir parent(targetDir);
        if (parent.cdUp()) {
            installDir = parent.absolutePath();
            hostName = QFileInfo(installDir).fileName();
        }
    } else {
        const QFileInfo sub(QDir(targetDir).filePath(QStringLiteral("Plug-ins")));
        if (sub.exists() && sub.isDir()) targetDir = sub.absoluteFilePath();
    }
    unsigned major = 0;
    // The version check and the package lookup use the program folder, not the plug-ins folder
    // inside it. installForHost repeats the version check on the path it receives.
    if (isLegacyPluginsFolder(installDir, &major)) {
        if (hooks_.toast) hooks_.toast(legacyMessage(major), true);
        return false;
    }
    const QString package = packagePathForHost(installDir);
    if (package.isEmpty()) {
        if (hooks_.toast) hooks_.toast(QStringLiteral("未找到随包内置的 .aip 底座文件"), true);
        return false;
    }
    // A drive root such as D:/ has no last path component, so a fixed label stands in for the name
    // in messages.
    if (hostName.isEmpty()) hostName = QStringLiteral("Adobe Illustrator (自定义目录)");
    return installForHost(QDir::toNativeSeparators(targetDir), package, hostName);
}

// Returns true when the file is gone, was never there, or an elevated removal has been started;
// the last reports through finishRemoval.
bool AdapterDeployment::uninstallForHost(const QString& pluginsPath, const QString& hostName) {
    if (deploying_) {
        if (hooks_.toast) hooks_.toast(QStringLiteral("正在执行底座操作，请稍候..."), false);
        return false;
    }
    const QString targetPath = QDir(pluginsPath).absoluteFilePath(QString::fromLatin1(kInstalledAdapterName));
    // Removing what is absent counts as success. The rescan corrects views that still list the
    // plug-in as installed.
    if (!QFileInfo::exists(targetPath)) {
        if (hooks_.rescan) hooks_.rescan();
        if (hooks_.toast) hooks_.toast(QStringLiteral("%1 当前未安装底座").arg(hostName), false);
        return true;
    }
    if (hostIsIllustrator(hostName) && hooks_.illustratorRunning && hooks_.illustratorRunning()) {
        publishAndToast(false, QStringLiteral("请先完全关闭 Adobe Illustrator（当前正占用底座），再卸载"),
                        true);
        return false;
    }
    publish(true, QStringLiteral("正在从 %1 卸载原生底座...").arg(hostName), false);
    const std::string native = nativeUtf8(targetPath);
    const QString folder = QFileInfo(targetPath).absolutePath();
    // The order short-circuits: deletion is tried only in a writable folder and on a file nobody
    // holds. If one of the three fails, the elevated run takes over.
    if (platform::folderWritable(nativeUtf8(folder)) && !platform::fileInUse(native) &&
        QFile::remove(targetPath)) {
        if (hooks_.rescan) hooks_.rescan();
        publishAndToast(false, QStringLiteral("已从 %1 卸载 TeskHostBridge.aip").arg(hostName), false);
        return true;
    }
    const QString parameters = QStringLiteral("--uninstall-aip %1")
                                   .arg(quoteCommandLineArgument(QDir::toNativeSeparators(targetPath)));
    bool declined = false;
    std::unique_ptr<platform::ElevatedProcess> process =
        platform::launchElevated(program().toStdString(), parameters.toStdString(), &declined);
    if (declined) {
        publishAndToast(false, QStringLiteral("已取消管理员授权，底座未卸载"), true);
        return false;
    }
    std::thread([counted = std::make_unique<WaiterCount>(), process = std::move(process),
                 liveness = liveness_, targetPath, hostName, waitMs = hooks_.removalWaitMs]() mutable {
        // The exit code is ignored; the removal succeeded exactly when the target no longer
        // exists.
        if (process) process->waitFor(waitMs);
        process.reset();
        const bool ok = !QFileInfo::exists(targetPath);
        liveness->post([liveness, ok, hostName] {
            if (liveness->target) liveness->target->finishRemoval(ok, hostName);
        });
    }).detach();
    return true;
}

void AdapterDeployment::finishRemoval(bool ok, const QString& hostName) {
    deploying_ = false;
    if (hooks_.rescan) hooks_.rescan();
    publishAndToast(false,
                    ok ? QStringLiteral("已从 %1 卸载 TeskHostBridge.aip").arg(hostName)
                       : QStringLiteral("卸载失败：请确认已退出 Illustrator 并授予权限"),
                    !ok);
}

namespace {

// Snapshot of one host to be written, taken before the first copy so the bulk run works from a
// fixed list. The hash computed here is reused for the digest check, the copy and the final check.
struct Candidate {
    QString pluginsPath, packagePath, targetPath, packageHash, hostName;
    bool targetExisted = false;
};

} // namespace

bool AdapterDeployment::deployMissingOrOutdated() {
    return bulk(true);
}
bool AdapterDeployment::updateOutdated() {
    return bulk(false);
}

// Shared body of both bulk operations. With deploy set it takes Illustrator hosts that lack the
// plug-in or have an update; otherwise it takes hosts of whatever type with an update. Its result
// reads as in installForHost: true means finished or handed to an elevated run, false means
// nothing to do, refused or declined.
bool AdapterDeployment::bulk(bool deploy) {
    if (deploying_) {
        if (hooks_.toast)
            hooks_.toast(deploy ? QStringLiteral("正在部署底座中，请稍候...")
                                : QStringLiteral("正在更新底座中，请稍候..."),
                         false);
        return false;
    }
    // The choice below rests on the host records, so they are refreshed first.
    if (hooks_.rescan) hooks_.rescan();
    std::vector<Candidate> candidates;
    bool busyFile = false;
    for (const QVariant& v : hooks_.hosts ? hooks_.hosts() : QVariantList()) {
        const QVariantMap h = v.toMap();
        const bool chosen =
            deploy ? h.value(QStringLiteral("hostType")).toString() == QStringLiteral("illustrator") &&
                         (!h.value(QStringLiteral("adapterInstalled")).toBool() ||
                          h.value(QStringLiteral("updateAvailable")).toBool())
                   : h.value(QStringLiteral("updateAvailable")).toBool();
        Candidate c;
        c.pluginsPath = h.value(QStringLiteral("pluginsPath")).toString();
        c.packagePath = h.value(QStringLiteral("packagePath")).toString();
        // Hosts that cannot be served are passed over without a message. The recorded flags are
        // backed by a fresh look at the disk, since folders and packages may have vanished since
        // the scan.
        if (!chosen || !h.value(QStringLiteral("packageAvailable")).toBool() ||
            !h.value(QStringLiteral("pluginsDirExists")).toBool() || c.pluginsPath.isEmpty() ||
            c.packagePath.isEmpty() || !QFileInfo::exists(c.pluginsPath) || !QFileInfo::exists(c.packagePath))
            continue;
        c.targetPath = QDir(c.pluginsPath).absoluteFilePath(QString::fromLatin1(kInstalledAdapterName));
        c.packageHash = sha256OfFile(c.packagePath);
        c.hostName = h.value(QStringLiteral("name")).toString();
        c.targetExisted = QFileInfo::exists(c.targetPath);
        // Notes whether a running Illustrator could stand in the way. When deploying, one existing
        // target is enough, while missing ones are no obstacle; when updating, an Illustrator host
        // in the list is enough.
        busyFile = busyFile || (deploy ? c.targetExisted : hostIsIllustrator(c.hostName));
        candidates.push_back(c);
    }
    if (candidates.empty()) {
        if (hooks_.toast)
            hooks_.toast(deploy ? QStringLiteral("当前所有已检测 Illustrator 的底座均为最新版本")
                                : QStringLiteral("当前底座已是最新版本"),
                         false);
        return false;
    }
    // A single host takes the ordinary route and gets messages naming it. deploying_ is still
    // false at this point, so installForHost does not reject the call as a second operation.
    if (candidates.size() == 1)
        return installForHost(candidates[0].pluginsPath, candidates[0].packagePath, candidates[0].hostName);
    // A lambda rather than a stored bool, because the answer is needed again after the copies and
    // may have changed by then.
    auto running = [this] { return hooks_.illustratorRunning && hooks_.illustratorRunning(); };
    if (busyFile && running()) {
        publishAndToast(
            false, QStringLiteral("请先完全关闭 Adobe Illustrator（当前正占用旧版底座），再点击更新"), true);
        if (hooks_.rescan) hooks_.rescan();
        return false;
    }
    // Every package must be the one the build shipped before anything is copied.
    for (const Candidate& c : candidates) {
        const QString listed = listedPackageDigest(c.packagePath);
        // One refused package stops the whole run, so no host is updated while another is turned
        // away.
        if (c.packageHash.isEmpty() || listed.isEmpty() || listed != c.packageHash) {
            publishAndToast(false, kPackageRefused, true);
            return false;
        }
    }
    publish(true,
            deploy ? QStringLiteral("正在为 %1 个 Illustrator 部署原生底座...").arg(candidates.size())
                   : QStringLiteral("正在更新底座..."),
            false);
    std::vector<Candidate> failures;
    // A failure does not end the loop. With three hosts and one protected folder, two are finished
    // here and only the third goes to the elevated run.
    for (const Candidate& c : candidates)
        if (copyVerified(c.packagePath, c.targetPath, c.packageHash) != CopyResult::Copied)
            failures.push_back(c);
    if (failures.empty()) {
        if (hooks_.rescan) hooks_.rescan();
        const QString text = !deploy     ? QStringLiteral("已成功更新底座，请启动/重启软件生效")
                             : running() ? QStringLiteral("已成功部署底座，请保存稿件并重启 Illustrator 生效")
                                         : QStringLiteral("已成功部署底座，打开 Illustrator 即可自动连接");
        publishAndToast(false, text, false);
        return true;
    }
    QString parameters = QStringLiteral("--install-aip");
    std::vector<std::pair<QString, QString>> checks;
    // Builds one command line for all failures, such as --install-aip "p1" "t1" "p2" "t2", so the
    // user is asked once. checks keeps the target and hash pairs the waiter needs, independent of
    // this object.
    for (const Candidate& c : failures) {
        parameters += QLatin1Char(' ') + quoteCommandLineArgument(QDir::toNativeSeparators(c.packagePath)) +
                      QLatin1Char(' ') + quoteCommandLineArgument(QDir::toNativeSeparators(c.targetPath));
        checks.emplace_back(c.targetPath, c.packageHash);
    }
    bool declined = false;
    std::unique_ptr<platform::ElevatedProcess> process =
        platform::launchElevated(program().toStdString(), parameters.toStdString(), &declined);
    // Hosts already served by the direct copies keep their new file; only the rest remain undone.
    if (declined) {
        publishAndToast(false,
                        deploy ? QStringLiteral("已取消管理员授权，底座尚未安装")
                               : QStringLiteral("已取消管理员授权，底座未更新"),
                        true);
        return false;
    }
    if (hooks_.toast)
        hooks_.toast(deploy ? QStringLiteral("正在等待管理员部署底座...")
                            : QStringLiteral("正在等待管理员更新底座..."),
                     false);
    std::thread([counted = std::make_unique<WaiterCount>(), process = std::move(process),
                 liveness = liveness_, checks, deploy, waitMs = hooks_.installWaitMs]() mutable {
        const int code = process ? process->waitFor(waitMs) : 0;
        process.reset();
        bool ok = true;
        // Only the handed-over targets are examined, since copyVerified has already checked the
        // others. The first missing or differing file makes the whole run a failure.
        for (const auto& [target, hash] : checks) {
            if (!QFileInfo::exists(target) || (hash.isEmpty() ? code != 0 : sha256OfFile(target) != hash)) {
                ok = false;
                break;
            }
        }
        // Plays the part of finishInstall for a bulk run: it lowers deploying_, rescans, then
        // words the result by outcome, by deploy and by whether Illustrator runs at this moment.
        liveness->post([liveness, ok, deploy] {
            AdapterDeployment* self = liveness->target;
            if (!self) return;
            self->deploying_ = false;
            if (self->hooks_.rescan) self->hooks_.rescan();
            const bool runs = self->hooks_.illustratorRunning && self->hooks_.illustratorRunning();
            QString text;
            if (ok)
                text = !deploy ? QStringLiteral("已成功更新底座，请启动/重启软件生效")
                       : runs  ? QStringLiteral("已成功部署底座，请保存稿件并重启 Illustrator 生效")
                               : QStringLiteral("已成功部署底座，启动 Illustrator 即可自动连接");
            else if (runs)
                text =
                    deploy
                        ? QStringLiteral("部署失败：Adobe Illustrator 仍在运行占用底座文件，请完全退出后重试")
                        : QStringLiteral(
                              "更新失败：Adobe Illustrator 仍在运行占用底座文件，请完全退出后重试");
            else
                text = deploy ? QStringLiteral("部署未生效：复制失败或权限不足，请重试")
                              : QStringLiteral("更新未生效：复制失败或权限不足，请重试");
            self->publishAndToast(false, text, !ok);
        });
    }).detach();
    return true;
}

// Does its copies without publishing a status or starting an elevated process; what it could not
// fix shows up in the summary and becomes the returned reason. Updates outrank missing plug-ins,
// these outrank news of a silent install, and the reconnect hint comes last. toast must point to a
// string, as it is cleared first.
QString AdapterDeployment::startupCheck(bool connectedToRealHost, QString* toast) {
    toast->clear();
    if (deploying_) return {};
    if (hooks_.rescan) hooks_.rescan();
    const bool running = hooks_.illustratorRunning && hooks_.illustratorRunning();
    QStringList deployed;
    for (const QVariant& v : hooks_.hosts ? hooks_.hosts() : QVariantList()) {
        const QVariantMap h = v.toMap();
        if (h.value(QStringLiteral("hostType")).toString() != QStringLiteral("illustrator") ||
            !h.value(QStringLiteral("pluginsDirExists")).toBool() ||
            !h.value(QStringLiteral("packageAvailable")).toBool())
            continue;
        const bool outdated = h.value(QStringLiteral("updateAvailable")).toBool();
        // A missing plug-in is put in even while Illustrator runs, but an outdated one only when
        // it does not, because the old file may be loaded.
        if (!((outdated && !running) || !h.value(QStringLiteral("adapterInstalled")).toBool())) continue;
        const QString plugins = h.value(QStringLiteral("pluginsPath")).toString();
        const QString package = h.value(QStringLiteral("packagePath")).toString();
        if (plugins.isEmpty() || package.isEmpty()) continue;
        const QString hash = sha256OfFile(package);
        // Only a package the build shipped is put in silently; anything else waits for the dialog.
        const QString listed = listedPackageDigest(package);
        // No separate test for an empty listing is needed: the hash is known to be non-empty, so
        // an empty listing differs from it.
        if (hash.isEmpty() || listed != hash) continue;
        const QString target = QDir(plugins).absoluteFilePath(QString::fromLatin1(kInstalledAdapterName));
        if (copyVerified(package, target, hash) == CopyResult::Copied)
            deployed << h.value(QStringLiteral("name")).toString();
    }
    // Scans again only if something was copied, so the summary below does not count hosts that
    // were just served.
    if (!deployed.isEmpty() && hooks_.rescan) hooks_.rescan();
    const QVariantList hosts = hooks_.hosts ? hooks_.hosts() : QVariantList();
    const HostSummary summary = summarizeHosts(hosts);
    // With Illustrator running, outdated files were skipped above, so the reason asks for it to be
    // closed first.
    if (summary.updateCount > 0)
        return running ? QStringLiteral("close_ai_to_update") : QStringLiteral("update");
    if (summary.missingCount > 0) return QStringLiteral("install");
    // Reached only when nothing is outdated or missing any more. The toast names the served hosts,
    // and a running Illustrator also yields a reason, because it must restart to load the new
    // plug-in.
    if (!deployed.isEmpty()) {
        const QString names = deployed.join(QStringLiteral("、"));
        *toast = running ? QStringLiteral("已自动为 %1 部署原生底座 v%2，请重启 Illustrator 生效")
                               .arg(names, kAppVersion)
                         : QStringLiteral("已自动为 %1 部署原生底座 v%2，打开 Illustrator 即可自动连接")
                               .arg(names, kAppVersion);
        return running ? QStringLiteral("restart_after_install") : QString();
    }
    // The plug-in is installed and Illustrator is running, yet no real host is connected, so a
    // restart is suggested.
    if (running && !connectedToRealHost && summary.hasInstalledIllustratorAdapter)
        return QStringLiteral("restart_to_connect");
    return {};
}

// Missing plug-ins are counted for Illustrator hosts only, updates for every record that carries
// the flag, whatever its type.
HostSummary summarizeHosts(const QVariantList& hosts) {
    HostSummary s;
    QStringList names;
    for (const QVariant& v : hosts) {
        const QVariantMap h = v.toMap();
        const bool illustrator =
            h.value(QStringLiteral("hostType")).toString() == QStringLiteral("illustrator");
        const bool installed = h.value(QStringLiteral("adapterInstalled")).toBool();
        if (illustrator) s.hasDetectedIllustrator = true;
        if (illustrator && installed) s.hasInstalledIllustratorAdapter = true;
        // A host without a plug-ins folder or a matching package is not counted as missing, since
        // an install could not be offered for it.
        if (illustrator && !installed && h.value(QStringLiteral("pluginsDirExists")).toBool() &&
            h.value(QStringLiteral("packageAvailable")).toBool())
            ++s.missingCount;
        if (!h.value(QStringLiteral("updateAvailable")).toBool()) continue;
        ++s.updateCount;
        // The version text comes from the first outdated host alone. Versions 1.2 and 1.3 give
        // "v1.2 → v1.3"; without an installed version only the new one is named, and without a
        // package version a general phrase is used.
        if (s.updateCount == 1) {
            const QString a = h.value(QStringLiteral("installedVersion")).toString();
            const QString b = h.value(QStringLiteral("packageVersion")).toString();
            s.updateSummary = !a.isEmpty() && !b.isEmpty() ? QStringLiteral("v%1 → v%2").arg(a, b)
                              : !b.isEmpty()               ? QStringLiteral("新版 v%1").arg(b)
                                                           : QStringLiteral("有新版本");
        }
        const QString name = h.value(QStringLiteral("name")).toString().trimmed();
        // Names are listed once and blank ones dropped, so two outdated hosts of the same name
        // give an updateCount of 2 but a single name.
        if (!name.isEmpty() && !names.contains(name)) names << name;
    }
    s.updateHostNames = names.join(QStringLiteral("、"));
    return s;
}

} // namespace tesk::desktop

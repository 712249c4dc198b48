// The controller's side of the onboarding guide: its state, the sample PDF copied out of the
// resources and opened in Illustrator (or shown in the file manager), and the first-command
// mission.

#include "controller/TeskController.h"

#include "deploy/IllustratorHosts.h"
#include "platform/AppPaths.h"
#include "platform/SaveFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace tesk::desktop {

namespace {

const QString kSampleResource = QStringLiteral(":/assets/onboarding_sample.pdf");
const QString kSampleName = QStringLiteral("TESK_新手引导_冷萃贴纸样稿.pdf");

// The folder is created when it can be; its path stays in the data folder even when it cannot,
// so a failed write is reported instead of the sample landing in the working folder.
QString onboardingFolder() {
    const QString dir = QDir(appDataDir()).absoluteFilePath(QStringLiteral("onboarding"));
    QDir().mkpath(dir);
    return dir;
}

} // namespace

QString TeskController::onboardingSamplePath() const {
    return QDir::toNativeSeparators(QDir(onboardingFolder()).absoluteFilePath(kSampleName));
}

void TeskController::markOnboardingCompleted(bool completed) {
    if (completed == onboardingCompleted_) return;
    onboardingCompleted_ = completed;
    saveUiPrefs();
    emit onboardingChanged();
}

void TeskController::resetAndOpenOnboarding() {
    onboardingSampleOpened_ = false;
    onboardingActiveMission_.clear();
    rescanAdobeHosts();
    emit onboardingChanged();
    emit requestOpenOnboarding();
}

void TeskController::clearOnboardingActiveMission() {
    if (onboardingActiveMission_.isEmpty()) return;
    onboardingActiveMission_.clear();
    emit onboardingChanged();
}

// Both ways of handing the guide's first command to the chat end the guide the same way and
// land in a free chat; they differ only in whether the prompt is sent or left for editing.
void TeskController::finishOnboardingIntoChat(const QString& missionTitle) {
    onboardingCompleted_ = true;
    onboardingActiveMission_ = missionTitle.trimmed();
    saveUiPrefs();
    emit onboardingChanged();
    if (!activeThreadCapsuleId_.isEmpty()) switchToFreeChat();
    emit requestSwitchToChatTab();
}

void TeskController::startOnboardingFirstCommand(const QString& promptText, const QString& missionTitle) {
    const QString p = promptText.trimmed();
    if (p.isEmpty()) return;
    finishOnboardingIntoChat(missionTitle);
    sendPrompt(p);
}

void TeskController::prefillOnboardingFirstCommand(const QString& promptText, const QString& missionTitle) {
    const QString p = promptText.trimmed();
    if (p.isEmpty()) return;
    finishOnboardingIntoChat(missionTitle);
    emit requestPrefillChatPrompt(p);
}

bool TeskController::writeOnboardingSample(const QByteArray& data, QString* writtenPath) {
    QString target = onboardingSamplePath();
    QFile existing(target);
    if (existing.exists() && existing.open(QIODevice::ReadOnly) && existing.readAll() == data) {
        *writtenPath = target;
        return true;
    }
    existing.close();
    if (saveFileWhole(target, data)) {
        *writtenPath = target;
        return true;
    }
    // The fixed name is taken, typically by an Illustrator that still has the old copy open.
    const qint64 suffix = (QDateTime::currentMSecsSinceEpoch() / 1000) % 10000;
    target = QDir::toNativeSeparators(
        QDir(onboardingFolder())
            .absoluteFilePath(QStringLiteral("TESK_新手引导_冷萃贴纸样稿_%1.pdf").arg(suffix)));
    if (!saveFileWhole(target, data)) return false;
    *writtenPath = target;
    return true;
}

bool TeskController::openOnboardingSamplePdf() {
    QFile resource(kSampleResource);
    if (!resource.open(QIODevice::ReadOnly)) {
        showToast(QStringLiteral("未找到内置示例 PDF 资源"), true);
        return false;
    }
    const QByteArray data = resource.readAll();
    if (data.isEmpty()) {
        showToast(QStringLiteral("内置示例 PDF 资源为空"), true);
        return false;
    }
    QString target;
    if (!writeOnboardingSample(data, &target)) {
        showToast(QStringLiteral("无法写入示例 PDF 文件，请检查磁盘权限"), true);
        return false;
    }
    onboardingSamplePdfPath_ = target;
    rescanAdobeHosts();

    bool wasRunning = false;
    const QString runningImage = platform_.shell->illustratorProcess(&wasRunning);
    const QString exe = preferredIllustratorExecutable(installedHosts(), runningImage);
    if (!exe.isEmpty() && platform_.shell->startDetached(exe, {target}, QString())) {
        onboardingSampleOpened_ = true;
        emit onboardingChanged();
        showToast(wasRunning ? QStringLiteral("已在 Adobe Illustrator 中打开示例样稿 PDF")
                             : QStringLiteral("正在启动 Adobe Illustrator 并载入示例 PDF，请稍候几秒..."),
                  false);
        // By then a freshly started Illustrator shows up as running, with its plug-in state.
        platform_.clock->singleShot(QStringLiteral("rescanAfterSampleOpened"), 3000, true, this,
                                    [this] { rescanAdobeHosts(); });
        return true;
    }
    revealOnboardingSamplePdf();
    showToast(QStringLiteral(
                  "未检测到默认路径的 Adobe Illustrator，已在文件夹中定位示例 PDF，请拖入 Illustrator 打开"),
              false);
    return false;
}

void TeskController::revealOnboardingSamplePdf() {
    const QString path =
        onboardingSamplePdfPath_.isEmpty() ? onboardingSamplePath() : onboardingSamplePdfPath_;
    if (!QFileInfo::exists(path)) {
        QFile resource(kSampleResource);
        if (resource.open(QIODevice::ReadOnly)) saveFileWhole(path, resource.readAll());
    }
    if (QFileInfo::exists(path)) {
        platform_.shell->revealFile(path);
        return;
    }
    platform_.shell->openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace tesk::desktop

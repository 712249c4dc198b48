#include "controller/Onboarding.h"

#include "deploy/HostScan.h"
#include "deploy/IllustratorHosts.h"
#include "platform/AppPaths.h"
#include "platform/ControllerClock.h"
#include "platform/ControllerPlatform.h"
#include "platform/SaveFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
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

enum class Holds { Sample, SomethingElse, Nothing };

// A file that is not the sample (the designer edited and saved the copy, or it cannot even be
// read) is the designer's and is never written over.
Holds whatHolds(const QString& path, const QByteArray& sample) {
    if (!QFileInfo::exists(path)) return Holds::Nothing;
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == sample) return Holds::Sample;
    return Holds::SomethingElse;
}

} // namespace

Onboarding::Onboarding(std::shared_ptr<ControllerClock> clock, std::shared_ptr<DesktopShell> shell,
                       Hooks hooks, QObject* parent)
    : QObject(parent), clock_(std::move(clock)), shell_(std::move(shell)), hooks_(std::move(hooks)) {}

QString Onboarding::samplePath() const {
    return QDir::toNativeSeparators(QDir(onboardingFolder()).absoluteFilePath(kSampleName));
}

void Onboarding::markCompleted(bool completed) {
    if (completed == completed_) return;
    completed_ = completed;
    hooks_.savePrefs();
    emit changed();
}

void Onboarding::resetAndOpen() {
    sampleOpened_ = false;
    mission_ = {};
    hooks_.rescanHosts();
    emit changed();
    emit requestOpen();
}

void Onboarding::clearActiveMission() {
    if (mission_.title.isEmpty()) return;
    mission_ = {};
    emit changed();
}

void Onboarding::notePromptTaken() {
    if (mission_.wait == MissionWait::ForPrompt) mission_.wait = MissionWait::ForRun;
}

void Onboarding::noteRunStarted() {
    if (mission_.wait != MissionWait::ForRun) return;
    mission_.wait = MissionWait::None;
    emit changed();
}

// Both ways of handing the guide's first command to the chat end the guide the same way and
// land in a free chat; they differ only in whether the prompt is sent or left for editing.
bool Onboarding::finishIntoChat(const QString& promptText, const QString& missionTitle, bool awaitsRun,
                                QString* prompt) {
    *prompt = promptText.trimmed();
    if (prompt->isEmpty()) return false;
    completed_ = true;
    mission_ = {missionTitle.trimmed(), awaitsRun ? MissionWait::ForPrompt : MissionWait::None};
    hooks_.savePrefs();
    emit changed();
    hooks_.leaveCapsuleThread();
    emit requestSwitchToChatTab();
    return true;
}

void Onboarding::startFirstCommand(const QString& promptText, const QString& missionTitle) {
    QString p;
    if (finishIntoChat(promptText, missionTitle, true, &p)) hooks_.sendPrompt(p);
}

void Onboarding::prefillFirstCommand(const QString& promptText, const QString& missionTitle) {
    QString p;
    if (finishIntoChat(promptText, missionTitle, false, &p)) emit requestPrefillChatPrompt(p);
}

bool Onboarding::writeSample(const QByteArray& data, QString* writtenPath) {
    const QString fixed = samplePath();
    switch (whatHolds(fixed, data)) {
    case Holds::Sample:
        *writtenPath = fixed;
        return true;
    case Holds::Nothing:
        if (saveFileWhole(fixed, data)) {
            *writtenPath = fixed;
            return true;
        }
        break;
    case Holds::SomethingElse:
        break;
    }
    // The fixed name holds the designer's own copy, or cannot be written (typically an Illustrator
    // that still has the old copy open). A numbered copy an earlier opening left, still the sample
    // unchanged, serves again, so that each opening does not leave a copy of its own.
    const QDir folder(onboardingFolder());
    const QRegularExpression numbered(QStringLiteral("^TESK_新手引导_冷萃贴纸样稿_[0-9]{1,4}\\.pdf$"));
    for (const QFileInfo& earlier : folder.entryInfoList({QStringLiteral("TESK_新手引导_冷萃贴纸样稿_*.pdf")},
                                                         QDir::Files, QDir::Name)) {
        if (!numbered.match(earlier.fileName()).hasMatch() || earlier.size() != data.size()) continue;
        const QString path = QDir::toNativeSeparators(earlier.absoluteFilePath());
        if (whatHolds(path, data) != Holds::Sample) continue;
        *writtenPath = path;
        return true;
    }
    // Otherwise the sample goes beside it under a numbered name, the next free one from the
    // current time's.
    const qint64 first = (clock_->nowMs() / 1000) % 10000;
    for (qint64 i = 0; i < 10000; ++i) {
        const QString target = QDir::toNativeSeparators(
            QDir(onboardingFolder())
                .absoluteFilePath(
                    QStringLiteral("TESK_新手引导_冷萃贴纸样稿_%1.pdf").arg((first + i) % 10000)));
        const Holds holds = whatHolds(target, data);
        if (holds == Holds::SomethingElse) continue;
        if (holds == Holds::Nothing && !saveFileWhole(target, data)) return false;
        *writtenPath = target;
        return true;
    }
    return false;
}

bool Onboarding::openSamplePdf() {
    QFile resource(kSampleResource);
    if (!resource.open(QIODevice::ReadOnly)) {
        hooks_.toast(QStringLiteral("未找到内置示例 PDF 资源"), true);
        return false;
    }
    const QByteArray data = resource.readAll();
    if (data.isEmpty()) {
        hooks_.toast(QStringLiteral("内置示例 PDF 资源为空"), true);
        return false;
    }
    QString target;
    if (!writeSample(data, &target)) {
        hooks_.toast(QStringLiteral("无法写入示例 PDF 文件，请检查磁盘权限"), true);
        return false;
    }
    samplePdfPath_ = target;
    hooks_.rescanHosts();

    // A running Illustrator counts as the deployment counts it: one too old for the plug-in (a
    // CS6 left open) would open the sample where the plug-in never answers.
    const QString running = runningIllustratorPath();
    const bool wasRunning = !running.isEmpty();
    const QString exe = preferredIllustratorExecutable(hooks_.installedHosts(), running);
    if (!exe.isEmpty() && shell_->startDetached(exe, {target}, QString())) {
        sampleOpened_ = true;
        emit changed();
        hooks_.toast(wasRunning ? QStringLiteral("已在 Adobe Illustrator 中打开示例样稿 PDF")
                                : QStringLiteral("正在启动 Adobe Illustrator 并载入示例 PDF，请稍候几秒..."),
                     false);
        // By then a freshly started Illustrator shows up as running, with its plug-in state.
        clock_->singleShot(QStringLiteral("rescanAfterSampleOpened"), 3000, true, this,
                           [this] { hooks_.rescanHosts(); });
        return true;
    }
    revealSamplePdf();
    hooks_.toast(
        QStringLiteral(
            "未检测到默认路径的 Adobe Illustrator，已在文件夹中定位示例 PDF，请拖入 Illustrator 打开"),
        false);
    return false;
}

void Onboarding::revealSamplePdf() {
    const QString path = samplePdfPath_.isEmpty() ? samplePath() : samplePdfPath_;
    if (!QFileInfo::exists(path)) {
        QFile resource(kSampleResource);
        if (resource.open(QIODevice::ReadOnly)) saveFileWhole(path, resource.readAll());
    }
    if (QFileInfo::exists(path)) {
        shell_->revealFile(path);
        return;
    }
    shell_->openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void Onboarding::promptAtStart(std::function<bool()> stillLoggedIn) {
    if (completed_) return;
    clock_->singleShot(QStringLiteral("onboardingPrompt"), 850, false, this, [this, stillLoggedIn] {
        // The login may have ended, or the guide been finished, since start-up.
        if (!stillLoggedIn() || completed_) return;
        hooks_.rescanHosts();
        emit requestOpen();
    });
}

void Onboarding::promptAfterLogin() {
    if (completed_) return;
    hooks_.rescanHosts();
    clock_->singleShot(QStringLiteral("onboardingAfterLogin"), 450, false, this, [this] {
        if (!completed_) emit requestOpen();
    });
}

} // namespace tesk::desktop

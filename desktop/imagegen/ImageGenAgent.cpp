// The agent's image tools: one pending request at a time, with its 150 s time-out and the
// image options it overrides for as long as it waits.

#include "imagegen/ImageGenManager.h"

#include <algorithm>
#include <utility>

namespace tesk::desktop {

namespace {

QJsonObject refusal(const QString& error) {
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}};
}

} // namespace

bool ImageGenManager::agentBusy() const {
    return submitting_ || placing_ || agent_.active;
}

bool ImageGenManager::agentWaitsFor(const QString& kind) const {
    return agent_.active && agent_.jobId.isEmpty() && agent_.kind == kind;
}

void ImageGenManager::holdSentPrompt(const QString& kind, const QString& text) {
    sentPrompt_ = agentWaitsFor(kind) ? SentPrompt{} : SentPrompt{text, workMode_};
}

void ImageGenManager::returnSentPrompt() {
    SentPrompt sent = std::exchange(sentPrompt_, SentPrompt{});
    if (sent.text.isEmpty()) return;
    // The composer has turned to another kind of work meanwhile, where the words would be sent
    // as that work's prompt: they wait until it comes back to their own.
    if (sent.workMode != workMode_) {
        heldPrompt_ = std::move(sent);
        return;
    }
    emit promptReturned(sent.text);
}

bool ImageGenManager::registerAgentRequest(const QString& kind, AgentDone done, const QString& timeoutText) {
    agent_.active = true;
    agent_.kind = kind;
    agent_.jobId.clear();
    agent_.saved = options_;
    agent_.callback = std::move(done);
    agentTimer_.setSingleShot(true);
    disconnect(&agentTimer_, &QTimer::timeout, this, nullptr);
    connect(&agentTimer_, &QTimer::timeout, this,
            [this, timeoutText] { endAgentRequest(refusal(timeoutText)); });
    agentTimer_.start(agentTimeoutMs_);
    return true;
}

void ImageGenManager::restoreAgentOptions() {
    options_ = agent_.saved;
    emit optionsChanged();
}

void ImageGenManager::failAgentRequest(const QString& message, const QString& jobId, bool showToast) {
    if (showToast) toast(message, true);
    QJsonObject result{{QStringLiteral("ok"), false}, {QStringLiteral("error"), message}};
    if (!jobId.isEmpty()) result.insert(QStringLiteral("jobId"), jobId);
    completeAgentRequest(result, jobId);
}

void ImageGenManager::completeAgentRequest(const QJsonObject& result, const QString& jobId) {
    if (!agent_.active) return;
    // An answer that names a job belongs to the request only when that job is the request's own.
    // Every job of the request is bound to it before it can answer (at its submission reply, or
    // as the local bleed is recorded), so a job named while the request is still unbound is
    // another one, such as the designer's own that was already running.
    if (!jobId.isEmpty() && jobId != agent_.jobId) return;
    // An answer that names no job comes from a step before any job (a capture, a submission) or
    // from the designer's own work: once the request's job is known, only that job answers it,
    // so the designer's failed capture or refused submission does not end the agent's wait for
    // a picture still being made.
    if (jobId.isEmpty() && !agent_.jobId.isEmpty()) return;
    endAgentRequest(result);
}

void ImageGenManager::endAgentRequest(const QJsonObject& result) {
    agentTimer_.stop();
    restoreAgentOptions();
    AgentDone callback = std::move(agent_.callback);
    agent_ = ImageJobCallback{};
    // The record is reset first, so the callback may start the next request.
    if (callback) callback(result);
}

void ImageGenManager::cancelAgentRequest() {
    if (!agent_.active) return;
    agentTimer_.stop();
    restoreAgentOptions();
    agent_ = ImageJobCallback{};
}

void ImageGenManager::generateForAgent(const QString& prompt, double aspectWidthMm, double aspectHeightMm,
                                       bool transparentBackground, const QString& placeMode, AgentDone done) {
    auto answer = [&done](const QString& error) {
        if (done) done(refusal(error));
    };
    if (agentBusy()) return answer(QStringLiteral("图像引擎正忙，请稍后再试"));
    const QString text = prompt.trimmed();
    if (text.isEmpty()) return answer(QStringLiteral("生图提示词不能为空"));
    if (!signedIn()) {
        requestLogin();
        return answer(QStringLiteral("AI 文生图需要先登录账号"));
    }
    registerAgentRequest(QStringLiteral("create"), std::move(done),
                         QStringLiteral("AI 文生图等待超时（150 秒）"));
    holdSentPrompt(QStringLiteral("create"), text);
    setSubmitting(true);
    const QString mode =
        placeMode.trimmed().isEmpty() ? QStringLiteral("artboard_center") : placeMode.trimmed();
    const QString hint = (aspectWidthMm > 0.1 && aspectHeightMm > 0.1)
                             ? QStringLiteral("%1×%2mm").arg(QString::number(aspectWidthMm, 'f', 0),
                                                             QString::number(aspectHeightMm, 'f', 0))
                             : QStringLiteral("Agent 自动比例");
    submitImageJob(QStringLiteral("create"), text, text, {}, {}, hint, aspectWidthMm, aspectHeightMm,
                   transparentBackground, false, 1,
                   QVariantMap{{QStringLiteral("autoApply"), true}, {QStringLiteral("placeMode"), mode}}, {});
}

void ImageGenManager::editSelectionForAgent(const QString& instruction, bool replaceOriginal,
                                            AgentDone done) {
    auto answer = [&done](const QString& error) {
        if (done) done(refusal(error));
    };
    if (agentBusy()) return answer(QStringLiteral("图像引擎正忙，请稍后再试"));
    if (instruction.trimmed().isEmpty()) return answer(QStringLiteral("图像编辑指令不能为空"));
    if (!signedIn()) {
        requestLogin();
        return answer(QStringLiteral("AI 图像编辑需要先登录账号"));
    }
    registerAgentRequest(QStringLiteral("edit"), std::move(done),
                         QStringLiteral("AI 图像编辑任务等待超时（150 秒）"));
    options_.editAutoReplace = replaceOriginal;
    options_.generateCount = 1;
    editSelectedImage(instruction);
}

void ImageGenManager::generateBleedForAgent(double bleedMm, const QString& hint, bool keepOriginal,
                                            bool cropMarks, AgentDone done) {
    if (agentBusy()) {
        if (done) done(refusal(QStringLiteral("图像引擎正忙，请稍后再试")));
        return;
    }
    registerAgentRequest(QStringLiteral("bleed"), std::move(done),
                         QStringLiteral("AI 补出血任务等待超时（150 秒），请前往「AI 生图」页查看进度"));
    options_.bleedKeepOriginal = keepOriginal;
    options_.bleedCropMarks = cropMarks;
    options_.bleedAutoPlace = true;
    options_.generateCount = 1;
    options_.bleedMm = std::clamp(bleedMm, 0.5, 30.0);
    generateBleed(hint);
}

} // namespace tesk::desktop

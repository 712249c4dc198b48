// The one door through which a designer's text enters the chat, and the local demonstrations
// that some keywords lead to instead of the model.

#include "controller/TeskController.h"

#include "agent/AgentHarness.h"
#include "chat/CanvasTargetCard.h"
#include "chat/ChatDemos.h"
#include "chat/ChatMessage.h"

namespace tesk::desktop {

void TeskController::sendPrompt(const QString& promptText) {
    const QString prompt = promptText.trimmed();
    if (prompt.isEmpty()) return;
    // The thread is fixed now: every answer goes where the prompt was asked, even when the
    // designer opens another thread before it arrives.
    const QString threadKey = activeThreadId();
    const QString image = pastedImageDataUrl_;
    appendThreadMessage(makeUserPromptMessage(prompt, image), threadKey);
    if (!pastedImageDataUrl_.isEmpty()) {
        pastedImageDataUrl_.clear();
        emit pastedImageChanged();
    }

    // No busy test here: a chip, a starter card or an ask-card answer sent while a turn runs
    // is recorded and routed like any other prompt, never dropped.
    switch (routePrompt(prompt, agentHarness_ != nullptr)) {
    case PromptRoute::WatchdogDemo:
        runLocalDemoPrompt(threadKey);
        return;
    case PromptRoute::CanvasTargetDemo:
        readCanvasTargetSnapshot([this, threadKey] { buildCanvasTargetAskCard(threadKey); });
        return;
    case PromptRoute::ScopeCardDemo:
        postScopeCard(threadKey);
        return;
    case PromptRoute::ParamFormDemo:
        runParamFormDemo(threadKey);
        return;
    case PromptRoute::AgentDemo:
        agentHarness_->startLocalDemoLoop(threadKey);
        return;
    case PromptRoute::VisualDemo:
        agentHarness_->startVisualDemoLoop(threadKey);
        return;
    case PromptRoute::Model:
        break;
    }

    if (loggedIn()) {
        launchAgentForPrompt(prompt, threadKey, image);
        return;
    }
    showToast(QStringLiteral("请先微信扫码登录岚舟账号（新机器首登即送 ¥2.00 体验算力，每机限一次）"), false);
    emit requestOpenLoginModal();
    appendThreadMessage(
        makeNoticeMessage(QStringLiteral("assistant"), QStringLiteral("请先微信扫码登录"),
                          QStringLiteral("AI 对话与胶囊改写由岚舟胶囊云端引擎驱动，无需配置 API "
                                         "Key。扫码登录后新机器首登立赠 ¥2.00 "
                                         "体验算力金（每台机器限领一次）。")),
        threadKey);
}

void TeskController::runLocalDemoPrompt(const QString& threadKey) {
    const ScriptDemo& demo = watchdogDemo();
    executeScriptAsync(demo.code, demo.params, demo.title, demo.timeoutMs, demo.title, demo.code, demo.schema,
                       QString(), AgentRetryContext{}, threadKey, false, false);
}

void TeskController::runParamFormDemo(const QString& threadKey) {
    const ScriptDemo& demo = paramFormDemo();
    executeScriptAsync(demo.code, demo.params, demo.title, demo.timeoutMs, demo.title, demo.code, demo.schema,
                       QString(), AgentRetryContext{}, threadKey, false, true);
}

void TeskController::postScopeCard(const QString& threadKey) {
    const int selected = docSummary().value(QStringLiteral("selectedCount")).toInt();
    const int paths = docSummary().value(QStringLiteral("totalPaths")).toInt();
    appendThreadMessage(buildScopeCard(selected, paths), threadKey);
    emit requestFocusChatWindow();
}

void TeskController::buildCanvasTargetAskCard(const QString& threadKey) {
    const CanvasTargetCard card =
        buildCanvasTargetCard(docSummary().value(QStringLiteral("sceneObjects")).toList());
    appendThreadMessage(card.message, threadKey);
    if (card.hasCandidates) emit requestFocusChatWindow();
}

} // namespace tesk::desktop

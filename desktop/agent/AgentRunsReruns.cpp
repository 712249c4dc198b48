// Running existing code again from the chat: a shelf capsule (by id, position or shortcut),
// the code of a script card as it was or with new parameters, and a cloud request that failed,
// resent from its error notice. The model repairs none of these runs: each passes a default
// retry context.

#include "agent/AgentRuns.h"

#include "chat/AskAnswers.h"
#include "chat/ChatMessage.h"
#include "chat/ChatThreads.h"
#include "shelf/ShelfStore.h"

namespace tesk::desktop {

namespace {
// Each entry point resolves its source to code and parameters and hands them to
// executeScriptAsync; only retryErrorMessage goes back to the agent launch instead. The capsule
// paths meet in runCapsuleById, whether they start from a list position or a shortcut. Message
// indexes refer to the shown thread as it is at the time of the call, so they are checked against
// the current list. Reruns of a script card use the silent thread key.
constexpr unsigned kCapsuleDefaultTimeoutMs = 3000;
constexpr unsigned kRerunTimeoutMs = 5000;
constexpr unsigned kParamRerunTimeoutMs = 6000;
} // namespace

void AgentRuns::runCapsuleById(const QString& capsuleId, const QVariantMap& overrideParams,
                               bool rememberParams) {
    const QVariantMap capsule = shelf_.capsuleById(capsuleId);
    if (capsule.isEmpty()) {
        showToast(QStringLiteral("未找到该离线胶囊"), true);
        return;
    }
    // Overrides win key by key and the rest stays: effective values a=1, b=2 with an override b=5
    // run as a=1, b=5.
    QVariantMap params = shelf_.effectiveParams(capsuleId);
    for (auto it = overrideParams.cbegin(); it != overrideParams.cend(); ++it)
        params.insert(it.key(), it.value());
    // The whole merged set is stored, not just the overrides. The shelf models are refreshed
    // afterwards so that they can pick up the new values.
    if (rememberParams && !params.isEmpty()) {
        shelf_.rememberParams(capsuleId, params);
        if (hooks_.refreshShelfModels) hooks_.refreshShelfModels();
    }
    const QString title = capsule.value(QStringLiteral("displayName")).toString();
    // Tells a missing or unreadable limit from a stored one: only a failed conversion gets the
    // default, while a stored 0 is passed on as it is.
    bool numeric = false;
    unsigned timeoutMs = capsule.value(QStringLiteral("timeoutMs")).toUInt(&numeric);
    if (!numeric) timeoutMs = kCapsuleDefaultTimeoutMs; // no bounds otherwise: the record's own limit
    // Another capsule's thread is shown: the run is told by its toast alone.
    const QString shown = chat_.activeThreadCapsuleId();
    // Running capsule A posts to the shown thread if that is A's own or belongs to no capsule;
    // with B's thread shown, the silent key keeps A's result out of it.
    const QString threadKey =
        shown.isEmpty() || shown == capsuleId ? chat_.activeThreadId() : kSilentThreadKey;
    executeScriptAsync(capsule.value(QStringLiteral("code")).toString(), params, title, timeoutMs, title,
                       QString(), QVariantList(), capsuleId, AgentRetryContext{}, threadKey, false, false);
}

// The position counts in the list the views show, so it is turned into an id at once. Values are
// remembered only when the caller supplies some.
void AgentRuns::runCapsule(int capsuleIndex, const QVariantMap& paramValues) {
    const QVariantList capsules = hooks_.capsules ? hooks_.capsules() : QVariantList();
    if (capsuleIndex < 0 || capsuleIndex >= capsules.size()) return;
    const QString id = capsules.at(capsuleIndex).toMap().value(QStringLiteral("id")).toString();
    runCapsuleById(id, paramValues, !paramValues.isEmpty());
}

// True means that the shortcut belongs to a capsule, not that its script ran or succeeded.
bool AgentRuns::triggerShelfShortcut(const QString& shortcut) {
    const QString id = shelf_.capsuleIdForShortcut(shortcut.trimmed());
    if (id.isEmpty()) return false;
    runCapsuleById(id, {}, false);
    return true;
}

// Runs the card's code with its stored parameters and changes nothing in the message.
void AgentRuns::rerunMessageCode(int messageIndex) {
    const QVariantList messages = chat_.messages();
    if (messageIndex < 0 || messageIndex >= messages.size()) return;
    const QVariantMap message = messages.at(messageIndex).toMap();
    const QString code = message.value(QStringLiteral("capsuleCode")).toString().trimmed();
    if (code.isEmpty()) return;
    const QString title = QStringLiteral("复测 · ") + message.value(QStringLiteral("title")).toString();
    executeScriptAsync(code, message.value(QStringLiteral("runParams")).toMap(), title, kRerunTimeoutMs,
                       title, QString(), QVariantList(), QString(), AgentRetryContext{}, kSilentThreadKey,
                       false, false);
}

void AgentRuns::rerunMessageCodeWithParams(int messageIndex, const QVariantMap& overrideParams,
                                           bool undoFirst) {
    const QVariantList messages = chat_.messages();
    if (messageIndex < 0 || messageIndex >= messages.size()) return;
    QVariantMap message = messages.at(messageIndex).toMap();
    const QString code = message.value(QStringLiteral("capsuleCode")).toString().trimmed();
    if (code.isEmpty()) return;
    QVariantMap params = message.value(QStringLiteral("runParams")).toMap();
    for (auto it = overrideParams.cbegin(); it != overrideParams.cend(); ++it)
        params.insert(it.key(), it.value());
    // The form opens with these values next time.
    message.insert(QStringLiteral("runParams"), params);
    // Saved before the run starts, so the card keeps the new values whatever the outcome.
    chat_.commitMessageAt(messageIndex, message);
    const QString title = QStringLiteral("调参试跑 · ") + message.value(QStringLiteral("title")).toString();
    executeScriptAsync(code, params, title, kParamRerunTimeoutMs, title, QString(), QVariantList(), QString(),
                       AgentRetryContext{}, kSilentThreadKey, undoFirst, false);
}

// Does nothing while a turn runs. The original prompt is launched directly rather than through
// sendPrompt, so no second user message is added and no demonstration keyword is matched.
void AgentRuns::retryErrorMessage(int messageIndex, bool textOnly) {
    if (busy() || messageIndex < 0 || messageIndex >= chat_.messages().size()) return;
    if (!loggedIn()) {
        showToast(QStringLiteral("请先微信扫码登录岚舟账号后再重试"), true);
        requestOpenLoginModal();
        return;
    }
    const RetrySource source = findRetrySource(chat_.messages(), messageIndex, textOnly);
    if (source.prompt.isEmpty()) {
        showToast(QStringLiteral("未找到可重试的原始指令，请重新输入"), true);
        return;
    }
    // Removed only once the prompt has been found, so a failed search leaves the notice in place.
    // The search must come first because it starts from this index.
    chat_.removeMessageAt(messageIndex);
    const QString threadKey = chat_.activeThreadId();
    if (hooks_.promptTaken) hooks_.promptTaken();
    launchAgentForPrompt(source.prompt, threadKey, textOnly ? QString() : source.image);
}

} // namespace tesk::desktop

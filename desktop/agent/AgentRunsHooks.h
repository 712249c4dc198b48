#pragma once
// What the chat's runs need of the parts above them (the host link, the frame, the shelf's
// models), as a table of callbacks the controller fills in when it makes them (each may stay
// empty; the runs test a slot before calling it). Every slot is called on the GUI thread.

#include "agent/AgentRetryContext.h"

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <functional>

namespace tesk::desktop {

struct AgentRunsHooks {
    std::function<void(const QString& message, bool isError)> showToast;
    std::function<void()> requestOpenLoginModal;
    std::function<void()> requestFocusChatWindow;
    std::function<bool()> loggedIn;
    // Whether a chat or agent turn runs, and the frame's own busy state of a one-shot request
    // (hint empty when not busy).
    std::function<bool()> busy;
    std::function<void(bool busy, const QString& hint)> setBusy;
    // The host link: the document summary, a script run whose result lands in threadKey, the
    // prompt's snapshot before its agent run, and a fresh snapshot before a canvas card.
    std::function<QVariantMap()> docSummary;
    std::function<void(const QString& code, const QVariantMap& params, const QString& transactionName,
                       unsigned timeoutMs, const QString& title, const QString& capsuleCode,
                       const QVariantList& schema, const QString& capsuleId, const AgentRetryContext& retry,
                       const QString& threadKey, bool undoFirst, bool promptParamsOnClick)>
        executeScript;
    std::function<void(const QString& prompt, const QString& threadId, const QString& pastedImageDataUrl)>
        launchAgentForPrompt;
    // A prompt was taken for a run, sent in the chat (not refused for the login) or retried from
    // its error card; told before its run starts.
    std::function<void()> promptTaken;
    std::function<void(std::function<void()> buildCard)> readCanvasTargetSnapshot;
    // The shelf as the views show it: a capsule's detail, the capsule list, and republishing it.
    std::function<QVariantMap(const QString& capsuleId)> capsuleDetail;
    std::function<QVariantList()> capsules;
    std::function<void()> refreshShelfModels;
};

} // namespace tesk::desktop

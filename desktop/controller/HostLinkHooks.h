#pragma once
// What the host link needs of the rest of the program, as a table of callbacks the controller
// fills in when it makes the host link (each may stay empty; the host link tests a slot before
// calling it). Every slot is called on the GUI thread.

#include "agent/AgentRetryContext.h"

#include <QString>
#include <QVariantMap>

#include <functional>

namespace tesk::desktop {

struct HostLinkHooks {
    // Whether a chat or agent turn is running: no event poll and no reconnect under it.
    std::function<bool()> busy;
    // The frame's own busy state while a host call of the chat runs (hint empty when not busy).
    std::function<void(bool busy, const QString& hint)> setBusy;
    std::function<void(const QString& message, bool isError)> showToast;
    // A message shown as an error until the designer closes it, back after any toast over it.
    std::function<void(const QString& message)> showNotice;
    // Runs after every connect: the detected Adobe hosts are scanned again.
    std::function<void()> rescanHosts;
    // The thread a run's "__active__" names, and the chat's message list of a thread.
    std::function<QString()> activeThreadId;
    std::function<void(const QVariantMap& message, const QString& threadKey)> appendThreadMessage;
    // The shelf: a capsule's stored record, its effective parameters, its detail for the views,
    // and the engine time of its last run.
    std::function<QVariantMap(const QString& capsuleId)> capsuleById;
    std::function<QVariantMap(const QString& capsuleId)> effectiveParams;
    std::function<QVariantMap(const QString& capsuleId)> capsuleDetail;
    std::function<void(const QString& capsuleId, double engineMs)> recordCapsuleEngineMs;
    // A failed script of the model's one-shot path goes back to the model with its error.
    std::function<void(const AgentRetryContext& retry, const QString& failedCode, const QString& error)>
        retryWithModel;
    // The agent run of a prompt, once the prompt's snapshot is in.
    std::function<void(const QString& prompt, const QString& threadId, const QString& pastedImageDataUrl)>
        startAgentRun;
};

} // namespace tesk::desktop

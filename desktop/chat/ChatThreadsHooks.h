#pragma once
// What the chat threads need of the rest of the program, as a table of callbacks the controller
// fills in when it makes them (each may stay empty; the threads test a slot before calling it).
// Every slot is called on the GUI thread.

#include <QString>
#include <QVariantMap>

#include <functional>

namespace tesk::desktop {

struct ChatThreadsHooks {
    std::function<void(const QString& message, bool isError)> showToast;
    // A success toast, unless the shelf has file troubles to tell, which it shows instead.
    std::function<void(const QString& message)> showShelfToast;
    // The shelf's file troubles as one error toast; true when there were any.
    std::function<bool()> showShelfNotices;
    // The shelf's detail of a capsule for the views (empty when there is no such capsule).
    std::function<QVariantMap(const QString& capsuleId)> capsuleDetail;
    // Stops the agent loop when one runs (its thread is about to go or to be emptied).
    std::function<void()> stopAgentRun;
    // The thread the running agent loop posts to ("" when none runs).
    std::function<QString()> agentRunThreadId;
    // The canvas highlights of ask cards go before any answer is taken.
    std::function<void()> clearAskCardHighlights;
    // An answer of an ask card goes on as the designer's next prompt, to the model that asked.
    std::function<void(const QString& prompt)> sendPrompt;
};

} // namespace tesk::desktop

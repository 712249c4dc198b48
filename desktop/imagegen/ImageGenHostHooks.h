#pragma once
// The controller's callbacks through which image generation reaches the host and the views.

#include "platform/HostEvalOutcome.h"

#include <QString>
#include <QVariantMap>

#include <functional>

namespace tesk::desktop {

struct ImageGenHostHooks {
    EnsureHostConnectedFn ensureHostConnected;
    EvalInHostFn evalInHost;
    std::function<void(const QString& message, bool isError)> toast;
    std::function<void()> requestOpenLoginModal;
    std::function<void()> actionExecuted;
};

// The parameters of a script that only reads the document. It runs as a read-only transaction,
// which the host rolls back without an undo step: a capture changes nothing the designer made
// (the raster the host makes for it is disposed again), so the designer's next undo must still
// take back the designer's own last change.
inline QVariantMap readOnlyScriptParams(QVariantMap params = {}) {
    params.insert(QStringLiteral("__teskReadOnly"), true);
    return params;
}

} // namespace tesk::desktop

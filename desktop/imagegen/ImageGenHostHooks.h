#pragma once
// The controller's callbacks through which image generation reaches the host and the views.

#include "platform/HostEvalOutcome.h"

#include <QString>

#include <functional>

namespace tesk::desktop {

struct ImageGenHostHooks {
    std::function<bool()> ensureHostConnected;
    EvalInHostFn evalInHost;
    std::function<void(const QString& message, bool isError)> toast;
    std::function<void()> requestOpenLoginModal;
    std::function<void()> actionExecuted;
};

} // namespace tesk::desktop

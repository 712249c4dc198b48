#pragma once
#include "core/SdkTypes.h"

namespace tesk::ui {

// Parametric live objects: the plugin group and live effect through which Illustrator asks
// the plug-in to regenerate them. Until they are registered, no such message is addressed to
// this plug-in.
class LiveObjects {
public:
    static LiveObjects& instance();

    bool startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin);
    void shutdown();
    bridge::ErrorCode handlePluginGroupMessage(const char* selector, void* message);
    bridge::ErrorCode handleLiveEffectMessage(const char* selector, void* message);

private:
    LiveObjects() = default;
    bridge::BasicSuitePtr basic_ = nullptr;
    bridge::PluginRef plugin_ = nullptr;
};

} // namespace tesk::ui

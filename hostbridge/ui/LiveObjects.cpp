#include "ui/LiveObjects.h"

namespace tesk::ui {

LiveObjects& LiveObjects::instance() {
    static LiveObjects live;
    return live;
}

bool LiveObjects::startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin) {
    basic_ = basic;
    plugin_ = plugin;
    return false; // neither the plugin group nor the live effect is registered yet
}

void LiveObjects::shutdown() {
    basic_ = nullptr;
    plugin_ = nullptr;
}

bridge::ErrorCode LiveObjects::handlePluginGroupMessage(const char*, void*) {
    return 0;
}
bridge::ErrorCode LiveObjects::handleLiveEffectMessage(const char*, void*) {
    return 0;
}

} // namespace tesk::ui

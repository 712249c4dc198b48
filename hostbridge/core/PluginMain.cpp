// The plug-in's only entry point: Illustrator's messages by caller and selector.
#include "core/BaseSuites.h"
#include "core/BridgeHost.h"
#include "core/Log.h"
#include "live/LiveObjects.h"
#include "ui/InteractiveTool.h"
#include "ui/MenuPanel.h"
#include "ui/NotifierHub.h"
#include "ui/Overlay.h"

#include <tesk/sdk/plugin_main.h>

#include <cstring>

namespace {

using tesk::sdk::Err;
namespace sdk = tesk::sdk;
namespace bridge = tesk::bridge;
namespace ui = tesk::ui;

// Kept in the file as one contiguous string: the desktop program finds the installed version
// by searching the plug-in file for it.
[[gnu::used]] const char kEmbeddedVersionMarker[] = "TeskHostBridgeVersion=0.9.4";

bool same(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// Naming is a courtesy to the host's lists: any failure here is ignored. Every successful
// acquisition is given back, also one that came without a table.
void setPluginName(const sdk::BasicSuite* basic, sdk::PluginRef plugin) {
    const void* table = nullptr;
    if (!bridge::acquireSuite(basic, sdk::kPluginsSuiteName, sdk::kPluginsSuiteVersion, &table)) return;
    const auto* plugins = static_cast<const sdk::PluginsSuite*>(table);
    if (plugins->SetPluginName) plugins->SetPluginName(plugin, "TeskHostBridge");
    bridge::releaseSuite(basic, sdk::kPluginsSuiteName, sdk::kPluginsSuiteVersion);
}

Err startupPlugin(sdk::InterfaceMessage* message) {
    bridge::logLine("kSPInterfaceStartupSelector received");
    const sdk::BasicSuite* basic = message->d.basic;
    setPluginName(basic, message->d.self);
    const Err err = bridge::acquireBaseSuites(basic);
    if (err != 0) {
        bridge::logLine("ERROR: acquireBaseSuites failed");
        return err;
    }
    if (bridge::BridgeHost::instance().startup(basic, message->d.self)) return 0;
    bridge::releaseBaseSuites(basic);
    return sdk::err::cant_happen;
}

} // namespace

extern "C" TESK_PLUGIN_EXPORT Err PluginMain(const char* caller, const char* selector, void* message) {
    if (!caller || !selector || !message) return sdk::err::bad_parameter;
    (void)kEmbeddedVersionMarker;

    if (same(caller, sdk::kCallerInterface)) {
        auto* msg = static_cast<sdk::InterfaceMessage*>(message);
        if (same(selector, sdk::kSelectorStartup)) return startupPlugin(msg);
        if (same(selector, sdk::kSelectorShutdown)) {
            const sdk::BasicSuite* basic = msg->d.basic;
            bridge::BridgeHost::instance().shutdown();
            bridge::releaseBaseSuites(basic);
            return 0;
        }
        return 0;
    }
    if (same(caller, sdk::kCallerAccess) && same(selector, sdk::kSelectorUnload)) {
        // The module is released right after this returns: whatever still runs of it (the pipe
        // threads) must be gone, also when no shut-down came first.
        const bool wasRunning = bridge::BridgeHost::instance().running();
        bridge::BridgeHost::instance().unload();
        if (wasRunning) bridge::releaseBaseSuites(static_cast<sdk::InterfaceMessage*>(message)->d.basic);
        return 0;
    }
    if (same(caller, sdk::kCallerAnnotation))
        return ui::Overlay::instance().handleAnnotatorMessage(selector, message);
    if (same(caller, sdk::kCallerTool))
        return ui::InteractiveTool::instance().handleToolMessage(selector, message);
    if (same(caller, sdk::kCallerNotifier)) return ui::NotifierHub::instance().handleNotifier(message);
    if (same(caller, sdk::kCallerTimer)) return ui::NotifierHub::instance().handleTimer(message);
    if (same(caller, sdk::kCallerMenu)) return ui::MenuPanel::instance().handleMenuMessage(selector, message);
    if (same(caller, sdk::kCallerPluginGroup))
        return tesk::live::LiveObjects::instance().handlePluginGroupMessage(selector, message);
    if (same(caller, sdk::kCallerLiveEffect))
        return tesk::live::LiveObjects::instance().handleLiveEffectMessage(selector, message);
    return 0;
}

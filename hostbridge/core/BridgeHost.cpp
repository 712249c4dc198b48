// The plug-in's life: start-up and shut-down of the hidden window, the hooks, the components
// and the pipe server.
#include "core/BridgeHost.h"

#include "core/AppContextScope.h"
#include "core/Log.h"
#include "geom/AbandonableWork.h"
#include "live/LiveObjects.h"
#include "ui/ControlBar.h"
#include "ui/InteractiveTool.h"
#include "ui/MenuPanel.h"
#include "ui/NotifierHub.h"
#include "ui/Overlay.h"

#include <tesk/ipc/NamedPipeServer.h>

#include <cstdlib>

namespace tesk::bridge {

// A variable that is set but empty counts as unset.
std::string bridgePipeName() {
    const char* overridden = std::getenv("TESK_PIPE_NAME");
    return (overridden && *overridden) ? std::string(overridden) : std::string(kDefaultPipeName);
}

BridgeHost& BridgeHost::instance() {
    static BridgeHost host;
    return host;
}

BridgeHost::BridgeHost() = default;
// Defined here, where NamedPipeServer is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it.
BridgeHost::~BridgeHost() = default;

// Builds from the inside out: window, hooks, components, and the pipe server last, so that the
// first request finds everything in place. Returns false when the window or the server cannot be
// had.
bool BridgeHost::startup(BasicSuitePtr basic, PluginRef plugin) {
    basic_.store(basic);
    plugin_.store(plugin);
    shuttingDown_.store(false);

    platform::registerMessageWindowClass(kWindowClassName, &BridgeHost::drainFromWindow);
    platform::WindowHandle window = platform::createMessageWindow(kWindowClassName, kWindowTitle, this);
    if (!window) {
        logLine("ERROR: Failed to create Win32 hidden message window");
        return false;
    }
    // From here on running() is true, as it needs both a window and a cleared shuttingDown_.
    window_.store(window);

    hooks_.basic = basic;
    hooks_.plugin = plugin;
    hooks_.postTask = [this](HostHooks::Task task) { postTask(std::move(task)); };
    hooks_.runScript = [this](const std::string& code, const nlohmann::json& params, const std::string& name,
                              std::uint32_t timeoutMs, const nlohmann::json& values) {
        return runScriptInAppContext(code, params, name, timeoutMs, values);
    };
    hooks_.emitEvent = [](const std::string& event, nlohmann::json payload) {
        ui::NotifierHub::instance().pushEvent(event, std::move(payload));
    };
    hooks_.focusHost = [this] { platform::focusWindow(hostPlatformWindow(basic_.load())); };
    hooks_.hostWindow = [this] { return hostPlatformWindow(basic_.load()); };
    // Published before the components start. The hooks are handed out by address, so hooks_ must
    // live until shutdown withdraws it.
    publishHostHooks(&hooks_);

    ui::Overlay::instance().startup(basic, plugin);
    ui::InteractiveTool::instance().startup(basic, plugin);
    ui::NotifierHub::instance().startup(basic, plugin);
    ui::MenuPanel::instance().startup(basic, plugin);
    ui::ControlBar::instance().startup(basic, plugin);
    live::LiveObjects::instance().startup(basic, plugin);

    const std::string pipeName = bridgePipeName();
    server_ = std::make_unique<ipc::NamedPipeServer>(pipeName);
    const bool started =
        server_->start([this](const nlohmann::json& request) { return submitRequest(request); });
    if (started) {
        logLine(std::string("STARTED: ") + kVersionMarker + " (SDK=" + std::to_string(kSdkYear) +
                ", Overlay + ControlBar + InteractiveTool + NotifierHub + MenuPanel + LiveObjects) listening "
                "on " +
                pipeName);
        return true;
    }
    logLine("ERROR: Failed to start NamedPipeServer on default pipe");
    // Everything but the server is already up, so the full shutdown takes it down again.
    shutdown();
    return false;
}

// Undoes startup with the intake of work closed first: the flag makes running() false, and pending
// requests are failed so that pipe threads waiting for a reply get one.
void BridgeHost::shutdown() {
    shuttingDown_.store(true);
    failPendingRequests("Illustrator is shutting down");

    // Connected clients keep being answered (with refusals) until the module is unloaded.
    if (server_) server_->stop();

    live::LiveObjects::instance().shutdown();
    ui::ControlBar::instance().shutdown();
    ui::MenuPanel::instance().shutdown();
    ui::InteractiveTool::instance().shutdown();
    ui::NotifierHub::instance().shutdown();
    ui::Overlay::instance().shutdown();

    // Withdrawn only after the components have shut down, and before the window and the suite
    // pointer behind the hooks go.
    publishHostHooks(nullptr);

    // The exchange empties window_ in the same step, so a repeated shutdown does not destroy the
    // window twice.
    if (platform::WindowHandle window = window_.exchange(nullptr)) platform::destroyMessageWindow(window);

    basic_.store(nullptr);
    plugin_.store(nullptr);
    logLine("SHUTDOWN: TeskHostBridge stopped cleanly");
}

void BridgeHost::unload() {
    // Skipped when shutdown has already run; the server object is still there in that case,
    // because shutdown stops it without deleting it.
    if (running()) shutdown();
    // Cuts the connections still open and joins their threads: the module's code goes next.
    server_.reset();
    // And so do the geometry calls that timed-out scripts left running.
    geom::waitForAbandonedWork();
}

} // namespace tesk::bridge

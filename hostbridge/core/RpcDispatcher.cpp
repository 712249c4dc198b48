// The JSON-RPC method table: one request at a time on Illustrator's main thread.
#include "core/AppContextScope.h"
#include "core/BridgeHost.h"
#include "core/DocumentSnapshot.h"
#include "core/HostSuites.h"
#include "core/Manifest.h"
#include "ui/ControlBar.h"
#include "ui/InteractiveTool.h"
#include "ui/MenuPanel.h"
#include "ui/NotifierHub.h"
#include "ui/Overlay.h"

#include <tesk/ipc/JsonRpc.h>

namespace tesk::bridge {
namespace {

// Reads a member with its default. The library throws for a member of another type and for
// `params` that is no object, which the drain answers with -32000.
template <class T> T member(const nlohmann::json& params, const char* key, T fallback) {
    return params.value(key, fallback);
}

std::string textMember(const nlohmann::json& params, const char* key, const char* fallback) {
    return params.value(key, std::string(fallback));
}

nlohmann::json dispatchInContext(BridgeHost& host, HostSuites& suites, const std::string& method,
                                 const nlohmann::json& params) {
    if (method == "context.getSnapshot") return buildDocumentSnapshot(suites);
    if (method == "context.highlightTarget") return ui::Overlay::instance().highlightTarget(suites, params);
    if (method == "ui.overlay.set")
        return ui::Overlay::instance().setLayer(textMember(params, "layerId", "default"), params);
    if (method == "ui.overlay.clear")
        return ui::Overlay::instance().clearLayer(textMember(params, "layerId", ""));
    if (method == "ui.overlay.list") return ui::Overlay::instance().listLayers();
    if (method == "ui.controlBar.mount") return ui::ControlBar::instance().mount(params);
    if (method == "ui.controlBar.show")
        return ui::ControlBar::instance().show(member(params, "visible", true));
    if (method == "ui.controlBar.remove")
        return ui::ControlBar::instance().remove(textMember(params, "id", ""));
    if (method == "ui.controlBar.list") return ui::ControlBar::instance().list();
    if (method == "ui.interact.begin") return ui::InteractiveTool::instance().begin(params);
    if (method == "ui.interact.cancel")
        return ui::InteractiveTool::instance().cancel(textMember(params, "reason", "cancelled"));
    if (method == "ui.interact.status") return ui::InteractiveTool::instance().status();
    if (method == "ui.menu.sync") {
        const auto items = params.is_object() ? params.find("items") : params.end();
        if (params.is_object() && items != params.end() && items->is_array()) {
            nlohmann::json results = nlohmann::json::array();
            for (const auto& item : *items)
                results.push_back(ui::MenuPanel::instance().registerMenuItem(item));
            return {{"ok", true}, {"results", std::move(results)}};
        }
        return ui::MenuPanel::instance().registerMenuItem(params);
    }
    if (method == "ui.panel.mount") return ui::MenuPanel::instance().mountPanel(params);
    if (method == "ui.panel.show")
        return ui::MenuPanel::instance().showPanel(member(params, "visible", true));
    if (method == "runtime.eval") {
        const std::string code = textMember(params, "code", "");
        const std::string transactionName = textMember(params, "transactionName", "TESK Script");
        const std::uint32_t timeoutMs = member<std::uint32_t>(params, "timeoutMs", 3000);
        const bool readOnly = member(params, "readOnly", false);
        const auto scriptParams = params.find("params");
        const nlohmann::json values = ui::ControlBar::instance().currentValues();
        return host.runScriptTransaction(
            suites, code, scriptParams != params.end() ? *scriptParams : nlohmann::json::object(),
            transactionName, timeoutMs, values, readOnly);
    }
    if (method == "runtime.undo") return host.undoOrRedo(suites, UndoDirection::Undo);
    if (method == "runtime.redo") return host.undoOrRedo(suites, UndoDirection::Redo);
    throw std::out_of_range(method); // never reached: the caller checks the name first
}

bool isContextMethod(const std::string& method) {
    static const char* const kMethods[] = {"context.getSnapshot", "context.highlightTarget",
                                           "ui.overlay.set",      "ui.overlay.clear",
                                           "ui.overlay.list",     "ui.controlBar.mount",
                                           "ui.controlBar.show",  "ui.controlBar.remove",
                                           "ui.controlBar.list",  "ui.interact.begin",
                                           "ui.interact.cancel",  "ui.interact.status",
                                           "ui.menu.sync",        "ui.panel.mount",
                                           "ui.panel.show",       "runtime.eval",
                                           "runtime.undo",        "runtime.redo"};
    for (const char* m : kMethods)
        if (method == m) return true;
    return false;
}

} // namespace

nlohmann::json BridgeHost::handleRpcRequest(const nlohmann::json& request) {
    const auto idIt = request.find("id");
    const std::string id = idIt != request.end() ? idIt->get<std::string>() : std::string();
    const std::string method = request.value("method", std::string());
    const auto paramsIt = request.find("params");
    const nlohmann::json params = paramsIt != request.end() ? *paramsIt : nlohmann::json::object();

    if (method == "host.getManifest") return ipc::makeRpcResult(id, buildManifest());
    if (method == "event.poll") {
        const auto afterSeq = member<std::uint64_t>(params, "afterSeq", 0);
        const auto maxCount = member<std::uint64_t>(params, "maxCount", 32);
        return ipc::makeRpcResult(id, ui::NotifierHub::instance().poll(afterSeq, maxCount));
    }

    AppContextScope context(basicSuite(), pluginRef());
    if (!context.entered()) return ipc::makeRpcError(id, kRpcNoAppContext, kAppContextFailure);
    HostSuites suites(basicSuite());
    if (!isContextMethod(method))
        return ipc::makeRpcError(id, kRpcMethodNotFound, "Method not found: " + method);
    return ipc::makeRpcResult(id, dispatchInContext(*this, suites, method, params));
}

} // namespace tesk::bridge

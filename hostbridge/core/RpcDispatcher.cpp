// The JSON-RPC method table and its dispatch: one request at a time on Illustrator's main thread.
#include "core/AppContextScope.h"
#include "core/BridgeHost.h"
#include "core/DocumentSnapshot.h"
#include "core/HostSuites.h"
#include "core/Manifest.h"
#include "core/WholeNumber.h"
#include "ui/ControlBar.h"
#include "ui/InteractiveTool.h"
#include "ui/MenuPanel.h"
#include "ui/NotifierHub.h"
#include "ui/Overlay.h"

#include <tesk/ipc/JsonRpc.h>

#include <string>
#include <type_traits>

namespace tesk::bridge {
namespace {

// Reads a member with its default. `params` that is no object, or a member of another type,
// is the peer's mistake: RpcInvalidParams, which the drain answers with the invalid-params error
// naming the member.
template <class T> T member(const nlohmann::json& params, const char* key, T fallback) {
    if (!params.is_object()) throw RpcInvalidParams("params must be an object");
    const auto it = params.find(key);
    if (it == params.end()) return fallback;
    if constexpr (std::is_same_v<T, bool>) {
        if (!it->is_boolean()) throw RpcInvalidParams(std::string(key) + " must be a boolean");
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!it->is_string()) throw RpcInvalidParams(std::string(key) + " must be a text");
    } else {
        if (!it->is_number()) throw RpcInvalidParams(std::string(key) + " must be a number");
        // A number beyond the type's range is held at its ends rather than converted blindly.
        if constexpr (std::is_integral_v<T>) return wholeNumber<T>(*it);
    }
    return it->get<T>();
}

std::string textMember(const nlohmann::json& params, const char* key, const char* fallback) {
    return member(params, key, std::string(fallback));
}

// Whether the caller asks for the document's fingerprint in the reply's snapshot. Lenient, as
// these methods took no params before: anything but `contentSignature` true is a no.
bool wantsSignature(const nlohmann::json& params) {
    if (!params.is_object()) return false;
    const auto it = params.find("contentSignature");
    return it != params.end() && it->is_boolean() && it->get<bool>();
}

// What an operation is given: the host, the request's suites (only for methods that enter the
// application context) and `params`.
struct MethodCall {
    BridgeHost& host;
    HostSuites* suites;
    const nlohmann::json& params;
};

struct Method {
    const char* name;
    bool needsContext; // enter Illustrator's application context and build the suites first
    nlohmann::json (*run)(const MethodCall& call);
};

// Every method the plug-in answers on the pipe, selected by exact name in this order.
const Method kMethods[] = {
    {"host.getManifest", false, [](const MethodCall&) { return buildManifest(); }},
    {"event.poll", false,
     [](const MethodCall& c) {
         auto afterSeq = member<std::uint64_t>(c.params, "afterSeq", 0);
         const auto maxCount = member<std::uint64_t>(c.params, "maxCount", 32);
         auto& hub = ui::NotifierHub::instance();
         // The desktop program keeps its place across reconnects and says which queue it was
         // read from; after a reload of the plug-in the numbers start again, so a place in
         // another queue means nothing here and this queue is read from its start.
         const std::string queueId = hub.queueId();
         const std::string readFrom = textMember(c.params, "queueId", "");
         if (!readFrom.empty() && !queueId.empty() && readFrom != queueId) afterSeq = 0;
         nlohmann::json result = hub.poll(afterSeq, maxCount);
         result["queueId"] = queueId;
         return result;
     }},
    {"context.getSnapshot", true,
     [](const MethodCall& c) { return buildDocumentSnapshot(*c.suites, wantsSignature(c.params)); }},
    {"context.highlightTarget", true,
     [](const MethodCall& c) { return ui::Overlay::instance().highlightTarget(*c.suites, c.params); }},
    {"ui.overlay.set", true,
     [](const MethodCall& c) {
         return ui::Overlay::instance().setLayer(textMember(c.params, "layerId", "default"), c.params);
     }},
    {"ui.overlay.clear", true,
     [](const MethodCall& c) {
         return ui::Overlay::instance().clearLayer(textMember(c.params, "layerId", ""));
     }},
    {"ui.overlay.list", true, [](const MethodCall&) { return ui::Overlay::instance().listLayers(); }},
    {"ui.controlBar.mount", true,
     [](const MethodCall& c) { return ui::ControlBar::instance().mount(c.params); }},
    {"ui.controlBar.show", true,
     [](const MethodCall& c) { return ui::ControlBar::instance().show(member(c.params, "visible", true)); }},
    {"ui.controlBar.remove", true,
     [](const MethodCall& c) { return ui::ControlBar::instance().remove(textMember(c.params, "id", "")); }},
    {"ui.controlBar.list", true, [](const MethodCall&) { return ui::ControlBar::instance().list(); }},
    {"ui.interact.begin", true,
     [](const MethodCall& c) { return ui::InteractiveTool::instance().begin(c.params); }},
    {"ui.interact.cancel", true,
     [](const MethodCall& c) {
         return ui::InteractiveTool::instance().cancel(textMember(c.params, "reason", "cancelled"));
     }},
    {"ui.interact.status", true, [](const MethodCall&) { return ui::InteractiveTool::instance().status(); }},
    {"ui.menu.sync", true,
     [](const MethodCall& c) -> nlohmann::json {
         const nlohmann::json& params = c.params;
         const auto items = params.is_object() ? params.find("items") : params.end();
         if (params.is_object() && items != params.end() && items->is_array()) {
             nlohmann::json results = nlohmann::json::array();
             for (const auto& item : *items)
                 results.push_back(ui::MenuPanel::instance().registerMenuItem(item));
             return {{"ok", true}, {"results", std::move(results)}};
         }
         return ui::MenuPanel::instance().registerMenuItem(params);
     }},
    {"ui.panel.mount", true,
     [](const MethodCall& c) { return ui::MenuPanel::instance().mountPanel(c.params); }},
    {"ui.panel.show", true,
     [](const MethodCall& c) {
         return ui::MenuPanel::instance().showPanel(member(c.params, "visible", true));
     }},
    {"runtime.eval", true,
     [](const MethodCall& c) {
         const std::string code = textMember(c.params, "code", "");
         const std::string transactionName = textMember(c.params, "transactionName", "TESK Script");
         const std::uint32_t timeoutMs = member<std::uint32_t>(c.params, "timeoutMs", 3000);
         const bool readOnly = member(c.params, "readOnly", false);
         const auto scriptParams = c.params.find("params");
         const nlohmann::json values = ui::ControlBar::instance().currentValues();
         return c.host.runScriptTransaction(
             *c.suites, code, scriptParams != c.params.end() ? *scriptParams : nlohmann::json::object(),
             transactionName, timeoutMs, values, readOnly, wantsSignature(c.params));
     }},
    {"runtime.undo", true,
     [](const MethodCall& c) {
         // Without `expect` (older peers) the undo is made as always.
         nlohmann::json expect;
         if (c.params.is_object() && c.params.contains("expect")) {
             expect = c.params["expect"];
             if (!expect.is_object()) throw RpcInvalidParams("expect must be an object");
         }
         return c.host.undoOrRedo(*c.suites, UndoDirection::Undo, expect, wantsSignature(c.params));
     }},
    {"runtime.redo", true,
     [](const MethodCall& c) {
         return c.host.undoOrRedo(*c.suites, UndoDirection::Redo, nullptr, wantsSignature(c.params));
     }},
};

const Method* findMethod(const std::string& name) {
    for (const Method& m : kMethods)
        if (name == m.name) return &m;
    return nullptr;
}

} // namespace

nlohmann::json BridgeHost::handleRpcRequest(const nlohmann::json& request) {
    // The id as it came (text or number) goes back in every reply; an envelope that is no
    // request is answered with the standard error before anything is read from it.
    const nlohmann::json id = ipc::rpcReplyId(request);
    if (!ipc::isRpcRequestEnvelope(request))
        return ipc::makeRpcError(id, ipc::kRpcInvalidRequest, ipc::kRpcInvalidRequestText);
    const std::string method = request.value("method", std::string());
    const auto paramsIt = request.find("params");
    const nlohmann::json params = paramsIt != request.end() ? *paramsIt : nlohmann::json::object();

    const Method* selected = findMethod(method);
    if (selected && !selected->needsContext)
        return ipc::makeRpcResult(id, selected->run({*this, nullptr, params}));

    // The context is entered before the name is judged: without it every other name, also an
    // unknown one, is answered with the context failure.
    AppContextScope context(basicSuite(), pluginRef());
    if (!context.entered()) return ipc::makeRpcError(id, kRpcNoAppContext, kAppContextFailure);
    HostSuites suites(basicSuite());
    if (!selected) return ipc::makeRpcError(id, kRpcMethodNotFound, "Method not found: " + method);
    return ipc::makeRpcResult(id, selected->run({*this, &suites, params}));
}

} // namespace tesk::bridge

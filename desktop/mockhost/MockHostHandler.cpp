/*
 * Answers each JSON-RPC request as a host with no document, no canvas and no script engine would.
 * A request passes from handleMockHostRequest through the readers for id, method and params into
 * dispatch, which picks a fixed reply by method name. Refusals such as a failed eval are ordinary
 * results with ok set to false, while JSON-RPC errors are kept for unknown methods and exceptions.
 * Nothing is stored between calls, so a reply depends on its request alone.
 */
#include "MockHostHandler.h"

#include <tesk/ipc/JsonRpc.h>

#include <exception>
#include <string>

namespace tesk::mockhost {

namespace {

constexpr int kMethodNotFound = -32601;
constexpr int kServerError = -32000;

const char* const kNoScriptsText = "模拟画板没有打开的 Illustrator 文档，无法执行脚本。请启动 Adobe "
                                   "Illustrator 并确认已安装 TESK 插件，然后重新连接。";
const char* const kNoCanvasText =
    "模拟画板没有 Illustrator 画布，无法显示叠加层。请启动 Adobe Illustrator 后重试。";
const char* const kNoNativeUiText = "模拟画板没有 Illustrator 界面，无法使用原生控制条、菜单或面板。";

nlohmann::json manifest() {
    return {{"hostId", "tesk-mock-host"},
            {"hostName", kMockHostName},
            {"hostVersion", "mock"},
            {"adapterVersion", ""},
            {"engine", "none (mock host runs no scripts)"},
            {"apiCount", 0},
            {"capabilities", {{"realIllustratorHost", false}}}};
}

// Turns the id into the text that the reply envelopes take. A string passes unchanged and another
// value is dumped, so the number 7 becomes "7"; a null or absent id, or a request that is no
// object, gives an empty string.
std::string idText(const nlohmann::json& request) {
    if (!request.is_object()) return {};
    const auto it = request.find("id");
    if (it == request.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_null()) return {};
    return it->dump();
}

// Positional or absent params become an empty object, so dispatch can look up members by name
// without checking the type first.
nlohmann::json paramsOf(const nlohmann::json& request) {
    if (request.is_object()) {
        const auto it = request.find("params");
        if (it != request.end() && it->is_object()) return *it;
    }
    return nlohmann::json::object();
}

nlohmann::json dispatch(const std::string& method, const nlohmann::json& params) {
    if (method == "host.getManifest") return manifest();
    if (method == "context.getSnapshot") return emptyDocumentSnapshot();
    if (method == "event.poll") {
        // Nothing ever happens on a mock canvas: no events, and the sequence stays where it was.
        std::uint64_t after = 0;
        // The signed branch covers integers stored as signed, and the test above zero keeps -3
        // from wrapping to a huge sequence number when cast. A negative, fractional or non-numeric
        // value leaves 0.
        const auto it = params.find("afterSeq");
        if (it != params.end() && it->is_number_unsigned())
            after = it->get<std::uint64_t>();
        else if (it != params.end() && it->is_number_integer() && it->get<std::int64_t>() > 0)
            after = static_cast<std::uint64_t>(it->get<std::int64_t>());
        return {{"ok", true}, {"latestSeq", after}, {"events", nlohmann::json::array()}};
    }
    if (method == "runtime.eval") {
        return {{"ok", false},
                {"timedOut", false},
                {"rolledBack", false},
                {"elapsedMs", 0.0},
                {"error", kNoScriptsText},
                {"stack", ""},
                {"logs", nlohmann::json::array()},
                {"summary", emptyDocumentSnapshot()}};
    }
    if (method == "runtime.undo")
        return {{"ok", false}, {"undoneTransaction", ""}, {"summary", emptyDocumentSnapshot()}};
    if (method == "runtime.redo")
        return {{"ok", false}, {"redoneTransaction", ""}, {"summary", emptyDocumentSnapshot()}};
    if (method == "ui.overlay.set") return {{"ok", false}, {"error", kNoCanvasText}};
    if (method == "ui.overlay.clear") return {{"ok", true}, {"remainingLayers", 0}};
    if (method == "ui.overlay.list") return {{"ok", true}, {"layers", nlohmann::json::array()}};
    if (method == "context.highlightTarget")
        return {{"ok", false}, {"active", false}, {"reason", kNoCanvasText}};
    // This prefix test must stay below the overlay methods: placed earlier, it would answer
    // ui.overlay.clear and ui.overlay.list with an error text instead of success.
    if (method.rfind("ui.", 0) == 0) return {{"ok", false}, {"error", kNoNativeUiText}};
    // A JSON null is the marker that the caller turns into an error, so no known method may return
    // null as its result.
    return nullptr; // not a method of the host
}

} // namespace

nlohmann::json emptyDocumentSnapshot() {
    return {{"documentName", "(无打开文档)"},
            {"hasDocument", false},
            {"totalPaths", 0},
            {"selectedCount", 0},
            {"pantone185Count", 0},
            {"dieCutPaths", 0},
            {"layerCount", 0},
            {"artboardCount", 0},
            {"spotColorCount", 0},
            {"undoDepth", 0},
            {"redoDepth", 0}};
}

nlohmann::json handleMockHostRequest(const nlohmann::json& request) {
    // Read before the try block so that the catch handler can still put the request's id in its
    // error reply.
    const std::string id = idText(request);
    try {
        std::string method;
        if (request.is_object()) {
            const auto it = request.find("method");
            if (it != request.end() && it->is_string()) method = it->get<std::string>();
        }
        // A missing or non-string method leaves the name empty, which matches no branch in
        // dispatch and so ends as method not found.
        nlohmann::json result = dispatch(method, paramsOf(request));
        if (result.is_null()) return ipc::makeRpcError(id, kMethodNotFound, "Method not found: " + method);
        return ipc::makeRpcResult(id, std::move(result));
    } catch (const std::exception& e) {
        return ipc::makeRpcError(id, kServerError, e.what());
    }
}

} // namespace tesk::mockhost

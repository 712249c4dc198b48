/*
 * Builds JSON-RPC 2.0 requests, results, errors and notifications as plain JSON objects, and
 * examines incoming ones for their id and shape. Nothing here does any I/O.
 */
#include <tesk/ipc/JsonRpc.h>

#include "ServerReply.h"

namespace tesk::ipc {

using nlohmann::json;

json makeRpcRequest(const std::string& id, const std::string& method, json params) {
    json j = json::object();
    j["id"] = id;
    j["jsonrpc"] = "2.0";
    j["method"] = method;
    j["params"] = std::move(params);
    return j;
}

json makeRpcResult(const json& id, json result) {
    json j = json::object();
    j["id"] = id;
    j["jsonrpc"] = "2.0";
    j["result"] = std::move(result);
    return j;
}

json makeRpcError(const json& id, int code, const std::string& message, json data) {
    json error = json::object();
    error["code"] = code;
    // A null data argument leaves the member out instead of sending "data": null.
    if (!data.is_null()) error["data"] = std::move(data);
    error["message"] = message;
    json j = json::object();
    j["error"] = std::move(error);
    j["id"] = id;
    j["jsonrpc"] = "2.0";
    return j;
}

// A missing id gives an empty string, while a non-object request or an id of another type gives
// null: 7 is echoed as 7, true becomes null.
json rpcReplyId(const json& request) {
    if (!request.is_object()) return nullptr;
    const auto it = request.find("id");
    if (it == request.end()) return "";
    // Cleaned because the strict encoder would otherwise throw on the very error reply that
    // carries this id.
    if (it->is_string()) return detail::toValidUtf8(it->get_ref<const std::string&>());
    if (it->is_number() || it->is_null()) return *it;
    return nullptr;
}

// Stricter than rpcReplyId: a numeric or null id is refused here, though a missing id or method
// passes.
bool isRpcRequestEnvelope(const json& request) {
    if (!request.is_object()) return false;
    const auto id = request.find("id");
    if (id != request.end() && !id->is_string()) return false;
    const auto method = request.find("method");
    return method == request.end() || method->is_string();
}

json makeRpcNotification(const std::string& method, json params) {
    json j = json::object();
    j["jsonrpc"] = "2.0";
    j["method"] = method;
    j["params"] = std::move(params);
    return j;
}

} // namespace tesk::ipc

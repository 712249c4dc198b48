#include <tesk/ipc/JsonRpc.h>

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

json makeRpcResult(const std::string& id, json result) {
    json j = json::object();
    j["id"] = id;
    j["jsonrpc"] = "2.0";
    j["result"] = std::move(result);
    return j;
}

json makeRpcError(const std::string& id, int code, const std::string& message, json data) {
    json error = json::object();
    error["code"] = code;
    if (!data.is_null()) error["data"] = std::move(data);
    error["message"] = message;
    json j = json::object();
    j["error"] = std::move(error);
    j["id"] = id;
    j["jsonrpc"] = "2.0";
    return j;
}

json makeRpcNotification(const std::string& method, json params) {
    json j = json::object();
    j["jsonrpc"] = "2.0";
    j["method"] = method;
    j["params"] = std::move(params);
    return j;
}

} // namespace tesk::ipc

#pragma once
// The JSON-RPC 2.0 envelopes exchanged over the pipe. Every id the library builds is text.

#include <nlohmann/json.hpp>

#include <string>

namespace tesk::ipc {

inline constexpr int kRpcParseError = -32700;
inline constexpr int kRpcInternalError = -32603;

// {"id", "jsonrpc": "2.0", "method", "params"}
nlohmann::json makeRpcRequest(const std::string& id, const std::string& method, nlohmann::json params);
// {"id", "jsonrpc": "2.0", "result"}
nlohmann::json makeRpcResult(const std::string& id, nlohmann::json result);
// {"error": {"code", "data" (only when data is not null), "message"}, "id", "jsonrpc": "2.0"}
nlohmann::json makeRpcError(const std::string& id, int code, const std::string& message,
                            nlohmann::json data = nullptr);
// {"jsonrpc": "2.0", "method", "params"}: no id.
nlohmann::json makeRpcNotification(const std::string& method, nlohmann::json params);

} // namespace tesk::ipc

#pragma once
// The JSON-RPC 2.0 envelopes exchanged over the pipe. Every id the library builds is text; a
// reply echoes the id of its request as it came, text or number.

#include <nlohmann/json.hpp>

#include <chrono>
#include <string>

namespace tesk::ipc {

inline constexpr int kRpcParseError = -32700;
inline constexpr int kRpcInternalError = -32603;
inline constexpr int kRpcInvalidRequest = -32600;
inline constexpr int kRpcInvalidParams = -32602;

// What a peer reads in an invalid request's error: the standard text, nothing of our own.
inline constexpr const char* kRpcInvalidRequestText = "Invalid Request";

// A request the plug-in could not start on Illustrator's main thread within kLongestStartWait (a
// modal dialog, a main thread that does not come back): it is taken back unrun and answered with
// this code. The desktop program gives up on a call after 60 s (a script: its time-out and 60 s),
// so a request it was told had failed never changes the document later.
inline constexpr int kRpcNotStartedInTime = -32003;
inline constexpr std::chrono::seconds kLongestStartWait{55};

// {"id", "jsonrpc": "2.0", "method", "params"}
nlohmann::json makeRpcRequest(const std::string& id, const std::string& method, nlohmann::json params);
// {"id", "jsonrpc": "2.0", "result"}
nlohmann::json makeRpcResult(const nlohmann::json& id, nlohmann::json result);
// {"error": {"code", "data" (only when data is not null), "message"}, "id", "jsonrpc": "2.0"}
nlohmann::json makeRpcError(const nlohmann::json& id, int code, const std::string& message,
                            nlohmann::json data = nullptr);

// The id a reply to `request` carries: its id when that is text (made valid UTF-8), a number or
// null; the empty text when it has none (this protocol answers every request); null when the
// request is no object or its id has another type, as JSON-RPC asks for an unreadable id.
nlohmann::json rpcReplyId(const nlohmann::json& request);

// Whether `request` is a request of this protocol: an object whose `id`, when present, is text
// (the protocol's ids are text; a number or null is refused, and echoed in the refusal) and whose
// `method`, when present, is text. Anything else is answered with kRpcInvalidRequest and
// kRpcInvalidRequestText.
bool isRpcRequestEnvelope(const nlohmann::json& request);

// {"jsonrpc": "2.0", "method", "params"}: no id.
nlohmann::json makeRpcNotification(const std::string& method, nlohmann::json params);

} // namespace tesk::ipc

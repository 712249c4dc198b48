#pragma once
// How the server turns one request payload into the bytes of its reply; kept apart from the
// threads so that it can be exercised directly.

#include <tesk/ipc/NamedPipeServer.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::ipc::detail {

// The handler's reply, "No handler registered" without a handler, or the -32700 reply when
// parsing, reading the id or the handler throws.
nlohmann::json replyForRequest(const std::vector<std::uint8_t>& payload,
                               const NamedPipeServer::RequestHandler* handler);

// The reply as a type-1 frame. A reply that cannot be encoded (text that is not valid UTF-8,
// or larger than a frame may be) becomes a -32603 error with the reply's id, so the client is
// never left waiting for an answer that will not come.
std::vector<std::uint8_t> encodeReplyFrame(const nlohmann::json& reply);

// The text with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD.
std::string toValidUtf8(std::string_view text);

} // namespace tesk::ipc::detail

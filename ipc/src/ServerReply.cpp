#include "ServerReply.h"

#include <tesk/ipc/Frame.h>
#include <tesk/ipc/JsonRpc.h>

#include <exception>

namespace tesk::ipc::detail {

using nlohmann::json;

namespace {

// Length of the valid UTF-8 sequence at text[i], 0 when there is none.
std::size_t validSequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = byte(i);
    if (c < 0x80) return 1;
    std::size_t len;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0)
            lo = 0xA0; // no overlong forms
        else if (c == 0xED)
            hi = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
            lo = 0x90; // no overlong forms
        else if (c == 0xF4)
            hi = 0x8F; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (i + len > text.size()) return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
    for (std::size_t k = 2; k < len; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return len;
}

json idOf(const json& reply) {
    return reply.is_object() && reply.contains("id") ? rpcReplyId(reply) : json("");
}

json parseErrorReply(const char* what) {
    // The parser quotes the bytes it choked on, which may themselves be invalid UTF-8; the
    // reply must still be encodable.
    return makeRpcError("", kRpcParseError, "Parse error: " + toValidUtf8(what));
}

} // namespace

std::string toValidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t len = validSequenceLength(text, i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text.substr(i, len));
            i += len;
        }
    }
    return out;
}

json replyForRequest(const std::vector<std::uint8_t>& payload,
                     const NamedPipeServer::RequestHandler* handler) {
    try {
        const json request = parseJsonPayload(payload);
        if (handler != nullptr && *handler) return (*handler)(request);
        return makeRpcError(rpcReplyId(request), kRpcInternalError, "No handler registered");
    } catch (const std::exception& e) {
        return parseErrorReply(e.what());
    } catch (...) {
        // A handler that throws something other than a standard exception must not take the
        // serving thread, and with it the whole process, down.
        return parseErrorReply("unknown exception");
    }
}

std::vector<std::uint8_t> encodeReplyFrame(const json& reply) {
    try {
        return encodeJsonFrame(reply);
    } catch (const std::exception& e) {
        return encodeJsonFrame(
            makeRpcError(idOf(reply), kRpcInternalError,
                         std::string("Reply could not be encoded: ") + toValidUtf8(e.what())));
    }
}

} // namespace tesk::ipc::detail

/*
 * Packs messages into length-prefixed frames and moves them over a PipeStream. A frame is a fixed
 * header followed by the payload: the magic number at offset 0, the type at 4 and the payload
 * length at 8. Sending goes through encodeJsonFrame and writeAll; receiving goes through readFrame
 * and then parseJsonPayload. Transport failures and bad headers come back as false or a result
 * that is not ok, while oversized messages and bad JSON throw.
 */
#include <tesk/ipc/Frame.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace tesk::ipc {

namespace {

// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
void putLe32(std::uint8_t* out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
    out[2] = static_cast<std::uint8_t>(v >> 16);
    out[3] = static_cast<std::uint8_t>(v >> 24);
}

std::uint32_t getLe32(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) | static_cast<std::uint32_t>(in[1]) << 8 |
           static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
}

// Finds the deepest nesting of arrays and objects without building anything, so that a
// payload made of millions of brackets is refused before the parser allocates for it.
void checkNestingDepth(const std::uint8_t* data, std::size_t size) {
    std::size_t depth = 0;
    const std::uint8_t* p = data;
    const std::uint8_t* end = data + size;
    while (p < end) {
        const std::uint8_t c = *p++;
        if (c == '"') {
            // Skip the string; an unterminated one is the parser's to report.
            while (p < end) {
                const std::uint8_t s = *p++;
                if (s == '\\') {
                    // An escaped character is stepped over unread, so the \" in "a\"[" does not
                    // end the string and the bracket after it is not counted.
                    if (p < end) ++p;
                } else if (s == '"') {
                    break;
                }
            }
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) {
                throw std::runtime_error("JSON nesting deeper than " + std::to_string(kMaxJsonDepth) +
                                         " levels");
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
}

// Repeats a partial read or write until size bytes have moved, asking for at most kPipeChunkSize
// each time. A call that moves nothing ends the loop, and timedOut then tells a passed deadline
// from a closed or failed pipe. Bytes moved before a failure are not reported, so the caller
// cannot resume.
template <typename Call> bool moveExact(std::size_t size, bool* timedOut, Call&& call) {
    if (timedOut) *timedOut = false;
    std::size_t done = 0;
    while (done < size) {
        const std::size_t want = std::min(size - done, kPipeChunkSize);
        const PipeIo io = call(done, want);
        if (io.bytes == 0) {
            if (timedOut) *timedOut = io.timedOut;
            return false;
        }
        done += io.bytes;
    }
    return true;
}

} // namespace

std::vector<std::uint8_t> encodeFrame(std::uint8_t type, const void* bytes, std::size_t length) {
    if (length > std::numeric_limits<std::uint32_t>::max()) {
        throw std::length_error("frame payload of " + std::to_string(length) + " bytes does not fit a frame");
    }
    // The vector starts zeroed, so header bytes not set below, such as 5 to 7, go out as zero.
    std::vector<std::uint8_t> frame(kFrameHeaderSize + length);
    putLe32(frame.data(), kFrameMagic);
    frame[4] = type;
    putLe32(frame.data() + 8, static_cast<std::uint32_t>(length));
    if (length > 0 && bytes != nullptr) std::memcpy(frame.data() + kFrameHeaderSize, bytes, length);
    return frame;
}

// Reads offsets 0 to 11, so the caller must supply a whole header. Type and length are filled in
// even when ok is false.
FrameHeader parseFrameHeader(const std::uint8_t* header) {
    FrameHeader h;
    h.type = header[4];
    h.length = getLe32(header + 8);
    h.ok = getLe32(header) == kFrameMagic && (h.type == 1 || h.type == 2) && h.length <= kMaxFramePayload;
    return h;
}

std::vector<std::uint8_t> encodeJsonFrame(const nlohmann::json& value) {
    // Strict mode throws on text that is not valid UTF-8; encodeReplyFrame catches that and sends
    // an error reply instead.
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    if (text.size() > kMaxFramePayload) {
        throw std::length_error("message of " + std::to_string(text.size()) +
                                " bytes exceeds the 64 MiB frame limit");
    }
    return encodeFrame(1, text.data(), text.size());
}

bool writeAll(PipeStream& pipe, const std::uint8_t* data, std::size_t size, const Deadline& deadline,
              bool* timedOut) {
    return moveExact(size, timedOut, [&](std::size_t offset, std::size_t want) {
        return pipe.writeSome(data + offset, want, deadline);
    });
}

bool readExact(PipeStream& pipe, std::uint8_t* data, std::size_t size, const Deadline& deadline,
               bool* timedOut) {
    return moveExact(size, timedOut, [&](std::size_t offset, std::size_t want) {
        return pipe.readSome(data + offset, want, deadline);
    });
}

FrameReadResult readFrame(PipeStream& pipe) {
    return readFrame(pipe, Deadline{}, nullptr);
}

// The result stays not ok until the whole frame has arrived. One deadline covers header and
// payload together. After a failure the stream may stand in the middle of a frame, so both client
// and server close the connection.
FrameReadResult readFrame(PipeStream& pipe, const Deadline& deadline, bool* timedOut) {
    FrameReadResult result;
    std::uint8_t header[kFrameHeaderSize];
    if (!readExact(pipe, header, sizeof header, deadline, timedOut)) return result;
    const FrameHeader h = parseFrameHeader(header);
    if (!h.ok) return result;
    if (h.length > 0) {
        // The header check has already capped the length, so a peer cannot make this allocate more
        // than kMaxFramePayload.
        std::vector<std::uint8_t> payload(h.length);
        if (!readExact(pipe, payload.data(), payload.size(), deadline, timedOut)) return result;
        result.payload = std::move(payload);
    }
    result.type = h.type;
    result.ok = true;
    return result;
}

nlohmann::json parseJsonPayload(const std::uint8_t* data, std::size_t size) {
    checkNestingDepth(data, size);
    return nlohmann::json::parse(data, data + size, nullptr, /*allow_exceptions=*/true,
                                 /*ignore_comments=*/false);
}

} // namespace tesk::ipc

#pragma once
// The 12-byte frame that carries every message over the pipe, and the exact-length read and
// chunked write loops that move frames over a PipeStream.

#include <tesk/ipc/PipeStream.h>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tesk::ipc {

// "VXBP" read as one little-endian 32-bit word.
inline constexpr std::uint32_t kFrameMagic = 0x50425856u;
inline constexpr std::size_t kFrameHeaderSize = 12;
inline constexpr std::uint32_t kMaxFramePayload = 64u * 1024u * 1024u;
// No single read or write call on the pipe moves more than this.
inline constexpr std::size_t kPipeChunkSize = 1024u * 1024u;
// Nesting depth accepted in a payload. Real messages nest a dozen levels; the cap keeps a
// hostile payload from driving recursive JSON code (copy, dump, compare) off the stack.
inline constexpr std::size_t kMaxJsonDepth = 1000;

struct FrameHeader {
    std::uint8_t type = 0;
    std::uint32_t length = 0;
    bool ok = false;
};

// One frame as read from a pipe. When ok is false the type is 0 and the payload empty.
struct FrameReadResult {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> payload;
    bool ok = false;
};

// Magic, type, three zero bytes, little-endian length, then a copy of the bytes.
// Throws std::length_error for a length that does not fit the 32-bit field.
std::vector<std::uint8_t> encodeFrame(std::uint8_t type, const void* bytes, std::size_t length);

// ok only for the right magic, type 1 or 2 and a length of at most 64 MiB.
FrameHeader parseFrameHeader(const std::uint8_t* header);

// Serialises compactly with raw UTF-8 (keys in sorted order) into a type-1 frame.
// Throws nlohmann::json::type_error for text that is not valid UTF-8 and std::length_error
// for a payload above 64 MiB, which no reader would accept; nothing is produced then.
std::vector<std::uint8_t> encodeJsonFrame(const nlohmann::json& value);

// Reads one whole frame. Any failure (end of stream, read error, bad header, short payload)
// gives ok false; after a bad header nothing more is read.
FrameReadResult readFrame(PipeStream& pipe);
// The same with a deadline; *timedOut tells a time-out from the other failures.
FrameReadResult readFrame(PipeStream& pipe, const Deadline& deadline, bool* timedOut);

// Writes the whole buffer in calls of at most 1 MiB; false when a call fails or moves nothing.
bool writeAll(PipeStream& pipe, const std::uint8_t* data, std::size_t size, const Deadline& deadline = {},
              bool* timedOut = nullptr);
// Reads exactly `size` bytes in calls of at most 1 MiB; false when a call fails or moves nothing.
bool readExact(PipeStream& pipe, std::uint8_t* data, std::size_t size, const Deadline& deadline = {},
               bool* timedOut = nullptr);

// Parses a payload strictly: exactly one JSON value, only white space after it, no comments,
// strings valid UTF-8, nesting at most kMaxJsonDepth. Throws nlohmann::json::parse_error on a
// syntax error, nlohmann::json::out_of_range for a number too large for any number type, and
// std::runtime_error on too deep nesting: all std::exception, whose what() callers quote.
nlohmann::json parseJsonPayload(const std::uint8_t* data, std::size_t size);
inline nlohmann::json parseJsonPayload(const std::vector<std::uint8_t>& payload) {
    return parseJsonPayload(payload.data(), payload.size());
}

} // namespace tesk::ipc

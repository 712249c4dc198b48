// libFuzzer target: frames read from a pipe that hands out arbitrary bytes in arbitrary
// pieces, their payloads parsed as JSON, and the server's reply to each. Nothing may crash,
// hang or leak, every reply must encode, and what parses must survive a round trip.

#include <tesk/ipc/Frame.h>
#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/PipeStream.h>

#include "ServerReply.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

using nlohmann::json;
using namespace tesk::ipc;

// Serves the input, each read call getting at most a piece whose size the input chose.
class FuzzStream final : public PipeStream {
public:
    FuzzStream(const std::uint8_t* data, std::size_t size, std::size_t piece)
        : data_(data), size_(size), piece_(piece) {}
    PipeIo readSome(std::uint8_t* dst, std::size_t want, const Deadline&) override {
        if (want == 0 || want > kPipeChunkSize) std::abort(); // the frame code's own promise
        const std::size_t n = std::min({want, size_ - pos_, piece_});
        if (n == 0) return {};
        std::memcpy(dst, data_ + pos_, n);
        pos_ += n;
        return {n, false};
    }
    PipeIo writeSome(const std::uint8_t*, std::size_t n, const Deadline&) override { return {n, false}; }
    void close() override {}
    void interrupt() override {} // never blocks

private:
    const std::uint8_t* data_;
    std::size_t size_, piece_, pos_ = 0;
};

void checkJson(const std::uint8_t* data, std::size_t size) {
    json value;
    try {
        value = parseJsonPayload(data, size);
    } catch (const std::exception&) { // syntax, number out of range, nesting too deep
        return;
    }
    // Whatever parses encodes (its strings were validated on the way in) and reads back the same.
    const std::vector<std::uint8_t> frame = encodeJsonFrame(value);
    const FrameHeader header = parseFrameHeader(frame.data());
    if (!header.ok || header.length + kFrameHeaderSize != frame.size()) std::abort();
    const json again = parseJsonPayload(frame.data() + kFrameHeaderSize, header.length);
    if (again.dump() != value.dump()) std::abort();
}

void checkServerReply(const std::vector<std::uint8_t>& payload) {
    static const NamedPipeServer::RequestHandler echo = [](const json& request) {
        return makeRpcResult(request.is_object() ? request.value("id", std::string()) : std::string(),
                             request);
    };
    for (const NamedPipeServer::RequestHandler* handler :
         {&echo, static_cast<const NamedPipeServer::RequestHandler*>(nullptr)}) {
        const json reply = detail::replyForRequest(payload, handler);
        const std::vector<std::uint8_t> frame = detail::encodeReplyFrame(reply); // must not throw
        if (frame.size() < kFrameHeaderSize || !parseFrameHeader(frame.data()).ok) std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the piece size of the simulated pipe.
    const std::size_t piece = 1 + (data[0] % 16) * (data[0] >= 128 ? 4096 : 1);
    FuzzStream pipe(data + 1, size - 1, piece);
    for (int frames = 0; frames < 64; ++frames) {
        const FrameReadResult frame = readFrame(pipe);
        if (!frame.ok) {
            if (frame.type != 0 || !frame.payload.empty()) std::abort();
            break;
        }
        if (frame.type != 1 && frame.type != 2) std::abort();
        checkJson(frame.payload.data(), frame.payload.size());
        checkServerReply(frame.payload);
    }
    checkJson(data + 1, size - 1);
    return 0;
}

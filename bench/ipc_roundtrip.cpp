// Round trip of one request through NamedPipeClient -> NamedPipeServer -> handler -> reply,
// against a bare Unix-socket echo of the same frame bytes: what the library adds on top of
// the socket itself (framing, JSON, locking, the server's thread).

#include <tesk/ipc/Frame.h>
#include <tesk/ipc/JsonRpc.h>
#include <tesk/ipc/NamedPipeClient.h>
#include <tesk/ipc/NamedPipeServer.h>

#include "BenchSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using nlohmann::json;

using namespace tesk::bench;

void compare(const char* name, const json& request, int rounds, int perRound) {
    const std::string pipeName = "\\\\.\\pipe\\tesk-bench-" + std::to_string(::getpid()) + "-" + name;
    tesk::ipc::NamedPipeServer server(pipeName);
    server.start([](const json& req) { return req; }); // the reply is the request: same bytes back
    tesk::ipc::NamedPipeClient client;
    connectOrExit(client, pipeName);
    RawEcho echo;
    const std::vector<std::uint8_t> frame = tesk::ipc::encodeJsonFrame(request);
    std::vector<std::uint8_t> reply;
    const auto viaPipe = [&] {
        if (!client.call(request)) std::abort();
    };
    const auto viaEcho = [&] { echo.roundTrip(frame, reply); };
    // The JSON work alone (encode and parse, there and back), to tell it from the transport.
    const auto jsonOnly = [&] {
        for (int leg = 0; leg < 2; ++leg) {
            const auto bytes = tesk::ipc::encodeJsonFrame(request);
            if (tesk::ipc::parseJsonPayload(bytes.data() + 12, bytes.size() - 12).is_null()) std::abort();
        }
    };

    micros(std::max(1, perRound / 10), viaPipe); // warm up
    micros(std::max(1, perRound / 10), viaEcho);
    // Rounds alternate between the two, so that a busy moment of the machine hits both alike.
    std::vector<double> pipeTimes, echoTimes, jsonTimes, ratios;
    for (int r = 0; r < rounds; ++r) {
        pipeTimes.push_back(micros(perRound, viaPipe));
        echoTimes.push_back(micros(perRound, viaEcho));
        jsonTimes.push_back(micros(perRound, jsonOnly));
        ratios.push_back(pipeTimes.back() / echoTimes.back());
    }
    std::printf(
        "%s: ratio %.2f (pipe client/server %.1f us, raw Unix-socket echo %.1f us per round trip, "
        "of which JSON encode and parse both ways %.1f us; %zu-byte frame, median of %d rounds of %d)\n",
        name, median(ratios), median(pipeTimes), median(echoTimes), median(jsonTimes), frame.size(), rounds,
        perRound);
    std::fflush(stdout);
    client.disconnect();
    server.stop();
}

} // namespace

int main() {
    compare("ipc_small", tesk::ipc::makeRpcRequest("1", "event.poll", json{{"afterSeq", 0}}), 7, 3000);
    std::string big(3 * 1024 * 1024, 'a');
    for (std::size_t i = 0; i < big.size(); i += 3)
        big[i] = static_cast<char>('a' + i % 26);
    compare("ipc_3mib", tesk::ipc::makeRpcRequest("2", "runtime.eval", json{{"code", big}}), 5, 10);
    return 0;
}

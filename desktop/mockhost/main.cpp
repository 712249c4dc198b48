// tesk-mock-host: serves the pipe protocol on the pipe named by its one argument, so that the
// desktop program has a host to talk to while no Illustrator is running.

#include "MockHostHandler.h"

#include <tesk/ipc/NamedPipeServer.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

namespace {
volatile std::sig_atomic_t g_stopRequested = 0;
extern "C" void onStopSignal(int) {
    g_stopRequested = 1;
}
} // namespace

int main(int argc, char** argv) {
    const std::string pipeName =
        argc > 1 && argv[1][0] != '\0' ? argv[1] : tesk::mockhost::kDefaultMockPipeName;

    // The desktop program ends the mock with a termination request when Illustrator connects.
    std::signal(SIGTERM, onStopSignal);
    std::signal(SIGINT, onStopSignal);

    tesk::ipc::NamedPipeServer server(pipeName);
    if (!server.start(&tesk::mockhost::handleMockHostRequest)) {
        std::fprintf(stderr, "tesk-mock-host: 无法在 %s 上启动服务\n", pipeName.c_str());
        return 1;
    }
    while (!g_stopRequested)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server.stop();
    return 0;
}

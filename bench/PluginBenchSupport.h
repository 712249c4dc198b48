#pragma once
// What the benchmarks that drive the real plug-in in the simulated Illustrator share: a log
// folder and pipe name of the run's own, the plug-in loaded (and started) or the run ended with
// the reason, and the calls made from a thread of their own while the host's loop runs.

#include "BenchSupport.h"

#include <tesk/ipc/NamedPipeClient.h>
#include <tesk/sim/Application.h>

#include <atomic>
#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <unistd.h>

namespace tesk::bench {

// Points the plug-in's log at a fresh folder and its pipe at a name of this process, so two runs
// (or a run beside the program) never share either. Returns the pipe name.
inline std::string isolatePluginRun(const std::string& label) {
    std::string tmp = "/tmp/tesk-bench-" + label + "-log-XXXXXX";
    if (!mkdtemp(tmp.data())) std::abort();
    ::setenv("TMPDIR", tmp.c_str(), 1);
    const std::string pipeName = "\\\\.\\pipe\\tesk-bench-" + label + "-" + std::to_string(::getpid());
    ::setenv("TESK_PIPE_NAME", pipeName.c_str(), 1);
    return pipeName;
}

inline tesk::sim::LoadedPlugin& loadPluginOrExit(tesk::sim::Application& app, const char* modulePath,
                                                 const char* label) {
    std::string error;
    tesk::sim::LoadedPlugin* plugin = app.loadPlugin(modulePath, &error);
    if (!plugin) {
        std::fprintf(stderr, "%s bench: cannot load %s: %s\n", label, modulePath, error.c_str());
        std::exit(1);
    }
    return *plugin;
}

inline void startPluginOrExit(tesk::sim::Application& app, tesk::sim::LoadedPlugin& plugin,
                              const char* label) {
    if (app.startPlugin(plugin) != 0) {
        std::fprintf(stderr, "%s bench: plug-in did not start\n", label);
        std::exit(1);
    }
}

// Runs `calls` with a client connected to the plug-in's pipe on a thread of its own, while this
// thread runs the host's loop (where the plug-in answers) until the calls are done or `limit`
// has passed.
template <typename F>
void callFromThread(tesk::sim::Application& app, const std::string& pipeName, std::chrono::minutes limit,
                    F&& calls) {
    std::atomic<bool> finished{false};
    std::thread caller([&] {
        tesk::ipc::NamedPipeClient client;
        connectOrExit(client, pipeName);
        calls(client);
        client.disconnect();
        finished = true;
        app.loop().postTask([] {});
    });
    app.loop().runUntil([&] { return finished.load(); }, limit);
    caller.join();
}

} // namespace tesk::bench

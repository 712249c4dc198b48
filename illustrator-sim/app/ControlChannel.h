#pragma once
// The program's control channel: a pipe of its own, beside the plug-in's, on which a test from
// outside drives the simulated Illustrator as a designer drives Illustrator (File > Save, the
// pointer and keys on the canvas, the toolbox, opening, closing and switching documents), does
// what the C++ test interface does to the host (a suite withheld), and reads the document back.
// JSON-RPC 2.0 in the plug-in pipe's frames (`tesk::ipc`), so the same client reaches both.

#include <tesk/ipc/NamedPipeServer.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace tesk::sim {

class Application;

class ControlChannel {
public:
    ControlChannel(Application& app, std::string pipeName);
    // Cuts the connections and answers no request still waiting for the main thread.
    ~ControlChannel();
    ControlChannel(const ControlChannel&) = delete;
    ControlChannel& operator=(const ControlChannel&) = delete;

    bool start();

    // One request on the main thread (the server threads hand every request over to it).
    static nlohmann::json handle(Application& app, const nlohmann::json& request);

private:
    struct Shared;
    Application& app_;
    std::shared_ptr<Shared> shared_;
    ipc::NamedPipeServer server_;
};

} // namespace tesk::sim

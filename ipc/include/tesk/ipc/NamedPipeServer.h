#pragma once
// The plug-in's end of the pipe: accepts any number of clients, one thread each, and answers
// every request frame with exactly one reply from the installed handler. No thread of the server
// outlives it: the plug-in module that holds its code may be unloaded right afterwards.

#include <nlohmann/json.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tesk::ipc {

class PipeListener;
class PipeStream;

class NamedPipeServer {
public:
    // Called from many client threads at once; must be safe for that.
    using RequestHandler = std::function<nlohmann::json(const nlohmann::json& request)>;

    explicit NamedPipeServer(std::string pipeName);
    // Stops, cuts the connections still open and waits for their threads to end.
    ~NamedPipeServer();
    NamedPipeServer(const NamedPipeServer&) = delete;
    NamedPipeServer& operator=(const NamedPipeServer&) = delete;

    // Starts listening with the handler (an empty one answers "No handler registered"). The
    // pipe's first instance exists when this returns, unless the system refused it; then the
    // server keeps retrying in the background and still counts as started.
    // False, with the handler dropped, when already running.
    bool start(RequestHandler handler);
    // Stops accepting clients and returns once the accept thread has ended. Connected clients
    // are neither waited for nor cut off: each still answers a request it is waiting for.
    void stop();

    const std::string& pipeName() const { return pipeName_; }

    // Threads serving a client now (finished ones not yet joined count too).
    std::size_t clientThreads();

    // One connected client and the thread serving it.
    struct Client {
        std::unique_ptr<PipeStream> pipe;
        std::thread thread;
        bool finished = false; // set under the clients' lock as the thread's last step
    };
    // What client threads share with the server.
    struct Shared {
        std::atomic<bool> running{false};
        std::mutex clientsLock;
        std::list<Client> clients;
    };

private:
    // Joins the threads of clients that have gone; the accept thread does it before each accept.
    void reapFinishedClients();

    void acceptLoop(std::shared_ptr<const RequestHandler> handler, std::unique_ptr<PipeListener> listener,
                    bool instanceReady);

    const std::string pipeName_;
    std::shared_ptr<Shared> shared_;
    std::mutex control_; // serialises start and stop
    std::thread acceptThread_;
    std::mutex doneLock_;
    std::condition_variable doneCv_;
    bool acceptDone_ = true;
};

} // namespace tesk::ipc

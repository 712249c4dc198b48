#include <tesk/ipc/NamedPipeServer.h>

#include <tesk/ipc/Frame.h>
#include <tesk/ipc/PipeTransport.h>

#include "ServerReply.h"

#include <chrono>
#include <cstdio>
#include <iterator>
#include <system_error>
#include <vector>

namespace tesk::ipc {

namespace {

using Handler = NamedPipeServer::RequestHandler;

// Makes the listener's next instance; a failure is reported with one line on standard error.
bool createInstanceOrReport(PipeListener& listener) {
    unsigned long systemError = 0;
    if (listener.createInstance(systemError)) return true;
    std::fprintf(stderr, "[vx-ipc] CreateNamedPipeA failed: %lu\n", systemError);
    std::fflush(stderr);
    return false;
}

void serveClient(NamedPipeServer::Client& client, std::shared_ptr<NamedPipeServer::Shared> shared,
                 std::shared_ptr<const Handler> handler) {
    PipeStream& pipe = *client.pipe;
    while (shared->running.load()) {
        const FrameReadResult request = readFrame(pipe);
        if (!request.ok) break;
        const nlohmann::json reply = detail::replyForRequest(request.payload, handler.get());
        const std::vector<std::uint8_t> frame = detail::encodeReplyFrame(reply);
        if (!writeAll(pipe, frame.data(), frame.size())) break;
    }
    handler.reset();
    // Under the lock: the server interrupts open connections under it, never a closed one.
    std::lock_guard<std::mutex> guard(shared->clientsLock);
    pipe.close();
    client.finished = true;
}

} // namespace

NamedPipeServer::NamedPipeServer(std::string pipeName)
    : pipeName_(std::move(pipeName)), shared_(std::make_shared<Shared>()) {}

NamedPipeServer::~NamedPipeServer() {
    stop();
    // The accept thread has ended, so the list only shrinks now. Every open connection is cut,
    // which ends its thread's wait for the next request (or for a reply to be read), and every
    // thread is joined.
    std::vector<std::thread*> threads;
    {
        std::lock_guard<std::mutex> guard(shared_->clientsLock);
        for (Client& c : shared_->clients) {
            if (!c.finished) c.pipe->interrupt();
            threads.push_back(&c.thread);
        }
    }
    for (std::thread* t : threads)
        if (t->joinable()) t->join();
    shared_->clients.clear();
}

std::size_t NamedPipeServer::clientThreads() {
    std::lock_guard<std::mutex> guard(shared_->clientsLock);
    return shared_->clients.size();
}

void NamedPipeServer::reapFinishedClients() {
    std::list<Client> finished;
    {
        std::lock_guard<std::mutex> guard(shared_->clientsLock);
        for (auto it = shared_->clients.begin(); it != shared_->clients.end();) {
            auto next = std::next(it);
            if (it->finished) finished.splice(finished.end(), shared_->clients, it);
            it = next;
        }
    }
    // Their last step is done; what is left of each is its return.
    for (Client& c : finished)
        if (c.thread.joinable()) c.thread.join();
}

bool NamedPipeServer::start(RequestHandler handler) {
    std::lock_guard<std::mutex> control(control_);
    if (shared_->running.exchange(true)) return false;
    {
        std::lock_guard<std::mutex> guard(doneLock_);
        acceptDone_ = false;
    }
    auto shared = std::make_shared<const RequestHandler>(std::move(handler));
    // The first instance is made here rather than on the accept thread: the owner announces
    // that it is listening as soon as start returns, and a client that connects at that moment
    // must find the pipe, not be told that it does not exist. A failure is no reason to refuse
    // the start; the accept loop keeps retrying, 200 ms after this first attempt.
    auto listener = std::make_unique<PipeListener>(pipeName_);
    const bool firstReady = createInstanceOrReport(*listener);
    try {
        acceptThread_ = std::thread([this, shared, firstReady, l = std::move(listener)]() mutable {
            acceptLoop(shared, std::move(l), firstReady);
        });
    } catch (const std::system_error&) {
        // No accept thread, so not running: a later start may try again. The instance made
        // above went with the thread's function object.
        std::lock_guard<std::mutex> guard(doneLock_);
        acceptDone_ = true;
        shared_->running.store(false);
        return false;
    }
    return true;
}

void NamedPipeServer::stop() {
    std::lock_guard<std::mutex> control(control_);
    if (!shared_->running.exchange(false)) return;
    // The accept thread may be about to create an instance or already waiting in it. Opening
    // the pipe once releases a waiting instance; repeating it until the thread has ended also
    // covers an instance created just after the first attempt, which would otherwise wait for
    // a client for ever.
    std::unique_lock<std::mutex> lock(doneLock_);
    while (!acceptDone_) {
        lock.unlock();
        pokePipe(pipeName_);
        lock.lock();
        doneCv_.wait_for(lock, std::chrono::milliseconds(20), [this] { return acceptDone_; });
    }
    lock.unlock();
    if (acceptThread_.joinable()) acceptThread_.join();
}

void NamedPipeServer::acceptLoop(std::shared_ptr<const RequestHandler> handler,
                                 std::unique_ptr<PipeListener> listener, bool instanceReady) {
    // A failed attempt is followed by a pause before the next one, whether it was made here
    // or by start.
    bool pause = !instanceReady;
    while (shared_->running.load()) {
        if (pause) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            pause = false;
            continue;
        }
        if (!createInstanceOrReport(*listener)) {
            pause = true;
            continue;
        }
        std::unique_ptr<PipeStream> client = listener->waitForClient();
        if (!shared_->running.load()) {
            if (client) client->close();
            break;
        }
        if (!client) continue;
        reapFinishedClients();
        std::lock_guard<std::mutex> guard(shared_->clientsLock);
        Client& entry = shared_->clients.emplace_back();
        entry.pipe = std::move(client);
        try {
            entry.thread = std::thread(serveClient, std::ref(entry), shared_, handler);
        } catch (const std::system_error& e) {
            // No thread for this client: it is let go at once (it sees the connection
            // close) rather than left waiting for a reply nobody will write.
            std::fprintf(stderr, "[vx-ipc] cannot start a client thread: %s\n", e.what());
            std::fflush(stderr);
            shared_->clients.pop_back();
        }
    }
    // The listener goes before the stop is reported, so that the name is free (on Unix, the
    // socket file removed) once stop returns.
    listener.reset();
    std::lock_guard<std::mutex> guard(doneLock_);
    acceptDone_ = true;
    doneCv_.notify_all();
}

} // namespace tesk::ipc

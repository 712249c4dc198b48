/*
 * Serves one address from several threads, each with its own listening socket, store and Service.
 * start() opens a socket, starts its thread and waits for that worker's report before going on to
 * the next; stop() ends the event loops and joins the threads.
 */
#include "Workers.h"

#include <QSemaphore>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tesk::cloud {

namespace {

// Returns a listening descriptor and writes the real port to bound, or returns -1 with error set.
int openListening(const QString& host, quint16 port, bool share, quint16* bound, QString* error) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.toLatin1().constData(), &a.sin_addr) != 1) {
        *error = QStringLiteral("--listen 需要 IPv4 地址：%1").arg(host);
        return -1;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The kernel lets sockets share a port only if each of them set this before bind, the first
    // one included.
    if (share) ::setsockopt(fd, SOL_SOCKET, SO_REUSEPORT, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 128) != 0) {
        *error = QStringLiteral("无法监听 %1:%2：%3")
                     .arg(host)
                     .arg(port)
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        ::close(fd);
        return -1;
    }
    // With port 0 the kernel picks a free one; asking the socket is how the caller learns it.
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    *bound = ntohs(a.sin_port);
    return fd;
}

// One worker: store, model and Service live and die on its thread.
class Worker final : public QThread {
public:
    Worker(const WorkerSetup& setup, int fd) : setup_(setup), fd_(fd) {}
    // Released once the fields below are final; start() reads them only after acquiring it.
    QSemaphore ready;
    bool ok = false;
    QString error;
    QString baseUrl;

protected:
    void run() override {
        // Created here and not in the constructor, which runs on the starting thread, because a Qt
        // SQL connection is bound to its creating thread.
        auto store = makeStore(setup_.dataDir, setup_.dbUrl, &error);
        std::unique_ptr<Service> service;
        if (store) {
            service = std::make_unique<Service>(setup_.options, std::move(store), setup_.model->forThread());
            if (setup_.imageModel) service->setImageModel(setup_.imageModel->forThread());
            ok = service->listenOn(fd_, &error);
            if (ok) baseUrl = service->baseUrl();
        }
        // Released on failure too, or start() would wait forever.
        ready.release();
        if (ok) exec();
        // Destroyed before run() returns, while still on its own thread.
        service.reset();
    }

private:
    WorkerSetup setup_;
    int fd_;
};

} // namespace

Workers::~Workers() {
    stop();
}

bool Workers::start(const WorkerSetup& setup, int count, QString* error) {
    quint16 port = setup.options.listenPort;
    for (int i = 0; i < count; ++i) {
        quint16 bound = 0;
        const int fd = openListening(setup.options.listenHost, port, count > 1, &bound, error);
        if (fd < 0) return false;
        port = bound; // the later sockets join the port the first one got
        auto* w = new Worker(setup, fd);
        threads_ << w;
        w->start();
        w->ready.acquire();
        if (!w->ok) {
            *error = w->error;
            // This worker and the earlier ones stay in threads_ until stop() joins and deletes
            // them.
            return false;
        }
        if (i == 0) baseUrl_ = w->baseUrl;
    }
    return true;
}

void Workers::stop() {
    // All loops are told to quit before the first wait, so the workers wind down side by side.
    for (QThread* t : threads_)
        t->quit();
    for (QThread* t : threads_) {
        t->wait();
        delete t;
    }
    threads_.clear();
}

} // namespace tesk::cloud

// tesk-cloud against bare baselines, both measured in this run:
//  - stream: one streamed step of 4,000 small text deltas through tesk-cloud, against a bare
//    loopback HTTP server writing the same event bytes, read by the same raw client;
//  - profile: requests per second of GET /me from 8 concurrent keep-alive clients on the
//    SQLite store, against a QHttpServer that answers a constant body of the same size.
// The service runs as deployed: without the request record, a test aid.
#include "BenchSupport.h"
#include "CloudServiceProcess.h"

#include <QCoreApplication>
#include <QHttpServer>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <atomic>
#include <cstring>

using namespace tesk::cloud::testing;
using tesk::bench::Clock;

namespace {

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) std::abort();
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Reads one HTTP/1.1 response (Content-Length or chunked) from `fd`; returns the body, with
// chunked bodies joined. `pending` keeps bytes read past the response.
std::string readResponse(int fd, std::string& pending) {
    auto fill = [&]() {
        char buf[65536];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) std::abort();
        pending.append(buf, size_t(n));
    };
    size_t headerEnd;
    while ((headerEnd = pending.find("\r\n\r\n")) == std::string::npos)
        fill();
    std::string head = pending.substr(0, headerEnd);
    pending.erase(0, headerEnd + 4);
    for (char& c : head)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    std::string body;
    const size_t cl = head.find("content-length:");
    if (cl != std::string::npos) {
        const size_t len = std::strtoul(head.c_str() + cl + 15, nullptr, 10);
        while (pending.size() < len)
            fill();
        body = pending.substr(0, len);
        pending.erase(0, len);
        return body;
    }
    for (;;) {
        size_t eol;
        while ((eol = pending.find("\r\n")) == std::string::npos)
            fill();
        const size_t size = std::strtoul(pending.c_str(), nullptr, 16);
        pending.erase(0, eol + 2);
        while (pending.size() < size + 2)
            fill();
        body.append(pending, 0, size);
        pending.erase(0, size + 2);
        if (size == 0) return body;
    }
}

void sendAll(int fd, const std::string& s) {
    if (!tesk::bench::sendAll(fd, reinterpret_cast<const std::uint8_t*>(s.data()), s.size())) std::abort();
}

// A bare HTTP server on a thread: answers each request on one connection with the given
// events, each as one chunk, as tesk-cloud writes them.
class BareStreamServer {
public:
    explicit BareStreamServer(std::vector<std::string> events) : events_(std::move(events)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0)
            std::abort();
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            const int fd = ::accept(listen_, nullptr, nullptr);
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::string pending;
            char buf[65536];
            for (;;) {
                // One request: headers and the Content-Length body.
                size_t end;
                while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
                    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                    if (n <= 0) {
                        ::close(fd);
                        return;
                    }
                    pending.append(buf, size_t(n));
                }
                std::string head = pending.substr(0, end);
                for (char& c : head)
                    c = char(std::tolower(static_cast<unsigned char>(c)));
                const size_t cl = head.find("content-length:");
                const size_t len =
                    cl == std::string::npos ? 0 : std::strtoul(head.c_str() + cl + 15, nullptr, 10);
                while (pending.size() < end + 4 + len) {
                    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                    if (n <= 0) std::abort();
                    pending.append(buf, size_t(n));
                }
                pending.erase(0, end + 4 + len);
                sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream; charset=utf-8\r\n"
                            "Cache-Control: no-cache\r\nTransfer-Encoding: chunked\r\n\r\n");
                char size[32];
                for (const std::string& e : events_) {
                    std::snprintf(size, sizeof size, "%zx\r\n", e.size());
                    sendAll(fd, size + e + "\r\n");
                }
                sendAll(fd, "0\r\n\r\n");
            }
        });
    }
    ~BareStreamServer() {
        thread_.join();
        ::close(listen_);
    }
    int port() const { return port_; }

private:
    std::vector<std::string> events_;
    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// The constant server gets the same socket options as tesk-cloud's connections (no Nagle
// delay), so the two differ only in what they do per request.
class LowDelayTcpServer final : public QTcpServer {
protected:
    void incomingConnection(qintptr descriptor) override {
        auto* s = new QTcpSocket(this);
        s->setSocketDescriptor(descriptor);
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        addPendingConnection(s);
    }
};

std::string postRequest(const QString& path, const QByteArray& body, const QString& token) {
    std::string r =
        "POST " + path.toStdString() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    r += "Accept: text/event-stream\r\nAuthorization: Bearer " + token.toStdString() + "\r\n";
    r += "X-TESK-Device-Hash: " + std::string(64, 'e') + "\r\n";
    r += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body.toStdString();
    return r;
}

// Requests per second of `clients` keep-alive clients, each sending `perClient` GETs.
double requestsPerSecond(int port, const std::string& request, int clients, int perClient) {
    std::vector<std::thread> threads;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<int> fds;
    for (int i = 0; i < clients; ++i)
        fds.push_back(connectTo(port));
    for (int i = 0; i < clients; ++i) {
        threads.emplace_back([&, fd = fds[size_t(i)]] {
            std::string pending;
            ++ready;
            while (!go)
                std::this_thread::yield();
            for (int k = 0; k < perClient; ++k) {
                sendAll(fd, request);
                readResponse(fd, pending);
            }
        });
    }
    while (ready < clients)
        std::this_thread::yield();
    const auto t0 = Clock::now();
    go = true;
    for (auto& t : threads)
        t.join();
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    for (int fd : fds)
        ::close(fd);
    return clients * perClient / s;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir dir;
    const QString script = dir.filePath("bench.json");
    {
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        f.write(
            QJsonDocument(
                QJsonObject{{"rules",
                             QJsonArray{QJsonObject{
                                 {"match", QJsonObject{{"endpoint", "agent-stream"}}},
                                 {"reply", QJsonObject{{"content", QString(4000, QChar(u'字'))},
                                                       {"chunk", 1},
                                                       {"usage", QJsonObject{{"promptTokens", 10},
                                                                             {"completionTokens", 10}}}}}}}}})
                .toJson());
    }
    const QString threads = qEnvironmentVariable("TESK_BENCH_CLOUD_THREADS", "4");
    CloudServiceProcess cloud({.script = script,
                               .extraArgs = {"--welcome-bonus", "100000000", "--threads", threads},
                               .record = false});
    QString error;
    if (!cloud.start(&error)) {
        std::fprintf(stderr, "tesk-cloud did not start: %s\n", error.toUtf8().constData());
        return 1;
    }
    const Login login = cloud.login("bench");
    if (!login.ok) return 1;
    const int cloudPort = QUrl(cloud.baseUrl()).port();

    // --- stream ---
    const QByteArray body =
        QJsonDocument(
            QJsonObject{{"messages", QJsonArray{QJsonObject{{"role", "user"}, {"content", "写 4000 个字"}}}},
                        {"maxTokens", 8192}})
            .toJson(QJsonDocument::Compact);
    const std::string request = postRequest("/api/products/tesk/ai/agent-stream", body, login.accessToken);
    // The bare server writes exactly the events tesk-cloud wrote (read back once).
    std::string sample;
    {
        const int fd = connectTo(cloudPort);
        std::string pending;
        sendAll(fd, request);
        sample = readResponse(fd, pending);
        ::close(fd);
    }
    std::vector<std::string> events;
    for (size_t at = 0; at < sample.size();) {
        const size_t end = sample.find("\n\n", at);
        if (end == std::string::npos) break;
        events.push_back(sample.substr(at, end + 2 - at));
        at = end + 2;
    }
    BareStreamServer bare(events);
    const int rounds = 15;
    std::vector<double> cloudMs, bareMs;
    size_t cloudBytes = 0, bareBytes = 0;
    // One connection for each side, as a client keeps it alive between steps; the sides take
    // turns step by step, so that a change in the machine's load during the run falls on both.
    {
        const int cloudFd = connectTo(cloudPort);
        const int bareFd = connectTo(bare.port());
        std::string cloudPending, barePending;
        const auto step = [&](int fd, std::string& pending, size_t& bytes) {
            const auto t0 = Clock::now();
            sendAll(fd, request);
            bytes = readResponse(fd, pending).size();
            return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        };
        for (int i = 0; i < rounds; ++i) {
            cloudMs.push_back(step(cloudFd, cloudPending, cloudBytes));
            bareMs.push_back(step(bareFd, barePending, bareBytes));
        }
        ::close(bareFd);
        ::close(cloudFd);
    }
    const double mc = tesk::bench::median(cloudMs), mb = tesk::bench::median(bareMs);
    std::printf(
        "cloud-stream: ratio %.2f (tesk-cloud %.2f ms, bare server %.2f ms per step of %zu events, %zu/%zu "
        "bytes; goal <= 1.5)\n",
        mc / mb, mc, mb, events.size(), cloudBytes, bareBytes);

    // --- profile requests per second ---
    const std::string me = "GET /api/products/tesk/me?tzOffsetMinutes=480 HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                           "Authorization: Bearer " +
                           login.accessToken.toStdString() +
                           "\r\nX-TESK-Device-Hash: " + std::string(64, 'e') + "\r\n\r\n";
    std::string meBody;
    {
        const int fd = connectTo(cloudPort);
        std::string pending;
        sendAll(fd, me);
        meBody = readResponse(fd, pending);
        ::close(fd);
    }
    // The constant server runs on its own thread with its own event loop.
    QThread serverThread;
    QObject inServerThread; // the context that runs the calls below on that thread
    inServerThread.moveToThread(&serverThread);
    QHttpServer* constant = nullptr;
    QTcpServer* tcp = nullptr;
    std::atomic<int> constantPort{0};
    serverThread.start();
    QMetaObject::invokeMethod(
        &inServerThread,
        [&] {
            constant = new QHttpServer;
            const QByteArray reply = QByteArray::fromStdString(meBody);
            constant->route("/api/products/tesk/me",
                            [reply](const QHttpServerRequest&, QHttpServerResponder& r) {
                                r.write(reply, "application/json; charset=utf-8");
                            });
            tcp = new LowDelayTcpServer;
            tcp->listen(QHostAddress::LocalHost, 0);
            constant->bind(tcp);
            constantPort = tcp->serverPort();
        },
        Qt::BlockingQueuedConnection);
    const int clients = 8, perClient = 400;
    requestsPerSecond(cloudPort, me, clients, 50); // warm the caches of both
    requestsPerSecond(constantPort, me, clients, 50);
    std::vector<double> cloudRps, constRps;
    for (int i = 0; i < 3; ++i) {
        cloudRps.push_back(requestsPerSecond(cloudPort, me, clients, perClient));
        constRps.push_back(requestsPerSecond(constantPort, me, clients, perClient));
    }
    const double rc = tesk::bench::median(cloudRps), rk = tesk::bench::median(constRps);
    std::printf(
        "cloud-profile: ratio %.2f (tesk-cloud %.0f req/s on SQLite, constant QHttpServer %.0f req/s, %d "
        "clients, %zu-byte body; goal >= 0.5)\n",
        rc / rk, rc, rk, clients, meBody.size());
    QMetaObject::invokeMethod(
        &inServerThread,
        [&] {
            delete constant; // owns the QTcpServer it was bound to
        },
        Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return 0;
}

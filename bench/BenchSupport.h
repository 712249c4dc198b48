#pragma once
// What the benchmarks share: timing loops, the median, sides timed in turns, a pipe connection, and the
// baseline they measure the pipe against — a bare Unix-socket echo of whole frames with no JSON and no
// threads in between.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ratio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tesk::bench {

using Clock = std::chrono::steady_clock;

// Mean time of one call over `count` calls in a row, in seconds or in the period given (std::milli,
// std::micro).
template <typename Period = std::ratio<1>, typename F> double meanTime(int count, F&& once) {
    const auto t0 = Clock::now();
    for (int i = 0; i < count; ++i)
        once();
    return std::chrono::duration<double, Period>(Clock::now() - t0).count() / count;
}

// Mean time of one call, in microseconds, over `count` calls.
template <typename F> double micros(int count, F&& once) {
    return meanTime<std::micro>(count, std::forward<F>(once));
}

inline double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The median time of one call of `work` over `runs` calls, in seconds or in the period given
// (std::milli, std::micro).
template <typename Period = std::ratio<1>, typename F> double medianTime(int runs, F&& work) {
    std::vector<double> t;
    t.reserve(static_cast<std::size_t>(runs));
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        t.push_back(std::chrono::duration<double, Period>(Clock::now() - start).count());
    }
    return median(std::move(t));
}

// One side of a comparison timed in turns: `work` called `calls` times in a row each round, enough
// calls that the clock reads the block reliably.
struct Side {
    int calls;
    std::function<void()> work;
};

// The sides timed in turns, round by round: a block of the first, then a block of the second, and
// so on, so that a change in the machine's load during the run falls on every side alike instead
// of on whichever held the machine at the time. Returns, for each side in the order given, the
// median over the rounds of its block's mean time of one call, in seconds or in the period given.
template <typename Period = std::ratio<1>>
std::vector<double> medianTimesInTurns(int rounds, const std::vector<Side>& sides) {
    std::vector<std::vector<double>> times(sides.size());
    for (int round = 0; round < rounds; ++round)
        for (std::size_t i = 0; i < sides.size(); ++i)
            times[i].push_back(meanTime<Period>(sides[i].calls, sides[i].work));
    std::vector<double> medians;
    medians.reserve(sides.size());
    for (std::vector<double>& t : times)
        medians.push_back(median(std::move(t)));
    return medians;
}

// Connects a pipe client to a pipe its server may still be opening; ends the run when it does not
// open within ten seconds.
template <typename Client> void connectOrExit(Client& client, const std::string& pipeName) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (!client.connect(pipeName, 1000)) {
        if (Clock::now() > until) {
            std::fprintf(stderr, "bench: cannot connect to %s\n", pipeName.c_str());
            std::exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

inline bool sendAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
        if (k <= 0) return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

inline bool recvAll(int fd, std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t k = ::recv(fd, p, n, 0);
        if (k <= 0) return false;
        p += k;
        n -= static_cast<std::size_t>(k);
    }
    return true;
}

// The payload length in bytes 8..11 of a frame header, little-endian.
inline std::size_t frameLength(const std::uint8_t* header) {
    return header[8] | header[9] << 8 | header[10] << 16 | static_cast<std::size_t>(header[11]) << 24;
}

// A bare echo server: reads one frame (header, then payload) and writes the same bytes back.
class RawEcho {
public:
    RawEcho() {
        char dir[] = "/tmp/tesk-bench-XXXXXX";
        if (!mkdtemp(dir)) std::abort();
        dir_ = dir;
        path_ = dir_ + "/echo";
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un addr = address();
        if (::bind(listen_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listen_, 4) != 0)
            std::abort();
        thread_ = std::thread([this] {
            const int fd = ::accept(listen_, nullptr, nullptr);
            std::vector<std::uint8_t> buf(12);
            while (recvAll(fd, buf.data(), 12)) {
                const std::size_t len = frameLength(buf.data());
                buf.resize(12 + len);
                if (!recvAll(fd, buf.data() + 12, len) || !sendAll(fd, buf.data(), buf.size())) break;
            }
            ::close(fd);
        });
        client_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(client_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) std::abort();
    }
    RawEcho(const RawEcho&) = delete;
    RawEcho& operator=(const RawEcho&) = delete;
    ~RawEcho() {
        ::close(client_);
        thread_.join();
        ::close(listen_);
        ::unlink(path_.c_str());
        ::rmdir(dir_.c_str());
    }
    // The client's side of one exchange, reading the reply header first as a frame reader does.
    void roundTrip(const std::vector<std::uint8_t>& frame, std::vector<std::uint8_t>& reply) {
        if (!sendAll(client_, frame.data(), frame.size())) std::abort();
        reply.resize(12);
        if (!recvAll(client_, reply.data(), 12)) std::abort();
        reply.resize(12 + frameLength(reply.data()));
        if (!recvAll(client_, reply.data() + 12, reply.size() - 12)) std::abort();
    }

private:
    sockaddr_un address() const {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path_.c_str());
        return addr;
    }
    std::string dir_, path_;
    int listen_ = -1, client_ = -1;
    std::thread thread_;
};

} // namespace tesk::bench

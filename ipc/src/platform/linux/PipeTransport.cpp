// Named pipes on Unix domain sockets. The listening socket is made with a backlog of 0: the
// kernel then holds at most one connection that has not been accepted yet, which plays the
// part of the one pipe instance waiting for a client; further clients find the pipe busy
// until the server accepts, exactly as with Windows pipe instances.

#include <tesk/ipc/PipeTransport.h>

#include "UnixPipePath.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace tesk::ipc {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline, rounded up; 0 once it has passed.
int remainingMs(const Clock::time_point& deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 24LL * 3600 * 1000));
}

// Reads go through a small read-ahead buffer, so that a frame's header and payload, which the
// peer writes in one call, come in one system call. A read with a deadline blocks in recv under
// the socket's receive time-out instead of polling first: a reply is waited for with one call.
class UnixStream final : public PipeStream {
public:
    explicit UnixStream(int fd) : fd_(fd) {}
    ~UnixStream() override { close(); }

    PipeIo readSome(std::uint8_t* dst, std::size_t size, const Deadline& deadline) override {
        if (size == 0) return {};
        if (aheadPos_ == aheadEnd_) {
            if (size >= kReadAhead) return receive(dst, size, deadline);
            const PipeIo io = receive(ahead_, kReadAhead, deadline);
            if (io.bytes == 0) return io;
            aheadPos_ = 0;
            aheadEnd_ = io.bytes;
        }
        const std::size_t n = std::min(size, aheadEnd_ - aheadPos_);
        std::memcpy(dst, ahead_ + aheadPos_, n);
        aheadPos_ += n;
        return {n, false};
    }

    PipeIo writeSome(const std::uint8_t* src, std::size_t size, const Deadline& deadline) override {
        if (fd_ < 0) return {};
        for (;;) {
            // MSG_NOSIGNAL: a peer that went away is a failed write, not a SIGPIPE for the
            // process. Without a deadline the call blocks; with one it never does, and poll waits.
            const ssize_t n = ::send(fd_, src, size, MSG_NOSIGNAL | (deadline ? MSG_DONTWAIT : 0));
            if (n > 0) return {static_cast<std::size_t>(n), false};
            if (n == 0) return {};
            if (errno == EINTR) continue;
            if (!deadline || (errno != EAGAIN && errno != EWOULDBLOCK)) return {};
            pollfd p{fd_, POLLOUT, 0};
            const int ready = ::poll(&p, 1, remainingMs(*deadline));
            if (ready == 0) return {0, true};
            if (ready < 0 && errno != EINTR) return {};
        }
    }

    void interrupt() override {
        if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
    }

    void close() override {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    static constexpr std::size_t kReadAhead = 16 * 1024;

    PipeIo receive(std::uint8_t* dst, std::size_t size, const Deadline& deadline) {
        if (fd_ < 0) return {};
        for (;;) {
            const Arm arm = armReceiveTimeout(deadline);
            if (arm == Arm::Passed) return {0, true};
            if (arm == Arm::Failed) {
                // No time-out on the socket: wait here, then take what is there.
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, remainingMs(*deadline)) == 0) return {0, true};
            }
            const ssize_t n = ::recv(fd_, dst, size, arm == Arm::Failed ? MSG_DONTWAIT : 0);
            if (n > 0) return {static_cast<std::size_t>(n), false};
            if (n == 0) return {};
            if (errno == EINTR) continue;
            // The receive time-out ran out; it may end a little before the deadline.
            if (deadline && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
            return {};
        }
    }

    // Sets the socket's receive time-out so that a blocking recv ends by the deadline (none: no
    // time-out). The value is changed only when it would overshoot, or is far shorter than the
    // time left, so calls with the same limit set it once.
    enum class Arm { Armed, Passed, Failed };
    Arm armReceiveTimeout(const Deadline& deadline) {
        long long wantMs = 0;
        if (deadline) {
            const auto left = std::chrono::floor<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) {
                if (Clock::now() >= *deadline) return Arm::Passed;
                wantMs = 1;
            } else {
                wantMs = left;
            }
            if (receiveTimeoutMs_ > 0 && receiveTimeoutMs_ <= wantMs && receiveTimeoutMs_ * 2 >= wantMs)
                return Arm::Armed;
        } else if (receiveTimeoutMs_ == 0) {
            return Arm::Armed;
        }
        timeval tv{};
        tv.tv_sec = static_cast<time_t>(wantMs / 1000);
        tv.tv_usec = static_cast<suseconds_t>((wantMs % 1000) * 1000);
        if (::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0)
            return deadline ? Arm::Failed : Arm::Armed;
        receiveTimeoutMs_ = wantMs;
        return Arm::Armed;
    }

    int fd_;
    long long receiveTimeoutMs_ = 0; // the socket's receive time-out now; 0 is none
    std::uint8_t ahead_[kReadAhead];
    std::size_t aheadPos_ = 0, aheadEnd_ = 0;
};

sockaddr_un addressOf(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return addr;
}

enum class OpenOutcome { Connected, Busy, Failed };

// One attempt to open the pipe (CreateFileA).
OpenOutcome tryOpen(const std::string& path, int& fdOut) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return OpenOutcome::Failed;
    const sockaddr_un addr = addressOf(path);
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        return (err == EAGAIN || err == EWOULDBLOCK) ? OpenOutcome::Busy : OpenOutcome::Failed;
    }
    // Blocking from here on; calls with a deadline ask for non-blocking one at a time.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fdOut = fd;
    return OpenOutcome::Connected;
}

} // namespace

std::unique_ptr<PipeStream> openPipeClient(const std::string& pipeName, std::uint32_t waitMs) {
    std::string path;
    int error = 0;
    if (!detail::socketPathForPipe(pipeName, path, error)) return nullptr;
    int fd = -1;
    OpenOutcome outcome = tryOpen(path, fd);
    if (outcome == OpenOutcome::Busy) {
        // WaitNamedPipeA: 0 means the pipe's default wait (50 ms for our pipes), all bits set
        // means no limit. The wait ends when an instance is free, which here is the open that
        // succeeds; a pipe that disappears meanwhile ends it at once.
        constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;
        const auto start = Clock::now();
        const auto limit = std::chrono::milliseconds(waitMs == 0 ? 50 : waitMs);
        while (outcome == OpenOutcome::Busy && (waitMs == kWaitForever || Clock::now() - start < limit)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            outcome = tryOpen(path, fd);
        }
    }
    if (outcome != OpenOutcome::Connected) return nullptr;
    return std::make_unique<UnixStream>(fd);
}

bool pokePipe(const std::string& pipeName) {
    std::string path;
    int error = 0;
    if (!detail::socketPathForPipe(pipeName, path, error)) return false;
    int fd = -1;
    if (tryOpen(path, fd) != OpenOutcome::Connected) return false;
    ::close(fd);
    return true;
}

struct PipeListener::Impl {
    std::string pipeName;
    std::string path;
    int listenFd = -1;
    dev_t dev = 0;
    ino_t ino = 0;

    bool bindAndListen(int& error) {
        if (!detail::socketPathForPipe(pipeName, path, error)) return false;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            error = errno;
            return false;
        }
        const sockaddr_un addr = addressOf(path);
        const auto bindOnce = [&] {
            return ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0 ? 0 : errno;
        };
        // The bind's own error is kept apart: the stale-socket probe sets errno as well, and
        // the log must name why the name could not be taken, not how the probe went.
        int bindError = bindOnce();
        if (bindError == EADDRINUSE && isStaleSocket()) {
            ::unlink(path.c_str());
            bindError = bindOnce();
        }
        if (bindError != 0) {
            error = bindError;
            ::close(fd);
            return false;
        }
        struct stat st{};
        if (::listen(fd, 0) != 0 || ::lstat(path.c_str(), &st) != 0) {
            error = errno;
            // The file was bound by this socket and nobody can reach it: leave no stale name.
            ::unlink(path.c_str());
            ::close(fd);
            return false;
        }
        listenFd = fd;
        dev = st.st_dev;
        ino = st.st_ino;
        return true;
    }

    // A socket file left behind by a server that is gone: nobody answers on it. A live server
    // keeps its name (a second server on the same name is refused, not interleaved).
    bool isStaleSocket() const {
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return false;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return false;
        const sockaddr_un addr = addressOf(path);
        const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
        const bool refused = rc != 0 && errno == ECONNREFUSED;
        ::close(fd);
        return refused;
    }

    ~Impl() {
        if (listenFd < 0) return;
        // Remove the name only while it is still ours.
        struct stat st{};
        if (::lstat(path.c_str(), &st) == 0 && st.st_dev == dev && st.st_ino == ino) ::unlink(path.c_str());
        ::close(listenFd);
    }
};

PipeListener::PipeListener(std::string pipeName) : impl_(std::make_unique<Impl>()) {
    impl_->pipeName = std::move(pipeName);
}

PipeListener::~PipeListener() = default;

bool PipeListener::createInstance(unsigned long& systemError) {
    if (impl_->listenFd >= 0) return true;
    int error = 0;
    if (!impl_->bindAndListen(error)) {
        systemError = static_cast<unsigned long>(error);
        return false;
    }
    return true;
}

std::unique_ptr<PipeStream> PipeListener::waitForClient() {
    if (impl_->listenFd < 0) return nullptr;
    int fd;
    do {
        fd = ::accept4(impl_->listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Out of descriptors and the like: give the system a moment instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return nullptr;
    }
    return std::make_unique<UnixStream>(fd);
}

} // namespace tesk::ipc

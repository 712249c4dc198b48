// Named pipes on Windows.

#include <tesk/ipc/PipeTransport.h>

#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <atomic>

namespace tesk::ipc {

namespace {

using Clock = std::chrono::steady_clock;

DWORD remainingMs(const Deadline& deadline) {
    if (!deadline) return INFINITE;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
    return static_cast<DWORD>(std::clamp<long long>(left, 0, INFINITE - 1));
}

// The client end is opened for overlapped I/O so that a call can give up at its deadline;
// the server end uses plain blocking calls.
class WinStream final : public PipeStream {
public:
    WinStream(HANDLE handle, bool serverEnd, HANDLE event)
        : handle_(handle), event_(event), serverEnd_(serverEnd) {}
    ~WinStream() override { close(); }

    PipeIo readSome(std::uint8_t* dst, std::size_t size, const Deadline& deadline) override {
        return transfer(deadline, [&](DWORD* n, OVERLAPPED* ov) {
            return ReadFile(handle_, dst, static_cast<DWORD>(size), n, ov);
        });
    }

    PipeIo writeSome(const std::uint8_t* src, std::size_t size, const Deadline& deadline) override {
        return transfer(deadline, [&](DWORD* n, OVERLAPPED* ov) {
            return WriteFile(handle_, src, static_cast<DWORD>(size), n, ov);
        });
    }

    void interrupt() override {
        interrupted_.store(true);
        if (handle_ == INVALID_HANDLE_VALUE) return;
        // The server end's calls are synchronous: disconnecting the instance fails a read or
        // write waiting on it; the client end's overlapped calls are cancelled.
        if (serverEnd_) DisconnectNamedPipe(handle_);
        CancelIoEx(handle_, nullptr);
    }

    void close() override {
        if (handle_ != INVALID_HANDLE_VALUE) {
            if (serverEnd_ && !interrupted_.load()) {
                FlushFileBuffers(handle_);
                DisconnectNamedPipe(handle_);
            }
            CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
        if (event_ != nullptr) {
            CloseHandle(event_);
            event_ = nullptr;
        }
    }

private:
    template <typename Op> PipeIo transfer(const Deadline& deadline, Op&& op) {
        if (handle_ == INVALID_HANDLE_VALUE || interrupted_.load()) return {};
        DWORD n = 0;
        if (event_ == nullptr) return op(&n, nullptr) ? PipeIo{n, false} : PipeIo{};
        OVERLAPPED ov{};
        ov.hEvent = event_;
        if (!op(nullptr, &ov) && GetLastError() != ERROR_IO_PENDING) return {};
        const DWORD waited = WaitForSingleObject(event_, remainingMs(deadline));
        if (waited != WAIT_OBJECT_0) {
            // Timed out, or the wait itself failed: either way the operation must be over
            // before its OVERLAPPED record and the caller's buffer go away, so it is cancelled
            // and waited for. It may still have completed before the cancel took hold.
            CancelIoEx(handle_, &ov);
            if (GetOverlappedResult(handle_, &ov, &n, TRUE) && n > 0) return {n, false};
            return {0, waited == WAIT_TIMEOUT};
        }
        return GetOverlappedResult(handle_, &ov, &n, FALSE) ? PipeIo{n, false} : PipeIo{};
    }

    HANDLE handle_;
    HANDLE event_;
    bool serverEnd_;
    std::atomic<bool> interrupted_{false};
};

HANDLE openOnce(const std::string& pipeName, DWORD flags) {
    return CreateFileA(pipeName.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, flags,
                       nullptr);
}

} // namespace

std::unique_ptr<PipeStream> openPipeClient(const std::string& pipeName, std::uint32_t waitMs) {
    HANDLE h = openOnce(pipeName, FILE_FLAG_OVERLAPPED);
    if (h == INVALID_HANDLE_VALUE) {
        if (GetLastError() != ERROR_PIPE_BUSY) return nullptr;
        if (!WaitNamedPipeA(pipeName.c_str(), waitMs)) return nullptr;
        h = openOnce(pipeName, FILE_FLAG_OVERLAPPED);
        if (h == INVALID_HANDLE_VALUE) return nullptr;
    }
    DWORD mode = PIPE_READMODE_BYTE | PIPE_WAIT;
    SetNamedPipeHandleState(h, &mode, nullptr, nullptr);
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (event == nullptr) {
        CloseHandle(h);
        return nullptr;
    }
    return std::make_unique<WinStream>(h, false, event);
}

bool pokePipe(const std::string& pipeName) {
    HANDLE h = openOnce(pipeName, 0);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

struct PipeListener::Impl {
    std::string pipeName;
    HANDLE instance = INVALID_HANDLE_VALUE;

    ~Impl() {
        if (instance != INVALID_HANDLE_VALUE) CloseHandle(instance);
    }
};

PipeListener::PipeListener(std::string pipeName) : impl_(std::make_unique<Impl>()) {
    impl_->pipeName = std::move(pipeName);
}

PipeListener::~PipeListener() = default;

bool PipeListener::createInstance(unsigned long& systemError) {
    if (impl_->instance != INVALID_HANDLE_VALUE) return true;
    // Remote clients are refused: the pipe runs scripts in the user's Illustrator and is
    // meant for the desktop program on the same machine only.
    HANDLE h = CreateNamedPipeA(impl_->pipeName.c_str(), PIPE_ACCESS_DUPLEX,
                                PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                PIPE_UNLIMITED_INSTANCES, 65536, 65536, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        systemError = GetLastError();
        return false;
    }
    impl_->instance = h;
    return true;
}

std::unique_ptr<PipeStream> PipeListener::waitForClient() {
    HANDLE h = impl_->instance;
    if (h == INVALID_HANDLE_VALUE) return nullptr;
    impl_->instance = INVALID_HANDLE_VALUE;
    const bool connected = ConnectNamedPipe(h, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
    if (!connected) {
        CloseHandle(h);
        return nullptr;
    }
    return std::make_unique<WinStream>(h, true, nullptr);
}

} // namespace tesk::ipc

#endif // _WIN32

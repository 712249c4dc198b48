/*
 * Creates or opens a named mutex without taking ownership of it, and keeps its handle open until
 * the object is destroyed.
 */
#include "platform/NamedMutex.h"

#ifdef _WIN32
#include "platform/win/WideText.h"

#include <windows.h>

namespace tesk::platform {

struct NamedMutex::Handle {
    HANDLE handle = nullptr;
    ~Handle() {
        if (handle != nullptr) CloseHandle(handle);
    }
};

std::unique_ptr<NamedMutex> NamedMutex::create(const std::string& name, bool& alreadyExisted) {
    alreadyExisted = false;
    HANDLE handle = CreateMutexW(nullptr, FALSE, win_impl::widen(name).c_str());
    if (handle == nullptr) return nullptr;
    // An existing name still yields a valid handle; only the last error tells, so read it before
    // other calls.
    alreadyExisted = GetLastError() == ERROR_ALREADY_EXISTS;
    std::unique_ptr<NamedMutex> mutex(new NamedMutex());
    mutex->handle_ = std::make_unique<Handle>();
    mutex->handle_->handle = handle;
    return mutex;
}

NamedMutex::~NamedMutex() = default;

} // namespace tesk::platform
#endif

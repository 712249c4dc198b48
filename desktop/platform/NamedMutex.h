#pragma once
// A system-wide named mutex used as the single-instance marker. It exists for as long as one
// process holds it and vanishes when that process ends, however it ends.

#include <memory>
#include <string>

namespace tesk::platform {

class NamedMutex {
public:
    // Opens or creates the mutex (not owned). alreadyExisted tells whether another process held
    // it before this call. Nothing when the system offers no such object.
    static std::unique_ptr<NamedMutex> create(const std::string& name, bool& alreadyExisted);
    ~NamedMutex();

    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

private:
    NamedMutex() = default;
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

} // namespace tesk::platform

#pragma once
// The few operating-system facilities the plug-in's core needs, named after what the core does
// with them. Windows implementations live in win/, Linux ones (on the simulated host's window
// system) in linux/; nothing outside this folder looks at the operating system directly.

#include <cstdint>
#include <string>

namespace tesk::bridge::platform {

struct LocalTime {
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0;
};

// The local wall-clock time, to the millisecond, for log lines.
LocalTime localTimeNow();

// The user's temporary folder with a trailing separator, or "" when it cannot be determined
// (the log then writes nothing).
std::string tempFolder();

// Milliseconds since an arbitrary fixed point, never going backwards (event time stamps,
// session ids).
std::uint64_t tickCountMs();

// An opaque window handle; null means none.
using WindowHandle = void*;

// Called on the main thread whenever a drain message reaches a window created by
// createMessageWindow; `owner` is the value given at creation.
using DrainCallback = void (*)(void* owner);

// Registers the class of the hidden main-thread window. The outcome is deliberately not
// reported: a class left registered by an earlier start-up in the same process is reused.
void registerMessageWindowClass(const char* className, DrainCallback onDrain);

// Creates a message-only window of that class on the calling (main) thread and binds `owner`
// to it; null when the window cannot be created.
WindowHandle createMessageWindow(const char* className, const char* title, void* owner);

// Posts the drain message to the window from any thread; false when it could not be posted.
bool postDrainMessage(WindowHandle window);

// Destroys a window made by createMessageWindow; messages still queued for it are dropped.
void destroyMessageWindow(WindowHandle window);

// Gives the keyboard focus to a window of the host (no effect for null).
void focusWindow(WindowHandle window);

// The number of the drain message, the same on every platform.
inline constexpr unsigned kDrainMessage = 0xC658;

} // namespace tesk::bridge::platform

#pragma once
// The host's main-thread loop: posted window messages, host tasks, timers and notifiers.
//
// Window messages may be posted from any thread and are delivered on the main thread in the
// order posted. One round (runOnce) delivers the window messages and tasks that were queued when
// it began, then the timers that are due, then the queued notifiers; timers and notifiers are
// never delivered while a plug-in call runs (a round pumped from inside one delivers window
// messages only). While dispatch is held (a modal state) nothing posted is delivered.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

namespace tesk::sim {

class MainLoop {
public:
    struct WindowMessage {
        std::uint64_t window = 0;
        std::uint32_t message = 0;
        std::uintptr_t wparam = 0;
        std::intptr_t lparam = 0;
    };

    // Any thread. The window system checks the window and the refusal fault before this.
    void postWindowMessage(const WindowMessage& m);
    // Any thread: a function the host runs on the main thread (signal handling, tests).
    void postTask(std::function<void()> task);
    void dropWindowMessages(std::uint64_t window);
    std::size_t pendingWindowMessages() const;

    // Main thread. True when anything was delivered.
    bool runOnce();
    // Rounds until `done` holds or `limit` passes (waiting for posts from other threads in
    // between, and looking at `done` again every few milliseconds); returns done(). The limit is
    // a safety net, not a measure.
    bool runUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds limit = std::chrono::milliseconds(20000));
    // Rounds until a round delivers nothing.
    void runUntilIdle(int maxRounds = 10000);

    // A modal state: posted messages and tasks wait (the pipe threads keep waiting).
    void setHold(bool hold);
    bool held() const;

    // The host clock (milliseconds). The virtual clock moves only with advanceMs, which also
    // delivers what falls due.
    void useVirtualClock(bool on);
    bool virtualClock() const { return virtual_; }
    std::uint64_t nowMs() const;
    void advanceMs(std::uint64_t ms);

    void requestQuit();
    bool quitRequested() const;
    // Wakes a waiting runUntil (after a state change on the main thread).
    void wake();

    // Set by the application: delivery of one window message, and of due timers and pending
    // notifiers (returns whether anything ran). `nested` says a plug-in call is running.
    std::function<void(const WindowMessage&)> deliverWindowMessage;
    std::function<bool(std::uint64_t nowMs)> deliverTimersAndNotifiers;
    std::function<bool()> insidePluginCall;
    // The earliest due time of an active timer, or UINT64_MAX.
    std::function<std::uint64_t()> nextTimerDue;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<WindowMessage> messages_;
    std::deque<std::function<void()>> tasks_;
    bool hold_ = false;
    bool quit_ = false;
    bool virtual_ = false;
    std::uint64_t virtualNow_ = 0;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::uint64_t wakeups_ = 0;
};

} // namespace tesk::sim

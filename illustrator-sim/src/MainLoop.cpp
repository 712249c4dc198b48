/*
 * Runs the host's main loop over queued window messages, queued tasks, and timers with notifiers.
 * Posting and waking only touch state under the mutex, so other threads may do it; runOnce takes
 * the queues out and handles them unlocked, in that order. runUntil, runUntilIdle and advanceMs
 * are all built from such rounds. Time is counted in milliseconds from start_, or comes from a
 * virtual clock that moves only through advanceMs.
 */
#include "tesk/sim/MainLoop.h"

#include <algorithm>
#include <limits>

namespace tesk::sim {

void MainLoop::postWindowMessage(const WindowMessage& m) {
    {
        std::lock_guard lock(mutex_);
        messages_.push_back(m);
    }
    // Notified after the lock is released, so the woken thread does not run straight into a held
    // mutex.
    cv_.notify_all();
}

void MainLoop::postTask(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    cv_.notify_all();
}

void MainLoop::dropWindowMessages(std::uint64_t window) {
    std::lock_guard lock(mutex_);
    // Reaches queued messages only, not those a running round has already taken.
    std::erase_if(messages_, [&](const WindowMessage& m) { return m.window == window; });
}

std::size_t MainLoop::pendingWindowMessages() const {
    std::lock_guard lock(mutex_);
    return messages_.size();
}

bool MainLoop::runOnce() {
    std::deque<WindowMessage> messages;
    std::deque<std::function<void()>> tasks;
    {
        std::lock_guard lock(mutex_);
        // Swapping lets the callbacks run without the mutex, so they can post again without a
        // deadlock. While held, messages stay queued but tasks still run.
        if (!hold_) messages.swap(messages_);
        tasks.swap(tasks_);
    }
    bool any = false;
    // Work posted while this round runs waits for the next round.
    for (const WindowMessage& m : messages) {
        if (deliverWindowMessage) deliverWindowMessage(m);
        any = true;
    }
    for (auto& t : tasks) {
        if (t) t();
        any = true;
    }
    // Inside a plugin call only messages and tasks are handled; timers and notifiers wait for an
    // outer round.
    const bool nested = insidePluginCall && insidePluginCall();
    // The call stands left of the ||, so it is made even when any is already true.
    if (!nested && deliverTimersAndNotifiers) any = deliverTimersAndNotifiers(nowMs()) || any;
    return any;
}

// Returns whether the condition holds at the end; false means that the limit passed or a quit was
// requested first. The condition is called without the mutex.
bool MainLoop::runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (runOnce()) continue;
        if (quitRequested()) return done();
        std::unique_lock lock(mutex_);
        auto until = deadline;
        if (!virtual_ && nextTimerDue) {
            // Released because the hook may call back into the loop, for example nowMs, which
            // takes the same mutex. Work posted in the gap is not missed, as the wait checks the
            // queues before it sleeps.
            lock.unlock();
            const std::uint64_t due = nextTimerDue();
            lock.lock();
            // The maximum value means that no timer is set.
            if (due != std::numeric_limits<std::uint64_t>::max()) {
                const auto at = start_ + std::chrono::milliseconds(due);
                until = std::min(until, at);
            }
        }
        // The condition may depend on other threads that never post (a reply arriving on a pipe
        // thread), so it is looked at again every few milliseconds.
        until = std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(2));
        // wake changes no queue, so the wait notices it by the changed count.
        const std::uint64_t seen = wakeups_;
        cv_.wait_until(lock, until, [&] {
            return (!hold_ && !messages_.empty()) || !tasks_.empty() || quit_ || wakeups_ != seen;
        });
        if (std::chrono::steady_clock::now() >= deadline) {
            lock.unlock();
            // One last round, so work that arrived during the final wait still counts.
            runOnce();
            return done();
        }
    }
    return true;
}

// The limit ends a chain in which each round posts work for the next.
void MainLoop::runUntilIdle(int maxRounds) {
    for (int i = 0; i < maxRounds && runOnce(); ++i) {
    }
}

void MainLoop::setHold(bool hold) {
    {
        std::lock_guard lock(mutex_);
        hold_ = hold;
    }
    cv_.notify_all();
}

bool MainLoop::held() const {
    std::lock_guard lock(mutex_);
    return hold_;
}

void MainLoop::useVirtualClock(bool on) {
    std::lock_guard lock(mutex_);
    // The virtual clock starts at the present real time, so time does not jump back. Switching it
    // on twice keeps the current virtual time.
    if (on && !virtual_) {
        virtualNow_ = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
                .count());
    }
    virtual_ = on;
}

std::uint64_t MainLoop::nowMs() const {
    std::lock_guard lock(mutex_);
    if (virtual_) return virtualNow_;
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
            .count());
}

void MainLoop::advanceMs(std::uint64_t ms) {
    // Step through every due time in order, so timers fire as often as they would have.
    std::uint64_t target;
    {
        std::lock_guard lock(mutex_);
        target = virtualNow_ + ms;
    }
    for (;;) {
        // From 100, advancing 50 with a timer every 20 runs rounds at 120 and 140; the next due
        // time, 160, is past 150, so the clock stops at 150.
        std::uint64_t due = nextTimerDue ? nextTimerDue() : std::numeric_limits<std::uint64_t>::max();
        {
            std::lock_guard lock(mutex_);
            if (due > target) {
                virtualNow_ = target;
                break;
            }
            // An overdue timer must not turn the clock back.
            virtualNow_ = std::max(virtualNow_, due);
        }
        // A due timer that cannot fire, as inside a plugin call, would otherwise keep this loop
        // going for ever.
        if (!runOnce()) break;
    }
    runOnce();
}

void MainLoop::requestQuit() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    cv_.notify_all();
}

bool MainLoop::quitRequested() const {
    std::lock_guard lock(mutex_);
    return quit_;
}

void MainLoop::wake() {
    {
        std::lock_guard lock(mutex_);
        ++wakeups_;
    }
    cv_.notify_all();
}

} // namespace tesk::sim

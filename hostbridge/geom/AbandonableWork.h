#pragma once
// A clipper call that cannot be stopped, made stoppable for the script that waits on it. The
// clipper's union, offset and booleans are single calls with no way to break in, and on dense
// outlines (points close together against the offset distance) or a large round offset they run
// for many seconds: on Illustrator's main thread that is a frozen Illustrator past the script's
// time-out. A large call therefore runs on a thread of its own while the caller asks its
// checkpoint every few milliseconds; when the checkpoint throws (the deadline passed) the caller
// leaves at once with that exception, and the call finishes on its own thread, its result
// dropped. The call owns copies of its input, so nothing it touches goes away under it.
// Calls left behind are bounded: each holds a processor to its end and quitting waits for them
// all, so while kMaxAbandonedCalls of them still run a new large call is refused, not started.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

namespace tesk::geom {

// Below this many points a call ends in well under the slack a time-out allows, and a thread
// would cost more than the call.
inline constexpr std::size_t kAbandonablePoints = 10000;

// How many calls left behind by their callers may still be running when a new large call starts.
inline constexpr std::size_t kMaxAbandonedCalls = 2;

// A large call refused because kMaxAbandonedCalls left-behind calls still run; what() is the
// message for the script.
struct AbandonedWorkBusy : std::runtime_error {
    AbandonedWorkBusy();
};

namespace detail {
// The file named by TESK_GEOM_HOLD_FILE, read on the calling thread; empty when unset. While
// that file exists, a call its caller left behind does not end after its work: tests hold the
// calls they leave behind this way to meet them still running, whatever the machine's speed.
std::string holdFilePath();
// Returns once the file is gone; at once for an empty path.
void waitWhileHeld(const std::string& holdFile);
// Keeps a call's thread that its caller left behind, to be joined once it has ended (`ended` is
// set as its last step) or at the latest by waitForAbandonedWork.
void keepAbandoned(std::thread worker, std::shared_ptr<std::atomic<bool>> ended);
// How many calls left behind are still running (those that have ended are joined on the way).
std::size_t abandonedStillRunning();
} // namespace detail

// Joins every call left running by a caller that went on: the module's code must stay loaded
// while one runs.
void waitForAbandonedWork();

// Runs `work` and returns its result. Without a checkpoint, or for a call of fewer than
// kAbandonablePoints points, on the calling thread; else on a thread of its own while the caller
// asks `checkpoint`, which may throw to leave the call behind. Such a call throws
// AbandonedWorkBusy, without being started, while kMaxAbandonedCalls left-behind calls still run.
template <class Work>
auto runAbandonable(std::size_t points, const std::function<void()>& checkpoint, Work work)
    -> std::invoke_result_t<Work&> {
    using R = std::invoke_result_t<Work&>;
    if (!checkpoint || points < kAbandonablePoints) return work();
    if (detail::abandonedStillRunning() >= kMaxAbandonedCalls) throw AbandonedWorkBusy();
    struct Shared {
        std::mutex mutex;
        std::condition_variable doneChanged;
        bool done = false;
        std::optional<R> result;
        std::exception_ptr error;
        // Whether the caller took the result or left the call behind (told only when held).
        std::condition_variable decided;
        bool taken = false;
        bool leftBehind = false;
    };
    auto shared = std::make_shared<Shared>();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread worker([shared, ended, hold = detail::holdFilePath(), work = std::move(work)] {
        std::optional<R> result;
        std::exception_ptr error;
        try {
            result.emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(shared->mutex);
            shared->result = std::move(result);
            shared->error = error;
            shared->done = true;
        }
        shared->doneChanged.notify_all();
        if (!hold.empty()) {
            std::unique_lock lock(shared->mutex);
            shared->decided.wait(lock, [&] { return shared->taken || shared->leftBehind; });
            const bool behind = shared->leftBehind;
            lock.unlock();
            if (behind) detail::waitWhileHeld(hold);
        }
        ended->store(true);
    });
    const auto decide = [&shared](bool& which) {
        {
            std::lock_guard lock(shared->mutex);
            which = true;
        }
        shared->decided.notify_all();
    };
    for (;;) {
        bool done = false;
        {
            std::unique_lock lock(shared->mutex);
            done = shared->doneChanged.wait_for(lock, std::chrono::milliseconds(5),
                                                [&] { return shared->done; });
        }
        if (done) {
            decide(shared->taken);
            break;
        }
        try {
            checkpoint();
        } catch (...) {
            decide(shared->leftBehind);
            detail::keepAbandoned(std::move(worker), std::move(ended));
            throw;
        }
    }
    worker.join();
    if (shared->error) std::rethrow_exception(shared->error);
    return std::move(*shared->result);
}

} // namespace tesk::geom

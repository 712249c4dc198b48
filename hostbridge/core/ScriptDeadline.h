#pragma once
// The watchdog's interrupt only runs between the engine's own instructions, so it cannot stop a
// native: one that walks a count the script chose (an array's `length`, which a sparse array sets
// to 2^31 for free) would hold Illustrator's main thread long past the script's time-out. Every
// such loop asks once per round:
//
//     for (std::int32_t i = 0; i < n; ++i) {
//         if (scriptDeadlinePassed(ctx)) return JS_EXCEPTION; // after freeing what it holds
//         ...
//     }
//
// or, in C++ helpers called from a native body, `throwIfScriptDeadlinePassed(ctx)`, which the
// native guard turns back into JS_EXCEPTION. Once the deadline has passed, the watchdog's own
// uncatchable error is pending, so the run ends as the time-out it is. Outside a script run
// (an engine a test made by hand) the deadline never passes.

#include <quickjs.h>

#include <chrono>
#include <string>
#include <utility>

namespace tesk::bridge {

// The time-out of one script run; the script host attaches it to the run's runtime.
class ScriptDeadline {
public:
    using Clock = std::chrono::steady_clock;

    ScriptDeadline() = default;
    explicit ScriptDeadline(Clock::time_point at) : at_(at) {}

    // Reads the clock until the deadline is first seen to have passed; true from then on.
    bool passed() {
        if (!passed_ && Clock::now() >= at_) passed_ = true;
        return passed_;
    }
    // Whether a check has already seen the deadline pass (no clock read).
    bool seenPassed() const { return passed_; }

    // Ends the run now, failed with `error`, as a passed deadline ends it: a native that left the
    // document half-changed. The engine hands an uncatchable error to a promise's executor as a
    // rejection the script can catch, so the error alone would not end the run; this mark stays.
    void endRun(std::string error) {
        if (passed_) return;
        passed_ = true;
        endError_ = std::move(error);
    }
    // The error `endRun` was given; empty when the run ran out of time or goes on.
    const std::string& endError() const { return endError_; }

    static void attach(JSRuntime* rt, ScriptDeadline* deadline);
    static ScriptDeadline* of(JSContext* ctx);

private:
    Clock::time_point at_ = Clock::time_point::max();
    bool passed_ = false;
    std::string endError_;
};

// The C++ exception `throwIfScriptDeadlinePassed` throws; the script's error is already pending.
struct ScriptDeadlineReached {};

// True when the run's deadline has passed; the watchdog's uncatchable error is then pending
// and the native must return JS_EXCEPTION.
bool scriptDeadlinePassed(JSContext* ctx);

// Throws ScriptDeadlineReached when the deadline has passed (see above).
void throwIfScriptDeadlinePassed(JSContext* ctx);

// Leaves the engine's "interrupted" error pending, uncatchable, as the watchdog does; a
// pending uncatchable error stays as it is.
void throwInterrupted(JSContext* ctx);

} // namespace tesk::bridge

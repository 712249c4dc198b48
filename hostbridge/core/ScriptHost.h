#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ScriptDeadline.h"

struct JSContext;
struct JSRuntime;

namespace tesk::bridge {

// What one script run produced.
struct ScriptOutcome {
    bool ok = false;
    bool timedOut = false;
    std::string resultJson; // success only
    std::string error;      // failure only
    std::string stack;      // failure only, may be empty
    std::vector<std::string> logs;
    double elapsedMs = 0.0;
};

// Runs one script in a brand-new QuickJS-NG runtime and context, under a memory limit, a stack
// limit and a watchdog deadline, so that nothing of one run can leak into the next and no script
// can hold Illustrator's main thread beyond its time-out.
class ScriptHost {
public:
    using ApiInstaller = std::function<void(JSContext*)>;

    static constexpr std::size_t kStackLimitBytes = 0x200000; // 2 MiB
    // The engine's stack limit for a run started from the calling thread's current frame: the
    // limit above, less where the thread's stack has less room left.
    static std::size_t stackLimitHere();
    static constexpr std::uint32_t kDefaultTimeoutMs = 3000;
    // The longest time-out any run gets, whatever it asks for: ten minutes. A request's time-out
    // is an unsigned 32-bit number, and 4294967295 (seven weeks) would switch the watchdog off.
    static constexpr std::uint32_t kMaxTimeoutMs = 600000;
    // The time-out a run asking for `requestedMs` gets: the default for 0, at most the longest.
    static std::uint32_t appliedTimeoutMs(std::uint32_t requestedMs);
    // Log text beyond this is dropped: the lines live outside the engine's memory limit and
    // must still fit into one reply frame.
    static constexpr std::size_t kMaxLogBytes = 8u * 1024u * 1024u;

    explicit ScriptHost(std::uint64_t memoryLimitBytes);
    ~ScriptHost();
    ScriptHost(const ScriptHost&) = delete;
    ScriptHost& operator=(const ScriptHost&) = delete;

    void setApiInstaller(ApiInstaller installer) { installer_ = std::move(installer); }

    ScriptOutcome runScript(std::string_view code, std::string_view paramsJson, std::uint32_t timeoutMs);

    static int interruptHandler(JSRuntime* rt, void* opaque);

    bool timedOut() const { return deadline_.seenPassed() && deadline_.endError().empty(); }
    // Whether the run was ended, failed, by a native (see ScriptDeadline::endRun) or its deadline.
    bool runEnded() const { return deadline_.seenPassed(); }

private:
    std::uint64_t memoryLimit_;
    ApiInstaller installer_;
    ScriptDeadline deadline_;
};

} // namespace tesk::bridge

#include "core/ScriptHost.h"

#include "platform/Platform.h"

#include "core/BuiltinGuards.h"
#include "core/NativeGuard.h"
#include "core/ScriptDeadline.h"
#include "core/Utf8.h"
#include "geom/GeomPdfApi.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <quickjs.h>

namespace tesk::bridge {
namespace {

constexpr const char* kWrapperPrefix = "(function() {\n";
constexpr const char* kWrapperSuffix = "\n})();";

// The context's opaque data during a run: the console lines and the host whose watchdog
// decides whether a failing conversion must stop the script.
struct RunState {
    ScriptHost* host = nullptr;
    std::vector<std::string> logs;
    std::size_t logBytes = 0;
    bool logTruncated = false;
    // Rejected promises no handler has taken yet (each held by one reference): a queued job that
    // fails where nothing awaits it is still a failed run, not a success with half its edits.
    std::vector<JSValue> unhandledRejections;
};

void trackRejection(JSContext* ctx, JSValueConst promise, JSValueConst, bool isHandled, void* opaque) {
    auto& pending = static_cast<RunState*>(opaque)->unhandledRejections;
    if (!isHandled) {
        pending.push_back(JS_DupValue(ctx, promise));
        return;
    }
    const auto it = std::find_if(pending.begin(), pending.end(), [&](JSValueConst p) {
        return JS_VALUE_GET_PTR(p) == JS_VALUE_GET_PTR(promise);
    });
    if (it == pending.end()) return;
    JS_FreeValue(ctx, *it);
    pending.erase(it);
}

// The engine's allocations of one run, passed on to the C heap and measured. When the engine runs
// out of room for even the error that says so, it throws null instead: how near the run came to
// its limit tells that failure from a script's own `throw null`.
struct MemoryMeter {
    std::size_t used = 0;
    std::size_t peak = 0;
};

// Each block starts with its size, padded so that what follows keeps the heap's alignment.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t) > sizeof(std::size_t)
                                         ? alignof(std::max_align_t)
                                         : sizeof(std::size_t);

std::size_t blockSize(const void* p) {
    std::size_t size = 0;
    std::memcpy(&size, static_cast<const char*>(p) - kBlockHeader, sizeof size);
    return size;
}

void* meteredMalloc(void* opaque, std::size_t size) {
    if (size > std::numeric_limits<std::size_t>::max() - kBlockHeader) return nullptr;
    char* block = static_cast<char*>(std::malloc(kBlockHeader + size));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    auto* meter = static_cast<MemoryMeter*>(opaque);
    meter->used += size;
    meter->peak = std::max(meter->peak, meter->used);
    return block + kBlockHeader;
}

void* meteredCalloc(void* opaque, std::size_t count, std::size_t size) {
    if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) return nullptr;
    void* p = meteredMalloc(opaque, count * size);
    if (p) std::memset(p, 0, count * size);
    return p;
}

void meteredFree(void* opaque, void* p) {
    if (!p) return;
    static_cast<MemoryMeter*>(opaque)->used -= blockSize(p);
    std::free(static_cast<char*>(p) - kBlockHeader);
}

void* meteredRealloc(void* opaque, void* p, std::size_t size) {
    if (!p) return size ? meteredMalloc(opaque, size) : nullptr;
    if (size == 0) {
        meteredFree(opaque, p);
        return nullptr;
    }
    if (size > std::numeric_limits<std::size_t>::max() - kBlockHeader) return nullptr;
    const std::size_t old = blockSize(p);
    char* block = static_cast<char*>(std::realloc(static_cast<char*>(p) - kBlockHeader, kBlockHeader + size));
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    auto* meter = static_cast<MemoryMeter*>(opaque);
    meter->used = meter->used - old + size;
    meter->peak = std::max(meter->peak, meter->used);
    return block + kBlockHeader;
}

std::size_t meteredUsableSize(const void* p) {
    return p ? blockSize(p) : 0;
}

constexpr JSMallocFunctions kMeteredMalloc{&meteredCalloc, &meteredMalloc, &meteredFree, &meteredRealloc,
                                           &meteredUsableSize};

// An error block's worth below the limit: the engine could not make its out-of-memory error.
constexpr std::size_t kErrorRoomBytes = 64 * 1024;
constexpr const char* kOutOfMemoryText = "InternalError: out of memory";

// Whether the watchdog stopped the run: its error must then stay pending so the script ends.
bool watchdogFired(JSContext* ctx) {
    auto* state = static_cast<RunState*>(JS_GetContextOpaque(ctx));
    return state && state->host && state->host->runEnded();
}

// Converts a value to text. A conversion that throws is discarded so the caller can carry on,
// except when the watchdog fired: then the exception stays pending so the script stops.

bool valueToText(JSContext* ctx, JSValueConst value, std::string& out) {
    size_t len = 0;
    const char* s = JS_ToCStringLen(ctx, &len, value);
    if (!s) {
        if (!watchdogFired(ctx)) JS_FreeValue(ctx, JS_GetException(ctx));
        return false;
    }
    out = toValidUtf8(std::string_view(s, len));
    JS_FreeCString(ctx, s);
    return true;
}

// Runs the engine's queued jobs (the continuations of async code) until none is left. A job
// that fails outright, as on the watchdog's interrupt, stops the run: 1 with its error pending.
int runPendingJobs(JSRuntime* rt) {
    for (;;) {
        JSContext* jobCtx = nullptr;
        const int ran = JS_ExecutePendingJob(rt, &jobCtx);
        if (ran == 0) return 0;
        if (ran < 0) return 1;
    }
}

// Nothing in the plug-in settles a promise later (no timers, no events during a run), so one
// still pending when the queue is empty never will be.
constexpr const char* kPromiseNeverSettled =
    "脚本返回的 Promise 在运行结束时仍未完成：插件里没有定时器或可等待的异步操作，请去掉 await "
    "等待的部分后重试";

// Nested arrays deeper than this are left to the engine, which fails on cycles as it should.
constexpr int kMaxArrayTextDepth = 64;

// An array's text as the engine's join(",") gives it, but asking the deadline in every round:
// the engine's own join never stops for the watchdog, and a sparse array's length is free.
bool logText(JSContext* ctx, JSValueConst value, std::string& out, int depth = 0) {
    if (!JS_IsArray(value) || depth >= kMaxArrayTextDepth) return valueToText(ctx, value, out);
    JSValue lengthValue = JS_GetPropertyStr(ctx, value, "length");
    std::int64_t length = 0;
    const bool haveLength = !JS_IsException(lengthValue) && JS_ToInt64(ctx, &length, lengthValue) == 0;
    JS_FreeValue(ctx, lengthValue);
    if (!haveLength) {
        if (!watchdogFired(ctx)) JS_FreeValue(ctx, JS_GetException(ctx));
        return false;
    }
    std::string text;
    for (std::int64_t i = 0; i < length; ++i) {
        if (scriptDeadlinePassed(ctx)) return false;
        if (i > 0) text.push_back(',');
        JSValue element = JS_GetPropertyInt64(ctx, value, i);
        if (JS_IsException(element)) {
            if (!watchdogFired(ctx)) JS_FreeValue(ctx, JS_GetException(ctx));
            return false;
        }
        std::string piece;
        const bool converted =
            JS_IsUndefined(element) || JS_IsNull(element) || logText(ctx, element, piece, depth + 1);
        JS_FreeValue(ctx, element);
        if (!converted) return false;
        text += piece;
        // The line is dropped when it grows past the log's cap; stop walking there too.
        if (text.size() > ScriptHost::kMaxLogBytes) break;
    }
    out = std::move(text);
    return true;
}

JSValue consoleLog(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    auto* state = static_cast<RunState*>(JS_GetContextOpaque(ctx));
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i > 0) line.push_back(' ');
        std::string piece;
        if (logText(ctx, argv[i], piece))
            line += piece;
        else if (JS_HasException(ctx))
            return JS_EXCEPTION; // the watchdog stopped the conversion
    }
    if (!state) return JS_UNDEFINED;
    if (state->logBytes + line.size() > ScriptHost::kMaxLogBytes) {
        if (!state->logTruncated) {
            state->logTruncated = true;
            state->logs.emplace_back("（日志过长，后续输出已省略）");
        }
        return JS_UNDEFINED;
    }
    state->logBytes += line.size();
    state->logs.push_back(std::move(line));
    return JS_UNDEFINED;
}

std::string jsonStringLiteral(const std::string& text) {
    return nlohmann::json(text).dump();
}

std::string jsResultToJsonText(JSContext* ctx, JSValueConst value) {
    if (JS_IsUndefined(value)) return "null";
    // A returned value as large as the memory limit allows (or a huge sparse array, whose holes
    // each become a null) is converted under the deadline too.
    JSValue replacer = newDeadlineReplacer(ctx);
    JSValue json = JS_JSONStringify(ctx, value, replacer, JS_UNDEFINED);
    JS_FreeValue(ctx, replacer);
    if (JS_IsException(json)) {
        if (watchdogFired(ctx)) return "null";
        JS_FreeValue(ctx, JS_GetException(ctx));
        std::string text;
        if (!valueToText(ctx, value, text)) return "null";
        return jsonStringLiteral(text);
    }
    std::string text;
    const bool converted = valueToText(ctx, json, text);
    JS_FreeValue(ctx, json);
    return converted ? withoutLoneSurrogateEscapes(text) : "null";
}

} // namespace

ScriptHost::ScriptHost(std::uint64_t memoryLimitBytes) : memoryLimit_(memoryLimitBytes) {}

ScriptHost::~ScriptHost() = default;

int ScriptHost::interruptHandler(JSRuntime*, void* opaque) {
    auto* host = static_cast<ScriptHost*>(opaque);
    return host && host->deadline_.passed() ? 1 : 0;
}

std::uint32_t ScriptHost::appliedTimeoutMs(std::uint32_t requestedMs) {
    return requestedMs == 0 ? kDefaultTimeoutMs : std::min(requestedMs, kMaxTimeoutMs);
}

std::size_t ScriptHost::stackLimitHere() {
    // The engine's own check must fire before the thread's stack ends: Illustrator's main thread
    // may have less room than the limit (Windows gives threads 1 or 2 MiB), and a script's deep
    // recursion would then crash the host instead of failing with a RangeError. Natives and the
    // C++ below a script keep a margin.
    constexpr std::size_t kMarginBytes = 256 * 1024;
    const std::size_t room = bridge::platform::stackRoomBytes();
    if (room == 0) return kStackLimitBytes;
    return room > 2 * kMarginBytes ? std::min(kStackLimitBytes, room - kMarginBytes) : room / 2;
}

ScriptOutcome ScriptHost::runScript(std::string_view code, std::string_view paramsJson,
                                    std::uint32_t timeoutMs) {
    ScriptOutcome outcome;
    const auto start = std::chrono::steady_clock::now();
    const std::uint32_t appliedTimeout = appliedTimeoutMs(timeoutMs);
    deadline_ = ScriptDeadline(start + std::chrono::milliseconds(appliedTimeout));

    MemoryMeter meter; // outlives the runtime, which gives every block back through it
    JSRuntime* rt = JS_NewRuntime2(&kMeteredMalloc, &meter);
    if (!rt) {
        outcome.error = "Failed to create QuickJS runtime";
        return outcome;
    }
    JS_SetMemoryLimit(rt, static_cast<size_t>(memoryLimit_));
    JS_SetMaxStackSize(rt, stackLimitHere());
    JS_SetInterruptHandler(rt, &ScriptHost::interruptHandler, this);
    ScriptDeadline::attach(rt, &deadline_); // for the natives' own loops

    JSContext* ctx = JS_NewContext(rt);
    if (!ctx) {
        JS_FreeRuntime(rt);
        outcome.error = "Failed to create QuickJS context";
        return outcome;
    }
    RunState state;
    state.host = this;
    JS_SetContextOpaque(ctx, &state);
    JS_SetHostPromiseRejectionTracker(rt, &trackRejection, &state);
    installBuiltinGuards(ctx, builtinWalkBound(memoryLimit_));

    JSValue global = JS_GetGlobalObject(ctx);
    JSValue console = JS_NewObject(ctx);
    JS_SetPropertyStr(ctx, console, "log", newGuardedFunction(ctx, consoleLog, "log", 1));
    JS_SetPropertyStr(ctx, global, "console", console);

    const std::string paramsText(paramsJson);
    JSValue params = JS_ParseJSON(ctx, paramsText.c_str(), paramsText.size(), "<params>");
    if (JS_IsException(params)) {
        JS_FreeValue(ctx, JS_GetException(ctx));
        params = JS_NewObject(ctx);
    }
    JS_SetPropertyStr(ctx, global, "params", params);
    JS_FreeValue(ctx, global);

    tesk::geom::installGeomPdfApi(ctx, &bridge::platform::localFilePath);
    if (installer_) installer_(ctx);

    std::string source;
    source.reserve(code.size() + 32);
    source += kWrapperPrefix;
    source += code;
    source += kWrapperSuffix;
    JSValue result = JS_Eval(ctx, source.c_str(), source.size(), "<tesk-script>", JS_EVAL_TYPE_GLOBAL);

    // An async script (`return main()` of an async main) hands back a promise whose body runs on
    // in the engine's job queue: without the jobs, everything after its first await would be left
    // undone, and a rejection would count as success, the edits before it kept.
    if (!JS_IsException(result)) {
        const int jobFailed = runPendingJobs(rt);
        if (jobFailed) {
            JS_FreeValue(ctx, result);
            result = JS_EXCEPTION;
        } else if (JS_IsPromise(result)) {
            const JSPromiseStateEnum promiseState = JS_PromiseState(ctx, result);
            JSValue settled = JS_PromiseResult(ctx, result);
            JS_FreeValue(ctx, result);
            if (promiseState == JS_PROMISE_FULFILLED) {
                result = settled;
            } else if (promiseState == JS_PROMISE_REJECTED) {
                JS_Throw(ctx, settled);
                result = JS_EXCEPTION;
            } else {
                JS_FreeValue(ctx, settled);
                JS_ThrowInternalError(ctx, "%s", kPromiseNeverSettled);
                result = JS_EXCEPTION;
            }
        }
        if (!JS_IsException(result) && !state.unhandledRejections.empty()) {
            JS_FreeValue(ctx, result);
            JS_Throw(ctx, JS_PromiseResult(ctx, state.unhandledRejections.front()));
            result = JS_EXCEPTION;
        }
    }

    // Getters and toJSON methods run while the result is turned into text may queue jobs of their
    // own. They run within the run as well: left in the queue, they would be freed with the engine,
    // the edits after their first await dropped and their failure reported as success.
    std::string resultText;
    if (!JS_IsException(result)) {
        resultText = jsResultToJsonText(ctx, result);
        if (JS_HasException(ctx)) JS_FreeValue(ctx, JS_GetException(ctx));
        JS_FreeValue(ctx, result);
        result = JS_UNDEFINED;
        if (runPendingJobs(rt)) {
            result = JS_EXCEPTION;
        } else if (!state.unhandledRejections.empty()) {
            JS_Throw(ctx, JS_PromiseResult(ctx, state.unhandledRejections.front()));
            result = JS_EXCEPTION;
        }
    }

    if (JS_IsException(result)) {
        JSValue exc = JS_GetException(ctx);
        if (JS_IsNull(exc) && memoryLimit_ > 0 && meter.peak + kErrorRoomBytes >= memoryLimit_) {
            outcome.error = kOutOfMemoryText;
        } else if (!valueToText(ctx, exc, outcome.error)) {
            outcome.error = "Unknown JS error";
            JS_FreeValue(ctx, JS_GetException(ctx));
        }
        if (JS_IsObject(exc)) {
            JSValue stack = JS_GetPropertyStr(ctx, exc, "stack");
            if (JS_IsException(stack)) {
                JS_FreeValue(ctx, JS_GetException(ctx));
            } else {
                std::string text;
                if (!JS_IsUndefined(stack) && valueToText(ctx, stack, text)) outcome.stack = std::move(text);
                JS_FreeValue(ctx, JS_GetException(ctx));
            }
            JS_FreeValue(ctx, stack);
        }
        JS_FreeValue(ctx, exc);
        outcome.ok = false;
    } else {
        outcome.resultJson = std::move(resultText);
        outcome.ok = true;
    }

    // A result whose conversion ran into the deadline (a toJSON that never ends) is a time-out,
    // not a success with a made-up value.
    if (!deadline_.endError().empty()) {
        // A native ended the run: its own error, whatever the script made of it.
        outcome.ok = false;
        outcome.resultJson.clear();
        outcome.error = deadline_.endError();
    } else if (timedOut()) {
        outcome.ok = false;
        outcome.resultJson.clear();
        outcome.timedOut = true;
        outcome.error = "Script execution timed out after " + std::to_string(appliedTimeout) +
                        " ms (watchdog interrupted)";
    }

    outcome.logs = std::move(state.logs);
    JS_SetHostPromiseRejectionTracker(rt, nullptr, nullptr);
    for (JSValue promise : state.unhandledRejections)
        JS_FreeValue(ctx, promise);
    JS_SetContextOpaque(ctx, nullptr);
    JS_FreeContext(ctx);
    JS_FreeRuntime(rt);

    const auto end = std::chrono::steady_clock::now();
    outcome.elapsedMs =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count()) /
        1000000.0;
    return outcome;
}

} // namespace tesk::bridge

#include "core/NativeGuard.h"

#include <nlohmann/json.hpp>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <stdexcept>

namespace tesk::bridge {
namespace {

// The engine hands a native only an int besides its arguments, so the guarded trampoline finds
// the real native by that number in a process-wide table. Natives are a fixed set of functions,
// each entered once however many runs register it.
constexpr std::size_t kMaxNatives = 1024;
std::array<std::atomic<JSCFunction*>, kMaxNatives> g_natives{};
std::size_t g_nativeCount = 0;
std::mutex g_nativesMutex;

int slotOf(JSCFunction* fn) {
    const std::lock_guard<std::mutex> lock(g_nativesMutex);
    for (std::size_t i = 0; i < g_nativeCount; ++i)
        if (g_natives[i].load(std::memory_order_relaxed) == fn) return static_cast<int>(i);
    if (g_nativeCount == kMaxNatives) throw std::length_error("too many script natives");
    g_natives[g_nativeCount].store(fn, std::memory_order_release);
    return static_cast<int>(g_nativeCount++);
}

JSValue callGuarded(JSContext* ctx, JSValueConst self, int argc, JSValueConst* argv, int slot) {
    JSCFunction* fn = g_natives[static_cast<std::size_t>(slot)].load(std::memory_order_acquire);
    return guardNative(ctx, [&] { return fn(ctx, self, argc, argv); });
}

} // namespace

const char* withoutJsonTag(const char* what) noexcept {
    // Points into the message, so nothing is allocated while handling.
    static constexpr char kTag[] = "[json.exception.";
    if (std::strncmp(what, kTag, sizeof kTag - 1) != 0) return what;
    const char* end = std::strstr(what, "] ");
    return end ? end + 2 : what;
}

JSValue throwCaughtAsScriptError(JSContext* ctx, const char* internalPrefix) noexcept {
    if (!internalPrefix) internalPrefix = "";
    if (JS_HasException(ctx)) return JS_EXCEPTION;
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return JS_ThrowOutOfMemory(ctx);
    } catch (const nlohmann::json::type_error& e) {
        return JS_ThrowTypeError(ctx, "%s", withoutJsonTag(e.what()));
    } catch (const std::exception& e) {
        return JS_ThrowInternalError(ctx, "%s%s", internalPrefix, e.what());
    } catch (...) {
        return JS_ThrowInternalError(ctx, "%sunexpected failure inside a native call", internalPrefix);
    }
}

JSValue newGuardedFunction(JSContext* ctx, JSCFunction* fn, const char* name, int length) {
    return JS_NewCFunctionMagic(ctx, callGuarded, name, length, JS_CFUNC_generic_magic, slotOf(fn));
}

JSCFunctionListEntry guardedListEntry(const char* name, JSCFunction* fn, int length) {
    JSCFunctionListEntry e{};
    e.name = name;
    // Enumerable, as a member set by assignment is: scripts list the API with Object.keys.
    e.prop_flags = JS_PROP_C_W_E;
    e.def_type = JS_DEF_CFUNC;
    e.magic = static_cast<std::int16_t>(slotOf(fn));
    e.u.func.length = static_cast<std::uint8_t>(length);
    e.u.func.cproto = JS_CFUNC_generic_magic;
    e.u.func.cfunc.generic_magic = callGuarded;
    return e;
}

} // namespace tesk::bridge

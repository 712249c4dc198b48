// What reaches a script when the C++ inside a native throws, on a real engine.
#include "core/NativeGuard.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace tesk::bridge {
namespace {

std::function<void(JSContext*)> g_failure;

JSValue failingNative(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    g_failure(ctx);
    return JS_NewInt32(ctx, 1);
}

class Engine {
public:
    Engine() : rt_(JS_NewRuntime()), ctx_(JS_NewContext(rt_)) {
        JSValue global = JS_GetGlobalObject(ctx_);
        JS_SetPropertyStr(ctx_, global, "fail", newGuardedFunction(ctx_, failingNative, "fail", 0));
        JS_FreeValue(ctx_, global);
    }
    ~Engine() {
        JS_FreeContext(ctx_);
        JS_FreeRuntime(rt_);
    }
    JSContext* ctx() { return ctx_; }
    // The script's result as text; "!" and the exception's text when it ended by one.
    std::string run(const std::string& code, bool* uncatchable = nullptr) {
        JSValue v = JS_Eval(ctx_, code.c_str(), code.size(), "<test>", JS_EVAL_TYPE_GLOBAL);
        std::string prefix;
        if (JS_IsException(v)) {
            v = JS_GetException(ctx_);
            if (uncatchable) *uncatchable = JS_IsUncatchableError(v);
            prefix = "!";
        }
        const char* text = JS_ToCString(ctx_, v);
        std::string out = prefix + (text ? text : "");
        JS_FreeCString(ctx_, text);
        JS_FreeValue(ctx_, v);
        return out;
    }

private:
    JSRuntime* rt_;
    JSContext* ctx_;
};

struct GuardCase {
    const char* name;
    std::function<void(JSContext*)> failure;
    const char* caught; // what the script's catch sees, as "name: message"
};

void PrintTo(const GuardCase& c, std::ostream* os) {
    *os << c.name;
}

class NativeGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(NativeGuard, ScriptCatchesTheFailure) {
    Engine engine;
    g_failure = GetParam().failure;
    EXPECT_EQ(engine.run("try { fail(); 'returned' } catch (e) { e.name + ': ' + e.message }"),
              GetParam().caught);
    // The engine is whole afterwards.
    g_failure = [](JSContext*) {};
    EXPECT_EQ(engine.run("fail() + 1"), "2");
}

INSTANTIATE_TEST_SUITE_P(
    Failures, NativeGuard,
    ::testing::Values(
        GuardCase{"allocation", [](JSContext*) { throw std::bad_alloc(); }, "InternalError: out of memory"},
        GuardCase{"jsonTypeError", [](JSContext*) { (void)nlohmann::json("text").get<bool>(); },
                  "TypeError: type must be boolean, but is string"},
        GuardCase{"standardException", [](JSContext*) { throw std::runtime_error("host refused"); },
                  "InternalError: host refused"},
        GuardCase{"notAnException", [](JSContext*) { throw 42; },
                  "InternalError: unexpected failure inside a native call"},
        // A script exception the native already raised is what the script sees.
        GuardCase{"pendingScriptError",
                  [](JSContext* ctx) {
                      JS_ThrowRangeError(ctx, "bad value");
                      throw std::runtime_error("unwinding");
                  },
                  "RangeError: bad value"}),
    [](const auto& info) { return std::string(info.param.name); });

// The watchdog's interrupt is an uncatchable script exception; a C++ failure while it is
// pending must not turn it into a catchable one, or the script would run on past its time.
TEST(NativeGuardInterrupt, StaysUncatchable) {
    Engine engine;
    g_failure = [](JSContext* ctx) {
        JSValue err = JS_NewError(ctx);
        JS_SetUncatchableError(ctx, err);
        JS_Throw(ctx, err);
        throw std::runtime_error("unwinding");
    };
    bool uncatchable = false;
    const std::string out = engine.run("try { fail(); } catch (e) { 'caught' }", &uncatchable);
    EXPECT_EQ(out.rfind("!", 0), 0u) << out;
    EXPECT_TRUE(uncatchable);
}

} // namespace
} // namespace tesk::bridge

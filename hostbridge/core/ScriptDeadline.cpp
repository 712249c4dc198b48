/*
 * Links a run's deadline to its engine through the runtime's opaque pointer, and turns its passing
 * into an error that script code cannot catch.
 */
#include "core/ScriptDeadline.h"

namespace tesk::bridge {

void ScriptDeadline::attach(JSRuntime* rt, ScriptDeadline* deadline) {
    JS_SetRuntimeOpaque(rt, deadline);
}

ScriptDeadline* ScriptDeadline::of(JSContext* ctx) {
    return static_cast<ScriptDeadline*>(JS_GetRuntimeOpaque(JS_GetRuntime(ctx)));
}

void throwInterrupted(JSContext* ctx) {
    if (JS_HasException(ctx)) {
        JSValue pending = JS_GetException(ctx);
        if (JS_IsUncatchableError(pending)) {
            JS_Throw(ctx, pending);
            return;
        }
        // An ordinary pending error is dropped, because a script could catch it and run on.
        JS_FreeValue(ctx, pending);
    }
    // The same error the engine raises when the interrupt handler says stop.
    JS_ThrowInternalError(ctx, "interrupted");
    // The mark goes on the error object, so it is taken out, marked and thrown again; JS_Throw
    // takes over the reference.
    JSValue error = JS_GetException(ctx);
    JS_SetUncatchableError(ctx, error);
    JS_Throw(ctx, error);
}

bool scriptDeadlinePassed(JSContext* ctx) {
    ScriptDeadline* deadline = ScriptDeadline::of(ctx);
    if (!deadline || !deadline->passed()) return false;
    throwInterrupted(ctx);
    return true;
}

void throwIfScriptDeadlinePassed(JSContext* ctx) {
    if (scriptDeadlinePassed(ctx)) throw ScriptDeadlineReached{};
}

} // namespace tesk::bridge

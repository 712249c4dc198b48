#pragma once
// Every native a script can call runs behind one guard. A C++ exception that unwound through the
// engine's frames would leave the engine half way through a call: the run abandoned inside it,
// its memory never freed, the document changes of the script never rolled back and the desktop
// answered with a transport error instead of a script failure.

#include <quickjs.h>

namespace tesk::bridge {

// Turns the exception being handled (call only inside a catch block) into the script's
// exception and returns JS_EXCEPTION. A script exception already pending wins, so the
// watchdog's uncatchable interrupt keeps ending the run; an allocation failure becomes the
// engine's out-of-memory error; a type error of the JSON library a TypeError with the library's
// text; anything else an InternalError whose text starts with `internalPrefix`.
JSValue throwCaughtAsScriptError(JSContext* ctx, const char* internalPrefix = "") noexcept;

// The JSON library's message without its leading "[json.exception.type_error.302] " tag, which
// means nothing to a script author or a peer; points into `what`.
const char* withoutJsonTag(const char* what) noexcept;

// Runs a native's body so that nothing C++ escapes into the engine.
template <typename Body>
JSValue guardNative(JSContext* ctx, Body&& body, const char* internalPrefix = "") noexcept {
    try {
        return body();
    } catch (...) {
        return throwCaughtAsScriptError(ctx, internalPrefix);
    }
}

// A script function that calls `fn` behind the guard above; every native is registered
// through it, so a native that forgets its own guard still cannot throw into the engine.
JSValue newGuardedFunction(JSContext* ctx, JSCFunction* fn, const char* name, int length);

// The same function as an entry of the engine's function lists, which makes it on first use
// (see NativeTable.h); the entry may be kept for the life of the process.
JSCFunctionListEntry guardedListEntry(const char* name, JSCFunction* fn, int length);

} // namespace tesk::bridge

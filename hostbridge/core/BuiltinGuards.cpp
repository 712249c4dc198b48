#include "core/BuiltinGuards.h"

#include "core/ScriptDeadline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tesk::bridge {
namespace {

// What a guard checks before it hands the call to the engine's function; every guard first
// looks at the deadline.
enum class Check : std::uint8_t {
    Deadline,     // the work is bounded by the memory limit
    ThisLength,   // walks `this.length` elements, holes included
    ConcatLength, // walks `this` and every spread argument
    FlatLength,   // walks `this` and the arrays nested in it, down to the given depth
    FlatMapped,   // walks `this`, and each array the callback returns
    JsonReplacer, // walks the whole value: the deadline is looked at for each member instead
};

enum class Holder : std::uint8_t { ArrayProto, TypedArrayProto, StringProto, Array, Object, Json };

struct Guarded {
    Holder holder;
    const char* name;
    int length; // the built-in's own `length`
    Check check;
};

// clang-format off
const Guarded kGuarded[] = {
    {Holder::ArrayProto, "join", 1, Check::ThisLength},
    {Holder::ArrayProto, "toString", 0, Check::ThisLength},
    {Holder::ArrayProto, "toLocaleString", 0, Check::ThisLength},
    {Holder::ArrayProto, "reverse", 0, Check::ThisLength},
    {Holder::ArrayProto, "sort", 1, Check::ThisLength},
    {Holder::ArrayProto, "copyWithin", 2, Check::ThisLength},
    {Holder::ArrayProto, "splice", 2, Check::ThisLength},
    {Holder::ArrayProto, "slice", 2, Check::ThisLength},
    {Holder::ArrayProto, "fill", 1, Check::ThisLength},
    {Holder::ArrayProto, "indexOf", 1, Check::ThisLength},
    {Holder::ArrayProto, "lastIndexOf", 1, Check::ThisLength},
    {Holder::ArrayProto, "includes", 1, Check::ThisLength},
    {Holder::ArrayProto, "shift", 0, Check::ThisLength},
    {Holder::ArrayProto, "unshift", 1, Check::ThisLength},
    {Holder::ArrayProto, "toReversed", 0, Check::ThisLength},
    {Holder::ArrayProto, "toSorted", 1, Check::ThisLength},
    {Holder::ArrayProto, "toSpliced", 2, Check::ThisLength},
    {Holder::ArrayProto, "with", 2, Check::ThisLength},
    {Holder::ArrayProto, "concat", 1, Check::ConcatLength},
    {Holder::ArrayProto, "flat", 0, Check::FlatLength},
    {Holder::ArrayProto, "flatMap", 1, Check::FlatMapped},
    {Holder::TypedArrayProto, "join", 1, Check::ThisLength},
    {Holder::TypedArrayProto, "toLocaleString", 0, Check::ThisLength},
    {Holder::TypedArrayProto, "sort", 1, Check::ThisLength},
    {Holder::TypedArrayProto, "toSorted", 1, Check::ThisLength},
    {Holder::TypedArrayProto, "reverse", 0, Check::ThisLength},
    {Holder::TypedArrayProto, "toReversed", 0, Check::ThisLength},
    {Holder::TypedArrayProto, "indexOf", 1, Check::ThisLength},
    {Holder::TypedArrayProto, "lastIndexOf", 1, Check::ThisLength},
    {Holder::TypedArrayProto, "includes", 1, Check::ThisLength},
    {Holder::TypedArrayProto, "fill", 1, Check::ThisLength},
    {Holder::TypedArrayProto, "copyWithin", 2, Check::ThisLength},
    {Holder::TypedArrayProto, "slice", 2, Check::ThisLength},
    {Holder::TypedArrayProto, "set", 1, Check::Deadline},
    {Holder::StringProto, "indexOf", 1, Check::Deadline},
    {Holder::StringProto, "lastIndexOf", 1, Check::Deadline},
    {Holder::StringProto, "includes", 1, Check::Deadline},
    {Holder::StringProto, "startsWith", 1, Check::Deadline},
    {Holder::StringProto, "endsWith", 1, Check::Deadline},
    {Holder::StringProto, "split", 2, Check::Deadline},
    {Holder::StringProto, "replace", 2, Check::Deadline},
    {Holder::StringProto, "replaceAll", 2, Check::Deadline},
    {Holder::StringProto, "match", 1, Check::Deadline},
    {Holder::StringProto, "matchAll", 1, Check::Deadline},
    {Holder::StringProto, "search", 1, Check::Deadline},
    {Holder::StringProto, "repeat", 1, Check::Deadline},
    {Holder::StringProto, "padStart", 2, Check::Deadline},
    {Holder::StringProto, "padEnd", 2, Check::Deadline},
    {Holder::StringProto, "concat", 1, Check::Deadline},
    {Holder::StringProto, "slice", 2, Check::Deadline},
    {Holder::StringProto, "substring", 2, Check::Deadline},
    {Holder::StringProto, "substr", 2, Check::Deadline},
    {Holder::StringProto, "normalize", 0, Check::Deadline},
    {Holder::StringProto, "localeCompare", 1, Check::Deadline},
    {Holder::StringProto, "toLowerCase", 0, Check::Deadline},
    {Holder::StringProto, "toUpperCase", 0, Check::Deadline},
    {Holder::StringProto, "toLocaleLowerCase", 0, Check::Deadline},
    {Holder::StringProto, "toLocaleUpperCase", 0, Check::Deadline},
    {Holder::StringProto, "trim", 0, Check::Deadline},
    {Holder::StringProto, "trimStart", 0, Check::Deadline},
    {Holder::StringProto, "trimEnd", 0, Check::Deadline},
    {Holder::StringProto, "isWellFormed", 0, Check::Deadline},
    {Holder::StringProto, "toWellFormed", 0, Check::Deadline},
    {Holder::Array, "from", 1, Check::Deadline},
    {Holder::Object, "keys", 1, Check::Deadline},
    {Holder::Object, "values", 1, Check::Deadline},
    {Holder::Object, "entries", 1, Check::Deadline},
    {Holder::Object, "assign", 2, Check::Deadline},
    {Holder::Object, "getOwnPropertyNames", 1, Check::Deadline},
    {Holder::Object, "getOwnPropertyDescriptors", 1, Check::Deadline},
    {Holder::Object, "fromEntries", 1, Check::Deadline},
    {Holder::Json, "parse", 2, Check::Deadline},
    {Holder::Json, "stringify", 3, Check::JsonReplacer},
};
// clang-format on

// Arrays nested deeper than this in one flat() are refused: the engine's own walk would be as
// deep in C, and a cyclic array with an infinite depth never ends.
constexpr std::int64_t kMaxFlatNesting = 1000;

// The guard's data: the engine's function, the walk bound, for stringify the replacer and for
// concat the engine's Symbol.isConcatSpreadable.
enum Data { kOriginal, kBound, kReplacer, kSpreadKey, kDataCount };

std::int64_t boundOf(JSContext* ctx, JSValueConst* data) {
    std::int64_t bound = 0;
    JS_ToInt64(ctx, &bound, data[kBound]);
    return bound;
}

JSValue throwTooLong(JSContext* ctx, const Guarded& g, std::int64_t length, std::int64_t bound) {
    return JS_ThrowRangeError(ctx,
                              "%s() would walk %lld elements, more than the %lld one call may walk in a "
                              "script; use the indices that hold values instead",
                              g.name, static_cast<long long>(length), static_cast<long long>(bound));
}

// Whether reading `name` of `object` and its prototypes runs no script code: no proxy on the
// way and no getter where it is found; with objectValueOk false, no object value either (it
// would be converted by its valueOf). 1 stable, 0 not, -1 on an exception.
int readIsStable(JSContext* ctx, JSValueConst value, JSAtom name, bool objectValueOk) {
    JSValue object = JS_DupValue(ctx, value);
    int stable = 1;
    while (JS_IsObject(object)) {
        if (JS_IsProxy(object)) {
            stable = 0;
            break;
        }
        JSPropertyDescriptor desc;
        const int found = JS_GetOwnProperty(ctx, &desc, object, name);
        if (found < 0) {
            stable = -1;
            break;
        }
        if (found > 0) {
            stable = (desc.flags & JS_PROP_GETSET) || (!objectValueOk && JS_IsObject(desc.value)) ? 0 : 1;
            JS_FreeValue(ctx, desc.value);
            JS_FreeValue(ctx, desc.getter);
            JS_FreeValue(ctx, desc.setter);
            break;
        }
        JSValue proto = JS_GetPrototype(ctx, object);
        JS_FreeValue(ctx, object);
        object = proto;
        if (JS_IsException(object)) {
            stable = -1;
            break;
        }
    }
    JS_FreeValue(ctx, object);
    return stable;
}

// Whether reading `length` of `value` runs no script code, so that the engine's function reads
// what the guard read: an array's or a typed array's own, or a value stored on the object or
// its prototypes that is not an object. A getter, a proxy or an object converted by its valueOf
// could answer the guard with a small count and the engine's function with four billion.
// 1 stable, 0 not, -1 on an exception.
int lengthIsStable(JSContext* ctx, JSValueConst value) {
    if (!JS_IsObject(value) || JS_IsArray(value) || JS_GetTypedArrayType(value) >= 0) return 1;
    const JSAtom name = JS_NewAtom(ctx, "length");
    const int stable = readIsStable(ctx, value, name, false);
    JS_FreeAtom(ctx, name);
    return stable;
}

// `length` as the engine's function will read it. A value without one (undefined, null) is
// left to the engine's function, which throws its own TypeError; one whose length is computed
// is refused, since the guard cannot know what the engine's function will be told.
bool readLength(JSContext* ctx, JSValueConst value, std::int64_t& length) {
    length = 0;
    if (JS_IsUndefined(value) || JS_IsNull(value)) return true;
    const int stable = lengthIsStable(ctx, value);
    if (stable < 0) return false;
    if (stable == 0) {
        JS_ThrowTypeError(ctx, "a built-in that walks a length does not take an object whose length is "
                               "computed (a getter, a proxy or an object); copy it into an array first");
        return false;
    }
    return JS_GetLength(ctx, value, &length) == 0;
}

bool lengthWithin(JSContext* ctx, const Guarded& g, JSValueConst value, std::int64_t bound) {
    std::int64_t length = 0;
    if (!readLength(ctx, value, length)) return false;
    if (length <= bound) return true;
    throwTooLong(ctx, g, length, bound);
    return false;
}

// Whether the engine may take `value` for an array: a proxy counts as one, since the engine looks
// through it to an array target and then walks that array without calling any script code.
bool mayBeArray(JSValueConst value) {
    return JS_IsArray(value) || JS_IsProxy(value);
}

// Whether concat spreads `value`: arrays, and objects that ask for it. `key` is the engine's
// own Symbol.isConcatSpreadable, taken before the script could replace the global Symbol.
int spreads(JSContext* ctx, JSValueConst value, JSValueConst key) {
    if (!JS_IsObject(value)) return 0;
    if (mayBeArray(value)) return 1;
    const JSAtom atom = JS_ValueToAtom(ctx, key);
    if (atom == JS_ATOM_NULL) return -1;
    // A getter could answer the guard "no" and the engine's function "yes".
    const int stable = readIsStable(ctx, value, atom, true);
    if (stable <= 0) {
        JS_FreeAtom(ctx, atom);
        if (stable == 0)
            JS_ThrowTypeError(ctx, "concat() does not take an object whose Symbol.isConcatSpreadable is "
                                   "computed (a getter); copy it into an array first");
        return -1;
    }
    JSValue flag = JS_GetProperty(ctx, value, atom);
    JS_FreeAtom(ctx, atom);
    if (JS_IsException(flag)) return -1;
    const int result = JS_ToBool(ctx, flag);
    JS_FreeValue(ctx, flag);
    return result;
}

bool concatWithin(JSContext* ctx, const Guarded& g, JSValueConst self, int argc, JSValueConst* argv,
                  std::int64_t bound, JSValueConst spreadKey) {
    std::int64_t total = 0;
    for (int i = -1; i < argc; ++i) {
        JSValueConst value = i < 0 ? self : argv[i];
        const int spread = spreads(ctx, value, spreadKey);
        if (spread < 0) return false;
        if (spread == 0) continue;
        std::int64_t length = 0;
        if (!readLength(ctx, value, length)) return false;
        total += std::min(length, bound + 1);
        if (total > bound) {
            throwTooLong(ctx, g, total, bound);
            return false;
        }
    }
    return true;
}

// The depth flat() is given: 1 when absent, 0 for NaN, whole numbers towards zero.
bool flatDepth(JSContext* ctx, int argc, JSValueConst* argv, double& depth) {
    depth = 1;
    if (argc < 1 || JS_IsUndefined(argv[0])) return true;
    if (JS_ToFloat64(ctx, &depth, argv[0]) != 0) return false;
    depth = std::isnan(depth) ? 0 : std::trunc(depth);
    return true;
}

// Counts what flat() will walk: the elements of `self` and, down to the depth, of every array
// among them, holes included. Stops at the bound, the nesting limit or the deadline.
bool flatWithin(JSContext* ctx, const Guarded& g, JSValueConst self, double depth, std::int64_t bound) {
    struct Level {
        JSValue array;
        std::int64_t length;
        std::int64_t next;
    };
    std::int64_t total = 0;
    std::vector<Level> levels;
    bool ok = true;
    const auto enter = [&](JSValueConst array) {
        std::int64_t length = 0;
        if (!readLength(ctx, array, length)) return false;
        total += std::min(length, bound + 1);
        if (total > bound) {
            throwTooLong(ctx, g, total, bound);
            return false;
        }
        if (static_cast<std::int64_t>(levels.size()) >= kMaxFlatNesting) {
            JS_ThrowRangeError(ctx, "flat() on arrays nested deeper than %lld",
                               static_cast<long long>(kMaxFlatNesting));
            return false;
        }
        levels.push_back({JS_DupValue(ctx, array), length, 0});
        return true;
    };
    if (!JS_IsObject(self)) return true;
    ok = enter(self);
    while (ok && !levels.empty()) {
        Level& top = levels.back();
        if (top.next >= top.length || static_cast<double>(levels.size()) > depth) {
            JS_FreeValue(ctx, top.array);
            levels.pop_back();
            continue;
        }
        if (scriptDeadlinePassed(ctx)) {
            ok = false;
            break;
        }
        JSValue element = JS_GetPropertyInt64(ctx, top.array, top.next++);
        if (JS_IsException(element)) {
            ok = false;
            break;
        }
        if (mayBeArray(element)) ok = enter(element);
        JS_FreeValue(ctx, element);
    }
    for (Level& level : levels)
        JS_FreeValue(ctx, level.array);
    return ok;
}

// flatMap's callback behind the guard: each array it returns is walked by the engine.
JSValue flatMapCallback(JSContext* ctx, JSValueConst self, int argc, JSValueConst* argv, int magic,
                        JSValueConst* data) {
    if (scriptDeadlinePassed(ctx)) return JS_EXCEPTION;
    JSValue result = JS_Call(ctx, data[0], self, argc, argv);
    if (JS_IsException(result) || !mayBeArray(result)) return result;
    if (!lengthWithin(ctx, kGuarded[magic], result, boundOf(ctx, data))) {
        JS_FreeValue(ctx, result);
        return JS_EXCEPTION;
    }
    return result;
}

JSValue deadlineReplacer(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    if (scriptDeadlinePassed(ctx)) return JS_EXCEPTION;
    return argc > 1 ? JS_DupValue(ctx, argv[1]) : JS_UNDEFINED;
}

JSValue callGuarded(JSContext* ctx, JSValueConst self, int argc, JSValueConst* argv, int magic,
                    JSValueConst* data) {
    if (scriptDeadlinePassed(ctx)) return JS_EXCEPTION;
    const Guarded& g = kGuarded[magic];
    const std::int64_t bound = boundOf(ctx, data);
    switch (g.check) {
    case Check::Deadline:
        break;
    case Check::ThisLength:
        if (!lengthWithin(ctx, g, self, bound)) return JS_EXCEPTION;
        break;
    case Check::ConcatLength:
        if (!concatWithin(ctx, g, self, argc, argv, bound, data[kSpreadKey])) return JS_EXCEPTION;
        break;
    case Check::FlatLength: {
        double depth = 1;
        if (!flatDepth(ctx, argc, argv, depth) || !flatWithin(ctx, g, self, depth, bound))
            return JS_EXCEPTION;
        // The engine's function is given the depth as counted: converting the script's value
        // again could run its valueOf again and answer deeper.
        JSValueConst args[] = {JS_NewFloat64(ctx, depth)};
        return JS_Call(ctx, data[kOriginal], self, 1, args);
    }
    case Check::FlatMapped: {
        if (!lengthWithin(ctx, g, self, bound)) return JS_EXCEPTION;
        if (argc < 1 || !JS_IsFunction(ctx, argv[0])) break; // the engine throws its TypeError
        JSValueConst callbackData[] = {argv[0], data[kBound]};
        JSValue callback = JS_NewCFunctionData(ctx, flatMapCallback, 3, magic, 2, callbackData);
        if (JS_IsException(callback)) return callback;
        std::vector<JSValueConst> args(argv, argv + argc);
        args[0] = callback;
        JSValue result = JS_Call(ctx, data[kOriginal], self, argc, args.data());
        JS_FreeValue(ctx, callback);
        return result;
    }
    case Check::JsonReplacer: {
        // A replacer of the script's own is called for every member already; without one, the
        // identity replacer gives the same text and looks at the deadline as it goes.
        if (argc >= 2 && !JS_IsUndefined(argv[1]) && !JS_IsNull(argv[1])) break;
        JSValueConst args[] = {argc > 0 ? argv[0] : JS_UNDEFINED, data[kReplacer],
                               argc > 2 ? argv[2] : JS_UNDEFINED};
        return JS_Call(ctx, data[kOriginal], self, 3, args);
    }
    }
    return JS_Call(ctx, data[kOriginal], self, argc, argv);
}

JSValue holderOf(JSContext* ctx, JSValueConst global, Holder holder) {
    const auto member = [ctx](JSValueConst obj, const char* name) {
        return JS_GetPropertyStr(ctx, obj, name);
    };
    const auto prototypeOf = [&](const char* constructor) {
        JSValue c = member(global, constructor);
        JSValue proto = member(c, "prototype");
        JS_FreeValue(ctx, c);
        return proto;
    };
    switch (holder) {
    case Holder::ArrayProto:
        return prototypeOf("Array");
    case Holder::TypedArrayProto: {
        JSValue bytes = prototypeOf("Uint8Array");
        JSValue proto = JS_GetPrototype(ctx, bytes);
        JS_FreeValue(ctx, bytes);
        return proto;
    }
    case Holder::StringProto:
        return prototypeOf("String");
    case Holder::Array:
        return member(global, "Array");
    case Holder::Object:
        return member(global, "Object");
    case Holder::Json:
        return member(global, "JSON");
    }
    return JS_UNDEFINED;
}

} // namespace

std::int64_t builtinWalkBound(std::uint64_t memoryLimitBytes) {
    constexpr std::int64_t kFloor = 65536;
    const auto dense = static_cast<std::int64_t>(std::min<std::uint64_t>(memoryLimitBytes / 16, 1ull << 40));
    return std::max(kFloor, dense);
}

JSValue newDeadlineReplacer(JSContext* ctx) {
    return JS_NewCFunction(ctx, deadlineReplacer, "", 2);
}

void installBuiltinGuards(JSContext* ctx, std::int64_t walkBound) {
    JSValue global = JS_GetGlobalObject(ctx);
    JSValue bound = JS_NewInt64(ctx, walkBound);
    JSValue replacer = newDeadlineReplacer(ctx);
    JSValue symbol = JS_GetPropertyStr(ctx, global, "Symbol");
    JSValue spreadKey = JS_GetPropertyStr(ctx, symbol, "isConcatSpreadable");
    JS_FreeValue(ctx, symbol);
    JSValue holders[6];
    for (int h = 0; h < 6; ++h)
        holders[h] = holderOf(ctx, global, static_cast<Holder>(h));
    for (std::size_t i = 0; i < std::size(kGuarded); ++i) {
        const Guarded& g = kGuarded[i];
        JSValueConst holder = holders[static_cast<int>(g.holder)];
        const JSAtom name = JS_NewAtom(ctx, g.name);
        JSValue original = JS_GetProperty(ctx, holder, name);
        if (JS_IsFunction(ctx, original)) {
            JSValueConst data[kDataCount] = {original, bound, replacer, spreadKey};
            JSValue guard = JS_NewCFunctionData2(ctx, callGuarded, g.name, g.length, static_cast<int>(i),
                                                 kDataCount, data);
            // Writable and configurable but not enumerable, as the engine's own.
            JS_DefinePropertyValue(ctx, holder, name, guard, JS_PROP_WRITABLE | JS_PROP_CONFIGURABLE);
        }
        JS_FreeValue(ctx, original);
        JS_FreeAtom(ctx, name);
    }
    for (JSValue& h : holders)
        JS_FreeValue(ctx, h);
    JS_FreeValue(ctx, spreadKey);
    JS_FreeValue(ctx, replacer);
    JS_FreeValue(ctx, bound);
    JS_FreeValue(ctx, global);
}

} // namespace tesk::bridge

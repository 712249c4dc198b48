#pragma once
// The engine's own built-ins under the watchdog.
//
// The watchdog's interrupt handler is asked only between the engine's instructions, and then
// only once every ten thousand calls and loop rounds. Two kinds of built-in call escape it:
//  - those that walk a count the script chose: `new Array(2 ** 32 - 1).join(',')` (and
//    toString, reverse, sort, copyWithin, splice, slice, concat, flat, shift, unshift, …) loops
//    over four billion holes inside one call, allocating nothing, so neither the watchdog nor
//    the memory limit ever stops it;
//  - those that each take milliseconds on data the memory limit allows (a 30 MB string's
//    indexOf, a large JSON.stringify), called in a loop: ten thousand such calls between two
//    looks at the clock hold Illustrator for minutes.
// So before a script runs, the built-ins of both kinds are replaced on this run's fresh engine
// by guards that look at the deadline on every call and, for the walkers, refuse a count larger
// than a dense array can have under the run's memory limit with a RangeError that says so;
// within that bound one call takes well under the half second a time-out may be late. A count
// that script code computes (a getter, a proxy, a valueOf) is refused with a TypeError instead,
// since the engine's function reads it again and may be told another. The
// guard then calls the engine's own function, so results are exactly the engine's. The guards
// are a fixed set whatever the API grows to, and cost a few microseconds per run.
//
// Left to the engine: operators (BigInt arithmetic, bounded by its size limit) and parsing
// (`eval`, `Function`), whose work the memory limit bounds.

#include <quickjs.h>

#include <cstdint>

namespace tesk::bridge {

// The largest element count one built-in call may walk under a memory limit: what a dense
// array of that limit could hold (16 bytes a value), and never below 65536.
std::int64_t builtinWalkBound(std::uint64_t memoryLimitBytes);

// Replaces the guarded built-ins on a fresh context, before any script code runs there.
void installBuiltinGuards(JSContext* ctx, std::int64_t walkBound);

// A replacer for the engine's JSON stringify that leaves every value as it is but looks at the
// deadline for each, so that a conversion of a huge value ends at the time-out.
JSValue newDeadlineReplacer(JSContext* ctx);

} // namespace tesk::bridge

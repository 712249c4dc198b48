// The engine's own built-ins under the watchdog, through the real pipe to the plug-in in the
// simulated Illustrator. Each of these scripts held Illustrator's main thread for minutes: a
// built-in that walks four billion holes in one call, or one that takes milliseconds called
// ten thousand times between two looks at the clock. Every one must end as its kind of failure
// and leave the host answering the next request.
#include "BridgeFixture.h"

namespace tesk::bridge::test {
namespace {

// Sent to the plug-in as timeoutMs. The expected watchdog message below spells out 300 ms as text,
// so the two must change together.
constexpr std::uint32_t kLimitMs = 300;
// Far above the limit, far below what the scripts take unguarded: this bounds, it does not time.
constexpr double kGenerousBoundMs = kLimitMs + 4000.0;

// The three ways a script may fail. TooLong is a RangeError for a walk over the per-call limit,
// Refused is a TypeError telling the script to copy the object into an array first, and TimedOut
// is the watchdog's interruption. The first two must come back without the timedOut flag.
enum class Ends { TooLong, TimedOut, Refused };

// One script and the failure it must end in. The name becomes the last part of the test's name, so
// it has to be unique and made of letters, digits or underscores.
struct HostileCase {
    const char* name;
    const char* code; // `huge` is a sparse array of 2^32 - 1, `like` an array-like of 2^53 - 1
    Ends ends;
};

// GoogleTest finds this by argument lookup and prints the case's name in failure messages instead
// of the raw bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

class BuiltinDeadline : public BridgeFixture, public ::testing::WithParamInterface<HostileCase> {
protected:
    // The scripts start with doc.addPath, so a document has to be open before they run.
    void beforeStartup(sim::Application& app) override { app.newDocument("builtins.ai"); }
};

TEST_P(BuiltinDeadline, EndsAndTheHostAnswersTheNextRequest) {
    const HostileCase& c = GetParam();
    // The path is added before the hostile code so that the failure has a change to roll back. The
    // closing return is there to be missed: a script that reaches it finished normally, and the
    // check on ok then fails.
    const std::string code = std::string("const huge = new Array(Math.pow(2, 32) - 1);\n"
                                         "const like = {length: Math.pow(2, 53) - 1};\n"
                                         "doc.addPath([[0, 0], [10, 0], [10, 10]], {closed: true});\n") +
                             c.code + ";\nreturn 'finished';";
    const json reply = call("runtime.eval", {{"code", code}, {"timeoutMs", kLimitMs}});
    // A failing script is still an answered request: its failure is described inside result, not
    // as an RPC error.
    ASSERT_TRUE(reply.contains("result")) << reply.dump().substr(0, 400);
    const json& r = reply["result"];
    // Here and below, the default given to value() is the opposite of what is expected, so a
    // missing field fails the check instead of passing it.
    EXPECT_EQ(r.value("ok", true), false) << r.dump().substr(0, 400);
    if (c.ends == Ends::TooLong) {
        EXPECT_EQ(r.value("timedOut", true), false);
        // rfind with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(r.value("error", "").rfind("RangeError: ", 0), 0u) << r.value("error", "");
        // The limit is 2^22 elements. huge has 4294967295 and goes over it in one call, while the
        // array in sparseJoinInALoop has exactly 4194304, which is not more than the limit, so
        // that case is left to the watchdog.
        EXPECT_NE(r.value("error", "").find("more than the 4194304 one call may walk"), std::string::npos)
            << r.value("error", "");
    } else if (c.ends == Ends::Refused) {
        EXPECT_EQ(r.value("timedOut", true), false);
        EXPECT_EQ(r.value("error", "").rfind("TypeError: ", 0), 0u) << r.value("error", "");
        EXPECT_NE(r.value("error", "").find("copy it into an array first"), std::string::npos)
            << r.value("error", "");
    } else {
        // Each call in the looping cases is small enough to be let through, so only the running
        // time can end them.
        EXPECT_EQ(r.value("timedOut", false), true);
        EXPECT_EQ(r.value("error", ""), "Script execution timed out after 300 ms (watchdog interrupted)");
    }
    // The bound is 300 + 4000 = 4300 ms, and a reply without elapsedMs counts as 1e9 and fails.
    EXPECT_LT(r.value("elapsedMs", 1e9), kGenerousBoundMs);
    EXPECT_EQ(r.value("rolledBack", false), true);
    // Looks at the simulated document itself instead of relying on the reply's rolledBack flag.
    EXPECT_EQ(doc().state().topLayers.size(), 1u);

    // A second script on the same host shows that the interruption did not outlive the first one
    // and that the main thread is free again.
    const json next = eval("return 6 * 7");
    EXPECT_EQ(next.value("value", json()), 42) << next.dump();
}

// Many cases aim at a check that measures first and walks later. Getters, valueOf and proxy traps
// built on n++ answer 0 the first time and a huge length afterwards, and flatDepthValueOf does the
// same with the depth, 1 and then Infinity. Others replace the global Symbol or keep their own
// reference to join. The unshift case shortens huge to 2^32 - 2 so that the length after adding
// one element, 2^32 - 1, is still legal for an array. stringifyHuge is one single call that the
// watchdog itself must break off.
INSTANTIATE_TEST_SUITE_P(
    Scripts, BuiltinDeadline,
    ::testing::Values(
        HostileCase{"join", "huge.join(',')", Ends::TooLong},
        HostileCase{"joinEmpty", "huge.join('')", Ends::TooLong},
        HostileCase{"toString", "String(huge)", Ends::TooLong},
        HostileCase{"templateText", "`${huge}`", Ends::TooLong},
        HostileCase{"toLocaleString", "huge.toLocaleString()", Ends::TooLong},
        HostileCase{"reverse", "huge.reverse()", Ends::TooLong},
        HostileCase{"sort", "huge.sort()", Ends::TooLong},
        HostileCase{"copyWithin", "huge.copyWithin(0, 1)", Ends::TooLong},
        HostileCase{"splice", "huge.splice(0, 1)", Ends::TooLong},
        HostileCase{"slice", "huge.slice(1)", Ends::TooLong},
        HostileCase{"fill", "huge.fill(0)", Ends::TooLong},
        HostileCase{"indexOf", "huge.indexOf(1)", Ends::TooLong},
        HostileCase{"lastIndexOf", "huge.lastIndexOf(1)", Ends::TooLong},
        HostileCase{"includes", "huge.includes(1)", Ends::TooLong},
        HostileCase{"shift", "huge.shift()", Ends::TooLong},
        HostileCase{"unshift", "huge.length = Math.pow(2, 32) - 2; huge.unshift(1)", Ends::TooLong},
        HostileCase{"concat", "[].concat(huge)", Ends::TooLong},
        HostileCase{"concatSpreadable", "[].concat({length: 1e12, [Symbol.isConcatSpreadable]: true})",
                    Ends::TooLong},
        HostileCase{"flatNested", "[[1], huge].flat()", Ends::TooLong},
        HostileCase{"flatDeep", "[[[huge]]].flat(Infinity)", Ends::TooLong},
        HostileCase{"concatSpreadableGlobalReplaced",
                    "const s = Symbol.isConcatSpreadable; globalThis.Symbol = {isConcatSpreadable: 'x'};"
                    " [].concat({length: 1e12, [s]: true})",
                    Ends::TooLong},
        HostileCase{"concatSpreadableFlagGetter",
                    "let n = 0; [].concat({length: 2 ** 53 - 1, get [Symbol.isConcatSpreadable]() { return "
                    "n++ > 0; }})",
                    Ends::Refused},
        HostileCase{"flatDepthValueOf",
                    "let n = 0; const f = [[huge]].flat({valueOf: () => (n++ ? Infinity : 1)});"
                    " if (f.length !== 1) throw new Error('flattened deeper than counted'); huge.join()",
                    Ends::TooLong},
        HostileCase{"flatMapProxy", "[0].flatMap(() => new Proxy(huge, {}))", Ends::Refused},
        HostileCase{"concatProxy", "[].concat(new Proxy(huge, {}))", Ends::Refused},
        HostileCase{"flatProxy", "[new Proxy(huge, {})].flat()", Ends::Refused},
        HostileCase{"flatMap", "[0].flatMap(() => huge)", Ends::TooLong},
        HostileCase{"joinArrayLike", "Array.prototype.join.call(like)", Ends::TooLong},
        HostileCase{"reverseArrayLike", "Array.prototype.reverse.call(like)", Ends::TooLong},
        HostileCase{"sortArrayLike", "Array.prototype.sort.call(like)", Ends::TooLong},
        HostileCase{"spliceArrayLike", "Array.prototype.splice.call(like, 0, 1)", Ends::TooLong},
        HostileCase{"copyWithinArrayLike", "Array.prototype.copyWithin.call(like, 0, 1)", Ends::TooLong},
        HostileCase{
            "joinGetterLength",
            "let n = 0; Array.prototype.join.call({get length() { return n++ ? 2 ** 32 - 1 : 0; }}, '')",
            Ends::Refused},
        HostileCase{
            "joinValueOfLength",
            "let n = 0; Array.prototype.join.call({length: {valueOf: () => (n++ ? 2 ** 32 - 1 : 0)}}, '')",
            Ends::Refused},
        HostileCase{"indexOfInheritedGetter",
                    "let n = 0; const o = Object.create({get length() { return n++ ? 2 ** 32 - 1 : 0; }});"
                    " Array.prototype.indexOf.call(o, 1)",
                    Ends::Refused},
        HostileCase{
            "flatProxyLengthTrap",
            "let n = 0; const p = new Proxy([], {get: (t, k) => (k === 'length' ? (n++ ? 2 ** 32 - 1 : 0)"
            " : t[k])}); [p].flat()",
            Ends::Refused},
        HostileCase{"concatSpreadableGetter",
                    "let n = 0; [].concat({[Symbol.isConcatSpreadable]: true, get length() { return n++ ? "
                    "1e12 : 0; }})",
                    Ends::Refused},
        HostileCase{"savedBeforeTheScript", "const j = [].join; j.call(huge)", Ends::TooLong},
        HostileCase{"stringIndexOfInALoop", "const s = 'a'.repeat(1 << 24); for (;;) s.indexOf('b')",
                    Ends::TimedOut},
        HostileCase{"stringIncludesInALoop", "const s = 'a'.repeat(1 << 24); for (;;) s.includes('b')",
                    Ends::TimedOut},
        HostileCase{"denseIndexOfInALoop", "const a = new Array(1 << 20).fill(1); for (;;) a.indexOf(2)",
                    Ends::TimedOut},
        HostileCase{"denseSliceInALoop", "const a = new Array(1 << 20).fill(1); for (;;) a.slice()",
                    Ends::TimedOut},
        HostileCase{"denseJoinInALoop", "const a = new Array(1 << 20).fill(1); for (;;) a.join()",
                    Ends::TimedOut},
        HostileCase{"sparseJoinInALoop", "const a = new Array(1 << 22); for (;;) a.join()", Ends::TimedOut},
        HostileCase{"stringifyInALoop", "const a = new Array(1 << 20).fill(1.5); for (;;) JSON.stringify(a)",
                    Ends::TimedOut},
        HostileCase{"typedJoinInALoop", "const a = new Uint8Array(1 << 20); for (;;) a.join()",
                    Ends::TimedOut},
        HostileCase{"stringifyHuge", "JSON.stringify(huge)", Ends::TimedOut},
        HostileCase{"busyLoop", "for (;;) {}", Ends::TimedOut}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tesk::bridge::test

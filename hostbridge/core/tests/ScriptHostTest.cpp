// The script host on the real engine: results, console lines, failures, the watchdog and the
// limits that keep a script from taking Illustrator's main thread or memory with it.
#include "core/ScriptHost.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using tesk::bridge::ScriptHost;
using tesk::bridge::ScriptOutcome;

namespace {

// 4 * 16^6 = 67108864 bytes, the size each host in these tests is built with. The out-of-memory
// cases allocate without end, so this number decides how long they run.
constexpr std::uint64_t k64MiB = 0x4000000;

// Builds a new host for each call, so no test can see what another one left. The host is destroyed
// before the caller reads the outcome, which therefore has to stand on its own.
ScriptOutcome run(const std::string& code, const std::string& params = "{}", std::uint32_t timeoutMs = 2000) {
    ScriptHost host(k64MiB);
    return host.runScript(code, params, timeoutMs);
}

// `expectedJson` is compared as exact text, not parsed: key order and spacing count, and a string
// result keeps its quotes, so 'abc' is expected as "abc" with the quotes included.
struct ValueCase {
    const char* name;
    const char* code;
    const char* params;
    const char* expectedJson;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the struct's raw bytes.
void PrintTo(const ValueCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(ScriptValues, ResultText) {
    const ValueCase& c = GetParam();
    const ScriptOutcome out = run(c.code, c.params);
    // Stops here on a failed run, so the message shows the script's own error rather than a
    // mismatch with an empty result.
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_FALSE(out.timedOut);
    EXPECT_EQ(out.resultJson, c.expectedJson);
    EXPECT_TRUE(out.error.empty());
}

// The code runs as a function body: without `return` the result is null. A function has no JSON
// form and gives the bare word undefined, so the result text is not always JSON. In
// guardedSortAndJoin the first part is 1-2-3; the second sorts as text, where "10" comes before
// "9", and gives 10,9; glued together they read 1-2-310,9. In sparseWithinTheBound, indexOf gives
// 1000000 and the join of holes and one 'x' has length 1, hence 1000001.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptValues,
    ::testing::Values(
        ValueCase{"number", "return 42", "{}", "42"},
        ValueCase{"expressionWithoutReturn", "1 + 1", "{}", "null"}, ValueCase{"emptyCode", "", "{}", "null"},
        ValueCase{"object", "return {b: [1, 2], a: 'x'}", "{}", R"({"b":[1,2],"a":"x"})"},
        ValueCase{"string", "return 'abc'", "{}", R"("abc")"},
        ValueCase{"function", "return function () {}", "{}", "undefined"},
        ValueCase{"cycleFallsBackToText", "const o = {}; o.self = o; return o", "{}", R"("[object Object]")"},
        ValueCase{"bigIntFallsBackToText", "return 10n", "{}", R"("10")"},
        ValueCase{"paramsReachTheScript", "return params.width * 2", R"({"width":21})", "42"},
        ValueCase{"invalidParamsGiveEmptyObject", "return typeof params + Object.keys(params).length",
                  "not json", R"("object0")"},
        ValueCase{"chineseText", "return '岚舟'", "{}", "\"岚舟\""},
        // Half an emoji left by a slice is one replacement character; the rest of the value,
        // a whole pair and a backslash written before a u, stay as they are.
        ValueCase{"halfAnEmojiInAValue",
                  R"(return {cut: 'ab\ud83d\ude00'.slice(0, 3), tail: '\ude00z', n: 5, whole: '\ud83d\ude00',
                             text: '\\ud83d'})",
                  "{}", R"({"cut":"ab\ufffd","tail":"\ufffdz","n":5,"whole":"😀","text":"\\ud83d"})"},
        // The guarded built-ins answer as the engine's own.
        ValueCase{"guardedSortAndJoin", "return [3, 1, 2].sort().join('-') + [10, 9].sort()", "{}",
                  R"("1-2-310,9")"},
        ValueCase{"guardedFlat", "return [[1, [2, [3, [4]]]], 5].flat(Infinity).concat([6], 7)", "{}",
                  "[1,2,3,4,5,6,7]"},
        ValueCase{"guardedFlatDepth", "return [[1, [2, [3]]]].flat(2)", "{}", "[1,2,[3]]"},
        ValueCase{"guardedFlatMap",
                  "return [1, 2].flatMap(function (x) { return [x, this.k * x]; }, {k: 10})", "{}",
                  "[1,10,2,20]"},
        ValueCase{"guardedStringify", "return JSON.stringify({b: [1, {c: undefined}], a: 'x'}, null, 1)",
                  "{}", R"("{\n \"b\": [\n  1,\n  {}\n ],\n \"a\": \"x\"\n}")"},
        ValueCase{"guardedStringifyReplacer", "return JSON.stringify({a: 1, b: 2}, ['b'])", "{}",
                  R"("{\"b\":2}")"},
        ValueCase{"guardedNamesAndLengths",
                  "return [[].join.name, [].join.length, ''.padStart.length, JSON.stringify.length, "
                  "Object.keys(Array.prototype).length]",
                  "{}", R"(["join",1,2,3,0])"},
        ValueCase{"sparseWithinTheBound",
                  "const a = []; a[1000000] = 'x'; return a.indexOf('x') + a.join('').length", "{}",
                  "1000001"},
        ValueCase{"guardedErrorsAreTheEngines", "try { [].flatMap(1) } catch (e) { return e.name }", "{}",
                  R"("TypeError")"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each pair is the requested and the applied limit in milliseconds. 1 shows that short limits are
// not raised; 600000 and 600001 stand on either side of the ten-minute cap.
TEST(ScriptHost, TimeOutIsTheDefaultForZeroAndHeldToTheLongest) {
    // 4294967295 (seven weeks) would switch the watchdog off in effect.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0, 3000}, {1, 1}, {600000, 600000}, {600001, 600000}, {4294967295u, 600000}};
    for (const auto& [requested, applied] : cases)
        EXPECT_EQ(ScriptHost::appliedTimeoutMs(requested), applied) << requested;
}

TEST(ScriptHost, ConsoleLinesJoinArgumentsWithBlanks) {
    const ScriptOutcome out =
        run("console.log(); console.log('a', 1); console.log('x', undefined, null); return 0");
    ASSERT_TRUE(out.ok) << out.error;
    // A call without arguments still makes a line, an empty one. As direct arguments undefined and
    // null are written out as words, while inside an array they leave nothing between the commas.
    EXPECT_EQ(out.logs, (std::vector<std::string>{"", "a 1", "x undefined null"}));
}

TEST(ScriptHost, ArgumentThatCannotBeConvertedKeepsItsBlank) {
    const ScriptOutcome out = run("console.log('a', {toString() { throw 1 }}, 'b'); return 1");
    ASSERT_TRUE(out.ok) << out.error;
    // The failed argument counts as empty text between its two separators: "a" + " " + "" + " " +
    // "b" has two blanks. Its exception does not reach the script, which goes on to return 1.
    EXPECT_EQ(out.logs, (std::vector<std::string>{"a  b"}));
}

// The console walks arrays itself (so the deadline can stop it); the text is the engine's.
TEST(ScriptHost, ConsoleShowsArraysAsTheEngineJoinsThem) {
    // `String(values)` is the engine's own conversion, made in the same run for comparison with
    // the logged line. The array `sparse` has one value and two holes, so it ends the text as
    // "1,,".
    const ScriptOutcome out = run("const cyclic = [1]; cyclic.push(cyclic);\n"
                                  "const sparse = [1]; sparse.length = 3;\n"
                                  "const values = [1, [2, [3, 'x']], null, undefined, {}, sparse];\n"
                                  "console.log(values, [], cyclic, 'end');\n"
                                  "return String(values)");
    ASSERT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.resultJson, R"("1,2,3,x,,,[object Object],1,,")");
    // The empty array and the cyclic one (which the engine cannot convert) leave their blanks.
    EXPECT_EQ(out.logs, (std::vector<std::string>{"1,2,3,x,,,[object Object],1,,   end"}));
}

TEST(ScriptHost, ThrowKeepsLogsAndReportsStackWithShiftedLines) {
    const ScriptOutcome out = run("console.log('one');\nconsole.log('two');\nthrow new Error('boom');");
    EXPECT_FALSE(out.ok);
    EXPECT_FALSE(out.timedOut);
    EXPECT_EQ(out.error, "Error: boom");
    // The throw stands on the third line of the script, but the stack says 4: reported line
    // numbers are one higher than those in the caller's text.
    EXPECT_NE(out.stack.find("<tesk-script>:4"), std::string::npos) << out.stack;
    EXPECT_EQ(out.logs, (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(out.resultJson.empty());
}

struct FailureCase {
    const char* name;
    const char* code;
    const char* errorStart;
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ScriptFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ScriptFailures, ReportedAsErrorsNotTimeouts) {
    const FailureCase& c = GetParam();
    // Filling the heap takes a while. With a short limit the watchdog could end the run first, and
    // the case would come back as a time-out instead of the failure it is about.
    const ScriptOutcome out = run(c.code, "{}", 10000);
    EXPECT_FALSE(out.ok);
    EXPECT_FALSE(out.timedOut);
    // `rfind(text, 0) == 0` is a starts-with test; it leaves the rest of the engine's wording
    // free.
    EXPECT_EQ(out.error.rfind(c.errorStart, 0), 0u) << out.error;
}

// A thrown value that is no Error is reported as its text, and one whose conversion throws as a
// fixed text. The `+ 1` in stackOverflow keeps the recursive call out of tail position, so each
// level needs its frame.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptFailures,
    ::testing::Values(
        FailureCase{"syntaxError", "return (", "SyntaxError"}, FailureCase{"throwNull", "throw null", "null"},
        FailureCase{"unconvertibleException", "throw {toString() { throw 1 }}", "Unknown JS error"},
        FailureCase{"outOfMemory", "const a = []; for (;;) a.push('x'.repeat(1 << 20) + a.length)",
                    "InternalError: out of memory"},
        FailureCase{"stackOverflow", "function f() { return f() + 1 } return f()", "RangeError"},
        // Filled to the last bytes, the engine has no room left for the error that says so.
        FailureCase{"outOfMemoryInSmallArrays", "const a = []; for (;;) a.push([a.length])",
                    "InternalError: out of memory"},
        FailureCase{"outOfMemoryInShortTexts", "const a = []; for (let i = 0;; ++i) a.push('s' + i)",
                    "InternalError: out of memory"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptHost, EndlessLoopIsStoppedByTheWatchdog) {
    const ScriptOutcome out = run("console.log('before'); while (true) {}", "{}", 300);
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.timedOut);
    EXPECT_EQ(out.error, "Script execution timed out after 300 ms (watchdog interrupted)");
    EXPECT_EQ(out.logs, (std::vector<std::string>{"before"}));
    // The interrupt may come late but not before the limit has passed.
    EXPECT_GE(out.elapsedMs, 300.0);
}

// If the interrupt could be caught, the outer loop would log 'caught' and enter the next endless
// loop. Empty logs show that the catch block was not entered.
TEST(ScriptHost, WatchdogCannotBeCaughtByTheScript) {
    const ScriptOutcome out =
        run("for (;;) { try { for (;;) {} } catch (e) { console.log('caught') } }", "{}", 200);
    EXPECT_TRUE(out.timedOut);
    EXPECT_TRUE(out.logs.empty());
}

// The script itself returns at once; the loop starts when the host turns the result into JSON. The
// deadline has to cover that step too, and the outcome must be a time-out, not the fallback to
// plain text that a cyclic object gets.
TEST(ScriptHost, ResultWhoseConversionNeverEndsIsATimeout) {
    const ScriptOutcome out = run("return {toJSON() { for (;;) {} }}", "{}", 200);
    EXPECT_FALSE(out.ok);
    EXPECT_TRUE(out.timedOut);
    EXPECT_EQ(out.error, "Script execution timed out after 200 ms (watchdog interrupted)");
}

TEST(ScriptHost, ZeroTimeoutMeansTheDefault) {
    const ScriptOutcome out = run("while (true) {}", "{}", 0);
    EXPECT_TRUE(out.timedOut);
    // The message names the applied limit, not the requested 0. This test needs about three
    // seconds.
    EXPECT_EQ(out.error, "Script execution timed out after 3000 ms (watchdog interrupted)");
}

TEST(ScriptHost, NothingSurvivesBetweenRuns) {
    ScriptHost host(k64MiB);
    ASSERT_TRUE(host.runScript("globalThis.leak = 1; return 1", "{}", 1000).ok);
    ScriptHost second(k64MiB);
    // `typeof` on an undeclared name gives "undefined" instead of throwing, so a missing global
    // shows up as a normal result.
    const ScriptOutcome out = second.runScript("return typeof leak", "{}", 1000);
    EXPECT_EQ(out.resultJson, R"("undefined")");
}

TEST(ScriptHost, LoneSurrogatesBecomeValidText) {
    // The doubled backslashes leave the escapes to the script engine, which builds the lone
    // surrogates itself. One goes out through the log and one through the error text, so both ways
    // are checked.
    const ScriptOutcome out = run("console.log('a\\ud800b'); throw new Error('x\\udc00')");
    ASSERT_EQ(out.logs.size(), 1u);
    // Strict serialisation of the reply must not fail on script text.
    EXPECT_NO_THROW((void)nlohmann::json(out.logs[0]).dump());
    // With its default settings `dump()` throws on text that is not valid UTF-8.
    EXPECT_NO_THROW((void)nlohmann::json(out.error).dump());
}

TEST(ScriptHost, LogFloodIsCappedWithAMarker) {
    const ScriptOutcome out = run("for (let i = 0; i < 20; i++) console.log('x'.repeat(1 << 20)); return 1");
    ASSERT_TRUE(out.ok) << out.error;
    // Of 20 lines of 1 MiB, eight are kept whole, 8 MiB in all; the ninth entry is the marker. It
    // appears once, not for each dropped line, and the script still ends normally.
    ASSERT_EQ(out.logs.size(), 9u);
    EXPECT_EQ(out.logs[7].size(), 1u << 20);
    EXPECT_EQ(out.logs[8], "（日志过长，后续输出已省略）");
}

TEST(ScriptHost, InstallerRunsAfterParamsAndGeometry) {
    ScriptHost host(k64MiB);
    bool called = false;
    // The installer has to be set before `runScript`, which calls it. This one adds nothing, so
    // the `geom`, `pdf` and `params` seen by the script come from the host itself.
    host.setApiInstaller([&](JSContext*) { called = true; });
    const ScriptOutcome out =
        host.runScript("return typeof geom + ' ' + typeof pdf + ' ' + typeof params", "{}", 1000);
    EXPECT_TRUE(called);
    EXPECT_EQ(out.resultJson, R"("object object object")");
}

} // namespace

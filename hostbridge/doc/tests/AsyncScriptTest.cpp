// A script written as async code (`return main()` of an async main, awaits between edits) runs
// to its end inside its own run, and its outcome is that of the promise it returns: a rejection
// fails the run and rolls back every edit, a promise that can never settle fails it too, and a
// run that awaits forever ends at its time-out. Only then is the run one finished undo step.
#include "DocBridgeHarness.h"

namespace tesk::doctest {
namespace {

// The text is compared whole, so a change to the bridge's wording has to be repeated here.
constexpr const char* kNeverSettles =
    "InternalError: 脚本返回的 Promise 在运行结束时仍未完成：插件里没有定时器或可等待的异步操作，请去掉 "
    "await "
    "等待的部分后重试";

// One script that must fail. The delete comes before the failure in each row, because without an
// edit the rollback check would pass with nothing to undo.
struct FailingCase {
    const char* name;
    const char* code; // deletes the selection, then fails asynchronously
    // The whole message, including the error's class name, as in "TypeError: later".
    const char* error;
    bool timedOut;
};

// googletest finds this by argument-dependent lookup and prints the row's name instead of the
// struct's raw bytes.
void PrintTo(const FailingCase& c, std::ostream* os) {
    *os << c.name;
}

class AsyncScript : public DocTest {
protected:
    // Two overlapping rectangles, 100 x 50 mm and 70 x 40 mm, are selected, so deleteSelected()
    // empties the layer group and whatever is left there afterwards came from the script.
    void SetUp() override {
        DocTest::SetUp();
        select({build().rect(layerGroup(), 0, 50, 100, 0), build().rect(layerGroup(), 50, 60, 120, 20)});
    }
};

class FailingAsyncScript : public AsyncScript, public ::testing::WithParamInterface<FailingCase> {};

TEST_P(FailingAsyncScript, FailsTheRunAndRollsItBack) {
    const FailingCase& c = GetParam();
    // State and undo depth are taken after SetUp and before the run, so the later checks are
    // relative to whatever the fixture has already put on the undo stack.
    const Json before = contentDump();
    const std::size_t depth = doc().undoStack().size();
    EvalOptions options;
    // Ends the awaitsForever row quickly. That row's expected message contains the 300, so the two
    // change together.
    options.timeoutMs = 300;
    const Json r = eval(c.code, options);
    ASSERT_FALSE(r.contains("rpcError")) << r.dump();
    // In these reads the fallback is the opposite of what is expected, so a missing key fails the
    // check too.
    EXPECT_EQ(r.value("ok", true), false) << r.dump();
    EXPECT_EQ(r.value("rolledBack", false), true) << r.dump();
    EXPECT_EQ(r.value("timedOut", !c.timedOut), c.timedOut) << r.dump();
    EXPECT_EQ(r.value("error", std::string()), c.error) << r.dump();
    // Equal content alone would not reveal an empty undo step left behind by the failed run.
    EXPECT_EQ(doc().undoStack().size(), depth);
    EXPECT_EQ(contentDump(), before);
}

// The last two rows differ in the job queue: neverSettles leaves it empty with the promise still
// pending, while awaitsForever always queues another job, so only the time-out ends it. The row
// name becomes part of the test name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Scripts, FailingAsyncScript,
    ::testing::Values(
        FailingCase{"throwsBeforeAnyAwait",
                    "return (async () => { doc.deleteSelected(); throw new Error('halfway'); })();",
                    "Error: halfway", false},
        FailingCase{"throwsAfterAnAwait",
                    "async function main() {\n"
                    "  doc.deleteSelected();\n"
                    "  await 0;\n"
                    "  doc.addPath([[0, 0], [10, 0], [10, 10]], {closed: true});\n"
                    "  throw new TypeError('later');\n"
                    "}\n"
                    "return main();",
                    "TypeError: later", false},
        FailingCase{
            "nativeFailsAfterAnAwait",
            "async function main() { doc.deleteSelected(); await null; doc.addPath([]); }\nreturn main();",
            "Error: addPath 至少需要 2 个点坐标", false},
        FailingCase{"returnsARejection", "doc.deleteSelected(); return Promise.reject(new RangeError('no'));",
                    "RangeError: no", false},
        FailingCase{"aJobNothingAwaitsFails",
                    "(async () => { doc.deleteSelected(); await 0; throw new Error('later'); })();\n"
                    "return 'started';",
                    "Error: later", false},
        FailingCase{"aRejectionNoOneHandles",
                    "doc.deleteSelected(); Promise.reject(new RangeError('dropped')); return 1;",
                    "RangeError: dropped", false},
        FailingCase{
            "aJobTheResultsTextQueuesFails",
            "doc.deleteSelected();\n"
            "return {toJSON() { (async () => { await 0; throw new Error('written'); })(); return 1; }};",
            "Error: written", false},
        FailingCase{
            "aRejectionWhileTheResultIsWritten",
            "doc.deleteSelected(); return {get n() { Promise.reject(new RangeError('read')); return 1; }};",
            "RangeError: read", false},
        FailingCase{"neverSettles", "doc.deleteSelected(); return new Promise(() => {});", kNeverSettles,
                    false},
        FailingCase{"awaitsForever",
                    "async function main() { doc.deleteSelected(); for (;;) await 0; }\nreturn main();",
                    "Script execution timed out after 300 ms (watchdog interrupted)", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Edits stand on both sides of the first await. Two objects are deleted and one is added, hence a
// count of 1.
TEST_F(AsyncScript, RunsToItsEndAndReturnsWhatThePromiseGives) {
    const Json r = eval("async function main() {\n"
                        "  doc.deleteSelected();\n"
                        "  await 0;\n"
                        "  const p = doc.addPath([[0, 0], [10, 0], [10, 10]], {closed: true});\n"
                        "  await Promise.resolve();\n"
                        "  return {count: doc.count(), closed: p.closed};\n"
                        "}\n"
                        "return main();");
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    EXPECT_EQ(r.value("value", Json()), Json({{"count", 1}, {"closed", true}})) << r.dump();
    // Checks the document itself, not just the count the script reports.
    EXPECT_EQ(childrenOf(layerGroup()).size(), 1u);
}

// The returned value is a plain string and nothing awaits the job. The delete sits behind an
// await, so the group is empty only if queued jobs are run before the run ends.
TEST_F(AsyncScript, WorkLeftQueuedByTheScriptIsDoneWithinTheRun) {
    const Json r = eval("(async () => { await 0; doc.deleteSelected(); })();\nreturn 'started';");
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    EXPECT_EQ(r.value("value", Json()), "started");
    EXPECT_TRUE(childrenOf(layerGroup()).empty());
}

// toJSON runs when the result is turned into JSON, after the script body has returned, so the jobs
// it queues need running after that step as well.
TEST_F(AsyncScript, WorkQueuedWhileTheResultIsWrittenIsDoneWithinTheRun) {
    const Json r =
        eval("return {toJSON() { (async () => { await 0; doc.deleteSelected(); })(); return 'started'; }};");
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    EXPECT_EQ(r.value("value", Json()), "started");
    EXPECT_TRUE(childrenOf(layerGroup()).empty());
}

// When p is rejected it has no handler; the catch is attached one job later, after the first
// await. Failing the run at the moment of rejection would break this script, so unhandled
// rejections can be judged only once the queued jobs are done.
TEST_F(AsyncScript, ARejectionHandledLaterInTheRunDoesNotFailIt) {
    const Json r = eval("const p = Promise.reject(new Error('seen'));\n"
                        "async function main() {\n"
                        "  doc.deleteSelected();\n"
                        "  await 0;\n"
                        "  return await p.catch((e) => e.message);\n"
                        "}\n"
                        "return main();");
    ASSERT_EQ(r.value("ok", false), true) << r.dump();
    EXPECT_EQ(r.value("value", Json()), "seen");
    EXPECT_TRUE(childrenOf(layerGroup()).empty());
}

} // namespace
} // namespace tesk::doctest

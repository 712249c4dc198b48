// Loading a real plug-in library and driving its life as Illustrator does: message order,
// notifiers and timers from the loop (never inside a plug-in call), balanced suites, and a
// failed start-up that gets nothing more.

#include <cstdlib>
#include <sstream>

#include "SimTestSupport.h"

namespace tesk::sim::test {
namespace {

// Null text is read as empty and gives an empty vector. A newline at the end adds no extra
// element, so "a\nb\n" gives {"a", "b"}.
std::vector<std::string> lines(const char* text) {
    std::vector<std::string> out;
    std::istringstream in(text ? text : "");
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

// Loads the test library afresh for each test and resolves its C entry points, through which a
// test reads what the plug-in recorded or makes it post messages. SetUp only loads: a test that
// needs a running plug-in calls startPlugin itself.
class PluginLoader : public SimTest {
protected:
    void SetUp() override {
        // The environment belongs to the whole process, so a value left from elsewhere would
        // change how this test's plug-in starts.
        unsetenv("TESK_TEST_PLUGIN_STARTUP_RESULT");
        // Timers move only when a test says so.
        app.loop().useVirtualClock(true);
        std::string error;
        plugin = app.loadPlugin(TESK_SIM_TEST_PLUGIN, &error);
        // A fatal check, because the lookups below go through the pointer.
        ASSERT_NE(plugin, nullptr) << error;
        // Symbols carry no type, so each cast must match the library's own signature exactly; the
        // compiler cannot notice a difference. A name that is not found shows up in the check
        // below, before the first call.
        reset = reinterpret_cast<void (*)()>(plugin->symbol("tesk_test_plugin_reset"));
        events = reinterpret_cast<const char* (*)()>(plugin->symbol("tesk_test_plugin_events"));
        violations = reinterpret_cast<int (*)()>(plugin->symbol("tesk_test_plugin_violations"));
        postFromThreads =
            reinterpret_cast<int (*)(int, int)>(plugin->symbol("tesk_test_plugin_post_from_threads"));
        post =
            reinterpret_cast<int (*)(std::uintptr_t, std::intptr_t)>(plugin->symbol("tesk_test_plugin_post"));
        ASSERT_TRUE(reset && events && violations && postFromThreads && post);
        // The library stays mapped between tests, so its record starts from the reload message.
        reset();
    }
    // Runs after a fatal assertion in a test body too, so a forced start-up result never leaks
    // into the next test.
    void TearDown() override { unsetenv("TESK_TEST_PLUGIN_STARTUP_RESULT"); }
    std::vector<std::string> seen() { return lines(events()); }
    // Compares whole lines and reads the record again on each call, which lets it serve as a
    // condition that runUntil polls.
    int count(const std::string& e) {
        int n = 0;
        for (const auto& l : seen())
            n += l == e;
        return n;
    }

    LoadedPlugin* plugin = nullptr;
    void (*reset)() = nullptr;
    const char* (*events)() = nullptr;
    int (*violations)() = nullptr;
    int (*postFromThreads)(int, int) = nullptr;
    int (*post)(std::uintptr_t, std::intptr_t) = nullptr;
};

TEST_F(PluginLoader, DrivesTheLifeInIllustratorsOrderAndBalancesSuites) {
    ASSERT_EQ(app.startPlugin(*plugin), 0);
    EXPECT_TRUE(plugin->started());
    ASSERT_EQ(app.shutdownPlugin(*plugin), 0);
    app.unloadPlugin(*plugin);
    // The full record is compared, so an additional message fails the test just as a missing or
    // misplaced one does.
    const std::vector<std::string> want = {"SP Interface:Startup", "window:nccreate",
                                           "notifier:AI Application Shutdown Notifier",
                                           "SP Interface:Shutdown", "SP Access:Unload"};
    EXPECT_EQ(seen(), want);
    EXPECT_EQ(app.accounting().outstanding(), 0) << "every suite given back";
    EXPECT_EQ(app.counters().liveBlocks, 0);
    EXPECT_FALSE(plugin->loaded());
}

TEST_F(PluginLoader, AFailedStartUpGetsNothingButItsUnload) {
    // Must be set before startPlugin. The number is the four characters as bytes, 0x43414E54.
    setenv("TESK_TEST_PLUGIN_STARTUP_RESULT", "1128353364", 1); // 'CANT'
    EXPECT_EQ(app.startPlugin(*plugin), sdk::err::cant_happen);
    EXPECT_FALSE(plugin->started());
    // Queued and pumped although the plug-in never started; the record compared at the end shows
    // that it was not delivered.
    app.queueNotifier(sdk::kNotifierArtSelectionChanged);
    app.loop().runUntilIdle();
    EXPECT_EQ(app.shutdownPlugin(*plugin), sdk::err::cant_happen);
    app.unloadPlugin(*plugin);
    const std::vector<std::string> want = {"SP Interface:Startup", "SP Access:Unload"};
    EXPECT_EQ(seen(), want);
}

TEST_F(PluginLoader, NotifiersComeFromTheLoopAfterThePluginCallThatCausedThem) {
    ASSERT_EQ(app.startPlugin(*plugin), 0);
    rect(0, 10, 10, 0);
    // Drops the start-up messages, so the two entries expected below are just the window message
    // and its notifier.
    reset();
    // The plug-in selects everything from a posted message; the notifier must wait for the
    // window procedure to return.
    ASSERT_EQ(post(99, 0), 1);
    ASSERT_TRUE(
        app.loop().runUntil([&] { return count("notifier:AI Art Selection Changed Notifier") == 1; }));
    EXPECT_EQ(violations(), 0);
    const auto s = seen();
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0], "window:99:0");
    // A rolled-back or empty change would have sent nothing; selecting the same again does not notify.
    ASSERT_EQ(post(99, 1), 1);
    app.loop().runUntil([&] { return count("window:99:1") == 1; });
    // Draining the loop gives a wrongly queued second notifier the chance to arrive; without this
    // the count of 1 would prove little.
    app.loop().runUntilIdle();
    EXPECT_EQ(count("notifier:AI Art Selection Changed Notifier"), 1);
    // User edits notify too; unsubscribed types are not delivered.
    app.userSelect({});
    app.queueNotifier(sdk::kNotifierDocumentChanged);
    app.loop().runUntilIdle();
    // One from the posted message and one from userSelect.
    EXPECT_EQ(count("notifier:AI Art Selection Changed Notifier"), 2);
    EXPECT_EQ(count("notifier:AI Document Changed Notifier"), 0);
    app.shutdownPlugin(*plugin);
}

TEST_F(PluginLoader, TimersFireOncePerPeriodWhileActiveAndNeverAfterShutdown) {
    ASSERT_EQ(app.startPlugin(*plugin), 0);
    // Only the record is cleared; the timer keeps the phase it got at activation.
    reset();
    app.loop().advanceMs(999);
    EXPECT_EQ(count("AI Timer:AI Go"), 0) << "the first firing is one period after activation";
    // Completes the first 1000 ms. The 3000 ms that follow add three more firings, which makes 4
    // in total.
    app.loop().advanceMs(1);
    EXPECT_EQ(count("AI Timer:AI Go"), 1);
    app.loop().advanceMs(3000);
    EXPECT_EQ(count("AI Timer:AI Go"), 4);
    app.shutdownPlugin(*plugin);
    reset();
    // Long enough for five firings if the timer were still active.
    app.loop().advanceMs(5000);
    EXPECT_EQ(count("AI Timer:AI Go"), 0);
}

TEST_F(PluginLoader, MessagesPostedByManyThreadsReachThePluginOnTheMainThread) {
    ASSERT_EQ(app.startPlugin(*plugin), 0);
    reset();
    // Three threads with 50 messages each give 150 accepted posts.
    EXPECT_EQ(postFromThreads(3, 50), 150);
    ASSERT_TRUE(app.loop().runUntil([&] { return seen().size() >= 150; }));
    EXPECT_EQ(violations(), 0);
    app.shutdownPlugin(*plugin);
    EXPECT_EQ(post(1, 1), 0) << "the plug-in destroyed its window";
}

TEST_F(PluginLoader, AllArgumentsPassThroughUnchanged) {
    // The plug-in is loaded but not started here: callPlugin needs only a loaded library. A null
    // caller is refused.
    EXPECT_EQ(app.callPlugin(*plugin, nullptr, "Startup", nullptr), sdk::err::bad_parameter);
    sdk::InterfaceMessage msg{app.messageData(*plugin)};
    // Neither word is one the host uses itself, so this shows that they are handed on without
    // being checked against a list.
    EXPECT_EQ(app.callPlugin(*plugin, "Someone Else", "Anything", &msg), 0);
    EXPECT_EQ(seen().back(), "Someone Else:Anything");
}

} // namespace
} // namespace tesk::sim::test

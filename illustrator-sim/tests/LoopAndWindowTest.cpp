// The window system behind <tesk/os/message_window.h> and the main loop that delivers its
// messages: creation messages, user data, posts from other threads in order, destruction,
// refused posts, the modal hold and the virtual clock.

#include <atomic>
#include <thread>

#include "SimTestSupport.h"
#include "tesk/os/message_window.h"
#include "tesk/sim/WindowSystem.h"

namespace tesk::sim::test {
namespace {

// Registers window procedures that log what they receive, then drives creation, posting, focus and
// destruction through the C window calls and the application's loop. A posted message waits in a
// queue until the loop runs, or until a suite call pumps it, and then reaches the recording
// procedure, which appends an entry to a global list. The tests read that list back for order,
// thread and content. Because the list and the saved creation parameter are globals, the fixture
// clears them before it registers its class for a test.
struct Received {
    std::uint32_t message;
    std::uintptr_t wparam;
    std::intptr_t lparam;
    bool onMain;
};
std::vector<Received> g_received;
void* g_createParam = nullptr;

intptr_t recordingProc(tesk_os_window w, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message == TESK_OS_WM_NCCREATE) {
        // The lparam points to creation parameters during NCCREATE, so the cast is confined to
        // this branch. Storing the pointer as user data lets a test read it back from the window
        // later.
        g_createParam = reinterpret_cast<const tesk_os_create_params*>(lparam)->create_param;
        tesk_os_set_window_user_data(w, reinterpret_cast<intptr_t>(g_createParam));
    }
    // The thread check is made inside the procedure, since only here is the delivering thread the
    // current one.
    g_received.push_back({message, wparam, lparam, tesk_os_is_main_thread() != 0});
    return tesk_os_default_window_proc(w, message, wparam, lparam);
}

intptr_t refusingProc(tesk_os_window, uint32_t message, uintptr_t, intptr_t) {
    return message == TESK_OS_WM_NCCREATE ? 0 : 0;
}

class Windows : public SimTest {
protected:
    void SetUp() override {
        g_received.clear();
        g_createParam = nullptr;
        // Class names are per application, so each test registers afresh.
        ASSERT_EQ(tesk_os_register_window_class("TestClass", &recordingProc), 1);
    }
    // Filters the log down to the message number the tests post, in arrival order. Creation and
    // destruction messages land in the same log and would otherwise upset the counts.
    std::vector<Received> posted() {
        std::vector<Received> out;
        for (const auto& r : g_received)
            if (r.message == 0xC658) out.push_back(r);
        return out;
    }
};

TEST_F(Windows, ClassesRegisterOnceAndCreationSendsTheParameterFirst) {
    EXPECT_EQ(tesk_os_register_window_class("TestClass", &refusingProc), 0) << "a taken name is refused";
    int owner = 0;
    tesk_os_window w = tesk_os_create_message_window("TestClass", "t", &owner);
    ASSERT_NE(w, nullptr);
    // An assertion rather than an expectation, because the next lines index the first two entries.
    ASSERT_GE(g_received.size(), 2u);
    EXPECT_EQ(g_received[0].message, TESK_OS_WM_NCCREATE) << "the first class registered stays in use";
    EXPECT_EQ(g_received[1].message, TESK_OS_WM_CREATE);
    EXPECT_EQ(g_createParam, &owner);
    EXPECT_EQ(tesk_os_get_window_user_data(w), reinterpret_cast<intptr_t>(&owner));
    EXPECT_EQ(tesk_os_create_message_window("NoSuchClass", "t", nullptr), nullptr);
    ASSERT_EQ(tesk_os_register_window_class("Refusing", &refusingProc), 1);
    EXPECT_EQ(tesk_os_create_message_window("Refusing", "t", nullptr), nullptr) << "NCCREATE answered 0";
    // The flag is set after w exists: it makes the next creation return null, while destroying the
    // existing window still succeeds.
    app.faults().failWindowCreation = true;
    EXPECT_EQ(tesk_os_create_message_window("TestClass", "t", nullptr), nullptr);
    EXPECT_EQ(tesk_os_destroy_window(w), 1);
}

TEST_F(Windows, PostsFromManyThreadsArriveOnTheMainThreadInTheirOrder) {
    tesk_os_window w = tesk_os_create_message_window("TestClass", "t", nullptr);
    constexpr int kThreads = 4, kEach = 200;
    std::vector<std::thread> threads;
    std::atomic<int> accepted{0};
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Each post carries its sender in wparam and a running number in lparam, which is what
            // the order check below relies on. The return values are added up atomically, so 4
            // threads of 200 accepted posts give 800.
            for (int i = 0; i < kEach; ++i)
                accepted += tesk_os_post_message(w, 0xC658, static_cast<uintptr_t>(t), i);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(accepted.load(), kThreads * kEach);
    // The senders have been joined, so every post is already queued when this checks that none was
    // delivered.
    EXPECT_TRUE(posted().empty()) << "nothing runs until the loop runs";
    ASSERT_TRUE(app.loop().runUntil([&] { return posted().size() == kThreads * kEach; }));
    // Holds the next number expected from each sender. Arrivals 0/0, 1/0, 0/1 (sender/number)
    // pass, as senders may interleave freely; 0/1 ahead of 0/0 fails.
    std::vector<std::intptr_t> next(kThreads, 0);
    for (const auto& r : posted()) {
        EXPECT_TRUE(r.onMain);
        EXPECT_EQ(r.lparam, next[r.wparam]++) << "per-sender order";
    }
    tesk_os_destroy_window(w);
}

TEST_F(Windows, DestroyingDropsQueuedMessagesAndLaterPostsFail) {
    tesk_os_window w = tesk_os_create_message_window("TestClass", "t", nullptr);
    // The loop has not run yet, so this accepted message is still queued when the window is
    // destroyed.
    ASSERT_EQ(tesk_os_post_message(w, 0xC658, 1, 1), 1);
    ASSERT_EQ(tesk_os_destroy_window(w), 1);
    app.loop().runUntilIdle();
    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(tesk_os_post_message(w, 0xC658, 2, 2), 0);
    EXPECT_EQ(tesk_os_destroy_window(w), 0);
    // NCDESTROY is the last entry even after the loop has run and another post was tried, so
    // nothing reached the procedure after it.
    EXPECT_EQ(g_received.back().message, TESK_OS_WM_NCDESTROY);
}

TEST_F(Windows, RefusedPostsAndTheModalHold) {
    tesk_os_window w = tesk_os_create_message_window("TestClass", "t", nullptr);
    // A refused post must leave nothing behind: the size of 1 and the lparam of 7 checked at the
    // end show that only the second post was ever queued.
    app.faults().refusePosts = true;
    EXPECT_EQ(tesk_os_post_message(w, 0xC658, 0, 0), 0);
    app.faults().refusePosts = false;
    app.loop().setHold(true);
    ASSERT_EQ(tesk_os_post_message(w, 0xC658, 0, 7), 1);
    app.loop().runUntilIdle();
    EXPECT_TRUE(posted().empty()) << "held while modal";
    app.loop().setHold(false);
    app.loop().runUntilIdle();
    ASSERT_EQ(posted().size(), 1u);
    EXPECT_EQ(posted()[0].lparam, 7);
    tesk_os_destroy_window(w);
}

TEST_F(Windows, TheVirtualClockMovesOnlyWhenAdvanced) {
    app.loop().useVirtualClock(true);
    const std::uint64_t t0 = tesk_os_tick_count_ms();
    EXPECT_EQ(tesk_os_tick_count_ms(), t0);
    app.loop().advanceMs(1500);
    EXPECT_EQ(tesk_os_tick_count_ms(), t0 + 1500);
}

TEST_F(Windows, FocusGoesToKnownWindowsOnly) {
    tesk_os_window main = WindowSystem::handle(app.windows().mainWindow());
    // The call answers with the window that had focus before, and at this point there is none.
    EXPECT_EQ(tesk_os_set_focus(main), nullptr);
    EXPECT_EQ(app.windows().focused(), app.windows().mainWindow());
    // An unknown handle also gives null, although the main window has focus, so the return value
    // alone cannot tell the two cases apart. The focused window is therefore checked separately,
    // and the failed attempt still counts as a focus call.
    EXPECT_EQ(tesk_os_set_focus(WindowSystem::handle(424242)), nullptr);
    EXPECT_EQ(app.windows().focused(), app.windows().mainWindow());
    EXPECT_EQ(app.counters().focusCalls, 2);
}

TEST_F(Windows, TheContextSuiteHandsOutTheMainWindowUnlessThereIsNone) {
    auto* ctx = acquire<sdk::ContextSuite>(sdk::kContextSuiteName, 10);
    sdk::PlatformWindow w = nullptr;
    ASSERT_EQ(ctx->GetPlatformAppWindow(&w), 0);
    EXPECT_EQ(idOf(w), app.windows().mainWindow());
    app.faults().noMainWindow = true;
    // A missing main window is reported as success with a null handle, so a caller has to test the
    // handle as well as the error code.
    ASSERT_EQ(ctx->GetPlatformAppWindow(&w), 0);
    EXPECT_EQ(w, nullptr);
    release(sdk::kContextSuiteName, 10);
}

} // namespace
} // namespace tesk::sim::test

namespace tesk::sim::test {
namespace {

TEST_F(Windows, AHostThatPumpsInsideCallsDeliversPostsDuringTheCall) {
    tesk_os_window w = tesk_os_create_message_window("TestClass", "t", nullptr);
    auto* doc = acquire<sdk::DocumentSuite>(sdk::kDocumentSuiteName, 21);
    ASSERT_EQ(tesk_os_post_message(w, 0xC658, 0, 1), 1);
    sdk::DocumentHandle d = nullptr;
    // The same call is made twice with only the fault flag changed between them. The loop is never
    // run here, so the delivery seen after the second call can only have happened within it.
    doc->GetDocument(&d);
    EXPECT_TRUE(posted().empty()) << "an ordinary host waits for its loop";
    app.faults().pumpInsideSuiteCalls = true;
    doc->GetDocument(&d);
    EXPECT_EQ(posted().size(), 1u) << "delivered inside the suite call";
    release(sdk::kDocumentSuiteName, 21);
    tesk_os_destroy_window(w);
}

} // namespace
} // namespace tesk::sim::test

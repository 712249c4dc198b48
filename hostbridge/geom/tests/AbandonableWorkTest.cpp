// A call on its own thread leaves its caller as soon as the caller's checkpoint throws, while
// the call itself goes on to its end; a small call, or one without a checkpoint, runs on the
// caller's thread. Each call here is held by a latch the test opens, so nothing depends on time.

#include "geom/AbandonableWork.h"

#include "HeldAbandonedCalls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

namespace tesk::geom {
namespace {

struct DeadlinePassed : std::runtime_error {
    DeadlinePassed() : std::runtime_error("deadline") {}
};

TEST(AbandonableWork, TheCallerLeavesWhenItsCheckpointThrowsAndTheCallEndsOnItsOwn) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> startedPromise;
    std::future<void> started = startedPromise.get_future();
    std::atomic<bool> finished{false};
    std::atomic<int> asked{0};
    const std::function<void()> checkpoint = [&] {
        // The deadline passes once the call is under way.
        if (started.wait_for(std::chrono::seconds(0)) == std::future_status::ready && ++asked >= 2)
            throw DeadlinePassed();
    };
    EXPECT_THROW(runAbandonable(kAbandonablePoints, checkpoint,
                                [&, released] {
                                    startedPromise.set_value();
                                    released.wait();
                                    finished = true;
                                    return 7;
                                }),
                 DeadlinePassed);
    EXPECT_FALSE(finished); // left behind, still held
    release.set_value();
    waitForAbandonedWork();
    EXPECT_TRUE(finished);
}

TEST(AbandonableWork, ACallThatEndsGivesItsResultOrItsError) {
    const std::function<void()> checkpoint = [] {};
    EXPECT_EQ(runAbandonable(kAbandonablePoints, checkpoint, [] { return 42; }), 42);
    EXPECT_THROW(
        runAbandonable(kAbandonablePoints, checkpoint, []() -> int { throw std::length_error("too large"); }),
        std::length_error);
}

TEST(AbandonableWork, SmallCallsAndCallsWithoutACheckpointRunOnTheCallersThread) {
    const std::thread::id caller = std::this_thread::get_id();
    const auto where = [] { return std::this_thread::get_id(); };
    const std::function<void()> checkpoint = [] {};
    EXPECT_EQ(runAbandonable(kAbandonablePoints - 1, checkpoint, where), caller);
    EXPECT_EQ(runAbandonable(kAbandonablePoints * 10, std::function<void()>(), where), caller);
    EXPECT_NE(runAbandonable(kAbandonablePoints, checkpoint, where), caller);
}

// Left-behind calls are bounded: while kMaxAbandonedCalls of them still run, a new large call is
// refused without being started; small calls still run, and once those left behind have ended
// large calls run again.
TEST(AbandonableWork, WhileTheMostCallsLeftBehindStillRunANewLargeCallIsRefused) {
    const std::function<void()> checkpoint = [] {};
    bool ran = false;
    const auto work = [&] {
        ran = true;
        return 1;
    };
    {
        test::HeldAbandonedCalls one(1);
        EXPECT_EQ(runAbandonable(kAbandonablePoints, checkpoint, work), 1) << "one left behind: still room";
    }
    test::HeldAbandonedCalls most(static_cast<int>(kMaxAbandonedCalls));
    ran = false;
    try {
        runAbandonable(kAbandonablePoints, checkpoint, work);
        ADD_FAILURE() << "a large call was started";
    } catch (const AbandonedWorkBusy& e) {
        EXPECT_STREQ(e.what(),
                     "geom: 先前超时的 2 个大型几何运算仍在后台计算，暂不开始新的大型运算：请稍后再试，"
                     "或先减少路径的点数");
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(runAbandonable(kAbandonablePoints - 1, checkpoint, work), 1) << "small calls are not held up";
    most.release();
    ran = false;
    EXPECT_EQ(runAbandonable(kAbandonablePoints, checkpoint, work), 1);
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace tesk::geom

#pragma once
// Calls left behind by their callers and held running until the test lets them go: what timed-out
// scripts leave when their clipper calls cannot be stopped, without depending on how long a real
// call would take.

#include <chrono>
#include <future>
#include <memory>

#include "geom/AbandonableWork.h"

namespace tesk::geom::test {

class HeldAbandonedCalls {
public:
    explicit HeldAbandonedCalls(int count) {
        for (int i = 0; i < count; ++i)
            leaveOne();
    }
    ~HeldAbandonedCalls() { release(); }
    HeldAbandonedCalls(const HeldAbandonedCalls&) = delete;
    HeldAbandonedCalls& operator=(const HeldAbandonedCalls&) = delete;

    // Lets every held call end and joins them all.
    void release() {
        if (!released_) {
            released_ = true;
            release_.set_value();
        }
        waitForAbandonedWork();
    }

private:
    struct Left {};

    void leaveOne() {
        auto started = std::make_shared<std::promise<void>>();
        std::shared_future<void> running = started->get_future().share();
        const std::function<void()> checkpoint = [running] {
            // The caller goes on as soon as its call is under way.
            if (running.wait_for(std::chrono::seconds(0)) == std::future_status::ready) throw Left{};
        };
        try {
            runAbandonable(kAbandonablePoints, checkpoint, [started, held = held_] {
                started->set_value();
                held.wait();
                return 0;
            });
        } catch (const Left&) {
        }
    }

    std::promise<void> release_;
    std::shared_future<void> held_ = release_.get_future().share();
    bool released_ = false;
};

} // namespace tesk::geom::test

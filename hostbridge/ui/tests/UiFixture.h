#pragma once
// The real plug-in in the simulated Illustrator on a virtual clock, reached through the real
// pipe: the hub's timer fires only when a test moves the clock, so coalescing, leases and expiry
// are driven, never waited for.
#include "../../core/tests/BridgeFixture.h"

#include <tesk/sdk/sdk.h>
#include <tesk/sim/Canvas.h>
#include <tesk/sim/WindowSystem.h>

namespace tesk::ui::test {

using bridge::test::BridgeFixture;
using nlohmann::json;

inline constexpr double kPt = 2.83464567; // points per millimetre

// A rectangle path in millimetres (left, top, right, bottom), in the simulator's JSON.
inline json rectMm(double l, double t, double r, double b, json extra = json::object()) {
    extra["type"] = "path";
    extra["rect"] = {l * kPt, t * kPt, r * kPt, b * kPt};
    return extra;
}

class UiFixture : public BridgeFixture {
protected:
    void beforeStartup(sim::Application& app) override {
        app.loop().useVirtualClock(true);
        prepare(app);
    }
    // Documents and faults that must exist before the plug-in starts.
    virtual void prepare(sim::Application&) {}

    const sim::TimerRecord* hubTimer() const {
        for (const auto& t : app_->timers())
            if (t.name == "TESK Coalesce Timer") return &t;
        return nullptr;
    }
    std::uint64_t now() const { return app_->loop().nowMs(); }
    // Moves the clock to the hub timer's next firing (and delivers it).
    void nextFiring() {
        const sim::TimerRecord* t = hubTimer();
        ASSERT_NE(t, nullptr);
        ASSERT_TRUE(t->active);
        const std::uint64_t due = t->dueMs;
        app_->loop().advanceMs(due > now() ? due - now() : 0);
    }
    void advance(std::uint64_t ms) { app_->loop().advanceMs(ms); }
    void settle() { app_->loop().runUntilIdle(); }

    json poll(std::uint64_t afterSeq = 0, std::uint64_t maxCount = 128) {
        return result("event.poll", {{"afterSeq", afterSeq}, {"maxCount", maxCount}});
    }
    // The names of the queued events after `afterSeq`.
    std::vector<std::string> eventNames(std::uint64_t afterSeq = 0) {
        std::vector<std::string> out;
        const json page = poll(afterSeq);
        for (const auto& e : page["events"])
            out.push_back(e["event"].get<std::string>());
        return out;
    }
    std::uint64_t latestSeq() { return poll()["latestSeq"].get<std::uint64_t>(); }

    sim::Canvas& canvas() { return app_->canvas(); }
    sim::ViewState& view() { return *canvas().currentView(); }

    // A document with one layer and the given art (README's JSON format).
    sim::Document& openDoc(const std::vector<json>& art, json extra = json::object()) {
        extra["layers"] = json::array({{{"title", "Layer 1"}, {"art", art}}});
        sim::Document& d = app_->openDocument(extra);
        settle();
        return d;
    }

    // The view pixel of an artwork point in millimetres.
    sdk::IntPoint pixelOf(double xMm, double yMm) {
        return canvas().artworkToView(view(), {xMm * kPt, yMm * kPt});
    }
};

} // namespace tesk::ui::test

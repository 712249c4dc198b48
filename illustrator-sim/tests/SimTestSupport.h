#pragma once
// Shared by the host's tests: a fresh application per test and short ways to build art.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tesk/sim/Application.h"
#include "tesk/sim/DocumentJson.h"

namespace tesk::sim::test {

using nlohmann::json;

class SimTest : public ::testing::Test {
protected:
    SimTest() {
        app.setLogToStderr(false);
        app.newDocument("test.ai");
    }

    Document& doc() { return *app.currentDocument(); }
    Id layerGroup(std::size_t topLayer = 0) {
        return doc().findLayer(doc().state().topLayers.at(topLayer))->artGroup;
    }
    // Adds art described in JSON at the bottom of `container` (the first layer by default).
    Id add(const json& description, Id container = 0) {
        return addArtFromJson(doc(), description, sdk::paint_order::inside_at_bottom,
                              container ? container : layerGroup());
    }
    Id rect(double l, double t, double r, double b, Id container = 0) {
        return add({{"type", "path"}, {"rect", {l, t, r, b}}, {"fill", {{"gray", 0.5}}}}, container);
    }
    Id group(Id container = 0) { return add({{"type", "group"}}, container); }

    template <class S> const S* acquire(const char* name, std::int32_t version) {
        const void* s = nullptr;
        if (app.basicSuite()->AcquireSuite(name, version, &s) != 0) return nullptr;
        return static_cast<const S*>(s);
    }
    void release(const char* name, std::int32_t version) { app.basicSuite()->ReleaseSuite(name, version); }

    std::vector<Id> childrenOf(Id id) { return doc().findArt(id)->children; }
    std::string lastLog() {
        auto lines = app.logLines();
        return lines.empty() ? std::string() : lines.back();
    }

    Application app;
};

// Runs code inside a host transaction scope, as a plug-in call would.
struct Scope {
    explicit Scope(Application& a) : app(a) { app.enterTransactionScope(); }
    ~Scope() { app.leaveTransactionScope(); }
    Application& app;
};

template <class H> H handle(Id id) {
    return reinterpret_cast<H>(static_cast<std::uintptr_t>(id));
}
template <class H> Id idOf(H h) {
    return static_cast<Id>(reinterpret_cast<std::uintptr_t>(h));
}

double polygonArea(const std::vector<sdk::PathSegment>& segments);

} // namespace tesk::sim::test

// A batch of doc.transformItems moving 2,000 items to the top of one layer, in a document that
// also holds 1,000 layers and 1,000 spot colours, against the same batch in one that holds ten of
// each. Each move finds its layer by title, so a move that read every layer and colour of the
// document besides would make the large side cost the items times the document's size.

#include <tesk/sim/Application.h>

#include <quickjs.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "BenchSupport.h"
#include "SimShapes.h"
#include "core/ArtHandleRegistry.h"
#include "core/BaseSuites.h"
#include "core/HostSuites.h"
#include "doc/items/ItemNatives.h"

namespace {

using namespace tesk;
using namespace tesk::bench;

constexpr int kItems = 2000;
constexpr const char* kTarget = "Moved";

// `items` rectangles on the first layer, under `layers` further layers and `colors` spot colours.
std::vector<sim::Id> buildDocument(sim::Document& d, int layers, int colors) {
    sdk::CustomColorDefinition def{};
    def.kind = sdk::custom_color_kind::process;
    def.value.process = sdk::ProcessColor{0, 1, 0, 0};
    def.flags = sdk::custom_color_flag::spot;
    for (int i = 0; i < colors; ++i) {
        sim::Id color = 0;
        d.newColor("Spot " + std::to_string(i), def, &color);
    }
    const sim::Id first = d.state().topLayers.front();
    sim::Id below = first;
    for (int i = 0; i < layers; ++i) {
        sim::Id layer = 0;
        d.insertLayer(below, sdk::paint_order::below, &layer);
        d.setLayerTitle(layer, "Layer " + std::to_string(i + 2));
        below = layer;
    }
    std::vector<sim::Id> items;
    const sim::Id group = d.findLayer(first)->artGroup;
    for (int i = 0; i < kItems; ++i) {
        items.push_back(
            addSquarePath(d, sdk::paint_order::inside_at_bottom, group, (i % 50) * 6.0, (i / 50) * 6.0, 5));
    }
    return items;
}

} // namespace

int main() {
    sim::Application app;
    app.setLogToStderr(false);
    app.faults().strictTransactions = false;
    sim::Document& small = app.newDocument("small.ai");
    const std::vector<sim::Id> smallItems = buildDocument(small, 10, 10);
    sim::Document& large = app.newDocument("large.ai");
    const std::vector<sim::Id> largeItems = buildDocument(large, 1000, 1000);

    // The layer's title reaches the host as one of its strings.
    if (bridge::acquireBaseSuites(app.basicSuite()) != 0) return 1;
    bridge::HostSuites suites(app.basicSuite());
    JSRuntime* rt = JS_NewRuntime();
    JSContext* ctx = JS_NewContext(rt);

    std::int64_t processed = 0;
    const auto batch = [&](sim::Document& d, const std::vector<sim::Id>& items) {
        app.switchToDocument(d);
        bridge::ArtHandleRunScope run(suites);
        JSValue ops = JS_NewArray(ctx);
        for (std::size_t i = 0; i < items.size(); ++i) {
            JSValue op = JS_NewObject(ctx);
            const auto art = reinterpret_cast<sdk::ArtHandle>(static_cast<std::uintptr_t>(items[i]));
            JS_SetPropertyStr(ctx, op, "id", JS_NewInt32(ctx, bridge::artToId(art)));
            JS_SetPropertyStr(ctx, op, "targetLayer", JS_NewString(ctx, kTarget));
            JS_SetPropertyUint32(ctx, ops, static_cast<std::uint32_t>(i), op);
        }
        JSValueConst argv[] = {ops};
        JSValue r = bridge::docTransformItems(ctx, JS_UNDEFINED, 1, argv);
        JS_FreeValue(ctx, ops);
        if (JS_IsException(r)) std::abort();
        JSValue n = JS_GetPropertyStr(ctx, r, "processed");
        JS_ToInt64(ctx, &processed, n);
        JS_FreeValue(ctx, n);
        JS_FreeValue(ctx, r);
    };
    for (auto [d, items] : {std::pair{&small, &smallItems}, std::pair{&large, &largeItems}}) {
        batch(*d, *items);
        if (processed != kItems || d->findLayerByTitle(kTarget) == 0) {
            std::fprintf(stderr, "layermoves bench: expected %d items moved, %lld were\n", kItems,
                         static_cast<long long>(processed));
            return 1;
        }
    }
    const std::vector<double> t = medianTimesInTurns<std::milli>(
        7, {Side{1, [&] { batch(small, smallItems); }}, Side{1, [&] { batch(large, largeItems); }}});
    std::printf("layermoves: ratio %.2f (doc.transformItems moving %d items to one layer, with 1,000 layers "
                "and 1,000 spot colours in the document %.1f ms; with 10 of each %.1f ms; median of 7 "
                "rounds; goal <= 4)\n",
                t[1] / t[0], kItems, t[1], t[0]);
    JS_FreeContext(ctx);
    JS_FreeRuntime(rt);
    bridge::releaseBaseSuites(app.basicSuite());
    return 0;
}

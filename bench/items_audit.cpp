// The colour audit (doc.scanColors) of a document with 10,000 paths, called as a script calls it,
// against a bare traversal of the same art that finds the same paths through the Matching Art
// suite and reads each one's style through the Path Style suite. What the audit adds (tallies,
// colour labels, the ranking) should stay within twice the cost of reading the styles.

#include <tesk/sdk/matching_art_suite.h>
#include <tesk/sdk/path_suite.h>
#include <tesk/sim/Application.h>

#include <quickjs.h>

#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "SimShapes.h"
#include "core/ArtHandleRegistry.h"
#include "core/ArtTraversal.h"
#include "core/HostSuites.h"
#include "doc/items/ItemNatives.h"

namespace {

using namespace tesk;
using namespace tesk::bench;

// Both sides must report exactly this count. The "200 groups" in the printed line is fixed text
// that matches 10,000 / 50, so it has to change along with this number.
constexpr int kPaths = 10000;

// 10,000 rectangles in groups of 50 over three layers, with process, RGB, gray and spot fills
// and strokes of several widths, some rich blacks and some overprints.
void buildDocument(sim::Document& d) {
    sdk::CustomColorDefinition def{};
    def.kind = sdk::custom_color_kind::process;
    def.value.process = sdk::ProcessColor{0, 1, 0, 0};
    def.flags = sdk::custom_color_flag::spot;
    sim::Id spots[4] = {};
    for (int i = 0; i < 4; ++i)
        d.newColor("Spot " + std::to_string(i), def, &spots[i]);
    // The new document already has its first layer. Each further one goes below the one before, so
    // layers[1] must be filled in before it serves as the reference for layers[2].
    sim::Id layers[3] = {d.state().topLayers.front(), 0, 0};
    d.insertLayer(layers[0], sdk::paint_order::below, &layers[1]);
    d.insertLayer(layers[1], sdk::paint_order::below, &layers[2]);
    sim::Id group = 0;
    for (int i = 0; i < kPaths; ++i) {
        // Path 0 opens the first group, so `group` is set before any path uses it. Groups take the
        // layers in turn: path 100 opens group 2 on layers[2], path 150 group 3 on layers[0]
        // again.
        if (i % 50 == 0) {
            const sim::Id lg = d.findLayer(layers[(i / 50) % 3])->artGroup;
            d.newArt(sdk::art_type::group, sdk::paint_order::inside_at_bottom, lg, &group);
        }
        const sim::Id id =
            addSquarePath(d, sdk::paint_order::inside_at_bottom, group, (i % 100) * 6.0, (i / 100) * 6.0, 5);
        // This is a copy: edits reach the document only through setStyle below, and fields not
        // assigned here keep the values the new path came with.
        sdk::PathStyle st = *d.styleOf(id);
        st.fillPaint = true;
        switch (i % 4) {
        case 0:
            st.fill.color.kind = sdk::color_kind::process;
            // Black is 0.3 when i is a multiple of 3, otherwise 1.0 over the other inks: path 4
            // gets cyan 0.4 with full black, path 12 cyan 0.5 with black 0.3.
            st.fill.color.value.process = sdk::ProcessColor{(i % 7) / 10.0, 0.4, 0.4, (i % 3) ? 1.0 : 0.3};
            break;
        case 1:
            st.fill.color.kind = sdk::color_kind::rgb;
            st.fill.color.value.rgb = sdk::RgbColor{(i % 11) / 10.0, 0.1, 0.1};
            break;
        case 2:
            st.fill.color.kind = sdk::color_kind::gray;
            st.fill.color.value.gray.gray = (i % 5) / 4.0;
            break;
        default:
            st.fill.color.kind = sdk::color_kind::custom;
            // The four spots take turns along these paths: 3 uses spots[0], 7 uses spots[1], 19 is
            // back at spots[0].
            st.fill.color.value.custom =
                sdk::CustomColorRef{reinterpret_cast<sdk::CustomColorHandle>(
                                        static_cast<std::uintptr_t>(spots[i % 4 == 3 ? (i / 4) % 4 : 0])),
                                    0};
            break;
        }
        st.fill.overprint = i % 9 == 0;
        // Even paths are the process and gray fills, so RGB and spot fills carry no stroke.
        st.strokePaint = i % 2 == 0;
        st.stroke.color.kind = sdk::color_kind::process;
        st.stroke.color.value.process = sdk::ProcessColor{0, 0, 0, 1};
        // Stroked paths have an even i, so their widths are 0, 0.2 and 0.4; path 6 has its stroke
        // on at width 0.
        st.stroke.width = (i % 6) * 0.1;
        d.setStyle(id, st);
    }
}

} // namespace

int main() {
    sim::Application app;
    app.setLogToStderr(false);
    app.faults().strictTransactions = false;
    sim::Document& d = app.newDocument("bench.ai");
    buildDocument(d);

    bridge::HostSuites suites(app.basicSuite());
    // Declared outside both lambdas, the scope covers every call, and opening it is in neither
    // side's time.
    bridge::ArtHandleRunScope run(suites);
    const auto* style = suites.get<sdk::PathStyleSuite>(bridge::HostSuites::PathStyle);
    JSRuntime* rt = JS_NewRuntime();
    JSContext* ctx = JS_NewContext(rt);

    std::int64_t scanned = 0;
    const auto audit = [&] {
        JSValue r = bridge::docScanColors(ctx, JS_UNDEFINED, 0, nullptr);
        if (JS_IsException(r)) std::abort();
        JSValue n = JS_GetPropertyStr(ctx, r, "scannedPaths");
        JS_ToInt64(ctx, &scanned, n);
        // Both values are owned here and must be released on each call, or results would pile up
        // in the runtime between rounds.
        JS_FreeValue(ctx, n);
        JS_FreeValue(ctx, r);
    };
    volatile double sink = 0;
    std::size_t read = 0;
    const auto bare = [&] {
        const bridge::ArtList paths = bridge::getAllPathArt(suites);
        double widths = 0;
        for (sdk::ArtHandle a : paths) {
            sdk::PathStyle st{};
            if (style->GetPathStyle(a, &st) == 0 && st.strokePaint) widths += st.stroke.width;
        }
        // The volatile write keeps the compiler from dropping the width sum as unused.
        sink = sink + widths;
        read = paths.size();
    };
    // One untimed call of each fills `scanned` and `read` for the check below and takes first-call
    // costs out of the rounds.
    audit();
    bare();
    if (scanned != kPaths || read != static_cast<std::size_t>(kPaths)) {
        std::fprintf(stderr, "items bench: expected %d paths, audit saw %lld, traversal %zu\n", kPaths,
                     static_cast<long long>(scanned), read);
        return 1;
    }
    std::vector<double> auditTimes, bareTimes, ratios;
    for (int r = 0; r < 9; ++r) {
        auditTimes.push_back(micros(3, audit));
        bareTimes.push_back(micros(3, bare));
        // Pairing the sides within a round lets slow drift of the machine hit both. The printed
        // ratio is the median of these, so it can differ slightly from the quotient of the two
        // printed times.
        ratios.push_back(auditTimes.back() / bareTimes.back());
    }
    std::printf(
        "items: ratio %.2f (doc.scanColors of %d paths in 200 groups on 3 layers %.0f us; bare traversal "
        "reading each path's style through the same suites %.0f us; median of 9 rounds of 3; goal <= 2)\n",
        median(ratios), kPaths, median(auditTimes), median(bareTimes));
    // The context has to go before the runtime that owns its heap.
    JS_FreeContext(ctx);
    JS_FreeRuntime(rt);
    return 0;
}

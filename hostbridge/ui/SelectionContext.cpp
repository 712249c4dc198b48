// What is selected after a change: the selection events of the queue and the measure HUD.
#include <cmath>

#include <tesk/sdk/sdk.h>

#include "core/ArtTraversal.h"
#include "core/HostSuites.h"
#include "ui/ControlBar.h"
#include "ui/NotifierHub.h"
#include "ui/Overlay.h"

namespace tesk::ui {

namespace {

constexpr double kPointsPerMm = 2.83464567;

// Rounds to hundredths of a millimetre, halves away from zero, so negative coordinates round
// symmetrically.
double mm2(double points) {
    return std::round(points / kPointsPerMm * 100.0) / 100.0;
}

// One bit per category, so that a selection's categories can be gathered with a bitwise or.
enum Category : unsigned { kText = 1, kImage = 2, kGroup = 4, kPath = 8 };

unsigned categoryOf(std::int16_t type) {
    switch (type) {
    case sdk::art_type::text_frame:
        return kText;
    case sdk::art_type::placed:
    case sdk::art_type::raster:
        return kImage;
    case sdk::art_type::group:
        return kGroup;
    case sdk::art_type::path:
    case sdk::art_type::compound_path:
        return kPath;
    default:
        return 0; // symbols, meshes, plug-in art and the rest count toward nothing
    }
}

// Turns the gathered bits into one word. A text frame and a raster give 1 | 2 = 3, two categories,
// hence "mixed"; a path and a compound path both set 8 and give "path". Uncounted art adds no bit:
// a symbol with a path is still "path", a symbol alone "none".
std::string kindOf(unsigned seen) {
    const int categories =
        ((seen & kText) != 0) + ((seen & kImage) != 0) + ((seen & kGroup) != 0) + ((seen & kPath) != 0);
    if (categories > 1) return "mixed";
    if (seen & kText) return "text";
    if (seen & kImage) return "image";
    if (seen & kGroup) return "group";
    if (seen & kPath) return "path";
    return "none";
}

nlohmann::json measure(double x1, double y1, double x2, double y2, int offsetPx) {
    return {{"type", "measure"}, {"coordSpace", "artMm"}, {"x1", x1},           {"y1", y1},      {"x2", x2},
            {"y2", y2},          {"offsetPx", offsetPx},  {"color", "#0EA5E9"}, {"widthPx", 1.4}};
}

} // namespace

// Takes stock of the selection once and passes the result to the control bar, the event queue and,
// if switched on, the measure HUD. An empty selection is reported too, with count 0, kind "none"
// and no boundsMm.
void NotifierHub::analyzeSelection() {
    if (!basic_) return;
    bridge::HostSuites suites(basic_);
    const bridge::ArtList selected = bridge::getSelectedArt(suites);

    unsigned seen = 0;
    const auto* art = suites.get<sdk::ArtSuite>(bridge::HostSuites::Art);
    if (!selected.empty() && art && art->GetArtType) {
        for (bridge::ArtHandle a : selected) {
            std::int16_t type = 0;
            // Art whose type can't be read is left out of the kind but stays in selectedCount.
            if (art->GetArtType(a, &type) == 0) seen |= categoryOf(type);
        }
    }
    const std::string kind = kindOf(seen);
    ControlBar::instance().setSelectionKind(kind);

    const bridge::ArtList listed = bridge::getSelectedArt(suites);
    bool hasBounds = false;
    bridge::Rect u{0, 0, 0, 0};
    for (bridge::ArtHandle a : listed) {
        bridge::Rect r{};
        if (!bridge::getClipAwareBounds(suites, a, &r, 0)) continue;
        // The first bounds found start the union. Starting from the zero rectangle would stretch
        // it to the origin.
        if (!hasBounds) {
            u = r;
            hasBounds = true;
        } else {
            u.left = std::min(u.left, r.left);
            u.bottom = std::min(u.bottom, r.bottom);
            // The y axis points up, so the union takes the largest top and the smallest bottom,
            // and the height is top minus bottom.
            u.top = std::max(u.top, r.top);
            u.right = std::max(u.right, r.right);
        }
    }

    nlohmann::json payload = {
        {"selectedCount", selected.size()}, {"selectionKind", kind}, {"inIsolationMode", inIsolationMode_}};
    // Width and height are rounded from the points, not from the rounded edges, so they can differ
    // by 0.01: edges at 0.004 and 10.006 mm are sent as 0 and 10.01, the width as 10.
    if (hasBounds)
        payload["boundsMm"] = {{"leftMm", mm2(u.left)},
                               {"topMm", mm2(u.top)},
                               {"rightMm", mm2(u.right)},
                               {"bottomMm", mm2(u.bottom)},
                               {"widthMm", mm2(u.right - u.left)},
                               {"heightMm", mm2(u.top - u.bottom)}};
    pushEvent("event.selectionChanged", payload);
    pushEvent("event.contextChanged", payload);

    // With the switch off the layer is left as it is.
    if (selectionMeasureHud_) {
        if (hasBounds && !listed.empty()) {
            const double l = u.left / kPointsPerMm, t = u.top / kPointsPerMm;
            const double r = u.right / kPointsPerMm, b = u.bottom / kPointsPerMm;
            // Two measure lines: along the top edge for the width and down the right edge for the
            // height.
            Overlay::instance().setLayer(
                Overlay::kSelectionHudLayer,
                {{"visible", true},
                 {"antiAlias", true},
                 {"items", nlohmann::json::array({measure(l, t, r, t, -18), measure(r, t, r, b, 18)})}});
        } else {
            Overlay::instance().clearLayer(Overlay::kSelectionHudLayer);
        }
    }
}

} // namespace tesk::ui

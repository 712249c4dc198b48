// "context.highlightTarget": one frame around a target of the document, given by its bounds or
// looked up among the document's paths by layer title and object name.
#include <algorithm>

#include <tesk/sdk/sdk.h>

#include "core/ArtTraversal.h"
#include "core/HostSuites.h"
#include "core/UnicodeString.h"
#include "ui/Overlay.h"

namespace tesk::ui {

namespace {

// Host bounds are in points, while the overlay item and `boundsMm` are in millimetres; 72 points
// give 25.4 mm.
constexpr double kPointsPerMm = 2.83464567;

// Every path of the document, in the host's order; empty when the suites or the query fail.
bridge::ArtList allPaths(const bridge::HostSuites& suites) {
    bridge::ArtList out;
    const auto* matching = suites.get<sdk::MatchingArtSuite>(bridge::HostSuites::MatchingArt);
    const auto* memory = suites.get<sdk::MdMemorySuite>(bridge::HostSuites::MdMemory);
    if (!matching || !memory || !matching->GetMatchingArt) return out;
    const sdk::MatchingArtSpec spec{sdk::art_type::path, 0, 0};
    sdk::ArtHandle** list = nullptr;
    std::int32_t count = 0;
    // A failed query may still leave a list behind, so the result is kept and the handle released
    // in either case.
    const bool ok = matching->GetMatchingArt(&spec, 1, &list, &count) == 0;
    if (list) {
        for (std::int32_t i = 0; ok && i < count; ++i)
            out.push_back((*list)[i]);
        if (memory->DisposeHandle) memory->DisposeHandle(list);
    }
    return out;
}

// False when the art's layer can't be found, which the search treats as no match. The Art suite is
// used unchecked; highlightTarget makes sure of it first.
bool layerTitleOf(const bridge::HostSuites& suites, bridge::ArtHandle art, std::string& title) {
    const auto* artSuite = suites.get<sdk::ArtSuite>(bridge::HostSuites::Art);
    sdk::LayerHandle layer = nullptr;
    if (!artSuite->GetLayerOfArt || artSuite->GetLayerOfArt(art, &layer) != 0 || !layer) return false;
    return bridge::layerTitle(suites, layer, title);
}

bool artNameOf(const bridge::HostSuites& suites, bridge::ArtHandle art, std::string& name) {
    const auto* artSuite = suites.get<sdk::ArtSuite>(bridge::HostSuites::Art);
    if (!artSuite->GetArtName) return false;
    bridge::UnicodeString str = bridge::UnicodeString::makeEmpty();
    if (!str) return false;
    // The call fills this flag, but it is not consulted: a name the host marks as default is
    // compared like one given by the user.
    bool isDefault = false;
    if (artSuite->GetArtName(art, str.handle(), &isDefault) != 0) return false;
    name = bridge::unicodeToUtf8(str.handle());
    return true;
}

} // namespace

// Resolves the target to one rectangle in millimetres and puts it on the highlight layer as a
// single item, replacing the frame shown before. Every way out either sets or clears that layer,
// so a failed lookup doesn't leave an old frame standing.
nlohmann::json Overlay::highlightTarget(bridge::HostSuites& suites, const nlohmann::json& params) {
    // A missing `active` means false, so a call without it removes the frame.
    if (!params.value("active", false)) {
        clearLayer(kHighlightLayer);
        return {{"ok", true}, {"active", false}};
    }
    bool found = false;
    double l = 0, t = 0, r = 0, b = 0;
    const auto bm = params.find("boundsMm");
    // All four edges are needed; with one missing, the bounds are ignored and the lookup below is
    // tried. A string or null as an edge makes value() throw the JSON library's type error.
    if (bm != params.end() && bm->is_object() && bm->contains("leftMm") && bm->contains("rightMm") &&
        bm->contains("topMm") && bm->contains("bottomMm")) {
        l = bm->value("leftMm", 0.0);
        t = bm->value("topMm", 0.0);
        r = bm->value("rightMm", 0.0);
        b = bm->value("bottomMm", 0.0);
        found = true;
    } else if (suites.raw(bridge::HostSuites::Art) && suites.raw(bridge::HostSuites::Layer)) {
        // An empty or missing filter matches everything. With both empty, the frame encloses all
        // paths that have bounds.
        const std::string layer = params.value("layer", std::string());
        const std::string name = params.value("name", std::string());
        bridge::Rect u{};
        for (bridge::ArtHandle art : allPaths(suites)) {
            std::string text;
            // The title must match exactly, including case. The cheaper rejections come before the
            // bounds are asked for, and `text` is reused for the name.
            if (!layer.empty() && (!layerTitleOf(suites, art, text) || text != layer)) continue;
            if (!name.empty() && (!artNameOf(suites, art, text) || text != name)) continue;
            bridge::Rect rect{};
            if (!bridge::getClipAwareBounds(suites, art, &rect, 0)) continue;
            // Several matches give one frame around them all. `found` also marks the first one,
            // whose bounds start the union in place of the zero rectangle.
            if (!found) {
                u = rect;
                found = true;
            } else {
                u.left = std::min(u.left, rect.left);
                u.top = std::max(u.top, rect.top);
                u.right = std::max(u.right, rect.right);
                u.bottom = std::min(u.bottom, rect.bottom);
            }
        }
        // The union was built in points; given bounds skip this conversion because they are
        // millimetres already.
        l = u.left / kPointsPerMm, t = u.top / kPointsPerMm, r = u.right / kPointsPerMm,
        b = u.bottom / kPointsPerMm;
    }
    if (!found) {
        clearLayer(kHighlightLayer);
        return {{"ok", false}, {"active", false}, {"reason", "No valid bounds resolved for highlight"}};
    }
    const std::string label = params.value("label", std::string());
    const std::string color = params.value("colorHex", std::string("#2563EB"));
    // The edges are put in order, since given bounds may be swapped: leftMm 50 and rightMm 10
    // become left 10 and right 50. With y pointing up, the larger of top and bottom is the top.
    const nlohmann::json item = {{"type", "highlightBox"},  {"coordSpace", "artMm"},
                                 {"left", std::min(l, r)},  {"top", std::max(t, b)},
                                 {"right", std::max(l, r)}, {"bottom", std::min(t, b)},
                                 {"color", color},          {"label", label}};
    setLayer(kHighlightLayer,
             {{"visible", true}, {"antiAlias", true}, {"items", nlohmann::json::array({item})}});
    return {{"ok", true}, {"active", true}, {"label", label}};
}

} // namespace tesk::ui

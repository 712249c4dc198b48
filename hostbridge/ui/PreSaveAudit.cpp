// The prepress check just before Illustrator writes a document: live text and rich black,
// marked on the canvas for a while and announced in the event queue. It never changes the
// document and never stops the save.
#include <cmath>

#include <tesk/sdk/sdk.h>

#include "core/ArtTraversal.h"
#include "core/HostSuites.h"
#include "ui/NotifierHub.h"
#include "ui/Overlay.h"

namespace tesk::ui {

namespace {

// 72 points to the inch over 25.4 mm to the inch.
constexpr double kPointsPerMm = 2.83464567;
// Caps the text frames looked at, while kMaxRichBlack below caps the matching fills found, so one
// event carries at most 20 + 15 = 35 issues.
constexpr std::int32_t kMaxTextFrames = 20;
constexpr int kMaxRichBlack = 15;

// Two decimals for the event: 100 points are 35.2777 mm and give 35.28.
double mm2(double points) {
    return std::round(points / kPointsPerMm * 100.0) / 100.0;
}

// More than 300 % total ink with more than 50 % black, in a painted four-colour fill.
bool isRichBlack(const sdk::PathStyle& style) {
    // The kind is checked before value.process is read, because those channels describe the colour
    // only for process colours.
    if (!style.fillPaint || style.fill.color.kind != sdk::color_kind::process) return false;
    const sdk::ProcessColor& c = style.fill.color.value.process;
    // Ink amounts are fractions, so 3.0 stands for 300 %. 0.8 + 0.7 + 0.7 + 0.9 = 3.1 with black
    // 0.9 matches; plain black at 1.0 fails the sum, and 0.9 + 0.9 + 0.9 + 0.4 fails on black.
    return c.cyan + c.magenta + c.yellow + c.black > 3.0 && c.black > 0.5;
}

// Builds one overlay rectangle from bounds in points. The millimetres stay unrounded here, unlike
// the event's, so the frame sits exactly on the art.
nlohmann::json mark(const bridge::Rect& r, const char* stroke, const char* label, bool filled) {
    nlohmann::json m = {{"type", "rect"},
                        {"coordSpace", "artMm"},
                        {"left", r.left / kPointsPerMm},
                        {"top", r.top / kPointsPerMm},
                        {"right", r.right / kPointsPerMm},
                        {"bottom", r.bottom / kPointsPerMm},
                        {"stroke", stroke},
                        {"widthPx", 2},
                        {"label", label}};
    if (filled) {
        m["fill"] = stroke;
        m["fillOpacity"] = 0.14;
    }
    return m;
}

// One matching-art query of a type in the current document; the list handle is given back.
std::vector<bridge::ArtHandle> artOfType(const bridge::HostSuites& suites, std::int16_t type, bool* ok) {
    // Both suites are used without a null check, so the caller must first make sure that
    // MatchingArt and MdMemory are there, as preSaveAudit does.
    std::vector<bridge::ArtHandle> out;
    const auto* matching = suites.get<sdk::MatchingArtSuite>(bridge::HostSuites::MatchingArt);
    const auto* memory = suites.get<sdk::MdMemorySuite>(bridge::HostSuites::MdMemory);
    sdk::MatchingArtSpec spec{type, 0, 0};
    sdk::ArtHandle** list = nullptr;
    std::int32_t count = 0;
    *ok = matching->GetMatchingArt && matching->GetMatchingArt(&spec, 1, &list, &count) == 0;
    // The list is released even when the query reported an error; its entries are copied only on
    // success.
    if (list) {
        for (std::int32_t i = 0; *ok && i < count; ++i)
            out.push_back((*list)[i]);
        if (memory->DisposeHandle) memory->DisposeHandle(list);
    }
    return out;
}

} // namespace

void NotifierHub::preSaveAudit() {
    if (!preSaveAudit_ || !basic_) return;
    bridge::HostSuites suites(basic_);
    // Leaving here pushes no event at all, which a listener can tell apart from a finished audit
    // with issueCount 0.
    if (!suites.raw(bridge::HostSuites::MatchingArt) || !suites.raw(bridge::HostSuites::Art) ||
        !suites.raw(bridge::HostSuites::MdMemory))
        return;

    nlohmann::json issues = nlohmann::json::array();
    nlohmann::json marks = nlohmann::json::array();

    bool ok = false;
    const auto frames = artOfType(suites, sdk::art_type::text_frame, &ok);
    for (std::size_t i = 0; ok && i < frames.size() && i < static_cast<std::size_t>(kMaxTextFrames); ++i) {
        bridge::Rect r{};
        // Art without bounds gets neither an issue nor a mark, yet it has used up one of the 20
        // places.
        if (!bridge::getClipAwareBounds(suites, frames[i], &r, 0)) continue;
        issues.push_back({{"kind", "unoutlined_text"},
                          {"label", "未转曲文字"},
                          {"boundsMm",
                           {{"leftMm", mm2(r.left)},
                            {"topMm", mm2(r.top)},
                            {"rightMm", mm2(r.right)},
                            {"bottomMm", mm2(r.bottom)}}}});
        marks.push_back(mark(r, "#EF4444", "未转曲文字", true));
    }

    const auto* styles = suites.get<sdk::PathStyleSuite>(bridge::HostSuites::PathStyle);
    // Without the path style suite just the rich black part is skipped; the text findings are
    // still shown and announced.
    if (styles && styles->GetPathStyle) {
        const auto paths = artOfType(suites, sdk::art_type::path, &ok);
        int candidates = 0;
        for (std::size_t i = 0; ok && i < paths.size() && candidates < kMaxRichBlack; ++i) {
            sdk::PathStyle style{};
            if (styles->GetPathStyle(paths[i], &style) != 0 || !isRichBlack(style)) continue;
            // Counted before the bounds are known, so the limit applies to matching fills, not to
            // marks drawn. Paths that don't match cost nothing, and the scan may run through the
            // whole list.
            ++candidates;
            bridge::Rect r{};
            if (!bridge::getClipAwareBounds(suites, paths[i], &r, 0)) continue;
            issues.push_back({{"kind", "rich_black"}, {"label", "四色重黑"}});
            marks.push_back(mark(r, "#F59E0B", "四色重黑", false));
        }
    }

    // A check without findings clears the layer, so marks from an earlier save don't linger.
    // Otherwise they expire after 12 seconds.
    if (!marks.empty())
        Overlay::instance().setLayer(Overlay::kPreSaveLayer,
                                     {{"visible", true}, {"autoExpireMs", 12000}, {"items", marks}});
    else
        Overlay::instance().clearLayer(Overlay::kPreSaveLayer);
    // Taken before the array is moved into the event.
    const std::size_t count = issues.size();
    pushEvent("event.preSaveAudit", {{"issueCount", count}, {"issues", std::move(issues)}});
}

} // namespace tesk::ui

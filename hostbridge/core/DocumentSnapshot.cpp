/*
 * Builds the JSON summary of the open document: counts, short lists of layer and spot-colour
 * names, and descriptions of a few scene objects. buildDocumentSnapshot drives it all: it fetches
 * the suites, takes the path and selection lists once, counts over them, then picks the scene
 * objects and describes each through the small helpers above it. A suite pointer is tested before
 * it is used, and a failed host call falls back to zero, an empty value or a skipped entry. Host
 * handles live only in locals, so nothing carries over from one snapshot to the next.
 */
#include "core/DocumentSnapshot.h"

#include "core/ArtTraversal.h"
#include "core/DocumentSignature.h"
#include "core/HostSuites.h"
#include "core/UnicodeString.h"

#include <tesk/sdk/art_suite.h>
#include <tesk/sdk/artboard_suite.h>
#include <tesk/sdk/color_suites.h>
#include <tesk/sdk/document_suite.h>
#include <tesk/sdk/layer_suite.h>
#include <tesk/sdk/path_suite.h>
#include <tesk/sdk/undo_suite.h>

#include <cmath>
#include <cstring>
#include <unordered_set>

namespace tesk::bridge {
namespace {

constexpr std::size_t kMaxListed = 12;
constexpr std::size_t kMaxSceneObjects = 16;
// The budget covers one listed group together with all groups nested in it. A larger group reports
// only what was counted before the budget ran out.
constexpr int kMaxGroupVisits = 600;
constexpr const char* kDieCutLayerTitle = "DieCut";
constexpr const char* kPantone185 = "PANTONE 185 C";

// Example: 100 points / 2.83464567 = 35.2777..., reported as 35.28.
double toMm(double points) {
    return roundTo2(points / kPointsPerMm);
}

// Carries the same name, flag and count keys as a full snapshot, so a reader finds them either
// way. The layers, spotColors, sceneObjects and contentSignature keys are absent here.
nlohmann::json emptySnapshot() {
    return {{"documentName", "(无打开文档)"},
            {"hasDocument", false},
            {"totalPaths", 0},
            {"selectedCount", 0},
            {"pantone185Count", 0},
            {"dieCutPaths", 0},
            {"layerCount", 0},
            {"artboardCount", 0},
            {"spotColorCount", 0},
            {"undoDepth", 0},
            {"redoDepth", 0}};
}

// The style is zeroed first, so its fields are defined even when the suite is missing or the call
// fails. Its contents describe the object only when this returns true.
bool readStyle(const sdk::PathStyleSuite* ps, ArtHandle art, sdk::PathStyle& style) {
    std::memset(&style, 0, sizeof style);
    return ps && ps->GetPathStyle && ps->GetPathStyle(art, &style) == 0;
}

// Writes out only when it returns true, so callers must test the result before they look at the
// handle. The colour kind is checked before the custom member is read.
bool paintsCustom(bool painted, const sdk::Color& color, sdk::CustomColorHandle& out) {
    if (!painted || color.kind != sdk::color_kind::custom) return false;
    out = color.value.custom.color;
    return true;
}

// An empty result covers a missing suite, a null colour and a failed call alike; the snapshot then
// shows an empty spotColor.
std::string customColorName(const sdk::CustomColorSuite* cc, sdk::CustomColorHandle color) {
    if (!cc || !cc->GetCustomColorName || !color) return {};
    UnicodeString name = UnicodeString::makeEmpty();
    if (!name || cc->GetCustomColorName(color, name.handle()) != 0) return {};
    return unicodeToUtf8(name.handle());
}

struct GroupCounts {
    int childCount = 0, textCount = 0, pathCount = 0, visited = 0;
};

// Walks the children depth first and shares one set of counters with the nested calls. A nested
// group uses up a visit but is not itself counted as a child: two paths beside a group holding one
// text frame give childCount 3, pathCount 2, textCount 1 and visited 4.
void countGroup(const sdk::ArtSuite* art, ArtHandle group, int depth, GroupCounts& c) {
    if (depth > kMaxBoundsDepth || c.visited >= kMaxGroupVisits) return;
    ArtHandle child = nullptr;
    if (!art->GetArtFirstChild || art->GetArtFirstChild(group, &child) != 0) return;
    while (child) {
        // Tested again for each sibling, because a nested call may have spent the budget and a
        // flat group can exceed it without any nesting.
        if (c.visited >= kMaxGroupVisits) return;
        ++c.visited;
        std::int16_t type = 0;
        // An object whose type cannot be read has used a visit but enters none of the counts.
        if (art->GetArtType && art->GetArtType(child, &type) == 0) {
            if (type == sdk::art_type::group) {
                countGroup(art, child, depth + 1, c);
            } else {
                ++c.childCount;
                if (type == sdk::art_type::text_frame)
                    ++c.textCount;
                else if (type == sdk::art_type::path || type == sdk::art_type::compound_path)
                    ++c.pathCount;
            }
        }
        ArtHandle next = nullptr;
        // Without a next sibling this level cannot go on; the counts made so far are kept and the
        // caller continues with its own siblings.
        if (!art->GetArtSibling || art->GetArtSibling(child, &next) != 0) return;
        child = next;
    }
}

} // namespace

double roundTo2(double value) {
    return std::round(value * 100.0) / 100.0;
}

nlohmann::json buildDocumentSnapshot(const HostSuites& s, bool withSignature) {
    const auto* doc = s.get<sdk::DocumentSuite>(HostSuites::Document);
    sdk::DocumentHandle document = nullptr;
    // Leaves before any other suite is fetched, and withSignature has no effect on this path.
    if (!doc || !doc->GetDocument || doc->GetDocument(&document) != 0 || !document) return emptySnapshot();

    const auto* art = s.get<sdk::ArtSuite>(HostSuites::Art);
    const auto* layers = s.get<sdk::LayerSuite>(HostSuites::Layer);
    const auto* pathStyle = s.get<sdk::PathStyleSuite>(HostSuites::PathStyle);
    const auto* custom = s.get<sdk::CustomColorSuite>(HostSuites::CustomColor);
    const auto* artboards = s.get<sdk::ArtboardSuite>(HostSuites::Artboard);
    const auto* undo = s.get<sdk::UndoSuite>(HostSuites::Undo);

    const std::string documentName = documentDisplayName(s);
    const ArtList paths = getAllPathArt(s);
    const ArtList selected = getSelectedArt(s);

    // Looked up once before the loop, so each path needs only a handle comparison. Null switches
    // the die-cut count off and leaves it at zero.
    sdk::LayerHandle dieCutLayer = nullptr;
    if (layers && layers->GetLayerByTitle) {
        try {
            UnicodeString title = toUnicodeString(kDieCutLayerTitle);
            if (layers->GetLayerByTitle(&dieCutLayer, title.handle()) != 0) dieCutLayer = nullptr;
        } catch (const SdkError&) {
            // Making the host string can throw; catching it here costs the reply one count instead
            // of the whole summary.
            dieCutLayer = nullptr;
        }
    }
    sdk::CustomColorHandle pantone = nullptr;
    if (custom && custom->GetCustomColorByName) {
        try {
            UnicodeString name = toUnicodeString(kPantone185);
            if (custom->GetCustomColorByName(name.handle(), &pantone) != 0) pantone = nullptr;
        } catch (const SdkError&) {
            pantone = nullptr;
        }
    }

    int dieCutPaths = 0;
    int pantoneCount = 0;
    for (ArtHandle path : paths) {
        if (dieCutLayer && art && art->GetLayerOfArt) {
            sdk::LayerHandle layer = nullptr;
            if (art->GetLayerOfArt(path, &layer) == 0 && layer == dieCutLayer) ++dieCutPaths;
        }
        if (pantone && pathStyle) {
            sdk::PathStyle style;
            if (readStyle(pathStyle, path, style)) {
                sdk::CustomColorHandle c = nullptr;
                // The fill's handle is compared before the stroke test reuses c. A path with this
                // colour on both fill and stroke adds 1 to the count, not 2.
                const bool fill = paintsCustom(style.fillPaint, style.fill.color, c) && c == pantone;
                const bool stroke = paintsCustom(style.strokePaint, style.stroke.color, c) && c == pantone;
                if (fill || stroke) ++pantoneCount;
            }
        }
    }

    std::int32_t layerCount = 0;
    // Set back to zero on failure too, so that a value written by a failed call is not reported.
    // The list of titles below relies on this number as its limit.
    if (!layers || !layers->CountLayers || layers->CountLayers(&layerCount) != 0) layerCount = 0;
    std::int32_t spotColorCount = 0;
    if (!custom || !custom->CountCustomColors || custom->CountCustomColors(&spotColorCount) != 0)
        spotColorCount = 0;

    std::int32_t artboardCount = 0;
    if (artboards && artboards->GetArtboardList) {
        sdk::ArtboardListHandle list = nullptr;
        if (artboards->GetArtboardList(&list) == 0) {
            if (!artboards->GetCount || artboards->GetCount(list, &artboardCount) != 0) artboardCount = 0;
            // The list is given back whether or not counting it succeeded.
            if (artboards->ReleaseArtboardList) artboards->ReleaseArtboardList(list);
        }
    }

    std::int32_t undoDepth = 0;
    std::int32_t redoDepth = 0;
    if (undo && undo->CountTransactions && undo->CountTransactions(&undoDepth, &redoDepth) != 0) {
        undoDepth = 0;
        redoDepth = 0;
    }

    nlohmann::json layerTitles = nlohmann::json::array();
    if (layers && layers->GetNthLayer) {
        // With 30 layers, n runs from 0 to 11 while layerCount still says 30. A layer that cannot
        // be read is skipped and not replaced, so fewer than twelve titles may be listed.
        for (std::int32_t n = 0; n < std::min<std::int32_t>(layerCount, kMaxListed); ++n) {
            sdk::LayerHandle layer = nullptr;
            if (layers->GetNthLayer(n, &layer) != 0 || !layer) continue;
            std::string title;
            if (layerTitle(s, layer, title)) layerTitles.push_back(title);
        }
    }

    nlohmann::json spotNames = nlohmann::json::array();
    if (custom && custom->GetNthCustomColor && custom->GetCustomColorName) {
        for (std::int32_t n = 0; n < std::min<std::int32_t>(spotColorCount, kMaxListed); ++n) {
            sdk::CustomColorHandle color = nullptr;
            if (custom->GetNthCustomColor(n, &color) != 0 || !color) continue;
            UnicodeString name = UnicodeString::makeEmpty();
            if (!name || custom->GetCustomColorName(color, name.handle()) != 0) continue;
            std::string text = unicodeToUtf8(name.handle());
            if (!text.empty()) spotNames.push_back(std::move(text));
        }
    }

    nlohmann::json scene = nlohmann::json::array();
    if (art && layers) {
        std::vector<std::pair<ArtHandle, bool>> candidates;
        // The layer walk can meet selected objects again; this set keeps them from being listed
        // twice.
        std::unordered_set<ArtHandle> taken;
        // Selected objects come first so that the cap cannot push them out in favour of unselected
        // ones. With 20 selected, the first 16 are taken and the layer walk is not started; with 3
        // selected, the walk can add up to 13.
        for (ArtHandle a : selected) {
            if (candidates.size() >= kMaxSceneObjects) break;
            if (!a || !taken.insert(a).second) continue;
            candidates.emplace_back(a, true);
        }
        // The walk stops at the last object listed: every reply carries this summary, and a
        // walk to the end of a large document would cost each reply as much as the document.
        if (candidates.size() < kMaxSceneObjects)
            forEachLayerArt(s, false, true, std::string(), [&](ArtHandle a) {
                // Only objects met on the walk go through the hidden-or-guide test; a selected one
                // is listed without it. Returning false ends the walk.
                if (!isHiddenOrGuide(s, a) && taken.insert(a).second) candidates.emplace_back(a, false);
                return candidates.size() < kMaxSceneObjects;
            });

        int counter = 1;
        for (const auto& [a, isSelected] : candidates) {
            std::int16_t type = 0;
            // Type and bounds are read before the counter moves, so the refs have no gaps: if the
            // second of three candidates has no bounds, the third becomes obj_2. A ref is
            // therefore a position in this snapshot and can name another object in the next one.
            if (!art->GetArtType || art->GetArtType(a, &type) != 0) continue;
            Rect bounds{};
            if (!getClipAwareBounds(s, a, &bounds, 0)) continue;

            nlohmann::json obj;
            obj["ref"] = "obj_" + std::to_string(counter++);
            obj["type"] = artTypeName(type);
            obj["name"] = artName(s, a);
            std::string layerName;
            sdk::LayerHandle layer = nullptr;
            if (art->GetLayerOfArt && art->GetLayerOfArt(a, &layer) == 0 && layer)
                layerTitle(s, layer, layerName);
            obj["layer"] = layerName;
            obj["selected"] = isSelected;
            obj["leftMm"] = toMm(bounds.left);
            obj["topMm"] = toMm(bounds.top);
            obj["rightMm"] = toMm(bounds.right);
            obj["bottomMm"] = toMm(bounds.bottom);
            // Sizes come from the unrounded points and are made positive whichever edge has the
            // larger coordinate. A top of 100 and a bottom of 40 give 60 points, or 21.17 mm. They
            // can differ slightly from the difference of the rounded edges.
            obj["widthMm"] = toMm(std::fabs(bounds.right - bounds.left));
            obj["heightMm"] = toMm(std::fabs(bounds.top - bounds.bottom));

            std::string spot;
            double strokeWidth = 0.0;
            bool hasFill = false;
            bool hasStroke = false;
            // Paint is read for plain paths only. Other types, compound paths and groups included,
            // keep the empty name, zero width and false flags.
            if (type == sdk::art_type::path && pathStyle) {
                sdk::PathStyle style;
                if (readStyle(pathStyle, a, style)) {
                    hasFill = style.fillPaint;
                    hasStroke = style.strokePaint;
                    if (style.strokePaint) strokeWidth = roundTo2(style.stroke.width);
                    if (custom) {
                        sdk::CustomColorHandle c = nullptr;
                        // The stroke is asked first and the test stops at the first match, so a
                        // path with custom colours on both reports the stroke's name. c holds the
                        // handle of whichever matched.
                        if (paintsCustom(style.strokePaint, style.stroke.color, c) ||
                            paintsCustom(style.fillPaint, style.fill.color, c))
                            spot = customColorName(custom, c);
                    }
                }
            }
            obj["spotColor"] = spot;
            obj["strokeWidthPt"] = strokeWidth;
            obj["hasFill"] = hasFill;
            obj["hasStroke"] = hasStroke;

            // These four keys exist only on groups, so a reader must not expect them on other
            // objects.
            if (type == sdk::art_type::group) {
                GroupCounts counts;
                countGroup(art, a, 0, counts);
                obj["childCount"] = counts.childCount;
                obj["textCount"] = counts.textCount;
                obj["pathCount"] = counts.pathCount;
                obj["isClipGroup"] = findClipMask(s, a) != nullptr;
            }
            scene.push_back(std::move(obj));
        }
    }

    // totalPaths and selectedCount are taken from the full lists, so selectedCount can be larger
    // than the number of scene objects marked as selected.
    nlohmann::json snapshot = {{"documentName", documentName},
                               {"hasDocument", true},
                               {"totalPaths", paths.size()},
                               {"selectedCount", selected.size()},
                               {"pantone185Count", pantoneCount},
                               {"dieCutPaths", dieCutPaths},
                               {"layerCount", layerCount},
                               {"artboardCount", artboardCount},
                               {"spotColorCount", spotColorCount},
                               {"undoDepth", undoDepth},
                               {"redoDepth", redoDepth},
                               {"layers", std::move(layerTitles)},
                               {"spotColors", std::move(spotNames)},
                               {"sceneObjects", std::move(scene)}};
    if (withSignature) snapshot["contentSignature"] = documentContentSignature(s);
    return snapshot;
}

} // namespace tesk::bridge

#include "ui/Overlay.h"

#include "core/ArtTraversal.h"
#include "core/HostSuites.h"
#include "platform/Platform.h"

namespace tesk::ui {
namespace {

constexpr double kPointsPerMm = 2.83464567;

bool readBoundsMm(const nlohmann::json& params, double& l, double& t, double& r, double& b) {
    const auto it = params.find("boundsMm");
    if (it == params.end() || !it->is_object()) return false;
    const nlohmann::json& bm = *it;
    for (const char* key : {"leftMm", "topMm", "rightMm", "bottomMm"}) {
        const auto v = bm.find(key);
        if (v == bm.end() || !v->is_number()) return false;
    }
    l = bm["leftMm"].get<double>();
    t = bm["topMm"].get<double>();
    r = bm["rightMm"].get<double>();
    b = bm["bottomMm"].get<double>();
    return true;
}

std::string textMember(const nlohmann::json& params, const char* key, const std::string& fallback) {
    const auto it = params.find(key);
    return (it != params.end() && it->is_string()) ? it->get<std::string>() : fallback;
}

} // namespace

Overlay& Overlay::instance() {
    static Overlay overlay;
    return overlay;
}

bool Overlay::startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin) {
    basic_ = basic;
    plugin_ = plugin;
    // No annotator is registered in this build, so the layers are kept but not drawn.
    return false;
}

void Overlay::shutdown() {
    layers_.clear();
    basic_ = nullptr;
    plugin_ = nullptr;
}

bridge::ErrorCode Overlay::handleAnnotatorMessage(const char*, void*) {
    return 0;
}

void Overlay::dropExpired() {
    const std::uint64_t now = bridge::platform::tickCountMs();
    for (auto it = layers_.begin(); it != layers_.end();) {
        const Layer& layer = it->second;
        if (layer.autoExpireMs > 0 && now >= layer.setAtMs + static_cast<std::uint64_t>(layer.autoExpireMs))
            it = layers_.erase(it);
        else
            ++it;
    }
}

nlohmann::json Overlay::setLayer(const std::string& requestedId, const nlohmann::json& params) {
    dropExpired();
    const std::string layerId = requestedId.empty() ? std::string("default") : requestedId;
    Layer layer;
    // A bare array is the item list itself, with the flags at their defaults.
    if (params.is_array()) layer.items = params;
    if (params.is_object()) {
        layer.visible = params.value("visible", true);
        layer.antiAlias = params.value("antiAlias", true);
        layer.autoExpireMs = params.value("autoExpireMs", std::int64_t{0});
        const auto items = params.find("items");
        if (items != params.end() && items->is_array()) layer.items = *items;
    }
    layer.setAtMs = bridge::platform::tickCountMs();
    const std::size_t count = layer.items.size();
    const bool visible = layer.visible;
    layers_[layerId] = std::move(layer);
    return {{"ok", true}, {"layerId", layerId}, {"count", count}, {"visible", visible}};
}

nlohmann::json Overlay::clearLayer(const std::string& layerId) {
    dropExpired();
    if (layerId.empty())
        layers_.clear();
    else
        layers_.erase(layerId);
    return {{"ok", true}, {"remainingLayers", layers_.size()}};
}

nlohmann::json Overlay::listLayers() {
    dropExpired();
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [id, layer] : layers_)
        list.push_back({{"id", id},
                        {"visible", layer.visible},
                        {"antiAlias", layer.antiAlias},
                        {"count", layer.items.size()}});
    return {{"ok", true}, {"layers", std::move(list)}};
}

nlohmann::json Overlay::highlightTarget(bridge::HostSuites& suites, const nlohmann::json& params) {
    const bool active = params.is_object() && params.value("active", false);
    if (!active) {
        layers_.erase(kHighlightLayer);
        return {{"ok", true}, {"active", false}};
    }
    const std::string label = textMember(params, "label", "");
    const std::string color = textMember(params, "colorHex", "#2563EB");
    double l = 0, t = 0, r = 0, b = 0;
    bool found = readBoundsMm(params, l, t, r, b);
    if (!found) {
        // Look the target up by its layer title and object name among the top-level objects.
        const std::string layerTitle = textMember(params, "layer", "");
        const std::string name = textMember(params, "name", "");
        if (!name.empty()) {
            bridge::ArtList art;
            bridge::collectLayerArt(suites, true, true, layerTitle, art);
            for (bridge::ArtHandle a : art) {
                if (bridge::artName(suites, a) != name) continue;
                bridge::Rect rect;
                if (!bridge::getClipAwareBounds(suites, a, &rect, 0)) continue;
                l = rect.left / kPointsPerMm;
                t = rect.top / kPointsPerMm;
                r = rect.right / kPointsPerMm;
                b = rect.bottom / kPointsPerMm;
                found = true;
                break;
            }
        }
    }
    if (!found) {
        layers_.erase(kHighlightLayer);
        return {{"ok", false}, {"active", false}, {"reason", "No valid bounds resolved for highlight"}};
    }
    nlohmann::json item = {{"type", "highlightBox"}, {"leftMm", l},    {"topMm", t},    {"rightMm", r},
                           {"bottomMm", b},          {"color", color}, {"label", label}};
    Layer layer;
    layer.items = nlohmann::json::array({item});
    layer.setAtMs = bridge::platform::tickCountMs();
    layers_[kHighlightLayer] = std::move(layer);
    return {{"ok", true}, {"active", true}, {"label", label}};
}

} // namespace tesk::ui

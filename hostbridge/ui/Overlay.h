#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <tesk/sdk/sdk.h>

#include "core/SdkTypes.h"

namespace tesk::bridge {
class HostSuites;
}

namespace tesk::ui {

// One named layer of declarative overlay items.
struct OverlayLayer {
    std::string layerId;
    bool visible = true;
    bool antiAlias = true;
    std::uint64_t expiresAtMs = 0; // tick count from which the layer goes; 0 = never
    nlohmann::json items = nlohmann::json::array();
};

// A rectangle of view pixels (Y down) that may still be empty.
struct PixelUnion {
    bool empty = true;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    void addRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b);
    void addPointBox(sdk::IntPoint p, std::int32_t half);
};

// The annotator that draws the overlay layers over every document view. Nothing it draws is
// part of the artwork: a client names a layer and hands over its complete item list, and the
// engine redraws the lists whenever Illustrator repaints a view.
class Overlay {
public:
    static constexpr const char* kHighlightLayer = "__tesk_legacy_highlight";
    static constexpr const char* kInteractLayer = "__tesk_interact";
    static constexpr const char* kSelectionHudLayer = "__tesk_sel_hud";
    static constexpr const char* kPreSaveLayer = "__tesk_presave";

    static Overlay& instance();

    bool startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin);
    void shutdown();
    bridge::ErrorCode handleAnnotatorMessage(const char* selector, void* message);

    // Replaces one layer; an empty id stands for "default", a bare array for the items alone.
    // Every key is read before the table is touched, so a wrongly typed key changes nothing.
    nlohmann::json setLayer(const std::string& layerId, const nlohmann::json& spec);
    // Removes one layer, or every layer for an empty id.
    nlohmann::json clearLayer(const std::string& layerId);
    nlohmann::json listLayers() const;
    // Removes the layers whose time is up (the hub's timer).
    void expireLayers();
    void invalidateAllViews();
    nlohmann::json highlightTarget(bridge::HostSuites& suites, const nlohmann::json& params);

    // The draw context of one item.
    struct DrawContext {
        const sdk::AnnotatorDrawerSuite* drawer;
        sdk::AnnotatorDrawerHandle drawerHandle;
        const sdk::DocumentViewSuite* views;
        sdk::DocumentViewHandle view;
        const nlohmann::json& item;
        sdk::IntRect viewport;
        PixelUnion& drawn;
    };
    void drawItem(const DrawContext& ctx);

private:
    Overlay() = default;
    OverlayLayer* find(const std::string& id);
    bool hasVisibleItems() const;
    void updateAnnotatorActive();
    void invalidateView(sdk::DocumentViewHandle view, const sdk::IntRect* rect);
    void draw(const sdk::AnnotatorMessage& msg);

    bridge::BasicSuitePtr basic_ = nullptr;
    bridge::PluginRef plugin_ = nullptr;
    sdk::AnnotatorHandle annotator_ = nullptr;
    std::vector<OverlayLayer> layers_; // in the order of first creation, which is the drawing order
    sdk::IntRect drawnRect_{0, 0, 0, 0};
    bool drawnRectValid_ = false;
    bool fullViewportDrawn_ = false;
};

// The 16-bit drawer colour of a colour text (#RRGGBB or #RGB, the sign optional), or the
// fallback's.
sdk::DrawerColor parseHexColor(const std::string& text, std::uint8_t r, std::uint8_t g, std::uint8_t b);
// Standard Base64 up to the first "="; characters outside the alphabet are skipped.
std::vector<std::uint8_t> decodeBase64(const std::string& text);
// The viewport of a view in view pixels, grown by 32 px (a wide fallback when unknown).
sdk::IntRect viewportRectInView(const sdk::DocumentViewSuite* views, sdk::DocumentViewHandle view);

} // namespace tesk::ui

#pragma once
#include <cstdint>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "core/SdkTypes.h"

namespace tesk::bridge {
class HostSuites;
}

namespace tesk::ui {

// The declarative overlay layers that scripts and the desktop program put over the canvas.
// The layers are kept here; the canvas drawing that shows them belongs to the annotator.
class Overlay {
public:
    static constexpr const char* kHighlightLayer = "__tesk_legacy_highlight";

    static Overlay& instance();

    bool startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin);
    void shutdown();
    bridge::ErrorCode handleAnnotatorMessage(const char* selector, void* message);

    nlohmann::json highlightTarget(bridge::HostSuites& suites, const nlohmann::json& params);
    // Replaces one layer; an empty id stands for "default", a bare array for the items alone.
    nlohmann::json setLayer(const std::string& layerId, const nlohmann::json& params);
    nlohmann::json clearLayer(const std::string& layerId);
    nlohmann::json listLayers();

private:
    Overlay() = default;
    struct Layer {
        bool visible = true;
        bool antiAlias = true;
        std::int64_t autoExpireMs = 0;
        std::uint64_t setAtMs = 0;
        nlohmann::json items = nlohmann::json::array();
    };
    void dropExpired();

    std::map<std::string, Layer> layers_;
    bridge::BasicSuitePtr basic_ = nullptr;
    bridge::PluginRef plugin_ = nullptr;
};

} // namespace tesk::ui

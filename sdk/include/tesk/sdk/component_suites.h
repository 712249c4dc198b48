#pragma once
// Registration of the plug-in's annotator, tool, plugin group and live effect. The host keeps
// what is registered; drawing, tracking and regeneration messages come through PluginMain.

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

inline constexpr const char* kAnnotatorSuiteName = "AI Annotator Suite";
inline constexpr std::int32_t kAnnotatorSuiteVersion = 6;

// The host sends no draw messages to an inactive annotator; new annotators are active.
struct AnnotatorSuite {
    Err (*AddAnnotator)(PluginRef plugin, const char* name, AnnotatorHandle* annotator); // 0
    Err (*SetAnnotatorActive)(AnnotatorHandle annotator, bool active);                   // 1
    Err (*GetAnnotatorActive)(AnnotatorHandle annotator, bool* active);                  // 2
    // Marks a rectangle of a view (in view pixels) for redrawing.
    Err (*InvalAnnotationRect)(DocumentViewHandle view, const IntRect* rect); // 3
    ReservedEntry reserved4_15[12];
};
TESK_SDK_SLOT(AnnotatorSuite, AddAnnotator, 0);
TESK_SDK_SLOT(AnnotatorSuite, SetAnnotatorActive, 1);
TESK_SDK_SLOT(AnnotatorSuite, GetAnnotatorActive, 2);
TESK_SDK_SLOT(AnnotatorSuite, InvalAnnotationRect, 3);
TESK_SDK_SIZE(AnnotatorSuite, 16);

inline constexpr const char* kToolSuiteName = "AI Tool Suite";
inline constexpr std::int32_t kToolSuiteVersion = 19;

namespace tool_option {
inline constexpr std::int32_t tracks_cursor = 0x1; // the tool receives "AI Track Cursor"
}

struct ToolData {
    const char* title;   // UTF-8
    const char* tooltip; // UTF-8
};

struct ToolSuite {
    Err (*AddTool)(PluginRef plugin, const char* name, const ToolData* data, std::int32_t options,
                   ToolHandle* tool); // 0
    // Makes a tool current. The tool that loses the selection gets "AI Deselect" before this
    // returns.
    Err (*SetSelectedTool)(ToolHandle tool); // 1
    // The name of the current tool (the host's text, valid until the next tool change).
    Err (*GetCurrentToolName)(const char** name); // 2
    // Selects a tool by its name, the host's own tools included; err::not_found for an unknown name.
    Err (*SetSelectedToolByName)(const char* name); // 3
    ReservedEntry reserved4_31[28];
};
TESK_SDK_SLOT(ToolSuite, AddTool, 0);
TESK_SDK_SLOT(ToolSuite, SetSelectedTool, 1);
TESK_SDK_SLOT(ToolSuite, GetCurrentToolName, 2);
TESK_SDK_SLOT(ToolSuite, SetSelectedToolByName, 3);
TESK_SDK_SIZE(ToolSuite, 32);

inline constexpr const char* kPluginGroupSuiteName = "AI Plugin Group Suite";
inline constexpr std::int32_t kPluginGroupSuiteVersion = 6;

struct PluginGroupData {
    std::int32_t major;
    std::int32_t minor;
    const char* description; // UTF-8, shown for the plug-in art
};

struct PluginGroupSuite {
    Err (*AddPluginGroup)(PluginRef plugin, const char* name, const PluginGroupData* data,
                          std::int32_t options,
                          PluginGroupHandle* group); // 0
    ReservedEntry reserved1_31[31];
};
TESK_SDK_SLOT(PluginGroupSuite, AddPluginGroup, 0);
TESK_SDK_SIZE(PluginGroupSuite, 32);

inline constexpr const char* kLiveEffectSuiteName = "AI Live Effect Suite";
inline constexpr std::int32_t kLiveEffectSuiteVersion = 7;

struct LiveEffectData {
    PluginRef plugin;
    const char* name;
    const char* title; // UTF-8
    std::int32_t major;
    std::int32_t minor;
    std::int32_t inputs;
    std::int32_t flags;
};

struct LiveEffectSuite {
    Err (*AddLiveEffect)(const LiveEffectData* data, LiveEffectHandle* effect); // 0
    ReservedEntry reserved1_31[31];
};
TESK_SDK_SLOT(LiveEffectSuite, AddLiveEffect, 0);
TESK_SDK_SIZE(LiveEffectSuite, 32);

} // namespace tesk::sdk

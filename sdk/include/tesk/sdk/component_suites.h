#pragma once
// Registration of the plug-in's annotator, tool, plugin group and live effect. The host keeps
// what is registered; drawing, tracking and regeneration messages come through PluginMain.

#include <cstddef>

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

// Plug-in art (art_type::plugin) bound to a group holds the user's objects in its edit group
// and shows its result group, which only the plug-in fills, in their place. Its private data is
// a byte string the document keeps with it. The host sends "AI Plugin Group"/"AI Update" for
// the art after an edit of its edit group and after MarkPluginArtDirty, inside the same undo
// step.
struct PluginGroupSuite {
    Err (*AddPluginGroup)(PluginRef plugin, const char* name, const PluginGroupData* data,
                          std::int32_t options,
                          PluginGroupHandle* group);                         // 0
    Err (*UseGroup)(ArtHandle pluginArt, PluginGroupHandle group);           // 1
    Err (*GetArtPluginGroup)(ArtHandle pluginArt, PluginGroupHandle* group); // 2 null when unbound
    Err (*GetEditArt)(ArtHandle pluginArt, ArtHandle* editGroup);            // 3
    Err (*GetResultArt)(ArtHandle pluginArt, ArtHandle* resultGroup);        // 4
    Err (*GetDataCount)(ArtHandle pluginArt, std::size_t* count);            // 5
    Err (*SetDataCount)(ArtHandle pluginArt, std::size_t count);             // 6 new bytes are zero
    // Bytes [offset, offset + size) of the data; err::bad_parameter when out of range.
    Err (*GetDataRange)(ArtHandle pluginArt, void* data, std::size_t offset, std::size_t size);       // 7
    Err (*SetDataRange)(ArtHandle pluginArt, const void* data, std::size_t offset, std::size_t size); // 8
    Err (*MarkDirty)(ArtHandle pluginArt);                                                            // 9
    ReservedEntry reserved10_31[22];
};
TESK_SDK_SLOT(PluginGroupSuite, AddPluginGroup, 0);
TESK_SDK_SLOT(PluginGroupSuite, UseGroup, 1);
TESK_SDK_SLOT(PluginGroupSuite, GetArtPluginGroup, 2);
TESK_SDK_SLOT(PluginGroupSuite, GetEditArt, 3);
TESK_SDK_SLOT(PluginGroupSuite, GetResultArt, 4);
TESK_SDK_SLOT(PluginGroupSuite, GetDataCount, 5);
TESK_SDK_SLOT(PluginGroupSuite, SetDataCount, 6);
TESK_SDK_SLOT(PluginGroupSuite, GetDataRange, 7);
TESK_SDK_SLOT(PluginGroupSuite, SetDataRange, 8);
TESK_SDK_SLOT(PluginGroupSuite, MarkDirty, 9);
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
    // Commits the parameters of an "AI Live Effect Edit Parameters" message (its `parameters`).
    Err (*UpdateParameters)(void* parameterContext); // 1
    ReservedEntry reserved2_31[30];
};
TESK_SDK_SLOT(LiveEffectSuite, AddLiveEffect, 0);
TESK_SDK_SLOT(LiveEffectSuite, UpdateParameters, 1);
TESK_SDK_SIZE(LiveEffectSuite, 32);

} // namespace tesk::sdk

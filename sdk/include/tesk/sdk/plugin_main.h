#pragma once
// The plug-in entry point and the messages the host sends to it.
//
// The host calls PluginMain(caller, selector, message) on its main thread only. The caller
// names the kind of message, the selector what happened; the message record's first member is
// always a MessageData. Callers and selectors are compared as exact strings.
//
// Life of a plug-in as the host drives it:
//   "SP Access"/"Reload"       after the library is loaded (answer ignored)
//   "SP Interface"/"Startup"   once; a non-zero answer means the plug-in did not start, and the
//                               host sends nothing more except "SP Access"/"Unload"
//   ...                         notifiers, timers, annotation, tool, menu, plugin-group and
//                               live-effect messages, posted window messages
//   "AI Notifier" with "AI Application Shutdown Notifier" (when subscribed)
//   "SP Interface"/"Shutdown"  once
//   "SP Access"/"Unload"       just before the library is unloaded (answer ignored)

#include "tesk/sdk/types.h"

namespace tesk::sdk {

struct BasicSuite;

// ---- Callers and selectors ----------------------------------------------------------------------
inline constexpr const char* kCallerInterface = "SP Interface";
inline constexpr const char* kSelectorStartup = "Startup";
inline constexpr const char* kSelectorShutdown = "Shutdown";

inline constexpr const char* kCallerAccess = "SP Access";
inline constexpr const char* kSelectorReload = "Reload";
inline constexpr const char* kSelectorUnload = "Unload";

inline constexpr const char* kCallerNotifier = "AI Notifier";
inline constexpr const char* kSelectorNotify = "AI Notify";

inline constexpr const char* kCallerTimer = "AI Timer";
inline constexpr const char* kSelectorTimerGo = "AI Go";

inline constexpr const char* kCallerAnnotation = "AI Annotation";
inline constexpr const char* kSelectorAnnotationDraw = "AI Draw";
inline constexpr const char* kSelectorAnnotationInvalidate = "AI Invalidate";

inline constexpr const char* kCallerTool = "AI Tool";
inline constexpr const char* kSelectorToolTrackCursor = "AI Track Cursor";
inline constexpr const char* kSelectorToolMouseDown = "AI Mouse Down";
inline constexpr const char* kSelectorToolMouseDrag = "AI Mouse Drag";
inline constexpr const char* kSelectorToolMouseUp = "AI Mouse Up";
inline constexpr const char* kSelectorToolSelect = "AI Select";
inline constexpr const char* kSelectorToolDeselect = "AI Deselect";

inline constexpr const char* kCallerMenu = "AI Menu";
inline constexpr const char* kSelectorMenuGo = "AI Go";
inline constexpr const char* kSelectorMenuUpdate = "AI Update";

inline constexpr const char* kCallerPluginGroup = "AI Plugin Group";
inline constexpr const char* kSelectorPluginGroupUpdate = "AI Update";
inline constexpr const char* kSelectorPluginGroupNotifyEdits = "AI Notify Edits";

inline constexpr const char* kCallerLiveEffect = "AI Live Effect";
inline constexpr const char* kSelectorLiveEffectGoLive = "AI Live Effect Go Live";
inline constexpr const char* kSelectorLiveEffectEditParameters = "AI Live Effect Edit Parameters";

// ---- Notifier types the host sends -----------------------------------------------------------
inline constexpr const char* kNotifierArtSelectionChanged = "AI Art Selection Changed Notifier";
inline constexpr const char* kNotifierDocumentChanged = "AI Document Changed Notifier";
inline constexpr const char* kNotifierDocumentOpened = "AI Document Opened Notifier";
inline constexpr const char* kNotifierDocumentClosed = "AI Document Closed Notifier";
inline constexpr const char* kNotifierDocumentNew = "AI Document New Notifier";
inline constexpr const char* kNotifierDocumentViewChanged = "AI Document View Changed Notifier";
inline constexpr const char* kNotifierDocumentWritePreprocess = "AI Document Write Preprocess Notifier";
inline constexpr const char* kNotifierUiBrightnessChanged = "AI UI Brightness Changed Notifier";
inline constexpr const char* kNotifierIsolationModeChanged = "AI Isolation Mode Changed Notifier";
inline constexpr const char* kNotifierApplicationShutdown = "AI Application Shutdown Notifier";

// ---- Messages -------------------------------------------------------------------------------------
// The part every message starts with.
struct MessageData {
    std::int32_t check;      // always kMessageCheck
    PluginRef self;          // this plug-in
    void* globals;           // the plug-in's own pointer, kept by the host between calls (unused)
    const BasicSuite* basic; // the suite through which every other suite is acquired
};
inline constexpr std::int32_t kMessageCheck = 0x54534B31; // 'TSK1'

// "SP Interface" and "SP Access".
struct InterfaceMessage {
    MessageData d;
};

// "AI Notifier": `type` is one of the notifier types above, as subscribed.
struct NotifierMessage {
    MessageData d;
    NotifierHandle notifier;
    const char* type;
    void* notifyData; // null for every type the host sends
};

// "AI Timer": one firing of an active timer.
struct TimerMessage {
    MessageData d;
    TimerHandle timer;
};

// "AI Annotation": "AI Draw" carries a drawer, a view and the invalidated artwork rectangles
// (a non-empty list); "AI Invalidate" carries the view.
struct AnnotatorMessage {
    MessageData d;
    AnnotatorHandle annotator;
    DocumentViewHandle view;
    AnnotatorDrawerHandle drawer;
    const RealRect* invalidationRects;
    std::int32_t invalidationRectCount;
};

// Mouse and keyboard state of a tool message.
struct ToolEvent {
    std::int32_t modifiers; // bit 0 shift, bit 1 control, bit 2 alt
    std::int32_t buttons;   // bit 0 primary
    RealPoint cursor;       // artwork points
};

// "AI Tool": the cursor in artwork points.
struct ToolMessage {
    MessageData d;
    ToolHandle tool;
    RealPoint cursor;
    const ToolEvent* event;
};

// "AI Menu".
struct MenuMessage {
    MessageData d;
    MenuItemHandle menuItem;
};

// "AI Plugin Group": "AI Update" names the plug-in art to regenerate; "AI Notify Edits" tells of
// an edit to it (answer 0 to let the edit proceed).
struct PluginGroupMessage {
    MessageData d;
    PluginGroupHandle entry;
    ArtHandle art;
};

// "AI Live Effect".
struct LiveEffectMessage {
    MessageData d;
    LiveEffectHandle effect;
    void* parameters; // the parameter-edit context of "AI Live Effect Edit Parameters"
};

} // namespace tesk::sdk

// The plug-in's only export. `message` points to the message record of the caller.
#ifndef TESK_PLUGIN_EXPORT
#define TESK_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif
extern "C" TESK_PLUGIN_EXPORT tesk::sdk::Err PluginMain(const char* caller, const char* selector,
                                                        void* message);

namespace tesk::sdk {
// The host looks the entry up by this name.
inline constexpr const char* kPluginMainSymbol = "PluginMain";
} // namespace tesk::sdk

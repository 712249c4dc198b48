/*
 * Declares the function tables through which a plug-in adds its own bar and panels to the host and
 * reads the theme's colours. A Create entry hands back an opaque reference, and the other entries
 * of that table take it to name their object. Callbacks receive that reference but no user
 * pointer, so a plug-in gets back to its own object through GetUserData. A flyout menu comes from
 * its own table and is attached when the panel is created. Entries are reached by position, so
 * their order and signatures are a binary contract with the host.
 */
#pragma once
// Illustrator's own interface that a plug-in can add to: a bar in the control bar area, the
// interface theme's colours, dockable panels with a flyout menu. Menu items are in
// command_suites.h. Texts cross as UTF-8.

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

// Declared but not defined here, so a plug-in can store and compare the pointer but not look
// inside. The separate struct names let the compiler reject a panel passed where a bar is
// expected.
struct ControlBarOpaque;
using ControlBarRef = ControlBarOpaque*;
struct PanelOpaque;
using PanelRef = PanelOpaque*;
struct PanelFlyoutMenuOpaque;
using PanelFlyoutMenuRef = PanelFlyoutMenuOpaque*;

// Passed by value to both Create entries, so the two 32-bit fields and their order are part of the
// call's binary layout.
struct Size {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// ---- Control bar ---------------------------------------------------------------------------------
inline constexpr const char* kControlBarSuiteName = "AI Control Bar Suite";
inline constexpr std::int32_t kControlBarSuiteVersion = 2;

using ControlBarShowHideProc = void (*)(ControlBarRef bar, bool visible);
using ControlBarSizeProc = void (*)(ControlBarRef bar);

struct ControlBarSuite {
    // A new bar, hidden, of the initial size; `userData` is handed back by GetUserData.
    Err (*Create)(PluginRef plugin, Size initial, std::int32_t minWidth, std::int32_t maxWidth,
                  void* userData,
                  ControlBarRef* bar); // 0
    // Takes the reference by value, so the caller's own variable keeps its old value and must be
    // cleared by the caller.
    Err (*Destroy)(ControlBarRef bar); // 1
    // The bar's native window: a window that can parent the plug-in's child windows.
    Err (*GetPlatformWindow)(ControlBarRef bar, PlatformWindow* window);    // 2
    // Needed once after Create before the bar can appear, since a new bar starts hidden.
    Err (*Show)(ControlBarRef bar, bool visible);                           // 3
    Err (*IsShown)(ControlBarRef bar, bool* shown);                         // 4
    // A plain function pointer: a lambda that captures anything will not convert to it.
    Err (*SetShowHideProc)(ControlBarRef bar, ControlBarShowHideProc proc); // 5
    // The callback is given the bar but no dimensions, and this table has no size query; the new
    // size has to be read from the native window.
    Err (*SetSizeProc)(ControlBarRef bar, ControlBarSizeProc proc);         // 6
    // The pointer comes back untyped, so cast it to exactly the type that was passed to Create.
    Err (*GetUserData)(ControlBarRef bar, void** userData);                 // 7
    // Slots 8 to 15. An entry added at 8 must shrink this array to 7, or everything behind it
    // moves and the total is no longer 16.
    ReservedEntry reserved8_15[8];
};
TESK_SDK_SLOT(ControlBarSuite, Create, 0);
TESK_SDK_SLOT(ControlBarSuite, Destroy, 1);
TESK_SDK_SLOT(ControlBarSuite, GetPlatformWindow, 2);
TESK_SDK_SLOT(ControlBarSuite, Show, 3);
TESK_SDK_SLOT(ControlBarSuite, IsShown, 4);
TESK_SDK_SLOT(ControlBarSuite, SetShowHideProc, 5);
TESK_SDK_SLOT(ControlBarSuite, SetSizeProc, 6);
TESK_SDK_SLOT(ControlBarSuite, GetUserData, 7);
TESK_SDK_SIZE(ControlBarSuite, 16);

// ---- Interface theme -------------------------------------------------------------------------------
inline constexpr const char* kUserInterfaceThemeSuiteName = "AI User Interface Theme Suite";
inline constexpr std::int32_t kUserInterfaceThemeSuiteVersion = 2;

// Alpha comes first, so a braced list starts with opacity: {1, 0.5, 0, 0} is opaque dark red. The
// defaults give opaque black.
struct UiColor {
    Real alpha = 1, red = 0, green = 0, blue = 0; // 0..1 each
};

// The two entries use opposite conventions: the colour query returns an Err, where 0 is success,
// while the theme query returns its answer, where 0 means not dark.
struct UserInterfaceThemeSuite {
    // The colour of a component kind (1: panels) and a colour kind (0 background, 1 text,
    // 4 input background, ...).
    Err (*GetUIComponentColor)(std::int32_t component, std::int32_t colorKind, UiColor* color); // 0
    // Non-zero while the current theme is dark.
    std::int32_t (*IsDarkTheme)(); // 1
    ReservedEntry reserved2_7[6];
};
TESK_SDK_SLOT(UserInterfaceThemeSuite, GetUIComponentColor, 0);
TESK_SDK_SLOT(UserInterfaceThemeSuite, IsDarkTheme, 1);
TESK_SDK_SIZE(UserInterfaceThemeSuite, 8);

// ---- Panels --------------------------------------------------------------------------------------
inline constexpr const char* kPanelSuiteName = "AI Panel Suite";
inline constexpr std::int32_t kPanelSuiteVersion = 4;

using PanelVisibilityChangedProc = void (*)(PanelRef panel, bool visible);
using PanelSizeChangedProc = void (*)(PanelRef panel);
using PanelFlyoutMenuProc = void (*)(PanelRef panel, std::uint32_t itemId);

// The flyout menu has to exist before the panel, because Create is the one entry here that accepts
// it. The title can be replaced later, but the id cannot.
struct PanelSuite {
    // A new hidden panel; `state` 1 is the normal docked state.
    Err (*Create)(PluginRef plugin, const char* id, const char* title, std::int32_t state, Size minimum,
                  bool resizable, PanelFlyoutMenuRef flyout, void* userData, PanelRef* panel); // 0
    Err (*Destroy)(PanelRef panel);                                                            // 1
    Err (*GetPlatformWindow)(PanelRef panel, PlatformWindow* window);                          // 2
    Err (*Show)(PanelRef panel, bool visible);                                                 // 3
    Err (*IsShown)(PanelRef panel, bool* shown);                                               // 4
    Err (*SetTitle)(PanelRef panel, const char* title);                                        // 5
    Err (*SetVisibilityChangedNotifyProc)(PanelRef panel, PanelVisibilityChangedProc proc);    // 6
    Err (*SetSizeChangedNotifyProc)(PanelRef panel, PanelSizeChangedProc proc);                // 7
    // Receives the itemId given to AppendItem, so one procedure serves the whole menu by switching
    // on that number.
    Err (*SetFlyoutMenuProc)(PanelRef panel, PanelFlyoutMenuProc proc);                        // 8
    Err (*GetUserData)(PanelRef panel, void** userData);                                       // 9
    // Ten named entries plus these 14 make the 24 slots stated below.
    ReservedEntry reserved10_23[14];
};
TESK_SDK_SLOT(PanelSuite, Create, 0);
TESK_SDK_SLOT(PanelSuite, Destroy, 1);
TESK_SDK_SLOT(PanelSuite, GetPlatformWindow, 2);
TESK_SDK_SLOT(PanelSuite, Show, 3);
TESK_SDK_SLOT(PanelSuite, IsShown, 4);
TESK_SDK_SLOT(PanelSuite, SetTitle, 5);
TESK_SDK_SLOT(PanelSuite, SetVisibilityChangedNotifyProc, 6);
TESK_SDK_SLOT(PanelSuite, SetSizeChangedNotifyProc, 7);
TESK_SDK_SLOT(PanelSuite, SetFlyoutMenuProc, 8);
TESK_SDK_SLOT(PanelSuite, GetUserData, 9);
TESK_SDK_SIZE(PanelSuite, 24);

inline constexpr const char* kPanelFlyoutMenuSuiteName = "AI Panel Flyout Menu Suite";
inline constexpr std::int32_t kPanelFlyoutMenuSuiteVersion = 2;

struct PanelFlyoutMenuSuite {
    Err (*Create)(PanelFlyoutMenuRef* menu);                                            // 0
    Err (*Destroy)(PanelFlyoutMenuRef menu);                                            // 1
    // The plug-in picks itemId; use a different one for each item of a menu, since the flyout
    // procedure gets no text to tell them apart.
    Err (*AppendItem)(PanelFlyoutMenuRef menu, std::uint32_t itemId, const char* text); // 2
    ReservedEntry reserved3_7[5];
};
TESK_SDK_SLOT(PanelFlyoutMenuSuite, Create, 0);
TESK_SDK_SLOT(PanelFlyoutMenuSuite, Destroy, 1);
TESK_SDK_SLOT(PanelFlyoutMenuSuite, AppendItem, 2);
TESK_SDK_SIZE(PanelFlyoutMenuSuite, 8);

} // namespace tesk::sdk

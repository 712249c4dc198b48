#pragma once
// Menu commands by name and their invocation.

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

inline constexpr const char* kCommandManagerSuiteName = "AI Command Manager Suite";
inline constexpr std::int32_t kCommandManagerSuiteVersion = 5;

struct CommandManagerSuite {
    // The id of a command by its exact name; err::not_found and 0 for an unknown name.
    Err (*GetCommandIDFromName)(const char* name, CommandId* id); // 0
    ReservedEntry reserved1_15[15];
};
TESK_SDK_SLOT(CommandManagerSuite, GetCommandIDFromName, 0);
TESK_SDK_SIZE(CommandManagerSuite, 16);

inline constexpr const char* kMenuSuiteName = "AI Menu Suite";
inline constexpr std::int32_t kMenuSuiteVersion = 11;

struct MenuGroupOpaque;
using MenuGroup = MenuGroupOpaque*;

// Where a new menu item goes and what it shows.
struct PlatformAddMenuItemData {
    const char* groupName = nullptr; // "Window Utilities", or a group the plug-in added
    const char* text = nullptr;
};

// Options of AddMenuItem: the item gets "AI Update" before its menu is shown.
inline constexpr std::int32_t kMenuItemWantsUpdateOption = 1;

struct MenuSuite {
    // Runs the command as if the user chose it; 0 when it ran.
    Err (*InvokeCommand)(CommandId id); // 0
    // A new item under a unique key (keyboard shortcuts the user assigns are kept by key).
    Err (*AddMenuItem)(PluginRef plugin, const char* key, const PlatformAddMenuItemData* data,
                       std::int32_t options, MenuItemHandle* item); // 1
    // A new group shown as the submenu of an item.
    Err (*AddMenuGroupAsSubMenu)(const char* name, std::int32_t options, MenuItemHandle parent,
                                 MenuGroup* group);            // 2
    Err (*SetItemText)(MenuItemHandle item, const char* text); // 3
    Err (*RemoveMenuItem)(MenuItemHandle item);                // 4
    Err (*CheckItem)(MenuItemHandle item, bool checked);       // 5
    ReservedEntry reserved6_47[42];
};
TESK_SDK_SLOT(MenuSuite, InvokeCommand, 0);
TESK_SDK_SLOT(MenuSuite, AddMenuItem, 1);
TESK_SDK_SLOT(MenuSuite, AddMenuGroupAsSubMenu, 2);
TESK_SDK_SLOT(MenuSuite, SetItemText, 3);
TESK_SDK_SLOT(MenuSuite, RemoveMenuItem, 4);
TESK_SDK_SLOT(MenuSuite, CheckItem, 5);
TESK_SDK_SIZE(MenuSuite, 48);

} // namespace tesk::sdk

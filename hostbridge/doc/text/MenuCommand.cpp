// doc.menuCommand: one Illustrator menu command, only from a fixed allowlist.
#include <set>

#include "doc/text/TextNatives.h"
#include "doc/text/TextShared.h"

namespace tesk::bridge {

namespace {

// Builds the set once, on the first call, and hands out a reference to that single copy. Matching
// is exact, so case, spaces and punctuation count: "group" passes, "Group" does not. The entries
// therefore have to be spelled the way the host's command lookup expects them, since the same
// string goes on to GetCommandIDFromName. An entry added here becomes runnable from scripts with
// no other change.
const std::set<std::string>& allowlist() {
    static const std::set<std::string> names = {"selectall",
                                                "deselectall",
                                                "Inverse menu item",
                                                "selectallinartboard",
                                                "Text Objects menu item",
                                                "Stray Points menu item",
                                                "Find Appearance menu item",
                                                "Find Fill Color menu item",
                                                "Find Stroke Color menu item",
                                                "Find Fill & Stroke menu item",
                                                "Find Stroke Weight menu item",
                                                "group",
                                                "ungroup",
                                                "lock",
                                                "unlockAll",
                                                "hide",
                                                "showAll",
                                                "makeMask",
                                                "releaseMask",
                                                "compoundPath",
                                                "noCompoundPath",
                                                "expandStyle",
                                                "Expand3",
                                                "outline",
                                                "Live Outline Stroke",
                                                "OffsetPath v22",
                                                "Live Pathfinder Add",
                                                "Live Pathfinder Subtract",
                                                "Live Pathfinder Intersect",
                                                "Live Pathfinder Exclude",
                                                "Live Pathfinder Divide",
                                                "Live Pathfinder Trim",
                                                "Live Pathfinder Merge",
                                                "Live Pathfinder Crop",
                                                "makeguide",
                                                "releaseguide",
                                                "clearguide",
                                                "Fit Artboard to artwork bounds",
                                                "doc-color-cmyk",
                                                "doc-color-rgb",
                                                "fitin",
                                                "fitall",
                                                "sendToFront",
                                                "sendToBack",
                                                "sendForward",
                                                "sendBackward",
                                                "cut",
                                                "copy",
                                                "paste",
                                                "pasteFront",
                                                "pasteBack",
                                                "pasteInPlace"};
    return names;
}

} // namespace

// The checks run from cheap to costly: open document, argument present, name listed, suites
// present, name known to the host, command run. The list is consulted before the host is asked
// anything about the name, so an unlisted name never reaches GetCommandIDFromName. Each failing
// step leaves with an exception, so a returned object means the command was invoked.
JSValue docMenuCommand(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1) return throwTypeError(ctx, "menuCommand(name) requires a command string");
        std::string name;
        // An argument that can't be turned into a string leaves an empty name. The list has no
        // empty entry, so that case ends in the same refusal as an unlisted command.
        if (!toStdString(ctx, argv[0], name)) name.clear();
        if (!allowlist().count(name)) return throwJsError(ctx, "安全白名单已拦截未授权菜单命令: " + name);
        HostSuites* s = currentHostSuites();
        const auto* cm = commandSuite(s);
        const auto* menu = menuSuite(s);
        // Both suites are needed: the first turns the name into a numeric id, the second runs that
        // id.
        if (!cm || !menu) return throwInternalError(ctx, "CommandManager / Menu suite unavailable");
        // Zero stands for no command. Starting from it means a lookup that reports success without
        // filling in an id is still treated as not found.
        sdk::CommandId id = 0;
        if (!cm->GetCommandIDFromName || cm->GetCommandIDFromName(name.c_str(), &id) != 0 || id == 0)
            return throwJsError(ctx, "当前 Illustrator 版本未找到菜单命令: " + name);
        // The function pointer is tested before the call, so a host table without this entry gives
        // the same script error as a command the host rejects.
        if (!menu->InvokeCommand || menu->InvokeCommand(id) != 0)
            return throwJsError(ctx, "执行菜单命令失败: " + name);
        // The result says that the host accepted the command and repeats its name. It carries
        // nothing about what changed in the document, so a caller that needs that has to query it
        // afterwards.
        JSValue out = JS_NewObject(ctx);
        setBool(ctx, out, "ok", true);
        setString(ctx, out, "command", name);
        return out;
    });
}

} // namespace tesk::bridge

/*
 * Carries script calls on the `ui` object to the plug-in's interface singletons and their JSON
 * answers back to the script. A native runs inside `guarded`, checks the shape of its arguments
 * where it needs an object, converts them with `arg`, `textArg` or `flagArg`, calls one singleton
 * method and passes the result to `reply`. The spec tables name the natives, `UiFamilies` groups
 * them once for the whole process, and the install functions put the groups on the `ui` object of
 * a given context. Apart from those groups nothing is kept here: what a call changes is held by
 * the singletons.
 */
#include "ui/UiScriptApi.h"

#include "core/NativeGuard.h"
#include "core/NativeTable.h"
#include "ui/ControlBar.h"
#include "ui/InteractiveTool.h"
#include "ui/JsonHelpers.h"
#include "ui/MenuPanel.h"
#include "ui/NotifierHub.h"
#include "ui/Overlay.h"

#include <cmath>
#include <limits>
#include <utility>

namespace tesk::ui {
namespace {

// The interface natives move their arguments and results through the plug-in's JSON helpers.
JSValue jsonToJs(JSContext* ctx, const nlohmann::json& value) {
    return jsonToJsValue(ctx, value);
}
nlohmann::json jsToJson(JSContext* ctx, JSValueConst value) {
    return jsValueToJson(ctx, value);
}

// The JSON library's type errors (a switch that is no boolean, say) reach the script as
// TypeErrors with the library's text; everything else as the shared guard decides.
template <typename Body> JSValue guarded(JSContext* ctx, Body&& body) {
    return bridge::guardNative(ctx, std::forward<Body>(body));
}

// An argument that was not passed becomes JSON null, so argv is never read past argc.
nlohmann::json arg(JSContext* ctx, int argc, JSValueConst* argv, int i) {
    return i < argc ? jsToJson(ctx, argv[i]) : nlohmann::json();
}

// Nothing is converted to text: a number or an object gives the fallback just as a missing
// argument does, so `ui.interact.cancel(5)` passes on "cancelled".
std::string textArg(JSContext* ctx, int argc, JSValueConst* argv, int i, const std::string& fallback) {
    if (i >= argc || !JS_IsString(argv[i])) return fallback;
    const nlohmann::json v = jsToJson(ctx, argv[i]);
    // The type is asked again on the JSON side because `get<std::string>` throws for any other
    // type.
    return v.is_string() ? v.get<std::string>() : fallback;
}

// The truth value of the argument as the script means it; true only when it is not given.
bool flagArg(JSContext* ctx, int argc, JSValueConst* argv, int i) {
    // An explicit undefined counts as given: `show()` passes true on, but `show(undefined)` has
    // argc 1 and passes false.
    if (i >= argc) return true;
    // JS_ToBool gives -1 for an exception, which would count as true without the comparison.
    return JS_ToBool(ctx, argv[i]) > 0;
}

// Script objects in the engine's sense: arrays and functions count.
bool objectArg(int argc, JSValueConst* argv, int i) {
    return i < argc && JS_IsObject(argv[i]);
}

JSValue reply(JSContext* ctx, const nlohmann::json& result) {
    return jsonToJs(ctx, result);
}

// ---- ui.overlay -------------------------------------------------------------------------------

JSValue overlaySet(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guarded(ctx, [&] {
        // The check comes before argv[0] and argv[1] are used. JS_ThrowTypeError leaves the error
        // pending in the context and returns the exception marker, so the marker has to be
        // returned from the body for the script to see the throw.
        if (argc < 2 || !JS_IsString(argv[0]) || !JS_IsObject(argv[1]))
            return JS_ThrowTypeError(ctx, "ui.overlay.set(layerId, spec) requires (string, object)");
        return reply(ctx,
                     Overlay::instance().setLayer(textArg(ctx, argc, argv, 0, ""), arg(ctx, argc, argv, 1)));
    });
}

JSValue overlayClear(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    // A missing layer id or one that is no string is not refused here; it goes on as the fallback
    // text and `clearLayer` decides what that means.
    return guarded(
        ctx, [&] { return reply(ctx, Overlay::instance().clearLayer(textArg(ctx, argc, argv, 0, ""))); });
}

JSValue overlayList(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return guarded(ctx, [&] { return reply(ctx, Overlay::instance().listLayers()); });
}

// ---- ui.controlBar ----------------------------------------------------------------------------

JSValue barMount(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guarded(ctx, [&] {
        // Arrays are objects to the engine, so they are turned away separately. The other natives
        // that check with `objectArg` let an array through to their singleton. The order matters:
        // `objectArg` also makes sure that argv[0] exists.
        if (!objectArg(argc, argv, 0) || JS_IsArray(argv[0]))
            return JS_ThrowTypeError(ctx, "ui.controlBar.mount(spec) requires an object");
        return reply(ctx, ControlBar::instance().mount(arg(ctx, argc, argv, 0)));
    });
}

JSValue barShow(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guarded(ctx, [&] { return reply(ctx, ControlBar::instance().show(flagArg(ctx, argc, argv, 0))); });
}

JSValue barSetValues(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guarded(ctx, [&] {
        if (!objectArg(argc, argv, 0))
            return JS_ThrowTypeError(ctx, "ui.controlBar.setValues(values) requires an object");
        return reply(ctx, ControlBar::instance().setValues(arg(ctx, argc, argv, 0)));
    });
}

JSValue barGetValues(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return guarded(ctx, [&] { return reply(ctx, ControlBar::instance().currentValues()); });
}

JSValue barRemove(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guarded(
        ctx, [&] { return reply(ctx, ControlBar::instance().remove(textArg(ctx, argc, argv, 0, ""))); });
}

JSValue barList(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return guarded(ctx, [&] { return reply(ctx, ControlBar::instance().list()); });
}

// ---- ui.interact ------------------------------------------------------------------------------

JSValue interactBegin(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guarded(ctx, [&] {
        // Without this check a call with no argument would reach `begin` as JSON null.
        if (!objectArg(argc, argv, 0))
            return JS_ThrowTypeError(ctx, "ui.interact.begin(spec) requires an object");
        return reply(ctx, InteractiveTool::instance().begin(arg(ctx, argc, argv, 0)));
    });
}

JSValue interactCancel(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guarded(ctx, [&] {
        return reply(ctx, InteractiveTool::instance().cancel(textArg(ctx, argc, argv, 0, "cancelled")));
    });
}

JSValue interactStatus(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return guarded(ctx, [&] { return reply(ctx, InteractiveTool::instance().status()); });
}

// ---- ui.events --------------------------------------------------------------------------------

JSValue eventsConfigure(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guarded(ctx, [&] {
        if (!objectArg(argc, argv, 0))
            return JS_ThrowTypeError(ctx, "ui.events.configure(cfg) requires an object");
        return reply(ctx, NotifierHub::instance().configure(arg(ctx, argc, argv, 0)));
    });
}

JSValue eventsGetConfig(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return guarded(ctx, [&] { return reply(ctx, NotifierHub::instance().getConfig()); });
}

// ui.events.poll(afterSeq): from 0 unless the argument is a number above 0, which is truncated.
JSValue eventsPoll(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guarded(ctx, [&] {
        std::uint64_t afterSeq = 0;
        double number = 0.0;
        // The conversion follows the script's own rules, so the text "12.9" is read as 12.9 and
        // polls after 12. It can run script code (an object's valueOf) and can fail. NaN fails the
        // comparison with 0 and so also polls from 0.
        if (argc > 0 && JS_ToFloat64(ctx, &number, argv[0]) == 0 && number > 0.0) {
            // As a double this literal rounds up to 2^64, one more than the largest 64-bit
            // integer. Casting such a value would be undefined, hence the >= below: 2^64 and
            // infinity become the maximum, while the next smaller double, 2^64 - 2048, still fits
            // and is cast.
            constexpr double kLimit = 18446744073709551615.0;
            afterSeq = number >= kLimit ? std::numeric_limits<std::uint64_t>::max()
                                        : static_cast<std::uint64_t>(std::trunc(number));
        } else if (argc > 0 && JS_HasException(ctx)) {
            // JS_GetException takes the pending error out of the context and hands over its
            // ownership, so it is freed here. A failed conversion thus polls from 0 and leaves no
            // error behind for later code to trip over.
            JS_FreeValue(ctx, JS_GetException(ctx));
        }
        return reply(ctx, NotifierHub::instance().poll(afterSeq, 32, NotifierHub::Reader::Script));
    });
}

// ---- ui.menu and ui.panel ---------------------------------------------------------------------

JSValue menuRegister(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guarded(ctx, [&] {
        if (!objectArg(argc, argv, 0))
            return JS_ThrowTypeError(ctx, "ui.menu.register(spec) requires an object");
        return reply(ctx, MenuPanel::instance().registerMenuItem(arg(ctx, argc, argv, 0)));
    });
}

JSValue menuRemove(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guarded(ctx, [&] {
        return reply(ctx, MenuPanel::instance().removeMenuItem(textArg(ctx, argc, argv, 0, "")));
    });
}

JSValue menuList(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return guarded(ctx, [&] { return reply(ctx, MenuPanel::instance().listMenuItems()); });
}

JSValue panelMount(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guarded(ctx, [&] {
        if (!objectArg(argc, argv, 0))
            return JS_ThrowTypeError(ctx, "ui.panel.mount(spec) requires an object");
        return reply(ctx, MenuPanel::instance().mountPanel(arg(ctx, argc, argv, 0)));
    });
}

JSValue panelShow(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guarded(ctx,
                   [&] { return reply(ctx, MenuPanel::instance().showPanel(flagArg(ctx, argc, argv, 0))); });
}

JSValue panelSetValues(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guarded(ctx, [&] {
        if (!objectArg(argc, argv, 0))
            return JS_ThrowTypeError(ctx, "ui.panel.setValues(values) requires an object");
        return reply(ctx, MenuPanel::instance().setPanelValues(arg(ctx, argc, argv, 0)));
    });
}

JSValue panelGetValues(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return guarded(ctx, [&] { return reply(ctx, MenuPanel::instance().panelValues()); });
}

JSValue panelClear(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return guarded(ctx, [&] { return reply(ctx, MenuPanel::instance().clearPanel()); });
}

JSValue panelInfo(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return guarded(ctx, [&] { return reply(ctx, MenuPanel::instance().panelInfo()); });
}

// Each entry holds the name scripts call, the function, and how many arguments the function looks
// at; the number has to follow when a native gains or loses one.
const bridge::NativeSpec kOverlayNatives[] = {
    {"set", overlaySet, 2},
    {"clear", overlayClear, 1},
    {"list", overlayList, 0},
};

// The TypeErrors above spell these names out, as in "ui.controlBar.mount(spec)", so a renamed
// entry needs its message changed too.
const bridge::NativeSpec kControlBarNatives[] = {
    {"mount", barMount, 1},         {"show", barShow, 1},     {"setValues", barSetValues, 1},
    {"getValues", barGetValues, 0}, {"remove", barRemove, 1}, {"list", barList, 0},
};

const bridge::NativeSpec kInteractNatives[] = {
    {"begin", interactBegin, 1},
    {"cancel", interactCancel, 1},
    {"status", interactStatus, 0},
};

const bridge::NativeSpec kEventsNatives[] = {
    {"configure", eventsConfigure, 1},
    {"getConfig", eventsGetConfig, 0},
    {"poll", eventsPoll, 1},
};

const bridge::NativeSpec kMenuNatives[] = {
    {"register", menuRegister, 1},
    {"remove", menuRemove, 1},
    {"list", menuList, 0},
};

const bridge::NativeSpec kPanelNatives[] = {
    {"mount", panelMount, 1},         {"show", panelShow, 1},   {"setValues", panelSetValues, 1},
    {"getValues", panelGetValues, 0}, {"clear", panelClear, 0}, {"info", panelInfo, 0},
};

// The families of `ui` that hold natives only; the control bar also holds the run's values.
struct UiFamilies {
    bridge::NativeNamespace overlay{"overlay"};
    bridge::NativeNamespace controlBar{"controlBar"};
    // Scripts see no object for this one: `installMembers` puts its families straight on the `ui`
    // object it is given.
    bridge::NativeNamespace rest{"ui"};      // interact, events
    // Kept apart from `rest` so that `installUiMenuPanelApi` can install menu and panel alone.
    bridge::NativeNamespace menuPanel{"ui"}; // menu, panel
    bridge::NativeNamespace interact{"interact"};
    bridge::NativeNamespace events{"events"};
    bridge::NativeNamespace menu{"menu"};
    bridge::NativeNamespace panel{"panel"};

    UiFamilies() {
        overlay.add(kOverlayNatives);
        controlBar.add(kControlBarNatives);
        interact.add(kInteractNatives);
        events.add(kEventsNatives);
        menu.add(kMenuNatives);
        panel.add(kPanelNatives);
        // The families are filled before they are joined, so the result does not depend on whether
        // `add` copies a family or refers to it. Being members of the same object, they also live
        // as long as the two holders.
        rest.add(interact).add(events);
        menuPanel.add(menu).add(panel);
    }
};

// Built at the first call and then shared by every context, so nothing that belongs to one
// JSContext may be stored in it.
const UiFamilies& families() {
    static const UiFamilies f;
    return f;
}

} // namespace

void installUiControlBarApi(JSContext* ctx, JSValueConst ui, const nlohmann::json& controlBarValues) {
    // Null becomes an empty object, so that a script reading `ui.values.gap` gets undefined; on
    // null the read would throw.
    JSValue values = jsonToJs(ctx, controlBarValues.is_null() ? nlohmann::json::object() : controlBarValues);
    if (JS_IsException(values)) {
        // A failed conversion costs the script its values but not the rest of `ui`: the error is
        // cleared and freed, and an empty object takes its place.
        JS_FreeValue(ctx, JS_GetException(ctx));
        values = JS_NewObject(ctx);
    }
    // The run's values as `ui.values`, and under the bar's own name for scripts written before.
    JSValue bar = JS_NewObject(ctx);
    // The overlay leaves its object to `installOn`; this one is made by hand because it must carry
    // `values` beside the natives.
    families().controlBar.installMembers(ctx, bar);
    // JS_SetPropertyStr takes over the reference it is given, and `values` is stored twice, hence
    // the duplicate here and the original in the next call. Both names lead to one object, so a
    // script's change under one shows under the other. It holds the values passed at installation;
    // `getValues` asks the bar for the current ones.
    JS_SetPropertyStr(ctx, bar, "values", JS_DupValue(ctx, values));
    JS_SetPropertyStr(ctx, ui, "values", values);
    // This gives up the reference to `bar`, so it must come after the last use of it.
    JS_SetPropertyStr(ctx, ui, "controlBar", bar);
}

void installUiMenuPanelApi(JSContext* ctx, JSValueConst ui) {
    families().menuPanel.installMembers(ctx, ui);
}

void installUiApiMembers(JSContext* ctx, JSValueConst ui, const nlohmann::json& controlBarValues) {
    const UiFamilies& f = families();
    f.overlay.installOn(ctx, ui);
    installUiControlBarApi(ctx, ui, controlBarValues);
    f.rest.installMembers(ctx, ui);
    installUiMenuPanelApi(ctx, ui);
}

// Adds up the same four groups that `installUiApiMembers` installs: 3 for the overlay, 6 for the
// control bar, 6 for interact and events, 9 for menu and panel, 24 in all. A group installed there
// but left out here would make the count too low. The `values` properties are not natives and do
// not count.
std::size_t uiApiNativeCount() {
    const UiFamilies& f = families();
    return f.overlay.nativeCount() + f.controlBar.nativeCount() + f.rest.nativeCount() +
           f.menuPanel.nativeCount();
}

} // namespace tesk::ui

#include "ui/UiScriptApi.h"

#include "core/NativeGuard.h"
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

nlohmann::json arg(JSContext* ctx, int argc, JSValueConst* argv, int i) {
    return i < argc ? jsToJson(ctx, argv[i]) : nlohmann::json();
}

std::string textArg(JSContext* ctx, int argc, JSValueConst* argv, int i, const std::string& fallback) {
    if (i >= argc || !JS_IsString(argv[i])) return fallback;
    const nlohmann::json v = jsToJson(ctx, argv[i]);
    return v.is_string() ? v.get<std::string>() : fallback;
}

// The truth value of the argument as the script means it; true only when it is not given.
bool flagArg(JSContext* ctx, int argc, JSValueConst* argv, int i) {
    if (i >= argc) return true;
    return JS_ToBool(ctx, argv[i]) > 0;
}

// Script objects in the engine's sense: arrays and functions count.
bool objectArg(int argc, JSValueConst* argv, int i) {
    return i < argc && JS_IsObject(argv[i]);
}

JSValue reply(JSContext* ctx, const nlohmann::json& result) {
    return jsonToJs(ctx, result);
}

void addFunction(JSContext* ctx, JSValueConst obj, const char* name, JSCFunction* fn, int length) {
    JS_SetPropertyStr(ctx, obj, name, bridge::newGuardedFunction(ctx, fn, name, length));
}

// ---- ui.overlay -------------------------------------------------------------------------------

JSValue overlaySet(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guarded(ctx, [&] {
        if (argc < 2 || !JS_IsString(argv[0]) || !JS_IsObject(argv[1]))
            return JS_ThrowTypeError(ctx, "ui.overlay.set(layerId, spec) requires (string, object)");
        return reply(ctx,
                     Overlay::instance().setLayer(textArg(ctx, argc, argv, 0, ""), arg(ctx, argc, argv, 1)));
    });
}

JSValue overlayClear(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guarded(
        ctx, [&] { return reply(ctx, Overlay::instance().clearLayer(textArg(ctx, argc, argv, 0, ""))); });
}

JSValue overlayList(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return guarded(ctx, [&] { return reply(ctx, Overlay::instance().listLayers()); });
}

// ---- ui.controlBar ----------------------------------------------------------------------------

JSValue barMount(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guarded(ctx, [&] {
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
        if (argc > 0 && JS_ToFloat64(ctx, &number, argv[0]) == 0 && number > 0.0) {
            constexpr double kLimit = 18446744073709551615.0;
            afterSeq = number >= kLimit ? std::numeric_limits<std::uint64_t>::max()
                                        : static_cast<std::uint64_t>(std::trunc(number));
        } else if (argc > 0 && JS_HasException(ctx)) {
            JS_FreeValue(ctx, JS_GetException(ctx));
        }
        return reply(ctx, NotifierHub::instance().poll(afterSeq, 32));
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

void attach(JSContext* ctx, JSValueConst ui, const char* name, JSValue obj) {
    JS_SetPropertyStr(ctx, ui, name, obj);
}

} // namespace

void installUiOverlayApi(JSContext* ctx, JSValueConst ui) {
    JSValue o = JS_NewObject(ctx);
    addFunction(ctx, o, "set", overlaySet, 2);
    addFunction(ctx, o, "clear", overlayClear, 1);
    addFunction(ctx, o, "list", overlayList, 0);
    attach(ctx, ui, "overlay", o);
}

void installUiControlBarApi(JSContext* ctx, JSValueConst ui, const nlohmann::json& controlBarValues) {
    JSValue o = JS_NewObject(ctx);
    addFunction(ctx, o, "mount", barMount, 1);
    addFunction(ctx, o, "show", barShow, 1);
    addFunction(ctx, o, "setValues", barSetValues, 1);
    addFunction(ctx, o, "getValues", barGetValues, 0);
    addFunction(ctx, o, "remove", barRemove, 1);
    addFunction(ctx, o, "list", barList, 0);
    JSValue values = jsonToJs(ctx, controlBarValues.is_null() ? nlohmann::json::object() : controlBarValues);
    if (JS_IsException(values)) {
        JS_FreeValue(ctx, JS_GetException(ctx));
        values = JS_NewObject(ctx);
    }
    // The run's values as `ui.values`, and under the bar's own name for scripts written before.
    JS_SetPropertyStr(ctx, o, "values", JS_DupValue(ctx, values));
    JS_SetPropertyStr(ctx, ui, "values", values);
    attach(ctx, ui, "controlBar", o);
}

void installUiInteractApi(JSContext* ctx, JSValueConst ui) {
    JSValue o = JS_NewObject(ctx);
    addFunction(ctx, o, "begin", interactBegin, 1);
    addFunction(ctx, o, "cancel", interactCancel, 1);
    addFunction(ctx, o, "status", interactStatus, 0);
    attach(ctx, ui, "interact", o);
}

void installUiEventsApi(JSContext* ctx, JSValueConst ui) {
    JSValue o = JS_NewObject(ctx);
    addFunction(ctx, o, "configure", eventsConfigure, 1);
    addFunction(ctx, o, "getConfig", eventsGetConfig, 0);
    addFunction(ctx, o, "poll", eventsPoll, 1);
    attach(ctx, ui, "events", o);
}

void installUiMenuPanelApi(JSContext* ctx, JSValueConst ui) {
    JSValue menu = JS_NewObject(ctx);
    addFunction(ctx, menu, "register", menuRegister, 1);
    addFunction(ctx, menu, "remove", menuRemove, 1);
    addFunction(ctx, menu, "list", menuList, 0);
    attach(ctx, ui, "menu", menu);
    JSValue panel = JS_NewObject(ctx);
    addFunction(ctx, panel, "mount", panelMount, 1);
    addFunction(ctx, panel, "show", panelShow, 1);
    addFunction(ctx, panel, "setValues", panelSetValues, 1);
    addFunction(ctx, panel, "getValues", panelGetValues, 0);
    addFunction(ctx, panel, "clear", panelClear, 0);
    addFunction(ctx, panel, "info", panelInfo, 0);
    attach(ctx, ui, "panel", panel);
}

} // namespace tesk::ui

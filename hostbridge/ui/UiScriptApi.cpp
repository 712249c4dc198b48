#include "ui/UiScriptApi.h"

#include "core/JsJson.h"
#include "ui/ControlBar.h"
#include "ui/InteractiveTool.h"
#include "ui/MenuPanel.h"
#include "ui/NotifierHub.h"
#include "ui/Overlay.h"

namespace tesk::ui {
namespace {

using bridge::jsonToJs;
using bridge::jsToJson;

nlohmann::json arg(JSContext* ctx, int argc, JSValueConst* argv, int i) {
    return i < argc ? jsToJson(ctx, argv[i]) : nlohmann::json();
}

std::string textArg(JSContext* ctx, int argc, JSValueConst* argv, int i, const std::string& fallback) {
    const nlohmann::json v = arg(ctx, argc, argv, i);
    return v.is_string() ? v.get<std::string>() : fallback;
}

bool boolArg(JSContext* ctx, int argc, JSValueConst* argv, int i, bool fallback) {
    if (i >= argc || JS_IsUndefined(argv[i]) || JS_IsNull(argv[i])) return fallback;
    const int b = JS_ToBool(ctx, argv[i]);
    return b < 0 ? fallback : b != 0;
}

void addFunction(JSContext* ctx, JSValueConst obj, const char* name, JSCFunction* fn, int length) {
    JS_SetPropertyStr(ctx, obj, name, JS_NewCFunction(ctx, fn, name, length));
}

// ui.overlay.set(spec) or ui.overlay.set(layerId, spec)
JSValue overlaySet(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    nlohmann::json first = arg(ctx, argc, argv, 0);
    if (first.is_string()) {
        nlohmann::json spec = arg(ctx, argc, argv, 1);
        if (!spec.is_object()) spec = nlohmann::json::object();
        return jsonToJs(ctx, Overlay::instance().setLayer(first.get<std::string>(), spec));
    }
    if (!first.is_object()) return JS_ThrowTypeError(ctx, "ui.overlay.set(spec) requires spec object");
    const std::string id = first.value("layerId", std::string("default"));
    return jsonToJs(ctx, Overlay::instance().setLayer(id, first));
}

JSValue overlayClear(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return jsonToJs(ctx, Overlay::instance().clearLayer(textArg(ctx, argc, argv, 0, "")));
}

JSValue overlayList(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return jsonToJs(ctx, Overlay::instance().listLayers());
}

JSValue barMount(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    const nlohmann::json spec = arg(ctx, argc, argv, 0);
    if (!spec.is_object()) return JS_ThrowTypeError(ctx, "ui.controlBar.mount(spec) requires spec object");
    return jsonToJs(ctx, ControlBar::instance().mount(spec));
}

JSValue barShow(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return jsonToJs(ctx, ControlBar::instance().show(boolArg(ctx, argc, argv, 0, true)));
}

JSValue barSetValues(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    const nlohmann::json values = arg(ctx, argc, argv, 0);
    if (!values.is_object()) return JS_ThrowTypeError(ctx, "ui.controlBar.setValues(values) requires values object");
    ControlBar::instance().setValues(values);
    return jsonToJs(ctx, {{"ok", true}, {"values", ControlBar::instance().currentValues()}});
}

JSValue barGetValues(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return jsonToJs(ctx, ControlBar::instance().currentValues());
}

JSValue barRemove(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return jsonToJs(ctx, ControlBar::instance().remove(textArg(ctx, argc, argv, 0, "")));
}

JSValue barList(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return jsonToJs(ctx, ControlBar::instance().list());
}

JSValue interactBegin(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    nlohmann::json params = arg(ctx, argc, argv, 0);
    if (!params.is_object()) params = nlohmann::json::object();
    return jsonToJs(ctx, InteractiveTool::instance().begin(params));
}

JSValue interactCancel(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return jsonToJs(ctx, InteractiveTool::instance().cancel(textArg(ctx, argc, argv, 0, "cancelled")));
}

JSValue interactStatus(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return jsonToJs(ctx, InteractiveTool::instance().status());
}

// ui.events.poll({afterSeq, maxCount})
JSValue eventsPoll(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    const nlohmann::json options = arg(ctx, argc, argv, 0);
    std::uint64_t afterSeq = 0;
    std::uint64_t maxCount = 32;
    if (options.is_object()) {
        const auto a = options.find("afterSeq");
        if (a != options.end() && a->is_number() && a->get<double>() > 0) afterSeq = a->get<std::uint64_t>();
        const auto m = options.find("maxCount");
        if (m != options.end() && m->is_number() && m->get<double>() >= 0) maxCount = m->get<std::uint64_t>();
    }
    return jsonToJs(ctx, NotifierHub::instance().poll(afterSeq, maxCount));
}

JSValue menuRegister(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return jsonToJs(ctx, MenuPanel::instance().registerMenuItem(arg(ctx, argc, argv, 0)));
}

JSValue menuList(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return jsonToJs(ctx, MenuPanel::instance().listMenuItems());
}

JSValue panelMount(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    nlohmann::json params = arg(ctx, argc, argv, 0);
    if (!params.is_object()) params = nlohmann::json::object();
    return jsonToJs(ctx, MenuPanel::instance().mountPanel(params));
}

JSValue panelShow(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return jsonToJs(ctx, MenuPanel::instance().showPanel(boolArg(ctx, argc, argv, 0, true)));
}

void attach(JSContext* ctx, JSValueConst ui, const char* name, JSValue obj) { JS_SetPropertyStr(ctx, ui, name, obj); }

}  // namespace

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
    JS_SetPropertyStr(ctx, o, "values", values);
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
    addFunction(ctx, o, "poll", eventsPoll, 1);
    attach(ctx, ui, "events", o);
}

void installUiMenuPanelApi(JSContext* ctx, JSValueConst ui) {
    JSValue menu = JS_NewObject(ctx);
    addFunction(ctx, menu, "register", menuRegister, 1);
    addFunction(ctx, menu, "list", menuList, 0);
    attach(ctx, ui, "menu", menu);
    JSValue panel = JS_NewObject(ctx);
    addFunction(ctx, panel, "mount", panelMount, 1);
    addFunction(ctx, panel, "show", panelShow, 1);
    attach(ctx, ui, "panel", panel);
}

}  // namespace tesk::ui

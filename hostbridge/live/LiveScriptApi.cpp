// `doc.live`: scripts wrap the selection into live objects, change their parameters and list
// the templates. Arguments reach the component as JSON and its results come back as JSON, so
// a script sees plain objects with their keys in byte order.

#include <quickjs.h>

#include "core/ArtHandleRegistry.h"
#include "core/NativeGuard.h"
#include "core/ScriptDeadline.h"
#include "geom/AbandonableWork.h"
#include "live/LiveObjects.h"
#include "live/LiveScriptApi.h"
#include "ui/JsonHelpers.h"

namespace tesk::live {

namespace {

using nlohmann::json;

template <typename Call>
JSValue liveNative(JSContext* ctx, int argc, JSValueConst* argv, const char* usage, Call call) {
    bridge::HostSuites* suites = bridge::currentHostSuites();
    if (!suites) return JS_ThrowInternalError(ctx, "HostSuites unavailable");
    if (argc < 1 || !JS_IsObject(argv[0])) return JS_ThrowTypeError(ctx, "%s", usage);
    return bridge::guardNative(ctx, [&]() -> JSValue {
        const json arg = ui::jsValueToJson(ctx, argv[0]);
        try {
            return ui::jsonToJsValue(ctx, call(*suites, arg));
        } catch (const geom::AbandonedWorkBusy& e) {
            // A refusal the script can wait out and retry, like the other refusals: no fault.
            return JS_ThrowPlainError(ctx, "%s", e.what());
        }
    });
}

JSValue createGroup(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return liveNative(ctx, argc, argv, "doc.live.createGroup(spec) requires an object",
                      [ctx](const bridge::HostSuites& s, const json& spec) {
                          return LiveObjects::instance().createGroup(
                              s, spec, [ctx] { bridge::throwIfScriptDeadlinePassed(ctx); });
                      });
}

JSValue updateParams(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return liveNative(ctx, argc, argv, "doc.live.updateParams(params) requires an object",
                      [ctx](const bridge::HostSuites& s, const json& params) {
                          return LiveObjects::instance().updateParams(
                              s, params, [ctx] { bridge::throwIfScriptDeadlinePassed(ctx); });
                      });
}

JSValue listTemplates(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return bridge::guardNative(ctx, [&] { return ui::jsonToJsValue(ctx, LiveObjects::listTemplates()); });
}

const bridge::NativeSpec kLiveNatives[] = {
    {"createGroup", createGroup, 1},
    {"updateParams", updateParams, 1},
    {"listTemplates", listTemplates, 0},
};

} // namespace

std::span<const bridge::NativeSpec> docLiveNatives() {
    return kLiveNatives;
}

} // namespace tesk::live

#include "doc/DocApi.h"

#include "core/ArtHandleRegistry.h"
#include "core/DocumentSnapshot.h"
#include "core/JsJson.h"

#include <quickjs.h>

namespace tesk::doc {
namespace {

JSValue docGetStats(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    bridge::HostSuites* suites = bridge::currentHostSuites();
    if (!suites) return JS_ThrowInternalError(ctx, "Illustrator AIDocumentSuite unavailable");
    return bridge::jsonToJs(ctx, bridge::buildDocumentSnapshot(*suites));
}

struct NativeEntry {
    const char* name;
    JSCFunction* fn;
    int length;
};

// The core natives in registration order; the document API adds the rest of the set here.
const NativeEntry kCoreNatives[] = {
    {"getStats", docGetStats, 0},
};

}  // namespace

void installDocApi(JSContext* ctx) {
    JSValue doc = JS_NewObject(ctx);
    for (const NativeEntry& e : kCoreNatives) JS_SetPropertyStr(ctx, doc, e.name, JS_NewCFunction(ctx, e.fn, e.name, e.length));
    JSValue global = JS_GetGlobalObject(ctx);
    JS_SetPropertyStr(ctx, global, "doc", doc);
    JS_FreeValue(ctx, global);
}

}  // namespace tesk::doc

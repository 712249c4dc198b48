// Scaffold while the item natives land: each native here answers that it is not available yet
// and is removed from this file when its real module lands. The file goes once it is empty.
#include "doc/DocApiFrame.h"
#include "doc/items/ItemNatives.h"

namespace tesk::bridge {

JSValue docSpatialGroupSelected(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return throwJsError(ctx, "doc.spatialGroupSelected 尚未可用");
}

JSValue docRemoveDuplicatePaths(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return throwJsError(ctx, "doc.removeDuplicatePaths 尚未可用");
}

JSValue docCleanupDocument(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return throwJsError(ctx, "doc.cleanupDocument 尚未可用");
}

JSValue docGetPathMetrics(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return throwJsError(ctx, "doc.getPathMetrics 尚未可用");
}

JSValue docAddShape(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return throwJsError(ctx, "doc.addShape 尚未可用");
}

JSValue docReadPaths(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return throwJsError(ctx, "doc.readPaths 尚未可用");
}

JSValue docSetPathSegments(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return throwJsError(ctx, "doc.setPathSegments 尚未可用");
}

JSValue docDrawPaths(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return throwJsError(ctx, "doc.drawPaths 尚未可用");
}

} // namespace tesk::bridge

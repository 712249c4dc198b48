// Scaffold while the item natives land: each native here answers that it is not available yet
// and is removed from this file when its real module lands. The file goes once it is empty.
#include "doc/DocApiFrame.h"
#include "doc/items/ItemNatives.h"

namespace tesk::bridge {

// Gives the script calls on document items a native function to reach before their real code
// exists. Each function passes a message with its own script-side name to throwJsError and returns
// the result, touching no document state. The parameters after the context are unnamed because no
// arguments are read, so a call with wrong arguments gets the same answer as a correct one.
JSValue docQueryItems(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return throwJsError(ctx, "doc.queryItems 尚未可用");
}

// A real docSelectByIds with this signature must replace this one in the same change: two ordinary
// definitions of one function in the namespace break the link. That holds for each function here.
JSValue docSelectByIds(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return throwJsError(ctx, "doc.selectByIds 尚未可用");
}

JSValue docDeleteByIds(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return throwJsError(ctx, "doc.deleteByIds 尚未可用");
}

JSValue docTransformItems(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return throwJsError(ctx, "doc.transformItems 尚未可用");
}

JSValue docSetItemProps(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return throwJsError(ctx, "doc.setItemProps 尚未可用");
}

JSValue docSetItemStyle(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return throwJsError(ctx, "doc.setItemStyle 尚未可用");
}

JSValue docGroupByIds(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return throwJsError(ctx, "doc.groupByIds 尚未可用");
}

JSValue docScanColors(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return throwJsError(ctx, "doc.scanColors 尚未可用");
}

JSValue docConvertRichBlackToSingleBlack(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return throwJsError(ctx, "doc.convertRichBlackToSingleBlack 尚未可用");
}

JSValue docReplaceColor(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return throwJsError(ctx, "doc.replaceColor 尚未可用");
}

JSValue docBatchNormalizeStrokes(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return throwJsError(ctx, "doc.batchNormalizeStrokes 尚未可用");
}

JSValue docMakeClipMask(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return throwJsError(ctx, "doc.makeClipMask 尚未可用");
}

JSValue docReleaseClipMasks(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return throwJsError(ctx, "doc.releaseClipMasks 尚未可用");
}

} // namespace tesk::bridge

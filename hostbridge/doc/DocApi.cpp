#include "doc/DocApi.h"

#include "doc/DocApiFrame.h"
#include "doc/DocNatives.h"

namespace tesk::doc {
namespace {

using namespace tesk::bridge;

struct NativeEntry {
    const char* name;
    JSCFunction* fn;
    int length;
};

// The core natives in registration order; `length` is what scripts see as the function's length.
const NativeEntry kCoreNatives[] = {
    {"count", docCount, 0},
    {"getStats", docGetStats, 0},
    {"listLayers", docListLayers, 0},
    {"getSelectionBounds", docGetSelectionBounds, 0},
    {"getSelectionItems", docGetSelectionItems, 0},
    {"selectByQuery", docSelectByQuery, 1},
    {"clearSelection", docClearSelection, 0},
    {"deleteSelected", docDeleteSelected, 0},
    {"scaleSelected", docScaleSelected, 1},
    {"transformSelected", docTransformSelected, 1},
    {"cloneSelectedGrid", docCloneSelectedGrid, 4},
    {"alignSelected", docAlignSelected, 1},
    {"groupSelected", docGroupSelected, 0},
    {"ungroupSelected", docUngroupSelected, 1},
    {"listSpotColors", docListSpotColors, 0},
    {"replaceSpotColor", docReplaceSpotColor, 2},
    {"setSelectedColor", docSetSelectedColor, 1},
    {"outlineTextSelected", docOutlineTextSelected, 0},
    {"addDieCutOffset", docAddDieCutOffset, 4},
    {"addRectBorder", docAddRectBorder, 2},
    {"addPath", docAddPath, 2},
    {"removeEmptyLayers", docRemoveEmptyLayers, 0},
    {"getArtboards", docGetArtboards, 0},
    {"fitArtboardToSelection", docFitArtboardToSelection, 1},
    {"addArtboard", docAddArtboard, 5},
};

} // namespace

DocApiExtensions& docApiExtensions() {
    static DocApiExtensions extensions;
    return extensions;
}

void installDocApi(JSContext* ctx) {
    JSValue doc = JS_NewObject(ctx);
    for (const NativeEntry& e : kCoreNatives)
        addNative(ctx, doc, e.name, e.fn, e.length);
    const DocApiExtensions& ext = docApiExtensions();
    for (DocSubInstaller install :
         {ext.installTextApi, ext.installDocItemApi, ext.installDocViewApi, ext.installDocLiveApi})
        if (install) install(ctx, doc);
    installStructureApi(ctx, doc);
    JSValue global = JS_GetGlobalObject(ctx);
    JS_SetPropertyStr(ctx, global, "doc", doc);
    JS_FreeValue(ctx, global);
}

} // namespace tesk::doc

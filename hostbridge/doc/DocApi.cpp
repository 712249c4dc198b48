/*
 * Assembles the table of natives behind the script's `doc` object and puts it on a context's
 * global object. The core natives are listed here, and the text, item, structure, view and live
 * sets come from functions defined elsewhere. Installing and counting both go through one table
 * built on first use, so the count is taken from the same table that scripts are given.
 */
#include "doc/DocApi.h"

#include "doc/DocApiFrame.h"
#include "doc/DocNatives.h"
#include "live/LiveScriptApi.h"
#include "ui/DocView.h"

namespace tesk::doc {
namespace {

using namespace tesk::bridge;

// The core natives in registration order; `length` is what scripts see as the function's length.
const NativeSpec kCoreNatives[] = {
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

// Every set of `doc`, in the order scripts list them; `view` and `live` are objects of their own.
const NativeNamespace& docNamespace() {
    // Built by whichever function below is called first, then shared. `view` and `live` are static
    // too: they outlive the lambda, and because they are finished before `ns`, they are also
    // destroyed after it.
    static const NativeNamespace ns = [] {
        static NativeNamespace view("view");
        view.add(ui::docViewNatives());
        static NativeNamespace live("live");
        live.add(live::docLiveNatives());
        NativeNamespace d("doc");
        d.add(kCoreNatives).add(textNatives()).add(itemNatives()).add(view).add(live).add(structureNatives());
        return d;
    }();
    return ns;
}

} // namespace

void installDocApi(JSContext* ctx) {
    JSValue global = JS_GetGlobalObject(ctx);
    docNamespace().installOn(ctx, global);
    // JS_GetGlobalObject returns an owned reference, so it is released here or the global object
    // would leak.
    JS_FreeValue(ctx, global);
}

std::size_t docApiNativeCount() {
    return docNamespace().nativeCount();
}

} // namespace tesk::doc

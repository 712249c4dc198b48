/*
 * Declares the natives of `doc` in one common shape, so that registration tables can refer to them
 * without knowing the modules behind them. Those from docCount to docAddArtboard fill the core
 * table in DocApi.cpp. Those from docInspectTree onwards are not in that table, so adding a
 * declaration here does not by itself make a native visible to scripts.
 */
#pragma once
// The natives of the `doc` object this folder provides, one group per module file.

#include <quickjs.h>

namespace tesk::bridge {

// Keeps the signatures in step with the function type the engine calls. `thisVal` and `argv` are
// borrowed, so a native must not free them, while the value it returns passes to the caller. The
// macro is undefined at the end to keep it out of including files.
#define TESK_DOC_NATIVE(name) JSValue name(JSContext* ctx, JSValueConst thisVal, int argc, JSValueConst* argv)

// SelectionQueries.cpp
TESK_DOC_NATIVE(docCount);
TESK_DOC_NATIVE(docGetStats);
TESK_DOC_NATIVE(docListLayers);
TESK_DOC_NATIVE(docGetSelectionBounds);
TESK_DOC_NATIVE(docGetSelectionItems);
TESK_DOC_NATIVE(docSelectByQuery);
TESK_DOC_NATIVE(docClearSelection);
TESK_DOC_NATIVE(docDeleteSelected);

// SelectionTransforms.cpp
TESK_DOC_NATIVE(docScaleSelected);
TESK_DOC_NATIVE(docTransformSelected);
TESK_DOC_NATIVE(docCloneSelectedGrid);
TESK_DOC_NATIVE(docAlignSelected);
TESK_DOC_NATIVE(docGroupSelected);
TESK_DOC_NATIVE(docUngroupSelected);

// SpotColors.cpp
TESK_DOC_NATIVE(docListSpotColors);
TESK_DOC_NATIVE(docReplaceSpotColor);
TESK_DOC_NATIVE(docSetSelectedColor);
TESK_DOC_NATIVE(docOutlineTextSelected);

// DieCut.cpp
TESK_DOC_NATIVE(docAddDieCutOffset);
TESK_DOC_NATIVE(docAddRectBorder);

// PathsLayersArtboards.cpp
TESK_DOC_NATIVE(docAddPath);
TESK_DOC_NATIVE(docRemoveEmptyLayers);
TESK_DOC_NATIVE(docGetArtboards);
TESK_DOC_NATIVE(docFitArtboardToSelection);
TESK_DOC_NATIVE(docAddArtboard);

// StructureTree.cpp
TESK_DOC_NATIVE(docInspectTree);
// SelectionAnalysis.cpp
TESK_DOC_NATIVE(docAnalyzeSelection);
// InsertClipDuplicate.cpp
TESK_DOC_NATIVE(docInsertRelative);
TESK_DOC_NATIVE(docCreateClipGroup);
TESK_DOC_NATIVE(docDuplicateItems);
// MirrorBleed.cpp
TESK_DOC_NATIVE(docAddMirrorBleed);
// Gradients.cpp
TESK_DOC_NATIVE(docReadGradient);
TESK_DOC_NATIVE(docSetItemGradient);
// Pathfinder.cpp
TESK_DOC_NATIVE(docApplyPathfinder);

#undef TESK_DOC_NATIVE

} // namespace tesk::bridge

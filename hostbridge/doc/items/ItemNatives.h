#pragma once
// The item, artboard and export natives of `doc`, one group per module file.

#include <quickjs.h>

namespace tesk::bridge {

#define TESK_ITEM_NATIVE(name)                                                                               \
    JSValue name(JSContext* ctx, JSValueConst thisVal, int argc, JSValueConst* argv)

TESK_ITEM_NATIVE(docQueryItems);                    // ItemQueries.cpp
TESK_ITEM_NATIVE(docSelectByIds);                   // ItemHandles.cpp
TESK_ITEM_NATIVE(docDeleteByIds);                   // ItemHandles.cpp
TESK_ITEM_NATIVE(docTransformItems);                // ItemHandles.cpp
TESK_ITEM_NATIVE(docSetItemProps);                  // ItemProps.cpp
TESK_ITEM_NATIVE(docSetItemStyle);                  // ItemProps.cpp
TESK_ITEM_NATIVE(docGroupByIds);                    // ItemHandles.cpp
TESK_ITEM_NATIVE(docScanColors);                    // ColorAudit.cpp
TESK_ITEM_NATIVE(docConvertRichBlackToSingleBlack); // ColorAudit.cpp
TESK_ITEM_NATIVE(docReplaceColor);                  // ColorAudit.cpp
TESK_ITEM_NATIVE(docBatchNormalizeStrokes);         // ColorAudit.cpp
TESK_ITEM_NATIVE(docSpatialGroupSelected);          // PathCleanup.cpp
TESK_ITEM_NATIVE(docRemoveDuplicatePaths);          // PathCleanup.cpp
TESK_ITEM_NATIVE(docCleanupDocument);               // PathCleanup.cpp
TESK_ITEM_NATIVE(docGetPathMetrics);                // PathCleanup.cpp
TESK_ITEM_NATIVE(docAddShape);                      // PathEditing.cpp
TESK_ITEM_NATIVE(docMakeClipMask);                  // ClipMasks.cpp
TESK_ITEM_NATIVE(docReleaseClipMasks);              // ClipMasks.cpp
TESK_ITEM_NATIVE(docReadPaths);                     // PathEditing.cpp
TESK_ITEM_NATIVE(docSetPathSegments);               // PathEditing.cpp
TESK_ITEM_NATIVE(docDrawPaths);                     // PathEditing.cpp
TESK_ITEM_NATIVE(docListImages);                    // Images.cpp
TESK_ITEM_NATIVE(docEmbedImages);                   // Images.cpp
TESK_ITEM_NATIVE(docPlaceImage);                    // Images.cpp
TESK_ITEM_NATIVE(docManageArtboards);               // Artboards.cpp
TESK_ITEM_NATIVE(docExportArtboards);               // ArtboardExport.cpp
TESK_ITEM_NATIVE(docExportItems);                   // ItemExport.cpp

#undef TESK_ITEM_NATIVE

} // namespace tesk::bridge

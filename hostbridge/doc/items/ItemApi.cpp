// The item, artboard and export natives of `doc`, in their fixed order and with their
// declared lengths.
#include "doc/DocApi.h"
#include "doc/items/ItemNatives.h"

namespace tesk::doc {
namespace {

using namespace tesk::bridge;

// Pairs each script-facing name with the native that implements it and the argument count declared
// for it. itemNatives exposes the whole table as one span, in the order written here. The declared
// count does not enforce anything: groupByIds declares 2 but accepts the ID array alone, because
// docGroupByIds tests argc itself.
const NativeSpec kItemNatives[] = {
    {"queryItems", docQueryItems, 1},
    {"selectByIds", docSelectByIds, 1},
    {"deleteByIds", docDeleteByIds, 1},
    {"transformItems", docTransformItems, 1},
    {"setItemProps", docSetItemProps, 2},
    {"setItemStyle", docSetItemStyle, 2},
    {"groupByIds", docGroupByIds, 2},
    {"scanColors", docScanColors, 1},
    {"convertRichBlackToSingleBlack", docConvertRichBlackToSingleBlack, 1},
    {"replaceColor", docReplaceColor, 1},
    {"batchNormalizeStrokes", docBatchNormalizeStrokes, 1},
    {"spatialGroupSelected", docSpatialGroupSelected, 1},
    {"removeDuplicatePaths", docRemoveDuplicatePaths, 1},
    {"cleanupDocument", docCleanupDocument, 1},
    {"getPathMetrics", docGetPathMetrics, 1},
    {"addShape", docAddShape, 2},
    {"makeClipMask", docMakeClipMask, 1},
    {"releaseClipMasks", docReleaseClipMasks, 1},
    {"readPaths", docReadPaths, 1},
    {"setPathSegments", docSetPathSegments, 3},
    {"drawPaths", docDrawPaths, 2},
    {"listImages", docListImages, 1},
    {"embedImages", docEmbedImages, 1},
    {"placeImage", docPlaceImage, 2},
    {"manageArtboards", docManageArtboards, 2},
    {"exportArtboards", docExportArtboards, 1},
    {"exportItems", docExportItems, 1},
};

} // namespace

// The span views a constant array with static lifetime, so it stays valid after the call. Its
// length comes from the array type, so a new row needs no separate count.
std::span<const NativeSpec> itemNatives() {
    return kItemNatives;
}

} // namespace tesk::doc

// The text and font natives of `doc`, in their fixed order and with their declared lengths.
#include "doc/DocApi.h"
#include "doc/text/TextNatives.h"

namespace tesk::doc {
namespace {

using namespace tesk::bridge;

const NativeSpec kTextNatives[] = {
    {"menuCommand", docMenuCommand, 1},
    {"addText", docAddText, 4},
    {"addAreaText", docAddAreaText, 5},
    {"listTexts", docListTexts, 1},
    {"setText", docSetText, 2},
    {"setTextStyle", docSetTextStyle, 2},
    {"findReplaceText", docFindReplaceText, 3},
    {"exportFile", docExportFile, 3},
    {"capturePreviewPng", docCapturePreviewPng, 1},
    {"setLayerState", docSetLayerState, 2},
    {"deleteLayer", docDeleteLayer, 2},
    {"listFonts", docListFonts, 1},
    {"arrangeSelected", docArrangeSelected, 1},
};

} // namespace

std::span<const NativeSpec> textNatives() {
    return kTextNatives;
}

} // namespace tesk::doc

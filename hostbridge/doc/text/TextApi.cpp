// Puts the text and font natives on `doc`, in their fixed order and with their declared lengths.
#include "doc/DocApi.h"
#include "doc/DocApiFrame.h"
#include "doc/text/TextNatives.h"

namespace tesk::doc {
namespace {

using namespace tesk::bridge;

struct TextNative {
    const char* name;
    JSCFunction* fn;
    int length;
};

const TextNative kTextNatives[] = {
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

void installTextApi(JSContext* ctx, JSValueConst doc) {
    for (const TextNative& n : kTextNatives)
        addNative(ctx, doc, n.name, n.fn, n.length);
}

// Registered when the plug-in's code is loaded, before any script runs.
const bool kRegistered = [] {
    docApiExtensions().installTextApi = &installTextApi;
    return true;
}();

} // namespace
} // namespace tesk::doc

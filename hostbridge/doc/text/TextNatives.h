#pragma once
// The natives of subsystem text and fonts, one group per module file.

#include <quickjs.h>

#include <string>

namespace tesk::bridge {

#define TESK_TEXT_NATIVE(name)                                                                               \
    JSValue name(JSContext* ctx, JSValueConst thisVal, int argc, JSValueConst* argv)

TESK_TEXT_NATIVE(docMenuCommand);       // MenuCommand.cpp
TESK_TEXT_NATIVE(docAddText);           // TextFrames.cpp
TESK_TEXT_NATIVE(docAddAreaText);       // TextFrames.cpp
TESK_TEXT_NATIVE(docListTexts);         // TextListing.cpp
TESK_TEXT_NATIVE(docSetText);           // TextRewrite.cpp
TESK_TEXT_NATIVE(docSetTextStyle);      // TextStyle.cpp
TESK_TEXT_NATIVE(docFindReplaceText);   // FindReplace.cpp
TESK_TEXT_NATIVE(docExportFile);        // ExportFile.cpp
TESK_TEXT_NATIVE(docCapturePreviewPng); // PreviewCapture.cpp
TESK_TEXT_NATIVE(docSetLayerState);     // LayersAndOrder.cpp
TESK_TEXT_NATIVE(docDeleteLayer);       // LayersAndOrder.cpp
TESK_TEXT_NATIVE(docListFonts);         // FontList.cpp
TESK_TEXT_NATIVE(docArrangeSelected);   // LayersAndOrder.cpp

#undef TESK_TEXT_NATIVE

JSValue createTextFrame(JSContext* ctx, const std::string& text, double xMm, double yMm, bool area,
                        double widthMm, JSValueConst opts);

} // namespace tesk::bridge

#pragma once
// `doc.view`, the script natives over the first view of the current document.
#include <quickjs.h>

#include <tesk/sdk/sdk.h>

#include <span>

#include "core/NativeTable.h"

namespace tesk::bridge {
class HostSuites;
}

namespace tesk::ui {

// The view every `doc.view` native works on.
struct ViewTarget {
    bridge::HostSuites* suites = nullptr;
    const sdk::DocumentViewSuite* suite = nullptr;
    sdk::DocumentViewHandle view = nullptr;
};

// The first view of the current document through the run's suites; otherwise throws the
// native's no-view text and returns false.
bool findView(JSContext* ctx, const char* noViewText, ViewTarget* out);

// The natives of `doc.view`, in the order scripts list them.
std::span<const bridge::NativeSpec> docViewNatives();

// The plate, capture and pixel natives (DocViewPlates.cpp).
JSValue viewListPlates(JSContext* ctx, JSValueConst self, int argc, JSValueConst* argv);
JSValue viewSetPlateState(JSContext* ctx, JSValueConst self, int argc, JSValueConst* argv);
JSValue viewSoloPlate(JSContext* ctx, JSValueConst self, int argc, JSValueConst* argv);
JSValue viewCaptureViewport(JSContext* ctx, JSValueConst self, int argc, JSValueConst* argv);
JSValue viewSamplePixel(JSContext* ctx, JSValueConst self, int argc, JSValueConst* argv);

} // namespace tesk::ui

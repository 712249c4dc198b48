#pragma once
#include <quickjs.h>

namespace tesk::doc {

// Builds the global `doc` on a fresh script context: the core natives, then the text, item,
// view, live-object and structure sets.
void installDocApi(JSContext* ctx);

// Adds natives to the `doc` object under construction.
using DocSubInstaller = void (*)(JSContext* ctx, JSValueConst doc);

// The sets of the text, item, view and live-object subsystems, registered by them (at start-up
// or static initialisation) and called by installDocApi in this order when present.
struct DocApiExtensions {
    DocSubInstaller installTextApi = nullptr;
    DocSubInstaller installDocItemApi = nullptr;
    DocSubInstaller installDocViewApi = nullptr;
    DocSubInstaller installDocLiveApi = nullptr;
};
DocApiExtensions& docApiExtensions();

// The structure set (tree inspection, analysis, insertion, clip groups, duplication, mirror
// bleed, gradients, pathfinder), installed last.
void installStructureApi(JSContext* ctx, JSValueConst doc);

} // namespace tesk::doc

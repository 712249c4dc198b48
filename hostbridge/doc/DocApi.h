#pragma once
struct JSContext;

namespace tesk::doc {

/// Builds the global `doc` on a fresh script context: the core natives, then the text, item,
/// view, live-object and structure sets.
void installDocApi(JSContext* ctx);

}  // namespace tesk::doc

#pragma once
#include <quickjs.h>

#include <cstddef>
#include <span>

#include "core/NativeTable.h"

namespace tesk::doc {

// Builds the global `doc` on a fresh script context: the core natives, then the text, item,
// view, live-object and structure sets, each member made when a script first reads it.
void installDocApi(JSContext* ctx);

// The natives of `doc` and of the objects under it, as the manifest counts them.
std::size_t docApiNativeCount();

// The sets `doc` is made of, each defined beside its natives and listed in DocApi.cpp.
std::span<const bridge::NativeSpec> textNatives();      // text/TextApi.cpp
std::span<const bridge::NativeSpec> itemNatives();      // items/ItemApi.cpp
std::span<const bridge::NativeSpec> structureNatives(); // StructureApi.cpp

} // namespace tesk::doc

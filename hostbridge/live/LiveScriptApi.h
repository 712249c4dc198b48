#pragma once
// `doc.live`: the script natives over parametric live objects.
#include <span>

#include "core/NativeTable.h"

namespace tesk::live {

// The natives of `doc.live`, in the order scripts list them.
std::span<const bridge::NativeSpec> docLiveNatives();

} // namespace tesk::live

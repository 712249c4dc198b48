#pragma once
// Keeping opacity masks intact when objects are copied or transformed. Natives of other `doc`
// modules (item transforms, live objects) rely on these two contracts as well.

#include "doc/DocSuites.h"

namespace tesk::bridge {

// Transform option bits for copies: objects, fill gradients, fill and stroke patterns, stroke
// widths and children, without the linked-mask bit (masks are moved by transformArtWithMasks).
inline constexpr std::int32_t kCopyTransformFlags = 95;

// After `copy` was duplicated from `source`, gives it (and its descendants, pairwise) masks of
// its own like the source's.
void copyOpacityMasks(const HostSuites* s, ArtHandle source, ArtHandle copy, int depth);

// Applies the matrix to the object and, exactly once each, to the art of every opacity mask on
// it and its descendants, leaving every link as it was. False when the object itself was not
// transformed (also for a layer's own group, which is never transformed); its masks then stay
// where they are too.
bool transformArtWithMasks(const HostSuites* s, ArtHandle art, const sdk::RealMatrix& matrix,
                           double lineScale, std::int32_t options, int depth);

} // namespace tesk::bridge

#pragma once
// Shared walks over Illustrator's art tree: type names, visibility, clipping, clip-aware bounds,
// the paths and the selection of the document, the top-level objects of the layers. Every
// function takes the request's suites, keeps no state and never throws; a missing suite or a
// failing query gives the neutral answer (false, null, an empty or shorter list).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/SdkTypes.h"

namespace tesk::bridge {

class HostSuites;

using ArtList = std::vector<ArtHandle>;
using LayerList = std::vector<sdk::LayerHandle>;

inline constexpr int kMaxBoundsDepth = 24;
inline constexpr int kMaxAncestorWalk = 64;
inline constexpr std::size_t kMaxLayers = 4096;

const char* artTypeName(std::int16_t type);
bool isHiddenOrGuide(const HostSuites& suites, ArtHandle art);
ArtHandle findClipMask(const HostSuites& suites, ArtHandle art);
bool getClipAwareBounds(const HostSuites& suites, ArtHandle art, Rect* out, int depth);
ArtList getAllPathArt(const HostSuites& suites);
// Every object of the document of this type, as the host lists them (one call).
ArtList getAllArtOfType(const HostSuites& suites, std::int16_t type);
ArtList getSelectedArt(const HostSuites& suites);
void collectLayerArt(const HostSuites& suites, bool includeHidden, bool includeLocked,
                     const std::string& layerTitle, ArtList& out);
// The same objects one by one, in the same order, until `visit` answers false: a caller that
// needs only the first few does not walk a large document to the end.
void forEachLayerArt(const HostSuites& suites, bool includeHidden, bool includeLocked,
                     const std::string& layerTitle, const std::function<bool(ArtHandle)>& visit);
// Appends every layer of the document; whether the host named them all.
bool listAllLayers(const HostSuites& suites, LayerList& out);
bool isLayerGroupArt(const HostSuites& suites, ArtHandle art);
// The layer whose group this art is (a sublayer met in a walk of its parent's art), or null when
// the art is no layer's group.
sdk::LayerHandle sublayerOfArt(const HostSuites& suites, ArtHandle art);
ArtList reduceToTopLevel(const HostSuites& suites, const ArtList& list);
std::string documentDisplayName(const HostSuites& suites);

// The object's own name as UTF-8, "" when it carries the host's default name or cannot be read.
std::string artName(const HostSuites& suites, ArtHandle art);
// The layer's title as UTF-8; false when it cannot be read.
bool layerTitle(const HostSuites& suites, sdk::LayerHandle layer, std::string& out);

} // namespace tesk::bridge

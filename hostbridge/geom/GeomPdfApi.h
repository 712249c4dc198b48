#pragma once
#include <cstddef>

struct JSContext;

namespace tesk::geom {

// Installs the script globals `geom` (polygon booleans, offsets, Bezier fitting, path division,
// measurement) and `pdf` on a freshly created context. Nothing here touches the document, so
// the script host installs both whether or not a document is open.
void installGeomPdfApi(JSContext* ctx);

// The natives of both, as the manifest counts them.
std::size_t geomPdfNativeCount();

} // namespace tesk::geom

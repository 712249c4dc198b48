#pragma once
#include <cstddef>
#include <filesystem>
#include <string>

struct JSContext;

namespace tesk::geom {

// Installs the script globals `geom` (polygon booleans, offsets, Bezier fitting, path division,
// measurement) and `pdf` on a freshly created context. Nothing here touches the document, so
// the script host installs both whether or not a document is open.
//
// `locate` turns the path a script gives `pdf.inspect` into the file to read, the way the
// plug-in's exports find their files; without one the path is read as it is written.
using PdfFileLocator = std::filesystem::path (*)(const std::string& utf8Path);
void installGeomPdfApi(JSContext* ctx, PdfFileLocator locate = nullptr);

// The natives of both, as the manifest counts them.
std::size_t geomPdfNativeCount();

} // namespace tesk::geom

#pragma once
// Opening a PDF file as Illustrator opens one: the first page becomes a document with one
// artboard (the page's media box) and one layer holding the page's vector art in drawing order,
// paths with their fills and strokes, and point texts with their fonts, sizes, tracking and
// colours. What the importer does not understand (images, shadings, clipping, transparency,
// colour spaces other than the device ones, Type 3 fonts, a damaged file) is refused as a whole
// with a Chinese message, never half imported.

#include <memory>
#include <string>

#include "tesk/sim/Document.h"

namespace tesk::sim {

// Throws std::runtime_error with the message for the user when the file cannot be imported.
std::unique_ptr<Document> documentFromPdf(const std::string& path);

} // namespace tesk::sim

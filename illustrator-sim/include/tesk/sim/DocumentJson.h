#pragma once
// The JSON form of a document (the format is described in illustrator-sim/README.md): read to
// build a document, written to read one back in tests. Writing adds what only the host knows
// (ids, derived attributes, bounds, the undo history); reading ignores those keys.

#include <memory>
#include <nlohmann/json.hpp>

#include "tesk/sim/Document.h"

namespace tesk::sim {

// Throws std::runtime_error naming the offending key for a description it cannot read.
std::unique_ptr<Document> documentFromJson(const nlohmann::json& description);
nlohmann::json documentToJson(const Document& doc);
// One art object (and its descendants) as JSON.
nlohmann::json artToJson(const Document& doc, Id art);
// Adds art described in JSON at `paintOrder` relative to `reference` (a container for the
// inside orders); returns its id. Fixture changes: not journaled unless a transaction is open.
Id addArtFromJson(Document& doc, const nlohmann::json& description, std::int16_t paintOrder, Id reference);

} // namespace tesk::sim

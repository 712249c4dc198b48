#pragma once
#include <string>

namespace tesk::bridge {

class HostSuites;

// A fingerprint of what the current document holds, the selection left out: its artboards
// (places and names), its layers and every object in them (type, name, visibility and lock,
// opacity and blending mode, bounds, a path's anchors and paint, a text frame's characters and
// their paint). Two reads differ when a step in between changed any of these; selecting alone
// changes nothing. Walks the whole document, so it is read only for a request that asks for it
// (`contentSignature` true), the ones an undo is later checked against. Empty without a document.
std::string documentContentSignature(const HostSuites& suites);

} // namespace tesk::bridge

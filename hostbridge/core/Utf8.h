#pragma once
#include <string>
#include <string_view>

namespace tesk::bridge {

// Returns the text with every ill-formed UTF-8 sequence (lone surrogates from script strings,
// stray bytes) replaced by U+FFFD. Replies are serialised strictly, so one bad byte from a
// script would otherwise make the whole reply unsendable.
std::string toValidUtf8(std::string_view text);

// The engine's JSON.stringify writes a lone surrogate as a \uXXXX escape, which a strict JSON
// reader refuses, losing the whole value for one emoji cut in half by a script's slice; each
// such escape becomes \ufffd, the rest of the JSON text stays as it is.
std::string withoutLoneSurrogateEscapes(std::string_view json);

} // namespace tesk::bridge

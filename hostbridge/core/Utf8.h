#pragma once
#include <string>
#include <string_view>

namespace tesk::bridge {

// Returns the text with every ill-formed UTF-8 sequence (lone surrogates from script strings,
// stray bytes) replaced by U+FFFD. Replies are serialised strictly, so one bad byte from a
// script would otherwise make the whole reply unsendable.
std::string toValidUtf8(std::string_view text);

} // namespace tesk::bridge

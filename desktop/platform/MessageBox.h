#pragma once
// The error box shown when the user interface could not start at all.

#include <string>

namespace tesk::platform {

// A modal error box without owner window, kept above other windows. Blocks until dismissed.
// Where no screen can show it (an off-screen platform) the text goes to standard error instead.
void showStartupErrorBox(const std::string& title, const std::string& text);

} // namespace tesk::platform

#pragma once
// Whether the plug-in's pipe is there to be connected to, asked before the watchdog or a host
// call starts the (blocking) connect step, so that the common case of no Illustrator costs the
// GUI thread nothing.

#include <string>

namespace tesk::desktop {

// True when an instance of the pipe is free now (waiting at most 1 ms). It does not open the
// pipe where the platform can tell without doing so.
bool probeHostPipeInstance(const std::string& pipeName);

} // namespace tesk::desktop

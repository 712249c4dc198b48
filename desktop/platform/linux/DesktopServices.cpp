// Linux has no foreground hook or window-less global hotkey that reaches other programs'
// windows the way the tracker needs, so the tracker runs on the in-process desktop, which only
// tests (and nothing else) populate: no host is ever reported that was not there.

#include "platform/FakeDesktop.h"

namespace tesk::platform {

WindowSystem& systemWindowSystem() { return processFakeDesktop(); }
GlobalHotkeys& systemGlobalHotkeys() { return processFakeDesktop(); }

}  // namespace tesk::platform

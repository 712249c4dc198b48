#pragma once
// The Win32 window, control and menu calls of the plug-in's native widgets (the control bar and
// the side panel). The widget code is written once against these names: on Windows they are
// user32 and comctl32 themselves; elsewhere linux/Win32Lite.h implements exactly the subset the
// widgets use over the simulated host's window system, and a call outside it does not build.
#include <string>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// commctrl.h needs the types of windows.h first.
#include <commctrl.h>
#else
#include "platform/linux/Win32Lite.h"
#endif

namespace tesk::bridge::platform {

// UTF-8 <-> the platform's wide text (UTF-16 on Windows); empty for empty or bad input.
std::wstring utf8ToWide(const std::string& text);
std::string wideToUtf8(const std::wstring& text);

// The module instance that owns the plug-in's window classes.
HINSTANCE pluginInstance();

} // namespace tesk::bridge::platform

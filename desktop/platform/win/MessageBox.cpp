/*
 * Shows a topmost error box without an owner window and blocks until the user closes it.
 */
#include "platform/MessageBox.h"

#ifdef _WIN32
#include "platform/win/WideText.h"

#include <windows.h>

namespace tesk::platform {

void showStartupErrorBox(const std::string& title, const std::string& text) {
    MessageBoxW(nullptr, win_impl::widen(text).c_str(), win_impl::widen(title).c_str(),
                MB_OK | MB_ICONERROR | MB_TOPMOST);
}

} // namespace tesk::platform
#endif

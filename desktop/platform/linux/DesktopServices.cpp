// The tracker's window system and hotkeys on Linux. No desktop lets a program watch other
// programs' foreground windows the way the tracker needs, so the tracker runs on the in-process
// desktop, which only tests populate: no host is ever reported that was not there. Global
// hotkeys are real key grabs on an X11 display; elsewhere (off-screen, Wayland) they are kept
// by the in-process desktop's keyboard.

#include <QGuiApplication>

#include "platform/FakeDesktop.h"
#include "platform/linux/X11Hotkeys.h"

namespace tesk::platform {

WindowSystem& systemWindowSystem() { return processFakeDesktop(); }

GlobalHotkeys& systemGlobalHotkeys() {
  static GlobalHotkeys* chosen = []() -> GlobalHotkeys* {
    if (auto* app = qGuiApp) {
      if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>()) {
        if (x11->connection() != nullptr) {
          static linux_impl::X11GlobalHotkeys hotkeys(x11->connection());
          return &hotkeys;
        }
      }
    }
    return &processFakeDesktop();
  }();
  return *chosen;
}

}  // namespace tesk::platform

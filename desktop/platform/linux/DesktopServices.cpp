// The tracker's window system and hotkeys on Linux. No desktop lets a program watch other
// programs' foreground windows the way the tracker needs, so the tracker runs on the in-process
// desktop, which only tests populate: no host is ever reported that was not there. Global
// hotkeys are real key grabs on an X11 display; elsewhere (off-screen, Wayland, Xwayland)
// nothing can deliver a press from every program, so every registration is refused.

#include <QGuiApplication>

#include <memory>

#include "platform/FakeDesktop.h"
#include "platform/UnavailableHotkeys.h"
#include "platform/linux/X11Hotkeys.h"

namespace tesk::platform {

WindowSystem& systemWindowSystem() {
    return processFakeDesktop();
}

GlobalHotkeys& systemGlobalHotkeys() {
    // Follows the application's current connection: a process that makes a second application
    // object (tests) must not keep grabbing on the first one's closed connection.
    static std::unique_ptr<linux_impl::X11GlobalHotkeys> x11;
    xcb_connection_t* connection = nullptr;
    if (auto* app = qGuiApp) {
        if (auto* native = app->nativeInterface<QNativeInterface::QX11Application>())
            connection = native->connection();
    }
    // An Xwayland server only sees the keys typed into its own X clients, never those of the
    // Wayland desktop: a grab there would look registered but stay silent in every other program.
    if (connection != nullptr && linux_impl::X11GlobalHotkeys::serverIsXwayland(connection))
        connection = nullptr;
    if (connection == nullptr) {
        static UnavailableHotkeys unavailable;
        return unavailable;
    }
    if (!x11 || x11->connection() != connection)
        x11 = std::make_unique<linux_impl::X11GlobalHotkeys>(connection);
    return *x11;
}

} // namespace tesk::platform

// The process of the tests that draw through a hardware scene graph: a private X server on a
// free display (Mesa draws OpenGL in software there), Qt's xcb platform on it and the OpenGL
// scene graph on the threaded render loop, as the program draws on Windows with Direct3D. The
// tests check that the window really draws that way; nothing here falls back to the offscreen
// platform.

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "PlatformTestSupport.h"

int main(int argc, char** argv) {
    // Ends with the test, even one that crashed.
    const tesk::testing::PrivateXServer server =
        tesk::testing::startPrivateXServer("1600x1200x24", {"+extension", "GLX"});
    if (server.display.empty()) {
        std::fprintf(stderr, "Xvfb did not start: the hardware path cannot be tested\n");
        return 1;
    }
    setenv("DISPLAY", server.display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QSG_RHI_BACKEND", "opengl", 1);
    setenv("QSG_RENDER_LOOP", "threaded", 1);
    // Mesa's software rasteriser stands in for the graphics card.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("TESK"));
    QCoreApplication::setApplicationName(QStringLiteral("TESK Studio"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

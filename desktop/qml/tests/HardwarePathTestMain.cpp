// The process of the tests that draw through a hardware scene graph: a private X server on a
// free display (Mesa draws OpenGL in software there), Qt's xcb platform on it and the OpenGL
// scene graph on the threaded render loop, as the program draws on Windows with Direct3D. The
// tests check that the window really draws that way; nothing here falls back to the offscreen
// platform.

#include <QApplication>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tesk::desktop::testing {
namespace {

pid_t serverPid = -1;

// Starts Xvfb, which picks a free display and writes its number on the pipe once it accepts
// clients. An empty result when it could not start.
std::string startServer() {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid < 0) return {};
    if (pid == 0) {
        close(fds[0]);
        // The server ends with the test, even one that crashed, and holds none of the test's
        // output pipes: ctest would wait on them until its time-out.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0) {
            dup2(null, STDIN_FILENO);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            if (null > STDERR_FILENO) close(null);
        }
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
               "+extension", "GLX", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    serverPid = pid;
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    return number.empty() ? std::string() : ":" + number;
}

void stopServer() {
    if (serverPid <= 0) return;
    kill(serverPid, SIGTERM);
    waitpid(serverPid, nullptr, 0);
    serverPid = -1;
}

} // namespace

} // namespace tesk::desktop::testing

int main(int argc, char** argv) {
    using namespace tesk::desktop::testing;
    // Listing the tests (as the build does to register them) needs no display.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--gtest_list_tests") {
            ::testing::InitGoogleTest(&argc, argv);
            return RUN_ALL_TESTS();
        }
    }
    const std::string display = startServer();
    if (display.empty()) {
        std::fprintf(stderr, "Xvfb did not start: the hardware path cannot be tested\n");
        stopServer();
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("QSG_RHI_BACKEND", "opengl", 1);
    setenv("QSG_RENDER_LOOP", "threaded", 1);
    // Mesa's software rasteriser stands in for the graphics card.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    setenv("GALLIUM_DRIVER", "llvmpipe", 1);
    int status = 0;
    {
        QApplication app(argc, argv);
        QCoreApplication::setOrganizationName(QStringLiteral("TESK"));
        QCoreApplication::setApplicationName(QStringLiteral("TESK Studio"));
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    stopServer();
    return status;
}

// A child the platform tests start: it crashes on purpose with the crash handler installed, or
// holds the single-instance mutex until it is killed.

#include "platform/CrashDumps.h"
#include "platform/NamedMutex.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

// The crash signals belong to the handler under test, or to their default action when it could
// not be installed: never to AddressSanitizer's own report, which would end the child with an
// exit code instead of the signal.
extern "C" const char* __asan_default_options() {
    return "handle_segv=0:handle_abort=0:handle_sigfpe=0";
}

namespace {

// The null store is the point: it is the real fault whose signal the handler under test must
// catch, so the undefined-behaviour check (which would stop the child first) is off here.
__attribute__((no_sanitize("undefined"))) int crash(const char* how) {
    if (std::strcmp(how, "segv") == 0) {
        volatile int* nowhere = nullptr;
        *nowhere = 42;
    } else if (std::strcmp(how, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(how, "fpe") == 0) {
        std::raise(SIGFPE);
    }
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "crash") == 0) {
        const bool installed = tesk::platform::installCrashDumpHandler(argv[2]);
        std::printf("installed=%d\n", installed ? 1 : 0);
        std::fflush(stdout);
        if (std::strcmp(argv[3], "none") == 0) return installed ? 0 : 5;
        return crash(argv[3]);
    }
    if (argc >= 3 && std::strcmp(argv[1], "hold-mutex") == 0) {
        bool existed = false;
        auto mutex = tesk::platform::NamedMutex::create(argv[2], existed);
        if (!mutex) return 3;
        if (existed) return 4;
        // Tells the test the mutex is held, then waits to be killed.
        if (argc >= 4) {
            if (FILE* f = std::fopen(argv[3], "w")) std::fclose(f);
        }
        for (;;)
            ::pause();
    }
    return 2;
}

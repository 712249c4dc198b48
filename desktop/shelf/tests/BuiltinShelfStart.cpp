// A child program for the built-in kill tests: prints "ready", then starts the shelf in the
// given folder with the shipped catalogue, as the program does: a first start's seed on an
// empty folder, the synchronisation on an older shelf. The test kills it somewhere in between.

#include "shelf/ShelfStore.h"

#include <cstdio>

using namespace tesk::desktop;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const QString root = QString::fromLocal8Bit(argv[1]);
    std::puts("ready");
    std::fflush(stdout);
    ShelfStore store(root);
    store.initialize();
    return 0;
}

// A helper process for the crash test: it loads the history of the folder it is given and
// writes it again and again, telling each save on stdout, until it is killed.

#include "imagegen/ImageGenManager.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) return 2;
    tesk::desktop::ImageGenManager manager(nullptr, {}, nullptr, QString::fromLocal8Bit(argv[1]));
    for (long n = 1;; ++n) {
        manager.saveHistory();
        std::printf("saved %ld\n", n);
        std::fflush(stdout);
    }
}

// tesk-desktop: the elevated file mode runs first, before any Qt object exists; everything else
// is the desktop shell.

#include "app/DesktopShell.h"
#include "deploy/AdapterFileCommand.h"

int main(int argc, char** argv) {
    const int fileMode = tesk::desktop::handleAdapterFileCommand(argc, argv);
    if (fileMode != tesk::desktop::kNotFileMode) return fileMode;
    return tesk::desktop::runDesktopShell(argc, argv);
}

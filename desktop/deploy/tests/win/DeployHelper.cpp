// A helper program of the Windows deployment tests. It starts as the desktop program does: the
// elevated file mode ("--install-aip …", "--uninstall-aip …") first, through the program's own
// handler. "hold DLL READY" loads DLL, as Illustrator holds its plug-in, writes READY and waits
// until it is ended; anything else makes it just wait (a running "Illustrator.exe").

#include "deploy/AdapterFileCommand.h"
#include "platform/CommandLine.h"

#include <windows.h>

#include <string>

int main(int argc, char** argv) {
    const int fileMode = tesk::desktop::handleAdapterFileCommand(argc, argv);
    if (fileMode != tesk::desktop::kNotFileMode) return fileMode;
    const auto args = tesk::platform::processArguments(argc, argv);
    if (!args) return 1;
    if (args->size() == 4 && (*args)[1] == "hold") {
        const auto wide = [](const std::string& s) {
            std::wstring out(s.size() + 1, L'\0');
            out.resize(static_cast<std::size_t>(
                MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, out.data(), static_cast<int>(out.size())) -
                1));
            return out;
        };
        if (LoadLibraryExW(wide((*args)[2]).c_str(), nullptr, DONT_RESOLVE_DLL_REFERENCES) == nullptr)
            return 2;
        HANDLE ready =
            CreateFileW(wide((*args)[3]).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (ready == INVALID_HANDLE_VALUE) return 3;
        CloseHandle(ready);
    }
    Sleep(INFINITE);
    return 0;
}

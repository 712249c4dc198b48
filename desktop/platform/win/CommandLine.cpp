#include "platform/CommandLine.h"

#ifdef _WIN32
#include "platform/win/WideText.h"

#include <shellapi.h>
#include <windows.h>

namespace tesk::platform {

std::optional<std::vector<std::string>> processArguments(int, char**) {
    // argv is in the ANSI code page and loses characters outside it; the Unicode command line,
    // split by the shell's rules, keeps every path whole.
    int count = 0;
    LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (list == nullptr) return std::nullopt;
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        args.push_back(win_impl::narrow(list[i]));
    LocalFree(list);
    return args;
}

} // namespace tesk::platform
#endif

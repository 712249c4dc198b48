#include "deploy/AdapterFileCommand.h"

#include "platform/CommandLine.h"
#include "platform/FileOps.h"

namespace tesk::desktop {

namespace {

// ASCII-only comparison is enough: both suffixes are ASCII, and Windows file names compare
// without regard to case.
bool endsWithNoCase(const std::string& text, const char* suffix) {
    const std::string s(suffix);
    if (text.size() < s.size()) return false;
    const std::size_t offset = text.size() - s.size();
    for (std::size_t i = 0; i < s.size(); ++i) {
        char a = text[offset + i], b = s[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// The target must be the plug-in file itself: the elevated copy may write nothing else.
bool isPluginTarget(const std::string& path) {
    return endsWithNoCase(path, "TeskHostBridge.aip");
}

} // namespace

int handleAdapterFileCommand(const std::vector<std::string>& args) {
    if (args.size() > 3 && args[1] == "--install-aip") {
        if (args.size() % 2 != 0) return kFileModeBadArguments;
        // Pairs run in order; what an earlier pair copied stays when a later one fails (the caller
        // checks every target on disk afterwards).
        for (std::size_t i = 2; i + 1 < args.size(); i += 2) {
            if (!endsWithNoCase(args[i], ".aip") || !isPluginTarget(args[i + 1]))
                return kFileModeBadArguments;
            if (!platform::copyFileReplacing(args[i], args[i + 1])) return kFileModeFailed;
        }
        return kFileModeDone;
    }
    if (args.size() > 2 && args[1] == "--uninstall-aip") {
        if (!isPluginTarget(args[2])) return kFileModeBadArguments;
        return platform::removeFile(args[2]) == platform::RemoveResult::Failed ? kFileModeFailed
                                                                               : kFileModeDone;
    }
    return kNotFileMode;
}

int handleAdapterFileCommand(int argc, char** argv) {
    const auto args = platform::processArguments(argc, argv);
    if (!args) return kNotFileMode;
    return handleAdapterFileCommand(*args);
}

} // namespace tesk::desktop

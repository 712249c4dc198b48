/*
 * Copies argv, program name included, into owned strings.
 */
#include "platform/CommandLine.h"

namespace tesk::platform {

std::optional<std::vector<std::string>> processArguments(int argc, char** argv) {
    if (argc < 0 || (argc > 0 && argv == nullptr)) return std::nullopt;
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc));
    // A null entry becomes an empty string, so later arguments keep their index.
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv[i] ? argv[i] : "");
    return args;
}

} // namespace tesk::platform

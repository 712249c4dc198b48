// tesk-ocr --input <picture.png> --output <result.json> --context <context.json> [--font-cache <folder>]
// Writes the result file and exits with 0; only a result that cannot be written exits with 2.

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "OcrResult.h"
#include "OcrRun.h"

int main(int argc, char** argv) {
    using namespace tesk::ocr;
    // The reader's OpenMP threads spin on every core; several recognitions side by side (or a
    // busy machine) then crawl. One thread each: the runtime reads the limit before main, so the
    // program starts itself again with it set.
    if (!std::getenv("OMP_THREAD_LIMIT")) {
        ::setenv("OMP_THREAD_LIMIT", "1", 1);
        ::execv("/proc/self/exe", argv);
    }
    RunArguments args;
    bool bad = false;
    for (int i = 1; i < argc; ++i) {
        const std::string key = argv[i];
        std::string* slot = key == "--input"        ? &args.input
                            : key == "--output"     ? &args.output
                            : key == "--context"    ? &args.context
                            : key == "--font-cache" ? &args.fontCache
                                                    : nullptr;
        if (!slot || i + 1 >= argc) {
            bad = true;
            break;
        }
        *slot = argv[++i];
    }
    if (args.output.empty()) {
        std::cerr << "usage: tesk-ocr --input PNG --output JSON --context JSON [--font-cache DIR]\n";
        return 2;
    }
    const nlohmann::json result =
        bad || args.input.empty() || args.context.empty()
            ? failure(code::badArguments, "--input, --output and --context are required")
            : runOcr(args);
    if (!writeResultFile(args.output, result)) {
        std::cerr << "tesk-ocr: cannot write " << args.output << "\n";
        return 2;
    }
    return 0;
}

// An OCR program of the tests' own that misbehaves as TESK_FAKE_OCR tells it: it records its pid
// and its run folder in TESK_FAKE_OCR_LOG, then answers (or fails to) in the chosen way.

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    std::string output;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--output") output = argv[i + 1];
    const char* modeEnv = std::getenv("TESK_FAKE_OCR");
    const std::string mode = modeEnv ? modeEnv : "good";
    if (const char* log = std::getenv("TESK_FAKE_OCR_LOG"))
        std::ofstream(log, std::ios::app) << ::getpid() << ' ' << output.substr(0, output.rfind('/')) << '\n';
    const auto write = [&](const std::string& text) { std::ofstream(output, std::ios::binary) << text; };
    const std::string line = R"({"text":"HI","score":0.9,"polygon":[[40,40],[300,40],[300,300],[40,300]]})";
    if (mode == "good") {
        write(R"({"ok":true,"data":{"width":100000,"height":100000,"lines":[]}})");
        return 0;
    }
    if (mode == "exit1-ok") {
        write(R"({"ok":true,"data":{"width":400,"height":400,"lines":[)" + line + "]}}");
        return 1;
    }
    if (mode == "code") {
        write(R"({"ok":false,"code":"MY_CODE"})");
        return 0;
    }
    if (mode == "noresult") return 0;
    if (mode == "notjson") {
        write("this is not json");
        return 0;
    }
    if (mode == "okstring") {
        write(R"({"ok":"true","data":{}})");
        return 0;
    }
    if (mode == "crash") std::abort();
    if (mode == "hang") {
        for (;;)
            ::pause();
    }
    return 0;
}

#pragma once
// One run of the program: the picture, the context and the font cache in, the result object out.

#include <nlohmann/json.hpp>

#include <string>

namespace tesk::ocr {

struct RunArguments {
    std::string input;
    std::string output;
    std::string context;
    std::string fontCache; // empty: templates are not kept
};

// The whole result object ({ok, code, message} or {ok, data}); never throws.
nlohmann::json runOcr(const RunArguments& args);

} // namespace tesk::ocr

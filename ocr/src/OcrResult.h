#pragma once
// The result file of one run: {ok, code, data}. It is written under a temporary name beside the
// requested path and renamed into place, so a run killed half-way never leaves half a file.

#include <nlohmann/json.hpp>

#include <string>

namespace tesk::ocr {

// The program's own failure codes (documented in ocr/README.md).
namespace code {
inline constexpr const char* badArguments = "BAD_ARGUMENTS";
inline constexpr const char* inputUnreadable = "INPUT_UNREADABLE";
inline constexpr const char* inputNotPng = "INPUT_NOT_PNG";
inline constexpr const char* inputEmpty = "INPUT_EMPTY";
inline constexpr const char* contextInvalid = "CONTEXT_INVALID";
inline constexpr const char* languageDataMissing = "LANGUAGE_DATA_MISSING";
inline constexpr const char* engineInitFailed = "ENGINE_INIT_FAILED";
} // namespace code

nlohmann::json failure(const std::string& code, const std::string& message);
nlohmann::json success(nlohmann::json data);

// Writes the result atomically; false when the folder refuses the file.
bool writeResultFile(const std::string& path, const nlohmann::json& result);

} // namespace tesk::ocr

#pragma once
// What the plug-in's interface components share: the plug-in's own data folder, reading and
// writing one JSON file there, moving values between script and JSON, and the core's hooks.
#include <string>

#include <nlohmann/json.hpp>
#include <quickjs.h>

#include "core/HostHooks.h"

namespace tesk::ui {

// %APPDATA%\TESK (the temporary folder's TESK when APPDATA is unusable), without a trailing
// separator, created when it can be.
std::string dataFolderPath();

// Reads the first JSON value of a file (a byte-order mark and white space before it are
// skipped); false for a missing, unreadable or malformed file.
bool loadJsonFile(const std::string& utf8Path, nlohmann::json& out);

// Writes the value indented by two spaces, keys sorted, UTF-8 unescaped, no final newline,
// creating the folder first; false on any failure. The text is written beside the file and
// then replaces it, so a failed or interrupted save leaves the previous file whole.
bool saveJsonFile(const std::string& utf8Path, const nlohmann::json& value);

// A new script value with the same data; null when the engine refuses it. Leaves no
// exception pending.
JSValue jsonToJsValue(JSContext* ctx, const nlohmann::json& value);

// The value as JSON.stringify gives it; JSON null for undefined, functions, symbols and values
// that cannot be serialised (cycles, BigInt), with no exception left pending. Past the run's
// deadline it throws ScriptDeadlineReached with the watchdog's error pending (natives run
// behind the guard, which ends the run as a time-out).
nlohmann::json jsValueToJson(JSContext* ctx, JSValueConst value);

// The core's hooks; null before start-up and after shut-down. Any hook may be empty.
bridge::HostHooks* hostHooks();

} // namespace tesk::ui

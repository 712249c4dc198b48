#pragma once
// Moving values between the script engine and the plug-in's JSON type, for natives whose
// arguments and results are plain data.
#include <nlohmann/json.hpp>
#include <quickjs.h>

namespace tesk::bridge {

// The script value as JSON (through the engine's JSON.stringify); null for undefined and for
// values that cannot be serialised. Throws ScriptDeadlineReached, with the script's error
// pending, when the walk runs into the script's deadline (natives run behind the guard).
nlohmann::json jsToJson(JSContext* ctx, JSValueConst value);

// A new script value holding the JSON (through the engine's JSON parser); an exception
// marker when the engine runs out of memory.
JSValue jsonToJs(JSContext* ctx, const nlohmann::json& value);

} // namespace tesk::bridge

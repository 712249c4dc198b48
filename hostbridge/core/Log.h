#pragma once
#include <string>
#include <string_view>

namespace tesk::bridge {

// The name of the plug-in's log file inside the temporary folder.
inline constexpr const char* kLogFileName = "TeskHostBridge.log";

// Appends one time-stamped line to TeskHostBridge.log in the temporary folder. The file is
// opened and closed for every line so that a crash of the host never loses what was written;
// when the folder or file is unusable the line is dropped silently.
void logLine(std::string_view text);

// The full path of the log file ("" when there is no usable temporary folder).
std::string logFilePath();

} // namespace tesk::bridge

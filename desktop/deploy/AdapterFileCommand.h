#pragma once
// The elevated file mode: an elevated copy of the program copies or deletes the plug-in file
// in Illustrator's plug-ins folder and exits, without any user interface.
//   --install-aip SOURCE TARGET [SOURCE TARGET …]   copy each SOURCE over its TARGET
//   --uninstall-aip TARGET                            delete TARGET
// Exit codes: 0 done, 2 a copy or delete failed, 3 bad arguments; -1 = not the file mode.

#include <string>
#include <vector>

namespace tesk::desktop {

inline constexpr int kFileModeDone = 0;
inline constexpr int kFileModeFailed = 2;
inline constexpr int kFileModeBadArguments = 3;
inline constexpr int kNotFileMode = -1;

// On the arguments, program name first (UTF-8).
int handleAdapterFileCommand(const std::vector<std::string>& args);
// On this process's own command line; -1 when it cannot be split.
int handleAdapterFileCommand(int argc, char** argv);

} // namespace tesk::desktop

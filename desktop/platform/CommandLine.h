#pragma once
// The program's own command line, as the file mode reads it before any Qt object exists.

#include <optional>
#include <string>
#include <vector>

namespace tesk::platform {

// The process's arguments, the program name first, each as UTF-8. On Windows the Unicode
// command line is split by the system's own rules (so quoted paths with blanks and Chinese
// names arrive whole); elsewhere argv is taken as it is. Nothing when the split fails.
std::optional<std::vector<std::string>> processArguments(int argc, char** argv);

} // namespace tesk::platform

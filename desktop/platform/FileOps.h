#pragma once
// The two file operations of the elevated file mode: replace the plug-in file, delete it.
// Paths are UTF-8.

#include <string>

namespace tesk::platform {

// Copies source over target, replacing a target that exists. The target never appears half
// written: a running host may have the old file mapped. False when nothing was copied. What an
// earlier copy to the same target left behind when it was killed goes first, once the process
// that made it has ended.
bool copyFileReplacing(const std::string& source, const std::string& target);

enum class RemoveResult {
    Removed,  // the file was there and is gone
    NotFound, // the file was not there (its folder exists)
    Failed,   // anything else, including a folder that does not exist
};

RemoveResult removeFile(const std::string& path);

} // namespace tesk::platform

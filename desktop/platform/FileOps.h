#pragma once
// The file operations of the plug-in's deployment: replace the plug-in file, delete it, and the
// temporary files of copies to it; the flush of a folder's entries for files saved in sets; and a
// path's long form. Paths are UTF-8.

#include <string>

namespace tesk::platform {

// Copies source over target, replacing a target that exists. The target never appears half
// written: a running host may have the old file mapped. False when nothing was copied. What an
// earlier copy to the same target left behind when it was killed goes first, once the process
// that made it has ended.
bool copyFileReplacing(const std::string& source, const std::string& target);

// The temporary file a copy to target is written to before it takes target's place in one step:
// beside it, named after this process, and never with target's extension.
std::string partFileFor(const std::string& target);

// Removes the temporary files beside target that copies to it left behind when they were killed,
// once the process that made each has ended: a live process's copy may still be under way. Where
// this process may not write, nothing is removed.
void removeAbandonedParts(const std::string& target);

enum class RemoveResult {
    Removed,  // the file was there and is gone
    NotFound, // the file was not there (its folder exists)
    Failed,   // anything else, including a folder that does not exist
};

RemoveResult removeFile(const std::string& path);

// Puts the folder's entries (the names its renames gave) on the disk, so that a power cut
// cannot keep a later rename in it and lose an earlier one. True where the system keeps them in
// order by itself; false when the folder could not be flushed.
bool flushFolder(const std::string& folder);

// The existing path with every step in its long form. Windows also answers to a folder's or
// file's short alias (PROGRA~1 for Program Files), which no comparison of names recognises, so a
// path is judged only in this form. Elsewhere a path has one name and comes back unchanged. Empty
// when the path cannot be resolved.
std::string longPathName(const std::string& path);

} // namespace tesk::platform

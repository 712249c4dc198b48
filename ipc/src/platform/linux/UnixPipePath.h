#pragma once
// Where the Unix transport keeps the socket of a pipe name: "\\.\pipe\NAME" is the socket
// NAME in a folder only this user can enter.

#include <string>

namespace tesk::ipc::detail {

// $XDG_RUNTIME_DIR/tesk-pipes, or /tmp/tesk-pipes-<uid> without a usable XDG_RUNTIME_DIR.
std::string pipeFolderPath();

// Creates the folder (mode 0700) when missing. Refuses (false, errno-style error) a folder
// that is a link, not a folder, owned by another user, or open to group or others: anyone
// who could write there could put their own socket in place of the plug-in's.
bool ensurePipeFolder(const std::string& folder, int& error);

// The socket path of a pipe name, the folder made ready. False with an errno-style error for
// a name without the "\\.\pipe\" prefix, an empty or path-like NAME, or a path too long for
// a socket address.
bool socketPathForPipe(const std::string& pipeName, std::string& path, int& error);

} // namespace tesk::ipc::detail

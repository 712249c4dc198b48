#pragma once
// What an output path names, read from its text alone: the same rules on every platform, so the
// Linux stand-in and the Windows file layer refuse the same paths and both can be tested on them.

#include <string_view>

namespace tesk::bridge::platform {

// A Windows device name as a path element (CON, PRN, AUX, NUL, COM0…COM9, LPT0…LPT9, the
// superscript COM¹²³ and LPT¹²³, CONIN$, CONOUT$), in any case, with or without an extension,
// a colon or trailing blanks: Windows opens the device for it in any folder, never a file.
bool isDeviceName(std::string_view utf8Element);

// A path that must never be written as an export, whatever the file system says of it: its
// last element is a device name; it reaches an administrative share (\\host\C$, \\host\ADMIN$,
// \\host\PRINT$, also through \\?\UNC\), which is a whole drive or (part of) the Windows
// folder under a name the folder checks do not know; or it is a device-namespace path (\\.\…, \\?\ other than
// a drive letter or UNC: volume GUIDs, GLOBALROOT), which names a volume or a device rather than a drive
// path.
bool isReservedOutputPath(std::string_view utf8Path);

} // namespace tesk::bridge::platform

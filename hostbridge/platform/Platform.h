#pragma once
// The few operating-system facilities the plug-in's core needs, named after what the core does
// with them. Windows implementations live in win/, Linux ones (on the simulated host's window
// system) in linux/; nothing outside this folder looks at the operating system directly.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tesk::bridge::platform {

struct LocalTime {
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, milliseconds = 0;
};

// The local wall-clock time, to the millisecond, for log lines.
LocalTime localTimeNow();

// The user's temporary folder with a trailing separator, or "" when it cannot be determined
// (the log then writes nothing).
std::string tempFolder();

// Milliseconds since an arbitrary fixed point, never going backwards (event time stamps,
// session ids).
std::uint64_t tickCountMs();

// Bytes of the calling thread's stack left below the caller's frame; 0 when unknown.
std::size_t stackRoomBytes();

// An opaque window handle; null means none.
using WindowHandle = void*;

// Called on the main thread whenever a drain message reaches a window created by
// createMessageWindow; `owner` is the value given at creation.
using DrainCallback = void (*)(void* owner);

// Registers the class of the hidden main-thread window. The outcome is deliberately not
// reported: a class left registered by an earlier start-up in the same process is reused, or
// on Windows replaced while no window of it is left (its procedure may belong to a copy of the
// plug-in that is no longer loaded). Destroying the window gives the class up on Windows.
void registerMessageWindowClass(const char* className, DrainCallback onDrain);

// Creates a message-only window of that class on the calling (main) thread and binds `owner`
// to it; null when the window cannot be created.
WindowHandle createMessageWindow(const char* className, const char* title, void* owner);

// Posts the drain message to the window from any thread; false when it could not be posted.
bool postDrainMessage(WindowHandle window);

// Destroys a window made by createMessageWindow; messages still queued for it are dropped.
void destroyMessageWindow(WindowHandle window);

// Gives the keyboard focus to a window of the host (no effect for null).
void focusWindow(WindowHandle window);

// An output path made weakly canonical as the file system names it: "/" turned into the
// separator, "." and ".." folded, the longest existing leading part resolved to its final path
// (links, junctions and short names followed), relative paths taken against the current
// folder, whether or not any of them exists yet. Returned in the narrow encoding of the file functions;
// "" when it cannot be made or narrowed, and for the paths of isReservedOutputPath
// (OutputPathNames.h): device names, administrative shares, device namespaces.
std::string canonicalOutputPath(const std::string& utf8Path);

// The same output paths where exports write them: creating a folder with its missing
// ancestors (failures not reported), a file's size (-1 when it cannot be read), removing a file
// (failures not reported). On Linux Windows paths go through the drive map of the host.
void createOutputFolder(const std::string& utf8Folder);
long long outputFileSize(const std::string& utf8Path);
void removeOutputFile(const std::string& utf8Path);
// Whether a regular file exists at the path (links followed; folders are no files).
bool regularFileExists(const std::string& utf8Path);
// Moves a file onto another name, replacing what is there; copies a file over another. Both
// false when they fail (a move across volumes fails: callers copy instead).
bool moveOutputFile(const std::string& utf8From, const std::string& utf8To);
bool copyOutputFile(const std::string& utf8From, const std::string& utf8To);
// Where a file a script names lies, for reading it: the path in the file functions' own form
// (on Linux Windows paths go through the same drive map as the exports).
std::filesystem::path localFilePath(const std::string& utf8Path);

// The number of the drain message, the same on every platform.
inline constexpr unsigned kDrainMessage = 0xC658;

// The calling thread's active window (none when it has none).
WindowHandle activeWindow();

// ---- Files ---------------------------------------------------------------------------------------

// The user's application-data folder (the APPDATA variable, read into a buffer of 260 UTF-16
// units) as UTF-8, or "" when it is unset, empty or 260 units and longer.
std::string appDataFolder();

// The file-system path of a UTF-8 path text ("\" and "/" both separate folders).
std::filesystem::path nativePath(const std::string& utf8Path);

// Joins a folder and a name with the platform's separator.
std::string joinPath(const std::string& folder, const std::string& name);

// Creates a folder with all its missing parents; false when it does not exist afterwards.
bool createFolders(const std::string& utf8Path);

// The size of a file in bytes; false when it cannot be read.
bool fileSize(const std::string& utf8Path, std::uint64_t* size);

// Replaces a file whole: the bytes go to the path with ".tmp" appended, which is flushed to the
// disk and then renamed over the file in one step. False when any step fails; the old file is
// then as it was and the temporary file is gone.
bool writeFileWhole(const std::string& utf8Path, const std::string& bytes);

// ---- The Esc watch -----------------------------------------------------------------------------

using HookHandle = void*;
using EscapeCallback = void (*)();

// Watches the messages the calling (main) thread takes from its queue (a message-retrieval
// hook): `onEscape` runs for every Esc key-down that is removed from the queue; the key is
// passed on, never swallowed. Null when the hook cannot be installed.
HookHandle installEscapeWatch(EscapeCallback onEscape);
void removeEscapeWatch(HookHandle hook);

// ---- Cursors -----------------------------------------------------------------------------------------

enum class SystemCursor { Arrow, Hand, IBeam, Wait, SizeAll, SizeNS, SizeWE, SizeNESW, SizeNWSE, No, Cross };
using CursorHandle = void*;

CursorHandle loadSystemCursor(SystemCursor cursor);
// A cursor from size × size pixels, top-down, each 0xAARRGGBB with straight alpha (blue in
// bits 0–7, alpha in bits 24–31), and its hot spot; null when it cannot be made.
CursorHandle createCursor(int size, int hotX, int hotY, const std::uint32_t* pixels);
void setCursor(CursorHandle cursor);
void destroyCursor(CursorHandle cursor);

} // namespace tesk::bridge::platform

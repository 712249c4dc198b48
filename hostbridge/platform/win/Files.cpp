/*
 * Finds the application data folder and handles paths, folders and whole-file writes on Windows,
 * with paths held as UTF-8 and widened just before the system calls. Failures come back as an
 * empty string or false. writeFileWhole does not create the target's folder, so createFolders has
 * to come first.
 */
#include "platform/Platform.h"
#include "platform/Win32Ui.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <system_error>

namespace tesk::bridge::platform {

std::string appDataFolder() {
    wchar_t buffer[260] = {};
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", buffer, 260);
    // When the value does not fit, the call returns the size it needs, so n would run past the
    // buffer.
    if (n == 0 || n >= 260) return {};
    return wideToUtf8(std::wstring(buffer, n));
}

std::filesystem::path nativePath(const std::string& utf8Path) {
    return std::filesystem::path(utf8ToWide(utf8Path));
}

std::string joinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    const char last = folder.back();
    return (last == '\\' || last == '/') ? folder + name : folder + "\\" + name;
}

bool createFolders(const std::string& utf8Path) {
    std::error_code ec;
    const std::filesystem::path p = nativePath(utf8Path);
    std::filesystem::create_directories(p, ec);
    // Asked of the disk because create_directories returns false for a folder that already exists,
    // which counts as success here.
    return std::filesystem::is_directory(p, ec);
}

bool fileSize(const std::string& utf8Path, std::uint64_t* size) {
    std::error_code ec;
    const auto n = std::filesystem::file_size(nativePath(utf8Path), ec);
    if (ec) return false;
    if (size) *size = static_cast<std::uint64_t>(n);
    return true;
}

// The bytes go to a sibling file that replaces the target only once complete, so a failed write
// leaves the old content.
bool writeFileWhole(const std::string& utf8Path, const std::string& bytes) {
    const std::wstring target = utf8ToWide(utf8Path);
    if (target.empty()) return false;
    const std::wstring temporary = target + L".tmp";
    HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        // WriteFile takes a 32-bit count, so a 3 GiB string goes out as three writes of 1 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) ok = false;
        done += written;
    }
    // On the disk before the rename: a crash right after it must not leave an empty file.
    if (!FlushFileBuffers(file)) ok = false;
    if (!CloseHandle(file)) ok = false;
    if (ok &&
        !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        ok = false;
    if (!ok) DeleteFileW(temporary.c_str());
    return ok;
}

} // namespace tesk::bridge::platform
#endif

#include "platform/FileOps.h"

#ifdef _WIN32
#include "platform/PartFileName.h"
#include "platform/win/WideText.h"

#include <windows.h>

#include <optional>

namespace tesk::platform {

namespace {

// A process that exists. One this program may not open (another user's, a protected one) runs.
bool processAlive(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid);
    if (process == nullptr) return GetLastError() != ERROR_INVALID_PARAMETER;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
}

} // namespace

std::string partFileFor(const std::string& target) {
    return partFileName(target, GetCurrentProcessId());
}

// A copy killed half-way leaves its temporary file beside the target, named after its process.
// The next copy to the same target removes those whose process has gone; a live one may belong
// to a copy still under way. A process id since given to another program only keeps its file a
// while longer. Where this process may not write, DeleteFileW itself refuses.
void removeAbandonedParts(const std::string& utf8Target) {
    const std::wstring target = win_impl::widen(utf8Target);
    const std::wstring infix = win_impl::widen(std::string(kPartFileInfix));
    const std::size_t slash = target.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1);
    const std::size_t prefixLength = target.size() - folder.size() + infix.size();
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((target + infix + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        // The pattern also matches short names and any tail: only the long name with nothing but
        // the process id after the prefix counts. The prefix compares as the file system does,
        // without regard to case.
        const std::wstring name = found.cFileName;
        if (name.size() <= prefixLength) continue;
        if (CompareStringOrdinal(name.c_str(), static_cast<int>(prefixLength),
                                 (target.substr(folder.size()) + infix).c_str(),
                                 static_cast<int>(prefixLength), TRUE) != CSTR_EQUAL)
            continue;
        const std::wstring tail = name.substr(prefixLength);
        const std::optional<std::uint32_t> pid =
            partFileProcessIdText(win_impl::narrow(tail.c_str(), static_cast<int>(tail.size())));
        if (!pid || *pid == GetCurrentProcessId() || processAlive(*pid)) continue;
        DeleteFileW((folder + name).c_str());
    } while (FindNextFileW(search, &found) != 0);
    FindClose(search);
}

bool copyFileReplacing(const std::string& source, const std::string& target) {
    // The copy goes to a name of its own beside the target and replaces it in one step: a copy
    // that fails or is killed half-way leaves the old plug-in whole (a loaded one Windows
    // refuses to replace at all), and the half file is no ".aip" Illustrator would load.
    const std::wstring to = win_impl::widen(target);
    removeAbandonedParts(target);
    const std::wstring temp = win_impl::widen(partFileFor(target));
    if (CopyFileW(win_impl::widen(source).c_str(), temp.c_str(), FALSE) == 0) {
        DeleteFileW(temp.c_str());
        return false;
    }
    if (MoveFileExW(temp.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0)
        return true;
    DeleteFileW(temp.c_str());
    return false;
}

RemoveResult removeFile(const std::string& path) {
    if (DeleteFileW(win_impl::widen(path).c_str()) != 0) return RemoveResult::Removed;
    // A missing folder reports ERROR_PATH_NOT_FOUND, which is a failure, not "already gone".
    return GetLastError() == ERROR_FILE_NOT_FOUND ? RemoveResult::NotFound : RemoveResult::Failed;
}

// NTFS logs the renames of a folder in its own journal; the folder is not flushed here, only
// looked for, so that a missing one is refused as on Linux.
bool flushFolder(const std::string& folder) {
    const DWORD attributes = GetFileAttributesW(win_impl::widen(folder).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string longPathName(const std::string& path) {
    std::wstring wide = win_impl::widen(path);
    if (wide.empty()) return {};
    // A path of MAX_PATH or more is resolved only in its extended form, which the call takes
    // without the system's long-path setting; the answer then carries the prefix, taken off again.
    const std::wstring prefix = L"\\\\?\\";
    const bool extended = wide.size() >= MAX_PATH && wide.size() > 2 && wide[1] == L':';
    if (extended) wide = prefix + wide;
    std::wstring out(MAX_PATH, L'\0');
    DWORD n = GetLongPathNameW(wide.c_str(), out.data(), static_cast<DWORD>(out.size()));
    if (n >= out.size()) {
        out.resize(n);
        n = GetLongPathNameW(wide.c_str(), out.data(), static_cast<DWORD>(out.size()));
    }
    if (n == 0 || n >= out.size()) return {};
    out.resize(n);
    if (extended && out.compare(0, prefix.size(), prefix) == 0) out.erase(0, prefix.size());
    return win_impl::narrow(out.data(), static_cast<int>(out.size()));
}

} // namespace tesk::platform
#endif

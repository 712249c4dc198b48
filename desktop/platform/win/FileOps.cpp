#include "platform/FileOps.h"

#ifdef _WIN32
#include "platform/win/WideText.h"

#include <windows.h>

namespace tesk::platform {

bool copyFileReplacing(const std::string& source, const std::string& target) {
    // The copy goes to a name of its own beside the target and replaces it in one step: a copy
    // that fails or is killed half-way leaves the old plug-in whole (a loaded one Windows
    // refuses to replace at all), and the half file is no ".aip" Illustrator would load.
    const std::wstring to = win_impl::widen(target);
    const std::wstring temp = to + L".tesk-part-" + std::to_wstring(GetCurrentProcessId());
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

} // namespace tesk::platform
#endif

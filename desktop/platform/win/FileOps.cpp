#include "platform/FileOps.h"

#ifdef _WIN32
#include "platform/win/WideText.h"

#include <windows.h>

namespace tesk::platform {

bool copyFileReplacing(const std::string& source, const std::string& target) {
    // Windows itself refuses to replace a plug-in that a running host has loaded, so a plain
    // copy can never leave a mapped file half written.
    return CopyFileW(win_impl::widen(source).c_str(), win_impl::widen(target).c_str(), FALSE) != 0;
}

RemoveResult removeFile(const std::string& path) {
    if (DeleteFileW(win_impl::widen(path).c_str()) != 0) return RemoveResult::Removed;
    // A missing folder reports ERROR_PATH_NOT_FOUND, which is a failure, not "already gone".
    return GetLastError() == ERROR_FILE_NOT_FOUND ? RemoveResult::NotFound : RemoveResult::Failed;
}

} // namespace tesk::platform
#endif

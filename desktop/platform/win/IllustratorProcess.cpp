// Running processes on Windows, from a process snapshot.

#include "platform/IllustratorProcess.h"

// windows.h first: tlhelp32.h uses its types without including it.
#include <windows.h>

#include <tlhelp32.h>

namespace tesk::desktop {

namespace {

// Empty when the process cannot be opened or queried, for example because it has ended since the
// snapshot.
QString imagePathOf(DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return {};
    wchar_t buffer[32768];
    DWORD size = static_cast<DWORD>(sizeof(buffer) / sizeof(buffer[0]));
    QString path;
    // size goes in as the buffer's capacity and comes back as the path's length without the
    // terminator.
    if (QueryFullProcessImageNameW(process, 0, buffer, &size))
        path = QString::fromWCharArray(buffer, static_cast<int>(size));
    CloseHandle(process);
    return path;
}

// The first match, in any letter case, wins. *found and the path are separate answers: a process
// that runs but cannot be queried gives true with an empty path.
QString findIllustrator(bool* found) {
    *found = false;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return {};
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize is set beforehand.
    entry.dwSize = sizeof(entry);
    QString image;
    for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, L"Illustrator.exe") != 0) continue;
        *found = true;
        image = imagePathOf(entry.th32ProcessID);
        break;
    }
    CloseHandle(snapshot);
    return image;
}

} // namespace

bool isIllustratorRunning() {
    bool found = false;
    findIllustrator(&found);
    return found;
}

QString runningIllustratorImagePath() {
    bool found = false;
    return findIllustrator(&found);
}

} // namespace tesk::desktop

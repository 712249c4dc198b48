// Minidumps through dbghelp, loaded only when a crash happens so a missing or old dbghelp
// never stops the program from starting.

#include "platform/CrashDumps.h"

#ifdef _WIN32
#include "platform/CrashDumpFormat.h"
#include "platform/win/WideText.h"

#include <dbghelp.h>
#include <windows.h>

#include <cwchar>

namespace tesk::platform {

namespace {

// Filled once at installation so that the crash path need not build or convert the folder name. An
// empty first character means that no dump is written.
wchar_t g_folder[kCrashFolderCapacity];

using MiniDumpWriteDumpFn = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE,
                                          PMINIDUMP_EXCEPTION_INFORMATION, PMINIDUMP_USER_STREAM_INFORMATION,
                                          PMINIDUMP_CALLBACK_INFORMATION);

void writeCrashDump(EXCEPTION_POINTERS* exceptionPointers) {
    HMODULE dbghelp = LoadLibraryW(L"dbghelp.dll");
    if (dbghelp == nullptr) return;
    // The cast through void* avoids a compiler warning about converting between unrelated function
    // pointer types.
    auto writeDump = reinterpret_cast<MiniDumpWriteDumpFn>(
        reinterpret_cast<void*>(GetProcAddress(dbghelp, "MiniDumpWriteDump")));
    if (writeDump == nullptr) {
        FreeLibrary(dbghelp);
        return;
    }
    SYSTEMTIME now{};
    GetLocalTime(&now);
    CivilTime when{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
    wchar_t path[kCrashPathMaxChars + 1];
    detail::formatCrashDumpPathT<wchar_t>(path, kCrashPathMaxChars + 1, g_folder, L'\\', when);

    // CREATE_ALWAYS overwrites a file that already has this path.
    HANDLE file = CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        FreeLibrary(dbghelp);
        return;
    }
    MINIDUMP_EXCEPTION_INFORMATION info{};
    info.ThreadId = GetCurrentThreadId();
    info.ExceptionPointers = exceptionPointers;
    // FALSE because the exception pointers are addresses in this very process, which dumps itself.
    info.ClientPointers = FALSE;
    writeDump(GetCurrentProcess(), GetCurrentProcessId(), file, MiniDumpNormal,
              exceptionPointers != nullptr ? &info : nullptr, nullptr, nullptr);
    CloseHandle(file);
    FreeLibrary(dbghelp);
}

LONG WINAPI unhandledExceptionFilter(EXCEPTION_POINTERS* exceptionPointers) {
    // Runs in the crashing thread, so writeCrashDump records the current thread id as the faulting
    // one.
    if (g_folder[0] != L'\0') writeCrashDump(exceptionPointers);
    return EXCEPTION_CONTINUE_SEARCH; // the system's own crash handling follows
}

} // namespace

bool installCrashDumpHandler(const std::string& folder) {
    const std::wstring wide = win_impl::widen(folder);
    // A folder too long for the buffer is refused rather than cut, since a shortened path would
    // name another folder. An earlier installation then stays as it was.
    if (wide.empty() || wide.size() > kCrashFolderCapacity - 1) return false;
    // The folder is stored before the filter is set, so a crash right after installation already
    // finds it. The explicit null below covers wcsncpy, which adds none when the text fills the
    // count.
    wcsncpy(g_folder, wide.c_str(), kCrashFolderCapacity - 1);
    g_folder[kCrashFolderCapacity - 1] = L'\0';
    SetUnhandledExceptionFilter(&unhandledExceptionFilter);
    return true;
}

} // namespace tesk::platform
#endif

#include "platform/Platform.h"
#include "platform/Win32Ui.h"

#ifdef _WIN32
#include <windows.h>

#include <iterator>

namespace tesk::bridge::platform {

LocalTime localTimeNow() {
    SYSTEMTIME st{};
    GetLocalTime(&st);
    LocalTime t;
    t.year = st.wYear;
    t.month = st.wMonth;
    t.day = st.wDay;
    t.hour = st.wHour;
    t.minute = st.wMinute;
    t.second = st.wSecond;
    t.milliseconds = st.wMilliseconds;
    return t;
}

std::string tempFolder() {
    // Read wide and given as UTF-8 like every path of the plug-in: the ANSI form is no UTF-8, and
    // it turns the letters of a user name that its code page lacks into question marks.
    wchar_t buffer[260] = {};
    const DWORD n = GetTempPathW(static_cast<DWORD>(std::size(buffer)), buffer);
    if (n == 0 || n >= std::size(buffer)) return {};
    return wideToUtf8(std::wstring(buffer, n));
}

std::uint64_t tickCountMs() {
    return GetTickCount64();
}

} // namespace tesk::bridge::platform
#endif

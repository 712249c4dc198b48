#include "platform/Platform.h"

#ifdef _WIN32
#include <windows.h>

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
    char buffer[260] = {};
    const DWORD n = GetTempPathA(static_cast<DWORD>(sizeof buffer), buffer);
    if (n == 0 || n >= sizeof buffer) return {};
    return std::string(buffer, n);
}

std::uint64_t tickCountMs() {
    return GetTickCount64();
}

} // namespace tesk::bridge::platform
#endif

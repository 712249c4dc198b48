/*
 * Converts in two passes: the first call measures, the second fills a string of that size. Empty
 * input and a failed measurement both give an empty string.
 */
#pragma once
// UTF-8 <-> UTF-16 for the Windows implementations, which call the W entry points only.

#ifdef _WIN32
#include <windows.h>

#include <string>

namespace tesk::platform::win_impl {

inline std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

inline std::string narrow(const wchar_t* utf16, int length = -1) {
    if (utf16 == nullptr || length == 0) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16, length, out.data(), n, nullptr, nullptr);
    // With length -1 the count includes the terminator: L"ab" gives n = 3, and dropping the final
    // zero leaves 2 bytes.
    if (length < 0 && !out.empty() && out.back() == '\0') out.pop_back();
    return out;
}

} // namespace tesk::platform::win_impl
#endif

/*
 * Converts text between UTF-8 and UTF-16 by asking Windows for the length first and filling a
 * string of that size second, and finds the module this code is linked into.
 */
#include "platform/Win32Ui.h"

namespace tesk::bridge::platform {

std::wstring utf8ToWide(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return {};
    // n counts UTF-16 units without a terminator, since the input length was given: "é" goes in as
    // 2 bytes and n is 1.
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

std::string wideToUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

HINSTANCE pluginInstance() {
    HMODULE module = nullptr;
    // An address inside the module identifies it, so the function's own will do. The reference
    // count is left alone, so the caller has nothing to free.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&pluginInstance), &module);
    return module;
}

} // namespace tesk::bridge::platform

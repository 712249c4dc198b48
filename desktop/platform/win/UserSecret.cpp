// The user's data protection: the blob can be opened only by the same Windows user on the same
// machine. No prompt is ever shown.

#include "platform/UserSecret.h"

#include "platform/win/WideText.h"

#include <wincrypt.h>
#include <windows.h>

namespace tesk::platform {

namespace {

std::optional<std::string> takeBlob(DATA_BLOB& out) {
    std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return bytes;
}

} // namespace

std::optional<std::string> protectForCurrentUser(const std::string& plain, const std::string& description) {
    DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
    DATA_BLOB out{};
    const std::wstring label = win_impl::widen(description);
    if (!CryptProtectData(&in, label.c_str(), nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    return takeBlob(out);
}

std::optional<std::string> unprotectForCurrentUser(const std::string& protectedBytes) {
    if (protectedBytes.empty()) return std::nullopt;
    DATA_BLOB in{static_cast<DWORD>(protectedBytes.size()),
                 reinterpret_cast<BYTE*>(const_cast<char*>(protectedBytes.data()))};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return std::nullopt;
    return takeBlob(out);
}

} // namespace tesk::platform

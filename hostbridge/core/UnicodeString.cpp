/*
 * Converts between UTF-8 and the host's strings through the global string suite and disposes of
 * the handles it owns. The suite has to be held while such strings are destroyed, or their handles
 * are not given back.
 */
#include "core/UnicodeString.h"

#include "core/BaseSuites.h"

#include <algorithm>
#include <vector>

namespace tesk::bridge {

UnicodeString& UnicodeString::operator=(UnicodeString&& other) noexcept {
    if (this != &other) {
        // Takes over the present handle and disposes of it when this block ends, after the new one
        // is in place.
        UnicodeString old(handle_);
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

UnicodeString::~UnicodeString() {
    if (handle_ && g_unicodeStringSuite && g_unicodeStringSuite->Dispose)
        g_unicodeStringSuite->Dispose(handle_);
}

UnicodeString UnicodeString::makeEmpty() {
    const sdk::UnicodeStringSuite* s = g_unicodeStringSuite;
    if (!s || !s->FromUtf8) return UnicodeString();
    sdk::UnicodeStringHandle h = nullptr;
    if (s->FromUtf8("", 0, &h) != 0) return UnicodeString();
    return UnicodeString(h);
}

std::string unicodeToUtf8(sdk::UnicodeStringHandle string) {
    const sdk::UnicodeStringSuite* s = g_unicodeStringSuite;
    if (!string || !s || !s->ToUtf8) return {};
    std::size_t needed = 0;
    // The first call, without a buffer, only asks for the size; the second fills the buffer.
    if (s->ToUtf8(string, nullptr, 0, &needed) != 0) return {};
    if (needed == 0) return {};
    std::vector<char> buffer(needed);
    std::size_t written = 0;
    if (s->ToUtf8(string, buffer.data(), buffer.size(), &written) != 0) return {};
    return std::string(buffer.data(), std::min(written, buffer.size()));
}

UnicodeString toUnicodeString(std::string_view utf8) {
    const sdk::UnicodeStringSuite* s = g_unicodeStringSuite;
    if (!s || !s->FromUtf8) throw SdkError("AI Unicode String Suite unavailable", sdk::err::suite_not_found);
    sdk::UnicodeStringHandle h = nullptr;
    const ErrorCode err = s->FromUtf8(utf8.data(), utf8.size(), &h);
    // A null handle counts as a failure even when the host reported 0.
    if (err != 0 || !h) throw SdkError("Unicode string conversion failed err=" + std::to_string(err), err);
    return UnicodeString(h);
}

} // namespace tesk::bridge

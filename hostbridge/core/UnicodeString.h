#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/SdkTypes.h"

namespace tesk::bridge {

// An error code of the host raised as an exception (only the string conversion does this).
class SdkError : public std::runtime_error {
public:
    SdkError(const std::string& what, ErrorCode code) : std::runtime_error(what), code_(code) {}
    ErrorCode code() const { return code_; }

private:
    ErrorCode code_;
};

// Owns one host string and disposes of it when it goes.
class UnicodeString {
public:
    UnicodeString() = default;
    explicit UnicodeString(sdk::UnicodeStringHandle handle) : handle_(handle) {}
    UnicodeString(UnicodeString&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
    UnicodeString& operator=(UnicodeString&& other) noexcept;
    UnicodeString(const UnicodeString&) = delete;
    UnicodeString& operator=(const UnicodeString&) = delete;
    ~UnicodeString();

    // An empty string for entries that fill one; null when the string suite is not held.
    static UnicodeString makeEmpty();

    sdk::UnicodeStringHandle handle() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    sdk::UnicodeStringHandle handle_ = nullptr;
};

// The string's UTF-8 text; "" when the conversion fails for any reason.
std::string unicodeToUtf8(sdk::UnicodeStringHandle string);

// A host string from UTF-8 bytes. Throws SdkError when the host refuses (or the string suite
// is not held), so callers cannot mistake a failed conversion for an empty text.
UnicodeString toUnicodeString(std::string_view utf8);

} // namespace tesk::bridge

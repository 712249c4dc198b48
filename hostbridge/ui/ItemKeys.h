#pragma once
// Reading the keys of a widget item (of the control bar or the side panel) as the widgets use
// them: what a script put into an item must never make a window message fail, so a key that is
// missing or of another JSON type gives the fallback.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/ScriptHost.h"

namespace tesk::ui {

// The member of an object, or a null value (for a missing key or a holder that is no object).
inline const nlohmann::json& memberOf(const nlohmann::json& object, const char* key) {
    static const nlohmann::json none;
    if (!object.is_object()) return none;
    const auto it = object.find(key);
    return it == object.end() ? none : *it;
}

inline std::string itemString(const nlohmann::json& item, const char* key, const std::string& fallback) {
    if (!item.is_object()) return fallback;
    const auto it = item.find(key);
    return it != item.end() && it->is_string() ? it->get<std::string>() : fallback;
}

inline double itemNumber(const nlohmann::json& item, const char* key, double fallback) {
    if (!item.is_object()) return fallback;
    const auto it = item.find(key);
    return it != item.end() && it->is_number() ? it->get<double>() : fallback;
}

inline bool itemFlag(const nlohmann::json& item, const char* key, bool fallback) {
    if (!item.is_object()) return fallback;
    const auto it = item.find(key);
    return it != item.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// What an entry of `options` or `presets` stands for: an object's `value` (null without one),
// any other entry itself.
inline nlohmann::json optionValue(const nlohmann::json& option) {
    if (option.is_object()) {
        const auto it = option.find("value");
        return it == option.end() ? nlohmann::json() : *it;
    }
    return option;
}

// How an entry of `options` is listed: an object's `label`, any other entry as compact JSON.
inline std::string optionText(const nlohmann::json& option) {
    return option.is_object() ? itemString(option, "label", "") : option.dump();
}

// An entry of `actions`, the code to run for one action of the control bar or the side panel:
// the code as text, or an object with `code`, `transactionName` and `timeoutMs` (a positive whole
// number of milliseconds, held to the script host's longest time-out so that a typo cannot
// freeze Illustrator for hours). What the entry leaves out keeps the caller's defaults.
struct ScriptAction {
    std::string code;
    std::string transactionName;
    std::uint32_t timeoutMs = 0;
};

inline ScriptAction readScriptAction(const nlohmann::json& entry, std::string transactionName,
                                     std::uint32_t timeoutMs) {
    ScriptAction a{std::string(), std::move(transactionName), timeoutMs};
    if (entry.is_string()) {
        a.code = entry.get<std::string>();
    } else if (entry.is_object()) {
        const nlohmann::json& code = memberOf(entry, "code");
        if (code.is_string()) a.code = code.get<std::string>();
        const nlohmann::json& name = memberOf(entry, "transactionName");
        if (name.is_string()) a.transactionName = name.get<std::string>();
        const nlohmann::json& ms = memberOf(entry, "timeoutMs");
        constexpr std::uint64_t kMaxMs = bridge::ScriptHost::kMaxTimeoutMs;
        if (ms.is_number_unsigned() && ms.get<std::uint64_t>() > 0)
            a.timeoutMs = static_cast<std::uint32_t>(std::min(ms.get<std::uint64_t>(), kMaxMs));
        else if (ms.is_number_integer() && ms.get<std::int64_t>() > 0)
            a.timeoutMs = static_cast<std::uint32_t>(std::min<std::int64_t>(ms.get<std::int64_t>(), kMaxMs));
    }
    return a;
}

// JSON equality with numbers compared by value (2 equals 2.0).
inline bool sameValue(const nlohmann::json& a, const nlohmann::json& b) {
    if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
    return a == b;
}

// A typed text with what a Chinese keyboard types for a number made plain: full-width digits
// and signs, and a comma, full-width comma or point or ideographic full stop as the decimal
// point ("3,5" is three and a half millimetres, not 3).
inline std::string plainNumberText(const std::string& text) {
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
        if (text[i] == ',') {
            plain += '.';
        } else if (i + 2 < text.size() && b(i) == 0xEF && b(i + 1) == 0xBC && b(i + 2) >= 0x8B &&
                   b(i + 2) <= 0x99 && b(i + 2) != 0x8F) {
            // U+FF0B to U+FF19 but the full-width solidus: + , - . and the digits.
            const unsigned char c = b(i + 2);
            plain += c >= 0x90 ? static_cast<char>('0' + (c - 0x90))
                               : (c == 0x8B   ? '+'
                                  : c == 0x8D ? '-'
                                              : '.');
            i += 2;
        } else if (i + 2 < text.size() && b(i) == 0xE3 && b(i + 1) == 0x80 && b(i + 2) == 0x82) {
            plain += '.';
            i += 2;
        } else {
            plain += text[i];
        }
    }
    return plain;
}

// The number at the start of a typed text (white space before it skipped), in the classic
// locale: a point as the decimal separator, an optional sign and exponent; what follows the
// number is ignored, also a letter "e" that starts no exponent ("12em" is 12). False when no
// number is there or it is not finite.
inline bool leadingNumber(const std::string& typed, double* out) {
    const std::string text = plainNumberText(typed);
    std::size_t start = text.find_first_not_of(" \t\r\n\f\v");
    if (start == std::string::npos) return false;
    // from_chars takes the longest number there is and reads no locale.
    if (text[start] == '+') {
        ++start;
        if (start < text.size() && (text[start] == '+' || text[start] == '-')) return false;
    }
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    if (first == last ||
        !(std::isdigit(static_cast<unsigned char>(*first)) || *first == '.' || *first == '-'))
        return false; // "inf" and "nan" are no typed numbers
    double v = 0;
    const auto [end, error] = std::from_chars(first, last, v, std::chars_format::general);
    if (error != std::errc() || end == first || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

} // namespace tesk::ui

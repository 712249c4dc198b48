#pragma once
// Reading the keys of a widget item (of the control bar or the side panel) as the widgets use
// them: what a script put into an item must never make a window message fail, so a key that is
// missing or of another JSON type gives the fallback.
#include <cmath>
#include <locale>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

namespace tesk::ui {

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

// JSON equality with numbers compared by value (2 equals 2.0).
inline bool sameValue(const nlohmann::json& a, const nlohmann::json& b) {
    if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
    return a == b;
}

// The number at the start of a typed text, in the classic locale (a point as the decimal
// separator; what follows the number is ignored); false when none is there or it is not finite.
inline bool leadingNumber(const std::string& text, double* out) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double v = 0;
    if (!(in >> v) || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

} // namespace tesk::ui

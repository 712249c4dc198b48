#pragma once
// Reading a JSON number as a whole number. Converting a double beyond an integer type's range is
// undefined in C++ (one compiler gives 0, another the largest value), and a peer on the pipe or a
// script may send any number, so a fraction is first held within the signed 64-bit range.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace tesk::bridge {

// A double cut toward zero and held within the signed 64-bit range; 0 for NaN. The ends of that
// range are also what a tick count or a sequence number can be added to without wrapping.
inline std::int64_t wholeOf(double v) {
    constexpr double kTop = 9223372036854775808.0; // 2^63, the first double past the range
    if (std::isnan(v)) return 0;
    if (v >= kTop) return std::numeric_limits<std::int64_t>::max();
    if (v < -kTop) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

// A JSON number as the integer type T: a fraction is cut toward zero and held as `wholeOf` holds
// it, and a number beyond T's range gives the nearest end of it. A negative number read as
// unsigned wraps, as the JSON library reads a negative integer (callers rely on it coming out very
// large). A value that is no number is read as the library reads it: a boolean gives 0 or 1,
// anything else fails with its type error.
template <class T> T wholeNumber(const nlohmann::json& v) {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    using Limits = std::numeric_limits<T>;
    if (!v.is_number()) return v.get<T>();
    if (v.is_number_unsigned()) {
        const std::uint64_t u = v.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(Limits::max()) ? Limits::max() : static_cast<T>(u);
    }
    const std::int64_t w = v.is_number_float() ? wholeOf(v.get<double>()) : v.get<std::int64_t>();
    if constexpr (std::is_unsigned_v<T>) {
        if (w >= 0 && static_cast<std::uint64_t>(w) > static_cast<std::uint64_t>(Limits::max()))
            return Limits::max();
        return static_cast<T>(w);
    } else {
        return static_cast<T>(std::clamp<std::int64_t>(w, Limits::min(), Limits::max()));
    }
}

} // namespace tesk::bridge

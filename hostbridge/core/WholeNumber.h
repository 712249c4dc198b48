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

// A JSON number as the integer type T. Integers are read as the JSON library reads them (a
// negative one read as unsigned comes out very large, as callers rely on); a fraction is cut
// toward zero and held as `wholeOf` holds it, then within T's own range when T is narrower (a
// negative one read as unsigned wraps as a negative integer does). A value that is no number
// fails with the library's type error, as a plain read does.
template <class T> T wholeNumber(const nlohmann::json& v) {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    if (!v.is_number_float()) return v.get<T>();
    const std::int64_t w = wholeOf(v.get<double>());
    using Limits = std::numeric_limits<T>;
    if constexpr (std::is_unsigned_v<T>) {
        if constexpr (sizeof(T) < sizeof(std::int64_t)) {
            if (w > static_cast<std::int64_t>(Limits::max())) return Limits::max();
        }
        return static_cast<T>(w);
    } else {
        return static_cast<T>(std::clamp<std::int64_t>(w, Limits::min(), Limits::max()));
    }
}

} // namespace tesk::bridge

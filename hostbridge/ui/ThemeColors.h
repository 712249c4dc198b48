#pragma once
// The colours of the plug-in's native windows, taken from Illustrator's interface theme so
// that the bar and the panel look at home in a dark or a light interface.
#include <cstdint>

#include "core/SdkTypes.h"

namespace tesk::ui {

// A colour with red in the lowest byte, then green, then blue (the Windows layout).
using Rgb = std::uint32_t;

inline constexpr Rgb rgb(unsigned r, unsigned g, unsigned b) {
    return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}
// From the #RRGGBB notation.
inline constexpr Rgb hexRgb(std::uint32_t rrggbb) {
    return rgb(rrggbb >> 16, rrggbb >> 8, rrggbb);
}

struct ThemeColors {
    Rgb background = hexRgb(0x323232);
    Rgb text = hexRgb(0xECECEC);
    Rgb mutedText = hexRgb(0xA5A5A5);
    Rgb border = hexRgb(0x525252);
    Rgb inputBackground = hexRgb(0x262626);
    Rgb accent = hexRgb(0x2563EB);
    bool dark = true;
};

// Each of red, green and blue of a moved `percent` (limited to 0..100) of the way towards b,
// rounded down: the fills of hovered and pressed buttons.
Rgb blendColor(Rgb a, Rgb b, int percent);

// The current theme's colours; the dark defaults without a usable theme suite. Never fails.
ThemeColors queryThemeColors(bridge::BasicSuitePtr basic);

} // namespace tesk::ui

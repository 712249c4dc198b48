/*
 * Reads the host's interface theme through a ScopedSuite and turns it into packed colours for the
 * native windows. Whatever the theme doesn't answer keeps the ThemeColors default or gets a fixed
 * colour chosen by the dark flag.
 */
#include "ui/ThemeColors.h"

#include <algorithm>

#include <tesk/sdk/hostui_suites.h>

#include "ui/ScopedSuite.h"

namespace tesk::ui {
namespace {

// Each channel times 255, limited to 0..255, fractions dropped; alpha is not used.
Rgb fromUi(const sdk::UiColor& c) {
    // Limiting comes before the cast, as a negative double has no defined unsigned value. 0.5
    // gives 127.
    const auto channel = [](double v) { return static_cast<unsigned>(std::clamp(v * 255.0, 0.0, 255.0)); };
    return rgb(channel(c.red), channel(c.green), channel(c.blue));
}

// On failure `out` is left alone, so the default already in it stays.
bool askColor(const sdk::UserInterfaceThemeSuite* theme, int kind, Rgb* out) {
    sdk::UiColor c{1, 0, 0, 0};
    if (theme->GetUIComponentColor(1, kind, &c) != sdk::err::none) return false;
    *out = fromUi(c);
    return true;
}

} // namespace

// Blending 0x00 to 0xFF at 50 percent gives (0 * 50 + 255 * 50) / 100 = 127.
Rgb blendColor(Rgb a, Rgb b, int percent) {
    const unsigned p = static_cast<unsigned>(std::clamp(percent, 0, 100));
    const auto mix = [&](int shift) {
        const unsigned ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
        return ((ca * (100 - p) + cb * p) / 100) << shift;
    };
    return mix(0) | mix(8) | mix(16);
}

ThemeColors queryThemeColors(bridge::BasicSuitePtr basic) {
    ThemeColors colors;
    ScopedSuite<sdk::UserInterfaceThemeSuite> theme(basic, sdk::kUserInterfaceThemeSuiteName,
                                                    sdk::kUserInterfaceThemeSuiteVersion);
    if (!theme) return colors;
    // Read first, because the colours chosen below depend on it.
    if (theme->IsDarkTheme) colors.dark = theme->IsDarkTheme() != 0;
    if (theme->GetUIComponentColor) {
        askColor(theme.get(), 0, &colors.background);
        askColor(theme.get(), 1, &colors.text);
        if (!askColor(theme.get(), 4, &colors.inputBackground))
            colors.inputBackground = colors.dark ? hexRgb(0x242424) : hexRgb(0xFFFFFF);
    }
    colors.mutedText = colors.dark ? hexRgb(0xA6A6A6) : hexRgb(0x696969);
    colors.border = colors.dark ? hexRgb(0x585858) : hexRgb(0xB4B4B4);
    return colors;
}

} // namespace tesk::ui

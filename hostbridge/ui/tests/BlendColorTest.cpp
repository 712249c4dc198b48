// The colour blending of hovered and pressed buttons, as a table of cases.
#include <gtest/gtest.h>

#include "ui/ThemeColors.h"

namespace tesk::ui {
namespace {

struct Blend {
    std::uint32_t a, b; // #RRGGBB
    int percent;
    std::uint32_t expected;
};

TEST(BlendColor, MovesEachChannelTowardsTheSecondColourRoundedDown) {
    const Blend cases[] = {
        {0x323232, 0xECECEC, 0, 0x323232},   // nothing moves
        {0x323232, 0xECECEC, 100, 0xECECEC}, // all the way
        {0x323232, 0xECECEC, 5, 0x3B3B3B},   // (50·95 + 236·5) / 100 = 59.3: down to 59
        {0x323232, 0xECECEC, 12, 0x484848},  {0x323232, 0xECECEC, 22, 0x5A5A5A},
        {0x2563EB, 0xFFFFFF, 14, 0x4378ED}, // each channel on its own
        {0x2563EB, 0x000000, 22, 0x1C4DB7},  {0x10B981, 0x000000, 22, 0x0C9064},
        {0x123456, 0xABCDEF, -30, 0x123456},                                     // limited to 0..100
        {0x123456, 0xABCDEF, 250, 0xABCDEF}, {0xFF0000, 0x0000FF, 50, 0x7F007F}, // 127.5 is rounded down
    };
    for (const Blend& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.a << " " << c.b << " " << std::dec << c.percent);
        EXPECT_EQ(blendColor(hexRgb(c.a), hexRgb(c.b), c.percent), hexRgb(c.expected));
    }
}

TEST(BlendColor, KeepsTheWindowsLayoutRedInTheLowestByte) {
    EXPECT_EQ(hexRgb(0x2563EB), 0xEB6325u);
    EXPECT_EQ(blendColor(rgb(255, 0, 0), rgb(0, 0, 0), 50), rgb(127, 0, 0));
}

} // namespace
} // namespace tesk::ui

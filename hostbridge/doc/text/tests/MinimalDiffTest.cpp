// The pure pieces of the text natives: the minimal difference, the line-break and case rules,
// the BMP encoder and Base64.
#include <gtest/gtest.h>

#include "doc/text/MinimalDiff.h"
#include "doc/text/PreviewCapture.h"
#include "doc/text/TextShared.h"

namespace tesk::bridge {
namespace {

// Applies hunks to the old text, as the native does from the last to the first.
std::u16string apply(std::u16string a, const std::u16string& b, const std::vector<EditHunk>& hunks) {
    // Hunk offsets refer to the unedited old text, so the walk starts at the last hunk. Replacing
    // a later range leaves the offsets of earlier hunks valid, even when its length changes.
    for (auto it = hunks.rbegin(); it != hunks.rend(); ++it)
        a.replace(static_cast<std::size_t>(it->oldBegin), static_cast<std::size_t>(it->oldEnd - it->oldBegin),
                  b.substr(static_cast<std::size_t>(it->newBegin),
                           static_cast<std::size_t>(it->newEnd - it->newBegin)));
    return a;
}

TEST(MinimalDiff, SmallEditsGiveTheirOwnHunks) {
    struct Case {
        std::u16string a, b;
        std::vector<EditHunk> hunks;
    };
    // Ranges are half-open UTF-16 offsets: {5, 5, 5, 11} inserts " world" at 5. The two emoji
    // share their first surrogate, yet the hunk spans 1 to 3, so a pair is replaced whole.
    const Case cases[] = {
        {u"Hello", u"Hello", {}},
        {u"", u"", {}},
        {u"", u"ab", {{0, 0, 0, 2}}},
        {u"ab", u"", {{0, 2, 0, 0}}},
        {u"Hello", u"Hello world", {{5, 5, 5, 11}}},
        {u"Hello", u"Say Hello", {{0, 0, 0, 4}}},
        {u"a1b", u"a2b", {{1, 2, 1, 2}}},
        {u"abcdef", u"abXdeY", {{2, 3, 2, 3}, {5, 6, 5, 6}}},
        {u"x\U0001F600y", u"x\U0001F601y", {{1, 3, 1, 3}}},
    };
    for (const Case& c : cases) {
        const auto h = minimalEditHunks(c.a, c.b);
        EXPECT_EQ(h, c.hunks);
        EXPECT_EQ(apply(c.a, c.b, h), c.b);
    }
}

TEST(MinimalDiff, LargeRewritesFallBackToWordsThenToOneHunk) {
    // 3000 letters changed inside otherwise equal words: too many code-point edits, few words.
    std::u16string a, b;
    // Odd words change: 150 words, hence 1500 letters out and 1500 in, while an equal word stands
    // between each two changed ones.
    for (int i = 0; i < 300; ++i) {
        a += u"aaaaaaaaaa ";
        b += i % 2 ? u"bbbbbbbbbb " : u"aaaaaaaaaa ";
    }
    auto h = minimalEditHunks(a, b, 2048, 2048);
    EXPECT_EQ(apply(a, b, h), b);
    EXPECT_GT(h.size(), 100u) << "word hunks, not one";
    // A changed word has ten letters; a hunk that also took its space would span 11.
    for (const EditHunk& x : h)
        EXPECT_EQ((x.oldEnd - x.oldBegin) % 10, 0) << "whole words";
    // Only the last limit drops, from 2048 to 10, and the same texts now give a single hunk.
    h = minimalEditHunks(a, b, 2048, 10);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_EQ(apply(a, b, h), b);
}

TEST(MinimalDiff, RandomEditsAlwaysReproduceTheNewText) {
    std::uint32_t seed = 7;
    // The fixed seed repeats the same texts on each run; the unsigned product wraps by definition.
    auto rnd = [&] { return (seed = seed * 1103515245 + 12345) >> 16; };
    for (int round = 0; round < 200; ++round) {
        std::u16string a, b;
        const int n = static_cast<int>(rnd() % 40);
        for (int i = 0; i < n; ++i)
            a += static_cast<char16_t>(u'a' + rnd() % 3);
        b = a;
        // Up to five single-unit edits. An empty string can only grow, and the small alphabet
        // creates repeats that can be aligned in several ways.
        for (int e = static_cast<int>(rnd() % 6); e > 0; --e) {
            const std::size_t at = b.empty() ? 0 : rnd() % b.size();
            if (rnd() % 2 && !b.empty())
                b.erase(at, 1);
            else
                b.insert(at, 1, static_cast<char16_t>(u'a' + rnd() % 4));
        }
        EXPECT_EQ(apply(a, b, minimalEditHunks(a, b)), b) << round;
    }
}

TEST(TextStrings, LineBreaksCaseAndConversions) {
    EXPECT_EQ(utf8ToAteText("a\r\nb\nc\rd"), u"a\rb\rc\rd");
    // The literal is split because B and C would otherwise be read as further digits of the hex
    // escape. The two non-ASCII bytes must pass unchanged.
    EXPECT_EQ(toLowerAscii("\xC3\x84"
                           "BC"),
              "\xC3\x84"
              "bc");
    EXPECT_EQ(utf8ToWide("\xED\xA0\x80x"), u"\uFFFDx") << "an encoded lone surrogate is replaced";
    EXPECT_EQ(wideToUtf8(std::u16string(1, u'\xD800') + u"x"), "\xEF\xBF\xBDx");
    std::int32_t j = -1;
    EXPECT_TRUE(alignmentFromName("Middle", j));
    EXPECT_EQ(j, 2);
    EXPECT_FALSE(alignmentFromName("justified", j));
}

TEST(PreviewBmp, OpaqueAndTransparentLayouts) {
    // 2 x 1 pixels, A R G B: half-transparent red, opaque blue.
    const std::vector<std::uint8_t> px = {128, 255, 0, 0, 255, 0, 0, 255};
    // The half-transparent red is blended over the background 226, 232, 240: 28702 + 32640 + 127 =
    // 61469, divided by 255 gives 241.
    const auto opaque = encodeBmp(2, 1, px, 4, 1, false, 226, 232, 240);
    // Two 24-bit pixels take 6 bytes, padded to 8 because BMP rows end on a multiple of four.
    ASSERT_EQ(opaque.size(), 54u + 8u);
    EXPECT_EQ(opaque[10], 54);
    EXPECT_EQ(opaque[28], 24);
    // (226 * 127 + 128 * 255 + 127) / 255 for red; blue as it is.
    EXPECT_EQ(opaque[54 + 2], (226 * 127 + 128 * 255 + 127) / 255);
    EXPECT_EQ(opaque[54 + 3], 255);
    const auto alpha = encodeBmp(2, 1, px, 4, 1, true, 226, 232, 240);
    ASSERT_EQ(alpha.size(), 122u + 8u);
    EXPECT_EQ(alpha[10], 122);
    EXPECT_EQ(alpha[30], 3);
    // With transparency kept, colours are stored unblended as blue, green, red, alpha.
    EXPECT_EQ(std::vector<std::uint8_t>(alpha.begin() + 122, alpha.end()),
              (std::vector<std::uint8_t>{0, 0, 255, 128, 255, 0, 0, 255}));
    EXPECT_TRUE(encodeBmp(0, 1, px, 4, 1, false, 0, 0, 0).empty());
    EXPECT_EQ(base64Encode({'M', 'a'}), "TWE=");
    EXPECT_EQ(base64Encode({'M', 'a', 'n'}), "TWFu");
}

} // namespace
} // namespace tesk::bridge

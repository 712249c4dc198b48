// The engine's records and rules on small fixtures: paints and keys, mixed artwork, glyph
// rendering scale, result lines, line assembly, hints, the program's location and the
// replacement's refusals.

#include <gtest/gtest.h>

#include "ocr/OutlinedTextEngine.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QThread>

namespace tesk::desktop {
namespace {

using E = OutlinedTextEngine;

// Entries of extra replace the default, so a caller can still pass its own "painted" value.
QVariantMap paint(const QVariantMap& extra) {
    QVariantMap m{{"painted", true}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m.insert(it.key(), it.value());
    return m;
}

// The corners run counter-clockwise from bottom left with Y up, and both handles sit on their
// corner, which makes every edge straight. Pass t greater than b, or height and area turn
// negative.
E::VectorUnit box(std::uint32_t id, double l, double t, double r, double b, const VectorPaint& fill,
                  std::uint32_t parent = 0) {
    E::VectorUnit u;
    u.unitId = id;
    u.parentId = parent;
    u.type = "path";
    u.leftMm = l, u.topMm = t, u.rightMm = r, u.bottomMm = b;
    u.areaMm2 = (r - l) * (t - b);
    u.fill = fill;
    E::VectorSubpath s;
    s.segs = {{{l, b}, {l, b}, {l, b}},
              {{r, b}, {r, b}, {r, b}},
              {{r, t}, {r, t}, {r, t}},
              {{l, t}, {l, t}, {l, t}}};
    u.subpaths = {s};
    return u;
}

// Goes through parsePaint, so the fixtures hold the same normalised fields as paints from a real
// payload.
VectorPaint gray(double g) {
    return parsePaint(paint({{"kind", "gray"}, {"gray", g}}));
}

// The first case gives no colour values, so black stays at its default 100 and 100 / 5 yields the
// 20 in the key; it also shows that kind is trimmed and lowercased. The tints 62 and 63 lie on
// either side of a rounding border.
TEST(OcrRecords, PaintKeysGroupNearColours) {
    struct Case {
        QVariantMap paint;
        const char* key;
    };
    const QList<Case> cases{
        {paint({{"kind", " CMYK "}}), "cmyk:0,0,0,20"},
        {paint({{"kind", "rgb"}, {"rgb", QVariantList{11, 12, 255}}}), "rgb:0,12,252"},
        {paint({{"kind", "spot"}, {"spot", "PANTONE 185 C"}, {"tint", 62}}), "spot:pantone 185 c:12"},
        {paint({{"kind", "spot"}, {"spot", "PANTONE 185 C"}, {"tint", 63}}), "spot:pantone 185 c:13"},
        {paint({{"kind", "pattern"}}), "pattern"},
        {QVariantMap{{"painted", false}, {"kind", "cmyk"}}, "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paintKey(parsePaint(c.paint)).toStdString(), c.key);
    // A kind without colour values writes its name, plus overprint only when that is set.
    const QJsonObject pattern = paintToJson(parsePaint(paint({{"kind", "pattern"}, {"overprint", true}})));
    EXPECT_EQ(pattern, (QJsonObject{{"kind", "pattern"}, {"overprint", true}}));
}

// The greys 0, 20, 40 and 60 give four different keys, enough for the colour rule, so the unit
// count alone decides: 24 is not above the limit and 25 is. The other rules stay quiet, as each
// box is 1 mm² on a 10000 mm² page and all areas are equal.
TEST(OcrRecords, ManyColoursAmongManyUnitsAreMixedArtwork) {
    for (int count : {24, 25}) {
        QVariantList units;
        for (int i = 0; i < count; ++i) {
            const double x = i * 2;
            // Two segments are the least a subpath needs to be kept; with one, the unit would be
            // dropped and the size check below would fail.
            units.append(QVariantMap{
                {"unitId", i + 1},
                {"leftMm", x},
                {"topMm", 1},
                {"rightMm", x + 1},
                {"bottomMm", 0},
                {"fill", paint({{"kind", "gray"}, {"gray", 20 * (i % 4)}})},
                {"subpaths", QVariantList{QVariantMap{
                                 {"segs", QVariantList{QVariantList{x, 0, x, 0, x, 0},
                                                       QVariantList{x + 1, 1, x + 1, 1, x + 1, 1}}}}}}});
        }
        bool mixed = false;
        const auto parsed = E::parseVectorUnits(
            {{"units", units}, {"bounds", QVariantMap{{"widthMm", 100}, {"heightMm", 100}}}}, &mixed);
        EXPECT_EQ(parsed.size(), count);
        EXPECT_EQ(mixed, count == 25) << count;
    }
}

// The boxes are 5 mm high, so a glyph height of 128 px means 128 / 5 = 25.6 px per mm.
TEST(OcrRecords, TenFiveMillimetreGlyphsRenderAt128Pixels) {
    QList<E::VectorUnit> units;
    for (int i = 0; i < 10; ++i)
        units.append(box(i + 1, i * 4, 5, i * 4 + 3, 0, gray(100)));
    const auto r = E::renderGlyphOutlineImage(units, 128, 3072);
    ASSERT_FALSE(r.image.isNull());
    EXPECT_DOUBLE_EQ(r.pxPerMm, 25.6);
    // The picture starts left of the first glyph at 0 mm, by 45 / 25.6, about 1.76 mm.
    EXPECT_NEAR(r.leftMm, -45 / 25.6, 1e-9); // margin of 45 px
    EXPECT_EQ(r.glyphs.size(), 10);
    const QJsonArray g = r.glyphs[0].toArray();
    // Elements 1 and 3 differ by the glyph's height in pixels, 5 mm x 25.6; its 3 mm width would
    // give 76.8.
    EXPECT_NEAR(g[3].toDouble() - g[1].toDouble(), 128, 0.01);
    EXPECT_EQ(r.shapes[0].toArray()[0].toArray().size(), 4); // a square flattens to four points
    // A sliver 0.01 mm wide is expected to give no picture at all, so users of the result have to
    // test for a null image.
    EXPECT_TRUE(E::renderGlyphOutlineImage({box(1, 0, 5, 0.01, 0, gray(100))}, 128, 3072).image.isNull());
}

TEST(OcrRecords, ResultLinesConvertOrderAndMerge) {
    const auto line = [](const QString& text, double x0, double y0, double x1, double y1) {
        return QJsonObject{{"text", text},
                           {"score", 0.9},
                           {"polygon", QJsonArray{QJsonArray{x0, y0}, QJsonArray{x1, y0}, QJsonArray{x1, y1},
                                                  QJsonArray{x0, y1}}}};
    };
    // 1000 x 500 px over (10, 60)..(110, 10) mm: 0.1 mm per pixel.
    const QJsonObject one{
        {"width", 1000}, {"height", 500}, {"lines", QJsonArray{line("A", 100, 50, 300, 150)}}};
    const auto a = parseOcrResultLines(one, 10, 60, 110, 10);
    ASSERT_EQ(a.size(), 1);
    // Pixel rows count downwards while millimetres go up: x 100 becomes 10 + 10 = 20, and y 50
    // becomes 60 - 5 = 55, the top edge.
    EXPECT_DOUBLE_EQ(a[0].leftMm, 20);
    EXPECT_DOUBLE_EQ(a[0].rightMm, 40);
    EXPECT_DOUBLE_EQ(a[0].topMm, 55);
    EXPECT_DOUBLE_EQ(a[0].bottomMm, 45);
    // Fragments 5 mm high: 0.5 mm apart join without a space, 0.7 mm with one, 8 mm stay apart.
    struct Case {
        double gap;
        const char* text;
        int lines;
    };
    for (const Case& c : {Case{5, "AB12", 1}, Case{7, "AB 12", 1}, Case{80, "AB", 2}}) {
        // The right-hand fragment comes first in the input, so the expected texts also prove that
        // lines are sorted before they are joined.
        const QJsonObject d{{"width", 1000},
                            {"height", 500},
                            {"lines", QJsonArray{line("12", 300 + c.gap, 100, 400 + c.gap, 150),
                                                 line("AB", 200, 100, 300, 150)}}};
        const auto got = parseOcrResultLines(d, 10, 60, 110, 10);
        ASSERT_EQ(got.size(), c.lines) << c.gap;
        EXPECT_EQ(got[0].text.toStdString(), c.text);
    }
    // A picture width of 0 leaves no scale to convert with; the result is an empty list, not lines
    // with infinite coordinates.
    EXPECT_TRUE(parseOcrResultLines({{"width", 0}, {"lines", QJsonArray{line("A", 1, 1, 2, 2)}}}, 0, 1, 1, 0)
                    .isEmpty());
}

// Three black boxes and a smaller red one lie inside the line's rectangle, and a fifth box, also
// black, lies far above it. The red one must lose the colour vote and the distant one must not be
// collected although its colour matches.
TEST(OcrRecords, LineAssemblyVotesOutTheOddColourAndSizesTheText) {
    const VectorPaint black = gray(100);
    const VectorPaint red = parsePaint(paint({{"kind", "rgb"}, {"rgb", QVariantList{255, 0, 0}}}));
    QList<E::VectorUnit> units{box(1, 0, 3.5, 2, 0, black), box(2, 3, 3.5, 5, 0, black),
                               box(3, 6, 3.5, 8, 0, black), box(4, 9, 2.5, 11, 0.5, red),
                               box(5, 0, 30, 8, 26, black)}; // another line far above
    // Areas are set by hand and differ from the box sizes: black totals 30 inside the line against
    // 5 for red.
    units[0].areaMm2 = units[1].areaMm2 = units[2].areaMm2 = 10;
    units[3].areaMm2 = 5;
    OcrLine l;
    l.text = "abc";
    l.score = 0.35;
    l.leftMm = 0, l.topMm = 3.5, l.rightMm = 11, l.bottomMm = 0;
    // Just under the 0.35 score limit. It is passed in first, so the surviving line's index of 0
    // shows that a rejected line uses up no number.
    OcrLine low = l;
    low.score = 0.349;
    const auto lines = E::buildRecognizedLines({low, l}, units, false);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].lineIndex, 0);
    EXPECT_EQ(lines[0].glyphUnitIds, (QList<std::uint32_t>{1, 2, 3}));
    EXPECT_EQ(paintKey(lines[0].color), paintKey(black));
    // The 3.5 mm glyph height is 9.92 pt, and 9.92 / 13.78 is about 0.72: the size comes out
    // larger than the glyphs because capitals fill only part of the em.
    EXPECT_DOUBLE_EQ(lines[0].estimatedFontSizePt, 13.78);
    EXPECT_EQ(lines[0].anchorId, 1u);
}

// Case is ignored. Equal texts score 1 and containment in either direction 0.85; "cab" contains
// neither "abc" nor the reverse, yet shares its letters and gets 0.6. An empty text is contained
// in any string, so it has to be ruled out before that test.
TEST(OcrRecords, HintScores) {
    struct Case {
        const char* text;
        const char* hint;
        double score;
    };
    for (const Case& c : {Case{"abc", "ABC", 1.0}, Case{"xxabcxx", "ABC", 0.85}, Case{"ab", "ABC", 0.85},
                          Case{"cab", "a b c", 0.6}, Case{"", "a", 0}})
        EXPECT_DOUBLE_EQ(E::hintMatchScore(c.text, c.hint), c.score) << c.text;
}

TEST(OcrRecords, TheBestImageLineIsTheLargestReplaceableOneUnlessTheHintNamesAnother) {
    // Only replaceable lines get a glyph unit, so both marks of a replaceable line agree in these
    // fixtures.
    const auto line = [](const char* text, double w, double h, bool replaceable) {
        E::RecognizedLine l;
        l.text = text;
        l.leftMm = 10, l.rightMm = 10 + w, l.bottomMm = 5, l.topMm = 5 + h;
        l.canReplaceCleanly = replaceable;
        if (replaceable) l.glyphUnitIds = {1};
        return l;
    };
    struct Case {
        const char* name;
        QList<E::RecognizedLine> lines;
        const char* hint;
        int best;
    };
    // Areas in the first case are 50, 810 and 100 mm², but the 810 one cannot be replaced, so
    // index 2 wins. In the second, 0.05 and 0.08 both count as 0.1 and tie. In the third, an exact
    // hint match of 10 mm² beats partial matches of 810 and 450.
    const QList<Case> cases{
        {"largest replaceable",
         {line("a", 10, 5, true), line("b", 90, 9, false), line("c", 20, 5, true)},
         "",
         2},
        {"tiny areas count 0.1, the earliest wins",
         {line("a", 0.5, 0.1, true), line("b", 0.2, 0.4, true)},
         "",
         0},
        {"the hint outweighs area",
         {line("ab", 90, 9, true), line("xxabcxx", 50, 9, true), line("abc", 5, 2, true)},
         "ABC",
         2},
        {"nothing replaceable", {line("a", 10, 5, false)}, "", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(E::selectBestImageLine(c.lines, QString::fromUtf8(c.hint)), c.best) << c.name;
}

// Folder 2.0 is newer than 1.0 but lacks the .ready mark, and .hidden is the newest and marked but
// its name starts with a dot. Only 1.0 meets both conditions, so it wins despite its age.
TEST(OcrRecords, TheNewestReadyCopyIsFound) {
    QTemporaryDir root;
    const auto make = [&](const QString& sub, bool ready) {
        QDir(root.path()).mkpath(sub);
        // Opening for writing creates an empty file, and the temporary QFile closes it at the end
        // of the statement. The search is thus tested on names, marks and times, never on a
        // program that runs.
        QFile(root.filePath(sub + "/meko-ocr.exe")).open(QIODevice::WriteOnly);
        if (ready) QFile(root.filePath(sub + "/.ready")).open(QIODevice::WriteOnly);
    };
    make("1.0", true);
    QThread::msleep(20); // modification times must differ
    make("2.0", false);
    make(".hidden", true);
    OcrRuntime rt;
    ASSERT_TRUE(findOcrInFolder(rt, root.path(), "localappdata:TESK"));
    EXPECT_TRUE(rt.exePath.contains("1.0"));
    // Without any marked copy the newest is taken.
    QTemporaryDir other;
    for (const char* sub : {"old", "new"}) {
        QDir(other.path()).mkpath(sub);
        QFile(other.filePath(QString(sub) + "/meko-ocr.exe")).open(QIODevice::WriteOnly);
        QThread::msleep(20);
    }
    OcrRuntime newest;
    ASSERT_TRUE(findOcrInFolder(newest, other.path(), "x"));
    // exePath is compared in the platform's separators, since a plain "/" would not match on
    // Windows.
    EXPECT_TRUE(newest.exePath.endsWith(QDir::toNativeSeparators("new/meko-ocr.exe")));
}

// The refusals are checked from the outside in: session, list, index, then text. The first call
// passes an index of -1 as well, yet must report the missing recognition.
TEST(OcrRecords, ReplacementRefusesWhatItCannotDo) {
    E::RecognitionSession s;
    QString error;
    EXPECT_TRUE(E::buildReplacementScript(s, {OutlinedTextReplacement{}}, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("尚未识别转曲文字，请先调用 recognize_outlined_text。"));
    s.valid = true;
    for (int i = 0; i < 5; ++i) {
        E::RecognizedLine l;
        l.lineIndex = i;
        l.text = i == 4 ? QStringLiteral("  ") : QStringLiteral("SALE");
        s.lines.append(l);
    }
    EXPECT_TRUE(E::buildReplacementScript(s, {}, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("replacements 不能为空，请指定要替换或反转曲的 lineIndex。"));
    EXPECT_TRUE(E::buildReplacementScript(s, {OutlinedTextReplacement{}}, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("无效的 lineIndex：-1（有效范围 0..4）"));
    OutlinedTextReplacement blank;
    blank.lineIndex = 4;
    EXPECT_TRUE(E::buildReplacementScript(s, {blank}, &error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("第 4 行替换文本不能为空"));
    OutlinedTextReplacement ok;
    ok.lineIndex = 0;
    // Padding and capitals show that align is trimmed and lowercased before it reaches the script.
    ok.align = " Right ";
    const QString script = E::buildReplacementScript(s, {ok}, &error);
    ASSERT_FALSE(script.isEmpty());
    EXPECT_TRUE(script.startsWith("const jobs = [{"));
    EXPECT_TRUE(script.contains("\"align\":\"right\""));
    EXPECT_TRUE(script.contains("\"fitWidth\":true")); // unchanged text fits the line's width
}

// Scores keep four decimals and millimetres two. 10.125 is exact in binary, so it is a true half
// and rounds up to 10.13. Of seven font candidates five are written.
TEST(OcrRecords, LineJsonRounds) {
    E::RecognizedLine l;
    l.ocrScore = 0.123456;
    l.leftMm = 10.125;
    for (int i = 0; i < 7; ++i)
        l.fontMatch.candidates.append({QStringLiteral("F%1").arg(i), 0.5});
    const QJsonObject j = E::recognizedLineToJson(l);
    EXPECT_DOUBLE_EQ(j["ocrScore"].toDouble(), 0.1235);
    EXPECT_DOUBLE_EQ(j["boundsMm"].toObject()["leftMm"].toDouble(), 10.13);
    EXPECT_EQ(j["fontMatch"].toObject()["candidates"].toArray().size(), 5);
}

} // namespace
} // namespace tesk::desktop

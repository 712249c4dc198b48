// The text natives through the real pipe into the plug-in in the simulated Illustrator, the
// stories read back from the simulation: creation, rewriting by minimal difference, find and
// replace across threaded frames, listing, styles, fonts and the shared rules.
#include <functional>
#include <tesk/sim/Canvas.h>
#include <tesk/sim/Fonts.h>

#include "DocBridgeHarness.h"

namespace tesk::doctest {
namespace {

using Text = DocTest;
namespace ca = sim::char_attr;

// A style whose one local attribute is the size. The assigned bits say which fields count as set
// on the text itself; the others keep their defaults and are not marked, so a test can later tell
// what a native wrote.
sim::CharStyle sized(double pt) {
    sim::CharStyle s;
    s.assigned = ca::size;
    s.size = pt;
    return s;
}

// Makes text frames directly in the simulated document, without a script, and reads their stories
// back from there, so the natives are checked against a second view of the text. Positions here
// are in points, while the script's natives take millimetres.
class TextFixture : public DocTest {
protected:
    // A point text at (x, y) points holding runs of text, each with its own local size.
    Id pointText(double x, double y, const std::vector<std::pair<std::string, double>>& runs) {
        Id f = 0;
        // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and so fits void
        // functions only, such as setRuns.
        EXPECT_EQ(doc().newPointText(sdk::paint_order::above_all, 0, 0, {x, y}, &f), 0);
        setRuns(f, runs);
        return f;
    }
    // An area text in the rectangle (points).
    Id areaText(sdk::RealRect r, const std::vector<std::pair<std::string, double>>& runs) {
        // The frame needs a closed path to flow in. So the rectangle is made first, its four
        // segments are reserved before they are written, and the finished path is handed to the
        // frame as its container.
        Id path = 0, f = 0;
        EXPECT_EQ(doc().newArt(sdk::art_type::path, sdk::paint_order::above_all, 0, &path), 0);
        EXPECT_EQ(doc().setSegmentCount(path, 4), 0);
        EXPECT_EQ(doc().setSegments(path, 0, sim::rectangleSegments(r)), 0);
        EXPECT_EQ(doc().setClosed(path, true), 0);
        EXPECT_EQ(doc().newInPathText(sdk::paint_order::above_all, 0, 0, path, 0, false, &f), 0);
        setRuns(f, runs);
        return f;
    }
    // Replaces the whole story of the frame by these runs, converted from UTF-8 to the UTF-16
    // units in which the story counts its positions.
    void setRuns(Id frame, const std::vector<std::pair<std::string, double>>& runs) {
        std::vector<std::pair<std::u16string, sim::CharStyle>> r;
        for (const auto& [t, pt] : runs)
            r.emplace_back(sim::utf8ToUtf16(t), sized(pt));
        ASSERT_EQ(doc().setStoryRuns(frame, r), 0);
    }
    // Goes through the frame's story, so threaded frames lead to the same one and text() returns
    // the whole story rather than the part shown in the frame.
    const sim::TextStory& story(Id frame) { return *doc().findStory(node(frame).story); }
    std::string text(Id frame) { return sim::utf16ToUtf8(story(frame).text); }
    // The local size of every unit, as runs "text:size|...".
    std::string runs(Id frame) {
        // Walks the story unit by unit and starts a new part where the size changes, so
        // neighbouring runs of equal size appear as one. "H" at 20 pt before "ello" at 10 pt gives
        // "20:H|10:ello".
        const sim::TextStory& s = story(frame);
        std::vector<std::pair<int, std::u16string>> parts;
        for (std::size_t i = 0; i < s.text.size(); ++i) {
            const sim::CharStyle& st = s.styleAt(i);
            // A unit without a size of its own is shown as 0, which tells a removed local size
            // from one that was set. Fractions are cut off.
            const int size = st.assigned & ca::size ? static_cast<int>(st.size) : 0;
            if (parts.empty() || parts.back().first != size) parts.push_back({size, {}});
            parts.back().second.push_back(s.text[i]);
        }
        std::string out;
        for (const auto& [size, units] : parts)
            out += (out.empty() ? "" : "|") + std::to_string(size) + ":" + sim::utf16ToUtf8(units);
        return out;
    }
    // Finds the frame's script ID by its text in the listing, so frames in one test need different
    // texts: the first match is taken. Without a match it records a failure and returns 0.
    int idOf(Id frame) {
        const Json all = value("return doc.listTexts().map(function (t) { return [t.id, t.text]; })");
        const std::string want = text(frame);
        for (const auto& e : all)
            if (e[1] == want) return e[0].get<int>();
        ADD_FAILURE() << "frame not listed: " << want;
        return 0;
    }
};

TEST_F(TextFixture, PointTextIsAnchoredAtItsBaselineAndReportsItself) {
    const Json r = value("return doc.addText('ab', 10, 20)");
    EXPECT_EQ(r["kind"], "point");
    EXPECT_EQ(r["autoHeight"], false);
    EXPECT_EQ(r["fontSizePt"], 12);
    EXPECT_EQ(r["lineCount"], 1);
    EXPECT_EQ(r["overflow"], false);
    EXPECT_EQ(r["fontName"], sim::fontCatalogue().byKey(sim::fontCatalogue().defaultKey())->reported);
    // The record must hold exactly these keys. Both lists are sorted before the comparison, so the
    // order does not matter, but a key added or dropped fails.
    const std::vector<std::string> keys = {
        "id",        "kind",     "text",      "xMm",      "yMm",      "leftMm",          "topMm",
        "rightMm",   "bottomMm", "widthMm",   "heightMm", "fontName", "fontDisplayName", "fontSizePt",
        "lineCount", "overflow", "autoHeight"};
    std::vector<std::string> got;
    for (auto it = r.begin(); it != r.end(); ++it)
        got.push_back(it.key());
    std::sort(got.begin(), got.end());
    auto want = keys;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
    const Id f = childrenOf(layerGroup()).front();
    // The matrix holds the anchor in points: 10 mm are 28.3464567 and 20 mm are 56.6929134.
    EXPECT_NEAR(node(f).matrix.tx, 28.3464567, 1e-9);
    EXPECT_NEAR(node(f).matrix.ty, 56.6929134, 1e-9);
    EXPECT_EQ(text(f), "ab");
    // The font's own advances from the anchor; 0.8 em above and 0.2 em below the baseline.
    const auto laid = doc().bounds(f);
    ASSERT_TRUE(laid);
    EXPECT_NEAR(r["widthMm"].get<double>(), (laid->right - laid->left) / kPt, 1e-9);
    EXPECT_GT(r["widthMm"].get<double>(), 0);
    // 0.8 and 0.2 em add up to one em, so a single line of 12 pt is 12 points high.
    EXPECT_NEAR(r["heightMm"].get<double>(), 12 / kPt, 1e-9);
}

TEST_F(TextFixture, ArgumentsAndWidthsAreChecked) {
    EXPECT_EQ(error("return doc.addText('a', 1)"),
              "TypeError: addText(text, xMm, yMm, opts?) requires text, xMm, yMm");
    EXPECT_EQ(value("return doc.addText.length"), 4);
    EXPECT_EQ(error("return doc.addText('a', 1, 2, {widthMm: 0.05})"),
              "Error: 区域文本框宽度 widthMm 必须大于 0.1 mm");
    // NaN fails every comparison, so it must not slip past a check for widths that are too small.
    EXPECT_EQ(error("return doc.addAreaText('a', 1, 2, NaN)"),
              "Error: 区域文本框宽度 widthMm 必须大于 0.1 mm");
    // A negative width asks for no area at all and falls back to point text, unlike the small
    // positive one above, which is an error.
    EXPECT_EQ(value("return doc.addText('a', 1, 2, {widthMm: -3}).kind"), "point");
    // Creation holds the size between 1 and 1296 points. Restyling has a higher limit of its own,
    // tested further down.
    EXPECT_EQ(value("return doc.addText('a', 1, 2, {fontSizePt: 2000}).fontSizePt"), 1296);
    EXPECT_EQ(value("return doc.addText('a', 1, 2, {fontSizePt: 0.5}).fontSizePt"), 1);
}

TEST_F(TextFixture, AreaTextFitsItsHeightToTheText) {
    const std::string words = "one two three four five six seven eight nine ten eleven twelve";
    const Json r = value("return doc.addAreaText('" + words + "', 0, 100, 30)");
    EXPECT_EQ(r["kind"], "area");
    EXPECT_EQ(r["autoHeight"], true);
    EXPECT_EQ(r["overflow"], false) << r.dump();
    EXPECT_NEAR(r["widthMm"].get<double>(), 30, 1e-6);
    // 30 mm hold 14 half-em letters per line at 12 pt: several lines, and no more room than
    // the bisection leaves (a quarter point plus 1.8 pt).
    const int lines = r["lineCount"].get<int>();
    EXPECT_GT(lines, 3);
    const double h = r["heightMm"].get<double>() * kPt;
    // Lines at 12 pt are 14.4 points apart, and the last needs just its own 12. Five lines
    // therefore need at least 69.6 points and may take at most 74.5.
    EXPECT_GE(h, lines * 14.4 - 14.4 + 12);
    EXPECT_LE(h, lines * 14.4 + 2.5);
    // A fixed height keeps its height and overflows.
    const Json fixed = value("return doc.addAreaText('" + words + "', 0, 100, 30, {heightMm: 5})");
    // Giving heightMm switches the fitting off, so the words that do not fit stay hidden and are
    // reported as overflow.
    EXPECT_EQ(fixed["autoHeight"], false);
    EXPECT_EQ(fixed["overflow"], true);
    EXPECT_NEAR(fixed["heightMm"].get<double>(), 5, 1e-6);
    EXPECT_FALSE(app().booleanPreferences()["text/autoSizing"]) << "the preference is put back";
}

TEST_F(TextFixture, CreationWritesStyleAlignmentFillAndLayer) {
    const Json r = value("return doc.addText('Hi\\nthere', 0, 0, {fontSizePt: 20, tracking: 12.5, "
                         "alignment: 'Middle', fillCmyk: [0, 100, 100, 0], layer: 'Words'})");
    // The document had no layer of this title, so the call itself must have made it.
    const Id layer = doc().findLayerByTitle("Words");
    ASSERT_NE(layer, 0u);
    const Id f = doc().findArt(doc().findLayer(layer)->artGroup)->children.front();
    EXPECT_EQ(text(f), "Hi\rthere") << "a line feed becomes a paragraph break";
    // The story keeps a carriage return, and the script gets its line feed back.
    EXPECT_EQ(r["text"], "Hi\nthere");
    const sim::CharStyle& st = story(f).styleAt(0);
    EXPECT_EQ(st.size, 20);
    // 12.5 is rounded up to a whole number.
    EXPECT_EQ(st.tracking, 13);
    EXPECT_EQ(st.fill.kind, sdk::color_kind::process);
    EXPECT_DOUBLE_EQ(st.fill.value.process.magenta, 1);
    // 'Middle' is accepted as a name for centred, in any case of letters as it seems from the
    // capital. Unit 5 lies in "there", so the second paragraph is aligned as well as the first.
    EXPECT_EQ(story(f).justification[0], 2);
    EXPECT_EQ(story(f).justification[5], 2);
}

TEST_F(TextFixture, ANamedLayerTakesTheFrameWhileTheCurrentLayerIsLocked) {
    const Id other = build().addLayer("Other");
    // New art would normally go to this layer. With it locked, the calls work only if the named
    // layer is used from the very first step.
    ASSERT_EQ(doc().setLayerEditable(build().layerId(0), false), 0);
    // Point text, area text through the widthMm option and area text of fixed height.
    for (const char* call : {"doc.addText('abc', 0, 100, {layer: 'Other'})",
                             "doc.addText('abc', 0, 100, {layer: 'Other', widthMm: 30})",
                             "doc.addAreaText('abc', 0, 100, 30, {layer: 'Other', heightMm: 10})"}) {
        SCOPED_TRACE(call);
        const std::size_t before = childrenOf(doc().findLayer(other)->artGroup).size();
        const Json r = value(std::string("return ") + call);
        const std::vector<Id> kids = childrenOf(doc().findLayer(other)->artGroup);
        ASSERT_EQ(kids.size(), before + 1);
        // The new frame is the topmost child. For area text this also shows that the container
        // path is not left lying in the layer as art of its own.
        EXPECT_EQ(node(kids.front()).type, sdk::art_type::text_frame);
        EXPECT_EQ(text(kids.front()), "abc");
        EXPECT_EQ(r["id"], handleOf(kids.front()));
    }
    EXPECT_TRUE(childrenOf(layerGroup()).empty());
}

// A frame the host refuses to make, or to fill, fails with its own text; a script that catches
// that and carries on keeps neither the frame nor the layer or the fill's spot colour made for
// it, and a hidden or locked layer it opened is closed again.
TEST_F(TextFixture, AFrameTheHostRefusesLeavesNothing) {
    // Created hidden and locked, so a call that names it has to open it first and owes it the same
    // state afterwards.
    build().addLayer("Kept", false, false);
    const Json before = contentDump();
    struct Case {
        const char* suite;
        int entry;
        const char* call;
        const char* message;
    };
    // Each entry breaks another step: making the point text, making the area text, making its
    // container path, and reaching the text of a frame that already exists.
    for (const Case& c :
         {Case{"AI Text Frame Suite", 1, "doc.addText('abc', 0, 100, OPTS)", "创建点文字对象失败"},
          Case{"AI Text Frame Suite", 2, "doc.addAreaText('abc', 0, 100, 30, OPTS)", "创建区域文本框失败"},
          Case{"AI Art Suite", 0, "doc.addAreaText('abc', 0, 100, 30, OPTS)", "创建区域文本框容器路径失败"},
          Case{"AI Text Frame Suite", 6, "doc.addText('abc', 0, 100, OPTS)", "无法获取文本对象 ATE Range"}}) {
        // The three option sets leave different things to clean up: a new layer, an opened layer,
        // and an opened layer together with a new spot colour.
        for (const char* opts :
             {"{layer: 'New'}", "{layer: 'Kept'}", "{layer: 'Kept', fillSpot: 'NewSpot'}"}) {
            std::string call = c.call;
            call.replace(call.find("OPTS"), 4, opts);
            SCOPED_TRACE(call + " with " + c.suite + " " + std::to_string(c.entry) + " refused");
            // Faults from the previous round must not add to this one.
            app().faults().clear();
            app().faults().failEntry(c.suite, c.entry);
            // The script catches the error, so the run itself succeeds and is not rolled back.
            // Whatever is gone afterwards was cleaned up by the native.
            EXPECT_EQ(value("try { " + call + "; } catch (e) { return e.message; }"), c.message);
            EXPECT_TRUE(contentDump() == before) << "the refused call left something";
        }
    }
}

TEST_F(TextFixture, RewritingKeepsTheFormattingOfEveryUnchangedCharacter) {
    struct Case {
        std::vector<std::pair<std::string, double>> before;
        std::string newText;
        std::string runs;
    };
    // Text added at the end takes the size before it (" world" gets 10), and text inserted
    // elsewhere takes the size of what follows ("Say " gets the 20 of "H", "new" the 14 of "two").
    // A replaced character hands its size on. In "Hello world" the common beginning and end would
    // share a blank, which may be counted once. The two emoji share their first UTF-16 unit, so
    // the difference must be widened to the whole pair.
    const Case cases[] = {
        {{{"H", 20}, {"ello", 10}}, "Hello world", "20:H|10:ello world"},
        {{{"H", 20}, {"ello", 10}}, "Say Hello", "20:Say H|10:ello"},
        {{{"a", 8}, {"1", 30}, {"b", 8}}, "a2b", "8:a|30:2|8:b"},
        {{{"one\r", 9}, {"two", 14}}, "one\nnew\ntwo", "9:one\r|14:new\rtwo"},
        {{{"Hello ", 10}, {"big", 30}, {" world", 10}}, "Hello world", "10:Hello world"},
        {{{"x", 10}, {"\xF0\x9F\x98\x80", 30}, {"y", 10}},
         "x\xF0\x9F\x98\x81y",
         "10:x|30:\xF0\x9F\x98\x81|10:y"},
    };
    for (const Case& c : cases) {
        // Called by hand to give each case a fresh document, so idOf cannot meet the frame of an
        // earlier case.
        SetUp();
        const Id f = pointText(0, 0, c.before);
        const int id = idOf(f);
        const Json r =
            value("return doc.setText(" + std::to_string(id) + ", " + Json(c.newText).dump() + ")");
        // One story was changed, however many pieces the difference had.
        EXPECT_EQ(r, (Json{{"updated", 1}, {"failed", 0}}));
        EXPECT_EQ(runs(f), c.runs) << c.newText;
    }
}

TEST_F(TextFixture, RewritingBatchesStoriesAndReportsFailures) {
    const Id a = pointText(0, 0, {{"alpha", 10}});
    const Id b = pointText(0, 50, {{"beta", 10}});
    const int ia = idOf(a), ib = idOf(b);
    const Id rect = build().rect(layerGroup(), 0, 1, 1, 0);
    const int ir = handleOf(rect);
    // The first frame is named twice, a rectangle stands where a text frame belongs, and the last
    // two entries hold no usable ID.
    const std::string ops = "[{id: " + std::to_string(ia) + ", text: 'A'}, {id: " + std::to_string(ib) +
                            ", text: 'B'}, {id: " + std::to_string(ia) +
                            ", text: 'AA'}, {id: " + std::to_string(ir) +
                            ", text: 'x'}, {id: 0, text: 'skipped'}, 7]";
    // The count is of stories, not of entries: the first frame counts once and its later text
    // wins. The rectangle is the one failure; the entry with ID 0 and the bare 7 are passed over
    // uncounted.
    EXPECT_EQ(value("return doc.setText(" + ops + ")"), (Json{{"updated", 2}, {"failed", 1}}));
    EXPECT_EQ(text(a), "AA");
    EXPECT_EQ(text(b), "B");
    EXPECT_EQ(error("return doc.setText(" + std::to_string(ia) + ")"),
              "TypeError: setText(id, newText, opts?) requires id and newText");
    // As a single call an ID of 0 is an error, while in a batch it is skipped.
    EXPECT_EQ(error("return doc.setText(0, 'x')"), "TypeError: setText: invalid text frame id");
    // The number of arguments is what counts: an undefined that is passed on purpose is turned
    // into the word.
    EXPECT_EQ(value("return doc.setText(" + std::to_string(ia) + ", undefined)")["updated"], 1);
    EXPECT_EQ(text(a), "undefined");
}

TEST_F(TextFixture, LinkedStoriesAreListedMergedAndSearchedAcrossTheirFrames) {
    // A font without a file lays every Latin character out at half an em: each frame holds one
    // 12 pt line of 10 characters (60 pt wide, 16 pt high); a word longer than a line breaks
    // between its characters.
    sim::FontRecord fixed;
    // The same name goes into every name field, so the font is found whichever of them is asked.
    fixed.reported = fixed.listed = fixed.family = fixed.familyPlain = fixed.familyBytes = "FixedFixture";
    fixed.style = fixed.styleBytes = "Regular";
    fixed.interfaceName = fixed.display = fixed.displayPlain = "FixedFixture Regular";
    // The catalogue is shared by the whole program. The guard object below puts it back on leaving
    // the test, also when an ASSERT returns early.
    sim::fontCatalogue().setFonts({fixed});
    struct Restore {
        ~Restore() { sim::fontCatalogue().setFonts({}); }
    } restore;
    // Ten characters of 6 points fill the 60 points exactly, so "Hello" is split after "He" when
    // the second frame's text is threaded behind the first's.
    const Id first = areaText({0, 100, 60, 84}, {{"xxxxxxxxHe", 12}});
    const Id second = areaText({0, 60, 60, 44}, {{"llo friend", 12}});
    ASSERT_EQ(doc().threadFrames(first, second), 0);
    // The host lists the topmost frame (the second, made last) first.
    const Json frames =
        value("return doc.listTexts().sort(function (a, b) { return a.frameIndex - b.frameIndex; })");
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0]["text"], "xxxxxxxxHe");
    EXPECT_EQ(frames[1]["text"], "llo friend");
    // The positions count in the whole story: the first frame shows units 0 to 9.
    EXPECT_EQ(frames[1]["storyCharStart"], 10);
    EXPECT_EQ(frames[0]["isLinked"], true);
    EXPECT_EQ(frames[1]["frameIndex"], 1);
    const Json merged = value("return doc.listTexts({mergeLinkedStories: true})");
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0]["scope"], "story");
    EXPECT_EQ(merged[0]["text"], "xxxxxxxxHello friend");
    EXPECT_EQ(merged[0]["frameIds"], (Json{frames[1]["id"], frames[0]["id"]})) << "in the order met";
    EXPECT_EQ(merged[0]["id"], frames[0]["id"]) << "the frame first in the thread";
    // One rectangle around both frames, from the first one's top at 100 to the second one's bottom
    // at 44.
    EXPECT_NEAR(merged[0]["heightMm"].get<double>(), 56 / kPt, 1e-9);

    // Only the second frame's range when only it is searched.
    const std::string secondId = frames[1]["id"].dump();
    // The word starts at unit 8, in the first frame. The range of the second begins at 10, so a
    // match reaching in from outside does not count.
    EXPECT_EQ(value("return doc.findReplaceText('Hello', 'Bye', {ids: [" + secondId + "]})")["replacements"],
              0);
    // "Hello" runs across the two frames.
    EXPECT_EQ(value("return doc.findReplaceText('HELLO', 'Hi', {caseSensitive: false})"),
              (Json{{"framesModified", 2}, {"storiesModified", 1}, {"replacements", 1}}));
    EXPECT_EQ(text(first), "xxxxxxxxHi friend");
    EXPECT_EQ(text(second), text(first)) << "one story";
}

TEST_F(TextFixture, FindReplaceIsLiteralLeftmostAndKeepsFormatting) {
    const Id f = pointText(0, 0, {{"aaa ", 10}, {"Cat", 20}, {" ABC aBc", 10}});
    // In "aaa" the match at the first letter uses up two, and the one left is too short for
    // another: "aaa " becomes "ba ".
    EXPECT_EQ(value("return doc.findReplaceText('aa', 'b')")["replacements"], 1);
    EXPECT_EQ(value("return doc.findReplaceText('Cat', 'Dog')"),
              (Json{{"framesModified", 1}, {"storiesModified", 1}, {"replacements", 1}}));
    // The new word takes the size of the one it replaces, and the runs around it keep theirs.
    EXPECT_EQ(runs(f), "10:ba |20:Dog|10: ABC aBc");
    // An empty replacement deletes both "ABC" and "aBc" and leaves the blanks on either side of
    // them.
    EXPECT_EQ(value("return doc.findReplaceText('abc', '', {caseSensitive: false})")["replacements"], 2);
    EXPECT_EQ(text(f), "ba Dog  ");
    EXPECT_EQ(error("return doc.findReplaceText('', 'x')"), "Error: 查找字符串不能为空");
    // An empty list of IDs means no frame, not all of them.
    EXPECT_EQ(value("return doc.findReplaceText('a', 'x', {ids: []})")["replacements"], 0);
}

TEST_F(TextFixture, ListingTellsWhichFramesHideTextAfterAnEdit) {
    const std::string words = "one two three four five six seven eight nine ten eleven twelve";
    const int area = value("return doc.addAreaText('short', 0, 100, 30, {heightMm: 10})")["id"];
    const int point = value("return doc.addText('" + words + "', 0, 200)")["id"];
    // Finds the record of a frame in the plain or the merged listing, where it may appear only
    // among frameIds. A missing record or field comes back as a text, so the failed comparison
    // says what was missing.
    auto overflowOf = [&](int id, const std::string& opts) {
        const Json all = value("return doc.listTexts(" + opts + ")");
        for (const auto& t : all)
            if (t["id"] == id || (t.contains("frameIds") &&
                                  t["frameIds"].dump().find(std::to_string(id)) != std::string::npos))
                return t.contains("overflow") ? t["overflow"] : Json("no overflow field");
        return Json("not listed");
    };
    EXPECT_EQ(overflowOf(area, ""), false);
    EXPECT_EQ(overflowOf(point, ""), false);
    // A longer wording no longer fits the fixed height: the hidden rest is reported.
    value("return doc.setText(" + std::to_string(area) + ", '" + words + "')");
    EXPECT_EQ(overflowOf(area, ""), true);
    EXPECT_EQ(overflowOf(point, ""), false);
    // The same words stand in the area and in the point text, so both are replaced; the single
    // word left fits the 10 mm again.
    value("return doc.findReplaceText('" + words + "', 'one')");
    EXPECT_EQ(overflowOf(area, ""), false);
    EXPECT_EQ(overflowOf(area, "{mergeLinkedStories: true}"), false);

    // A threaded story hides its rest behind its last frame only; its merged record says so.
    const Id first = areaText({0, 400, 60, 384}, {{words + " " + words + " " + words, 12}});
    const Id second = areaText({0, 360, 60, 344}, {{"end", 12}});
    ASSERT_EQ(doc().threadFrames(first, second), 0);
    // The first frame cannot hold the story either, but its rest flows on into the second, so it
    // hides nothing.
    EXPECT_EQ(overflowOf(handleOf(first), ""), false);
    EXPECT_EQ(overflowOf(handleOf(second), ""), true);
    EXPECT_EQ(overflowOf(handleOf(first), "{mergeLinkedStories: true}"), true);
}

// A story threaded through many frames can hide text behind its last frame only: the merged
// record reads that frame's ranges alone, whatever the number of frames before it.
TEST_F(TextFixture, ALongThreadedStoryIsCheckedForHiddenTextAtItsLastFrameOnly) {
    std::string words;
    // Far more text than ten frames of one line can show, so the last one must hide some.
    for (int i = 0; i < 40; ++i)
        words += "word" + std::to_string(i) + " ";
    // Made from the last frame up, so that the listing meets the story's last frame last.
    Id frames[10];
    for (int i = 9; i >= 0; --i) {
        const double top = 800 - 20 * i;
        // The first frame gets the words and the others a single letter. Each frame is 16 points
        // high and starts 20 below the one before.
        frames[i] = areaText({0, top, 60, top - 16}, {{i == 0 ? words : "x", 12}});
    }
    for (int i = 1; i < 10; ++i)
        ASSERT_EQ(doc().threadFrames(frames[i - 1], frames[i]), 0);
    // Checked once without a fault, so that the true expected below is known to come from the
    // tenth frame.
    const Json each = value("return doc.listTexts().map(t => [t.id, t.overflow])");
    ASSERT_EQ(each.size(), 10u) << each.dump();
    for (const Json& t : each)
        EXPECT_EQ(t[1], t[0] == handleOf(frames[9])) << each.dump();
    // The engine answers the first two frame-range questions only: enough for the last frame.
    sim::EntryFailure failure;
    // Two calls are let through and the later ones fail. A merged listing that asked the frames in
    // front as well would use these up and lose the answer.
    failure.skip = 2;
    app().faults().failEntry("ATE TextFrame Suite", 1, failure);
    const Json merged = value("return doc.listTexts({mergeLinkedStories: true}).map(t => t.overflow)");
    app().faults().clear();
    EXPECT_EQ(merged, Json::array({true}));
}

// The engine refusing a change halfway through a replacement or a rewrite fails the call, and
// the run takes back every frame it had already changed.
TEST_F(TextFixture, AnEditTheEngineRefusesFailsAndLeavesEveryFrameAsItWas) {
    struct Case {
        int entry; // of the text range suite: 6 inserts in front, 8 removes
        int skip;
    };
    // The refusal comes at the very first removal, at the second insertion and at the third
    // removal, so nothing, one change or more has been made by then.
    for (const Case c : {Case{8, 0}, Case{6, 1}, Case{8, 2}}) {
        SCOPED_TRACE("entry " + std::to_string(c.entry) + " refused after " + std::to_string(c.skip));
        SetUp();
        // Three matches in two stories, two in this one at different sizes, so a later refusal
        // finds earlier changes to take back, also in another frame.
        const Id a = pointText(0, 0, {{"净含量 500g，", 10}, {"500g", 20}});
        const Id b = pointText(0, 50, {{"规格 500g", 12}});
        const std::string ids[] = {std::to_string(handleOf(a)), std::to_string(handleOf(b))};
        const Json before = contentDump();
        sim::EntryFailure failure;
        failure.skip = c.skip;
        app().faults().failEntry("ATE TextRange Suite", c.entry, failure);
        // eval returns the whole record of the run, with its error and rolledBack fields, which
        // the test needs for a run that fails.
        const Json r = eval("return doc.findReplaceText('500g', '750g')");
        app().faults().clear();
        EXPECT_EQ(r["ok"], false) << r.dump();
        EXPECT_EQ(r["error"], "Error: 查找替换失败：Illustrator 文本引擎拒绝修改文字，本次替换未完成");
        EXPECT_EQ(r["rolledBack"], true);
        EXPECT_EQ(runs(a), "10:净含量 500g，|20:500g");
        EXPECT_EQ(text(b), "规格 500g");
        EXPECT_TRUE(contentDump() == before);

        // The same for a rewrite of both frames in one batch, whose three changes each remove.
        app().faults().failEntry("ATE TextRange Suite", 8, failure);
        const Json w = eval("return doc.setText([{id: " + ids[0] +
                            ", text: '净含量 750g，750g'}, {id: " + ids[1] + ", text: '规格 750g'}])");
        app().faults().clear();
        EXPECT_EQ(w["ok"], false) << w.dump();
        EXPECT_EQ(w["error"], "Error: 改写文字失败：Illustrator 文本引擎拒绝修改文字，本次改写未完成");
        EXPECT_EQ(runs(a), "10:净含量 500g，|20:500g");
        EXPECT_EQ(text(b), "规格 500g");
        EXPECT_EQ(contentDump().dump(), before.dump());

        // A script that catches the failure and goes on still ends failed and taken back: the
        // doubled text must not be kept as a success.
        const std::pair<std::string, int> calls[] = {{"doc.findReplaceText('500g', '750g')", c.entry},
                                                     {"doc.setText([{id: " + ids[0] +
                                                          ", text: '净含量 750g，750g'}, {id: " + ids[1] +
                                                          ", text: '规格 750g'}])",
                                                      8}};
        // A promise's executor hands the engine's error on as a rejection, which `.catch` takes.
        const std::string catches[] = {"let ran = 0; try { CALL; } catch (e) { ran = 1; } return ran",
                                       "return new Promise(() => { CALL; }).catch(() => 1)"};
        for (const auto& [call, entry] : calls) {
            for (std::string script : catches) {
                script.replace(script.find("CALL"), 4, call);
                // The fault is set again for each script, since it is cleared after the one before
                // to let contentDump and the next round work undisturbed.
                app().faults().failEntry("ATE TextRange Suite", entry, failure);
                const Json caught = eval(script);
                app().faults().clear();
                EXPECT_EQ(caught["ok"], false) << script << caught.dump();
                EXPECT_EQ(caught["rolledBack"], true) << script;
                EXPECT_NE(caught.value("error", std::string()).find("Illustrator 文本引擎拒绝修改文字"),
                          std::string::npos)
                    << caught.dump();
                EXPECT_TRUE(contentDump() == before) << script;
            }
        }
        // The mark belongs to the run it ended: the next one runs as usual.
        EXPECT_EQ(value("return 7"), 7);
        // The failures must not leave text references held, although they interrupt the work
        // halfway.
        EXPECT_EQ(app().counters().liveTextRefs, 0);
    }
}

// Outlining for print: a frame the host refuses to delete stays as live text, without its
// outlines laid over it.
TEST_F(TextFixture, OutliningKeepsAFrameTheHostWillNotDeleteWithoutACopyOverIt) {
    const Id kept = pointText(0, 0, {{"净含量 500g", 10}});
    const Id gone = pointText(0, 50, {{"规格", 10}});
    select({kept, gone});
    sim::EntryFailure failure;
    // The refusal is tied to one object, so the other frame and the outlines can still be deleted.
    failure.onlyArt = kept;
    app().faults().failEntry("AI Art Suite", 1, failure);
    const Json r = value("return doc.outlineTextSelected()");
    app().faults().clear();
    // Two frames were selected and one was outlined; the frame that stayed does not count.
    EXPECT_EQ(r, 1);
    const Json layer = contentDump()["layers"][0]["art"];
    ASSERT_EQ(layer.size(), 2u) << layer.dump();
    int texts = 0;
    for (const auto& a : layer)
        texts += a["type"] == "text";
    // Two objects remain and one of them is text, so the outlines made for the kept frame were
    // removed again.
    EXPECT_EQ(texts, 1) << "the kept frame, and the other one's outlines";
    EXPECT_EQ(text(kept), "净含量 500g");
}

// When the host keeps both the frame and its outlines, the call fails and the run takes the
// outlines back, rather than leave the text to print twice.
TEST_F(TextFixture, OutliningFailsWhenNeitherTheFrameNorItsOutlinesCanGo) {
    const Id gone = pointText(0, 50, {{"规格", 10}});
    const Id kept = pointText(0, 0, {{"净含量 500g", 10}});
    select({gone, kept});
    const Json before = contentDump();
    sim::EntryFailure failure;
    failure.skip = 1; // the first frame goes; nothing after it does
    app().faults().failEntry("AI Art Suite", 1, failure);
    // Also when the script would catch the failure and go on.
    const Json r = eval("try { doc.outlineTextSelected(); } catch (e) {} return 1");
    app().faults().clear();
    EXPECT_EQ(r["ok"], false) << r.dump();
    EXPECT_EQ(r["error"], "Error: 文字转曲失败：Illustrator 拒绝删除原文字和它的轮廓，本次转曲未完成");
    EXPECT_EQ(r["rolledBack"], true);
    EXPECT_TRUE(contentDump() == before) << "no outlines are left over the frames";
}

TEST_F(TextFixture, ListingReportsStyleCountsAndScale) {
    // The first run is blanks and a tab. The second is "Big", a no-break space, a zero-width
    // space, an ideographic space and "x", which leaves B, i, g, the ideographic space and x to
    // count.
    const Id f = pointText(0, 0, {{"  \t", 10}, {"Big\xC2\xA0\xE2\x80\x8B\xE3\x80\x80x", 10}});
    // Stretches the frame to twice its height and leaves its width alone.
    ASSERT_EQ(doc().setMatrix(f, {1, 0, 0, 2, 0, 0}), 0);
    const Json r = value("return doc.listTexts()[0]");
    EXPECT_EQ(r["charCount"], 5) << "no-break and zero-width spaces do not count, an ideographic space does";
    // The size as seen on the page: 10 points times the vertical scale of 2.
    EXPECT_EQ(r["fontSizePt"], 20);
    EXPECT_EQ(r["horizontalScale"], 1);
    // No leading was set on the text, and the record says null instead of making up a number.
    EXPECT_EQ(r["leadingPt"], nullptr);
    EXPECT_EQ(r["alignment"], "left");
    // Text with no fill of its own reports the default, black, as 100 per cent grey.
    EXPECT_EQ(r["fill"], (Json{{"painted", true}, {"kind", "gray"}, {"gray", 100}, {"overprint", false}}));
    EXPECT_EQ(r["stroke"], nullptr);
    EXPECT_EQ(r["scope"], "frame");
    EXPECT_EQ(value("return doc.listTexts({ids: []}).length"), 0);
}

TEST_F(TextFixture, StylesReachEveryFrameOfAGroupAndKeepWhatTheyDoNotName) {
    const Id g = build().group(layerGroup());
    Id frames[3];
    for (Id& f : frames) {
        f = pointText(0, 0, {{"t", 10}});
        // Moved in one by one behind those already there, so the group holds them in the order of
        // the array.
        ASSERT_EQ(doc().reorder(f, sdk::paint_order::inside_at_bottom, g), 0);
    }
    const Id rect = build().rect(layerGroup(), 0, 1, 1, 0);
    const int gid = handleOf(g), rid = handleOf(rect);
    // The group stands for the three frames inside it. The rectangle holds no text and adds
    // nothing to the count.
    EXPECT_EQ(value("return doc.setTextStyle([" + std::to_string(gid) + ", " + std::to_string(rid) +
                    "], {fontSizePt: 18})"),
              3);
    for (Id f : frames) {
        EXPECT_EQ(story(f).styleAt(0).size, 18);
        // Still the size bit alone: a style must not write attributes it did not name, or text
        // would lose what it inherits.
        EXPECT_EQ(story(f).styleAt(0).assigned, ca::size);
    }
    // The other form of the call, where each entry carries its own style. The bare 5 is no such
    // entry and is ignored.
    EXPECT_EQ(value("return doc.setTextStyle([{id: " + std::to_string(gid) + ", tracking: 50}, 5])"), 3);
    EXPECT_EQ(story(frames[0]).styleAt(0).tracking, 50);
    EXPECT_EQ(story(frames[0]).styleAt(0).size, 18) << "the size set before stays";
    // A CMYK fill without components comes out as full black, and a size of 9000 is held to 5000.
    EXPECT_EQ(value("return doc.setTextStyle(" + std::to_string(gid) +
                    ", {fill: {kind: 'CMYK'}, fontSizePt: 9000})"),
              3);
    EXPECT_EQ(story(frames[1]).styleAt(0).size, 5000);
    EXPECT_DOUBLE_EQ(story(frames[1]).styleAt(0).fill.value.process.black, 1);
    EXPECT_EQ(error("return doc.setTextStyle()"),
              "TypeError: setTextStyle(idsOrOps, style?) requires ids or ops array");
}

TEST_F(TextFixture, RestylingAMixedFrameKeepsEachRunsOwnAttributes) {
    // Three runs, each with its own size and grey; the middle one tracked.
    auto run = [](double pt, double grey, int tracking) {
        sim::CharStyle st = sized(pt);
        st.assigned |= ca::fillColor | ca::tracking;
        st.fill.kind = sdk::color_kind::gray;
        st.fill.value.gray.gray = grey;
        st.tracking = tracking;
        return st;
    };
    // Each run as "size/grey/tracking", split where any of them changes.
    auto describe = [&](Id f) {
        const sim::TextStory& s = story(f);
        std::string out, last;
        for (std::size_t i = 0; i < s.text.size(); ++i) {
            const sim::CharStyle& st = s.styleAt(i);
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g/%s/%d", st.size,
                          st.fill.kind == sdk::color_kind::gray
                              ? std::to_string(st.fill.value.gray.gray).substr(0, 3).c_str()
                              : "cmyk",
                          st.tracking);
            // last is a std::string, so this compares the characters and not the addresses.
            if (buf != last) out += (out.empty() ? "" : " ") + std::string(buf);
            last = buf;
        }
        return out;
    };
    struct Case {
        std::string style;
        std::string after;
    };
    // Each style changes its own column in all three runs and leaves the other columns as they
    // were. The empty style changes nothing, yet the frame still counts as styled.
    const Case cases[] = {
        {"{fontSizePt: 20}", "20/0.3/0 20/0.9/40 20/0.3/0"},
        {"{tracking: 50}", "10/0.3/50 30/0.9/50 10/0.3/50"},
        {"{fillCmyk: [0, 100, 100, 0]}", "10/cmyk/0 30/cmyk/40 10/cmyk/0"},
        {"{}", "10/0.3/0 30/0.9/40 10/0.3/0"},
    };
    for (const Case& c : cases) {
        SetUp();
        Id f = 0;
        ASSERT_EQ(doc().newPointText(sdk::paint_order::above_all, 0, 0, {0, 0}, &f), 0);
        ASSERT_EQ(doc().setStoryRuns(f, {{u"净含量：", run(10, 0.3, 0)},
                                         {u"500g", run(30, 0.9, 40)},
                                         {u"（克）", run(10, 0.3, 0)}}),
                  0);
        EXPECT_EQ(value("return doc.setTextStyle(" + std::to_string(handleOf(f)) + ", " + c.style + ")"), 1);
        EXPECT_EQ(describe(f), c.after) << c.style;
        EXPECT_EQ(text(f), "净含量：500g（克）");
    }
}

// A host whose text range suite predates the merging entry has a reserved slot in its place:
// the style is then written the older way, replacing the runs' local attributes, and still
// counts, and the reserved slot is never called.
TEST_F(TextFixture, RestylingOnAnOlderTextEngineReplacesTheLocalAttributes) {
    const Id f = pointText(0, 0, {{"净含量：", 10}, {"500g", 30}});
    // Offers this version of the suite and no other, so the plug-in cannot get the newer one with
    // the merging entry.
    app().faults().offerOnlyVersions("ATE TextRange Suite", {sdk::kAteTextRangeSuiteVersion});
    sim::EntryFailure reserved;
    reserved.code = sdk::err::unimplemented;
    // If the slot were called after all, it would answer "unimplemented" and raise the counter
    // compared at the end.
    app().faults().failEntry("ATE TextRange Suite", 13, reserved);
    const int reservedBefore = app().counters().reservedCalls;
    const Json r = value("return doc.setTextStyle(" + std::to_string(handleOf(f)) + ", {tracking: 25})");
    app().faults().clear();
    EXPECT_EQ(r, 1);
    EXPECT_EQ(story(f).styleAt(0).tracking, 25);
    // The first run has four units, so unit 5 belongs to "500g": the style reached both runs.
    EXPECT_EQ(story(f).styleAt(5).tracking, 25);
    EXPECT_FALSE(story(f).styleAt(5).assigned & ca::size) << "the older way replaces the local size";
    EXPECT_EQ(app().counters().reservedCalls, reservedBefore);
    EXPECT_EQ(app().counters().liveTextRefs, 0);
}

TEST_F(TextFixture, FontsAreListedFromTheHostsList) {
    const Json all = value("return doc.listFonts()");
    ASSERT_FALSE(all.empty());
    // Without a limit the listing stops at 400 fonts.
    EXPECT_LE(all.size(), 400u);
    bool dejavu = false;
    for (const auto& f : all)
        if (f["name"] == "DejaVuSans") dejavu = f["displayName"] == "DejaVu Sans Book";
    EXPECT_TRUE(dejavu) << all.dump();
    // A limit of 0 is raised to 1 and does not mean "no limit".
    EXPECT_EQ(value("return doc.listFonts({limit: 0}).length"), 1);
    // The filter is in capitals and the names are not, so the comparison must ignore case.
    for (const auto& f : value("return doc.listFonts({filter: 'DEJAVU SANS'})"))
        EXPECT_NE(f["displayName"].get<std::string>().find("DejaVu Sans"), std::string::npos);
    // A font name in other case resolves through the list.
    const Json r = value("return doc.addText('x', 0, 0, {fontName: 'dejavusans-bold'})");
    EXPECT_EQ(r["fontName"], "DejaVuSans-Bold");
}

TEST_F(TextFixture, RestylingFindsTheFontAsCreationDoesAndKeepsAFontTheHostLacks) {
    struct Case {
        const char* name;
        const char* font;
    };
    // A font the host lacks leaves the serif bold in place. Otherwise the display name, the name
    // in another case and the family name alone each lead to a font, the family name to its
    // regular style.
    const Case cases[] = {
        {"NoSuchFont", "DejaVuSerif-Bold"},      {"岚舟品牌黑体", "DejaVuSerif-Bold"},
        {"DejaVu Sans Bold", "DejaVuSans-Bold"}, {"dejavusans-bold", "DejaVuSans-Bold"},
        {"DejaVu Serif", "DejaVuSerif"},
    };
    for (const Case& c : cases) {
        SetUp();
        // Creates, restyles and lists in one script. The size in the same style shows that an
        // unknown font does not keep the other attributes from being written.
        const Json r = value("var t = doc.addText('岚舟', 0, 0, {fontName: 'DejaVuSerif-Bold'});"
                             "var n = doc.setTextStyle(t.id, {fontName: " +
                             Json(c.name).dump() +
                             ", fontSizePt: 18}); var l = doc.listTexts({ids: [t.id]})[0];"
                             "return [n, l.fontName, l.fontSizePt];");
        EXPECT_EQ(r, (Json{1, c.font, 18})) << c.name;
    }
    // Three frames restyled with a missing font: the host's font list is walked once.
    const std::string ids =
        value("return [1, 2, 3].map(function (i) { return doc.addText('x', 0, i).id; })").dump();
    // Taken after the three frames are made, so the calls their creation caused are not counted.
    const int counted = app().entryCalls(sdk::kFontSuiteName, 1);
    EXPECT_EQ(value("return doc.setTextStyle(" + ids + ", {fontName: 'NoSuchFont'})"), 3);
    EXPECT_EQ(app().entryCalls(sdk::kFontSuiteName, 1), counted + 1);
}

TEST_F(TextFixture, BadTextIsRepairedAndHugeTextIsNotRead) {
    // A high surrogate without its partner is not valid UTF-16. It is replaced by U+FFFD before it
    // reaches the story.
    EXPECT_EQ(value("return doc.addText('\\uD800x', 0, 0).kind"), "point");
    const Id f = childrenOf(layerGroup()).front();
    EXPECT_EQ(story(f).text, u"\uFFFDx");
    EXPECT_EQ(value("return doc.addText('', 0, 0).lineCount"), 0);
    // Past 262,143 units a frame is listed without its text, and rewritten as one replacement.
    const Json big = value("var s = new Array(300001).join('y'); var r = doc.addText(s, 0, 0);"
                           "var l = doc.listTexts({ids: [r.id]})[0];"
                           "return [l.text, l.storyCharEnd, doc.setText(r.id, 'short').updated];");
    // Joining 300,001 empty slots gives 300,000 letters, past the limit. The text is left empty,
    // but storyCharEnd still tells the true length, and the rewrite succeeds.
    EXPECT_EQ(big, (Json{"", 300000, 1}));
}

TEST_F(TextFixture, EngineSuitesAndReferencesAreGivenBackAfterEveryNative) {
    const Id f = pointText(0, 0, {{"abc", 10}});
    const int id = idOf(f);
    // Measured after idOf has run one native, so suites the plug-in goes on holding between calls
    // are part of the baseline.
    const int held = app().accounting().outstanding();
    // Listing, rewriting, replacing and styling in one run, so anything one of them fails to give
    // back shows in the two counts below.
    value("doc.listTexts(); doc.setText(" + std::to_string(id) +
          ", 'abd'); doc.findReplaceText('a', 'b');"
          "doc.setTextStyle(" +
          std::to_string(id) + ", {alignment: 'right'}); return 1");
    EXPECT_EQ(app().counters().liveTextRefs, 0);
    EXPECT_EQ(app().accounting().outstanding(), held);
}

TEST_F(TextFixture, HugeSparseArraysEndAsATimeOut) {
    // The watchdog cannot stop a native, so every walk over a script's array checks the deadline.
    EvalOptions o;
    o.timeoutMs = 300;
    for (const char* call : {"doc.setText(a)", "doc.setTextStyle(a, {fontSizePt: 9})", "doc.setTextStyle(a)",
                             "doc.listTexts({ids: a})", "doc.findReplaceText('a', 'b', {ids: a})"}) {
        // Setting the length gives two thousand million empty places without using memory, so the
        // time goes into the walk itself.
        const Json r = eval(std::string("const a = []; a.length = 2147483647; ") + call + "; return 1", o);
        // The default of false turns a record without the field into a failed check. The dump is
        // cut so that a failure stays readable.
        EXPECT_EQ(r.value("timedOut", false), true) << call << " " << r.dump().substr(0, 300);
    }
}

TEST_F(TextFixture, AFailingScriptRollsBackItsTextEdits) {
    const Id f = pointText(0, 0, {{"keep", 10}});
    const int id = idOf(f);
    // The edit succeeds and a later, unrelated error ends the script, so the whole run has to be
    // taken back, not just the failing call.
    error("doc.setText(" + std::to_string(id) + ", 'gone'); throw new Error('stop')");
    EXPECT_EQ(text(f), "keep");
}

TEST_F(TextFixture, MenuCommandsOnlyFromTheAllowlist) {
    const Id a = build().rect(layerGroup(), 0, 1, 1, 0);
    EXPECT_EQ(value("return doc.menuCommand('selectall')"), (Json{{"ok", true}, {"command", "selectall"}}));
    EXPECT_TRUE(node(a).selected);
    // Names must match to the letter: another case or a trailing blank is enough to be refused,
    // and the message repeats the name as it was given.
    for (const char* name : {"SelectAll", "selectall ", "undefined", "quit"})
        EXPECT_EQ(error("return doc.menuCommand(" + Json(name).dump() + ")"),
                  std::string("Error: 安全白名单已拦截未授权菜单命令: ") + name);
    EXPECT_EQ(error("return doc.menuCommand()"), "TypeError: menuCommand(name) requires a command string");
    // The name is on the allowlist but the host no longer knows it, which must give a different
    // message from a refusal.
    app().removeCommand("fitall");
    EXPECT_EQ(error("return doc.menuCommand('fitall')"),
              "Error: 当前 Illustrator 版本未找到菜单命令: fitall");
}

TEST_F(TextFixture, AllowedMenuCommandsHaveTheirEffect) {
    const Id lg = layerGroup();
    const Id a = build().rect(lg, 0, 1, 1, 0);
    const Id b = build().rect(lg, 0, 1, 1, 0);
    const Id t = pointText(0, 0, {{"words", 10}});
    select({a, b});
    value("doc.menuCommand('group'); return 1");
    const std::vector<Id> top = childrenOf(lg);
    ASSERT_EQ(top.size(), 2u);
    // The group may stand above or below the text, so it is picked as the one that is not the
    // text.
    const Id g = top[1] == t ? top[0] : top[1];
    EXPECT_EQ(node(g).type, sdk::art_type::group);
    EXPECT_EQ(childrenOf(g), (std::vector<Id>{a, b}));
    // No new selection is made: the commands act on the group, which is still selected after
    // 'group'.
    value("doc.menuCommand('sendToBack'); doc.menuCommand('hide'); return 1");
    EXPECT_EQ(childrenOf(lg).back(), g);
    EXPECT_TRUE(node(g).hidden);
    // ungroup depends on showAll, which has to leave the objects it shows selected.
    value("doc.menuCommand('showAll'); doc.menuCommand('ungroup'); return 1");
    EXPECT_FALSE(node(a).hidden);
    // The group was sent to the back, so its two members now lie below the text, in their old
    // order.
    EXPECT_EQ(childrenOf(lg), (std::vector<Id>{t, a, b}));
    value("doc.menuCommand('Text Objects menu item'); return 1");
    EXPECT_TRUE(node(t).selected);
    EXPECT_FALSE(node(a).selected);
    // The text alone was selected, so the inverse is the two rectangles, and those are what gets
    // locked.
    value("doc.menuCommand('Inverse menu item'); doc.menuCommand('lock'); return 1");
    EXPECT_TRUE(node(a).locked);
    EXPECT_FALSE(node(t).locked);
    // Allowed, but this host has no such command: the host's answer, not the allowlist's.
    app().removeCommand("Expand3");
    EXPECT_EQ(error("return doc.menuCommand('Expand3')"),
              "Error: 当前 Illustrator 版本未找到菜单命令: Expand3");
    // The command exists and is allowed, but fails when it is run: a third outcome with a message
    // of its own.
    app().faults().failingCommands.insert("unlockAll");
    EXPECT_EQ(error("return doc.menuCommand('unlockAll')"), "Error: 执行菜单命令失败: unlockAll");
}

TEST_F(TextFixture, ObjectMenuCommandsChangeTheDocumentAndUndoAsOneStep) {
    const Id lg = layerGroup();
    const Id a = build().rect(lg, 0, 10, 10, 0);
    const Id b = build().rect(lg, 5, 5, 30, 0);
    Paint unfilled;
    unfilled.fill = false;
    // A single point without fill: the stray-point command must find it, while the search by fill
    // colour must not.
    const Id stray = build().polygon(lg, {{50, 50}}, false, unfilled);
    const Id t = pointText(0, 0, {{"words", 10}});
    // The new container takes the place of the topmost selected object.
    auto containerOf = [&](Id art) { return node(art).parent; };
    // content is true where the command changes the document itself. The others change just the
    // selection or the view and leave nothing for the test to undo.
    struct Case {
        const char* command;
        std::vector<Id> selection;
        bool content;
        std::function<void()> check;
    };
    // The checks run after the command and before the undo, and they may hold references to the
    // locals above because the table does not outlive them.
    const std::vector<Case> cases = {
        {"compoundPath",
         {a, b},
         true,
         [&] {
             const Id c = containerOf(a);
             EXPECT_EQ(node(c).type, sdk::art_type::compound_path);
             EXPECT_EQ(childrenOf(c), (std::vector<Id>{a, b}));
         }},
        {"makeMask",
         {a, b},
         true,
         [&] {
             const Id g = containerOf(a);
             EXPECT_EQ(node(g).type, sdk::art_type::group);
             EXPECT_TRUE(node(g).clipped);
             EXPECT_EQ(childrenOf(g), (std::vector<Id>{a, b}));
             // The upper of the two objects becomes the mask and loses its fill; the lower one is
             // what it clips.
             EXPECT_TRUE(node(a).clipMask);
             EXPECT_FALSE(node(a).style.fillPaint);
             EXPECT_FALSE(node(b).clipMask);
         }},
        {"Stray Points menu item",
         {a},
         false,
         [&] {
             EXPECT_FALSE(node(a).selected);
             EXPECT_TRUE(node(stray).selected);
         }},
        {"outline",
         {t},
         true,
         [&] {
             for (Id k : childrenOf(lg))
                 EXPECT_NE(node(k).type, sdk::art_type::text_frame);
             // Two rectangles, the point and the outlines: the text is replaced by one object, not
             // joined by it.
             EXPECT_EQ(childrenOf(lg).size(), 4u);
         }},
        {"Fit Artboard to artwork bounds",
         {a},
         true,
         [&] {
             const sdk::RealRect r = doc().state().artboards[0].rect;
             // The point at (50, 50) mm is the furthest up and right, though only the first
             // rectangle is selected: the artboard is fitted to all the art.
             const sdk::RealRect all = *doc().bounds(stray);
             EXPECT_NEAR(std::max(r.top, r.bottom), all.top, 1e-6);
             EXPECT_NEAR(r.right, all.right, 1e-6);
             EXPECT_NEAR(r.left, 0, 1e-6);
         }},
        {"Find Fill Color menu item",
         {a},
         false,
         [&] {
             EXPECT_TRUE(node(a).selected);
             EXPECT_TRUE(node(b).selected);
             EXPECT_FALSE(node(stray).selected);
         }},
        {"doc-color-rgb", {a}, true, [&] { EXPECT_FALSE(doc().state().cmykColorMode); }},
        {"fitin",
         {a},
         false,
         [&] {
             const sim::ViewState& v = *app().canvas().currentView();
             const sdk::RealRect r = doc().state().artboards[0].rect;
             EXPECT_NEAR(v.center.h, (r.left + r.right) / 2, 1e-6);
             EXPECT_NEAR(v.center.v, (r.top + r.bottom) / 2, 1e-6);
             // The smaller of the two ratios is the largest zoom at which both sides of the
             // artboard fit the window.
             EXPECT_NEAR(v.zoom,
                         std::min(v.width / (r.right - r.left), v.height / std::abs(r.top - r.bottom)), 1e-9);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        select(c.selection);
        const std::vector<Id> before = childrenOf(lg);
        const sdk::RealRect board = doc().state().artboards[0].rect;
        const std::size_t undoDepth = doc().undoStack().size();
        value(std::string("doc.menuCommand(") + Json(c.command).dump() + "); return 1");
        c.check();
        if (!c.content) continue;
        // The script's run must be a single undo step, whatever number of changes the command made
        // inside it.
        ASSERT_EQ(doc().undoStack().size(), undoDepth + 1);
        // Also puts the document back for the next case, which uses the same objects.
        ASSERT_EQ(doc().undo(1), 0);
        EXPECT_EQ(childrenOf(lg), before);
        EXPECT_EQ(node(a).parent, lg);
        EXPECT_FALSE(node(a).clipMask);
        EXPECT_TRUE(doc().state().cmykColorMode);
        EXPECT_EQ(doc().state().artboards[0].rect.right, board.right);
    }
}

// Compares the sides with a small tolerance, since the rectangles come from millimetres multiplied
// into points. The checks do not stop the test, so all sides that differ are reported.
void expectSameRect(const sdk::RealRect& x, const sdk::RealRect& y) {
    EXPECT_NEAR(x.left, y.left, 1e-6);
    EXPECT_NEAR(x.top, y.top, 1e-6);
    EXPECT_NEAR(x.right, y.right, 1e-6);
    EXPECT_NEAR(x.bottom, y.bottom, 1e-6);
}

TEST_F(TextFixture, ClipboardCommandsCopyCutAndPasteThroughOneUndoStep) {
    const Id lg = layerGroup();
    const Id a = build().rect(lg, 0, 10, 10, 0);
    const Id b = build().rect(lg, 20, 10, 30, 0);
    select({a});
    value("doc.menuCommand('copy'); doc.menuCommand('pasteInPlace'); return 1");
    ASSERT_EQ(childrenOf(lg).size(), 3u);
    // Pasted art lands on top and takes over the selection from its original.
    const Id copy = childrenOf(lg).front();
    EXPECT_TRUE(node(copy).selected);
    EXPECT_FALSE(node(a).selected);
    EXPECT_EQ(node(copy).segments.size(), node(a).segments.size());
    expectSameRect(*doc().bounds(copy), *doc().bounds(a));
    select({b});
    value("doc.menuCommand('cut'); doc.menuCommand('pasteBack'); return 1");
    // Cutting deletes the object itself; what comes back is a new one, found below at the back of
    // the layer.
    EXPECT_FALSE(doc().isValidArt(b, true));
    ASSERT_EQ(childrenOf(lg).size(), 3u);
    // The place of the cut rectangle, in points: from 20 to 30 mm across and from 10 down to 0.
    expectSameRect(*doc().bounds(childrenOf(lg).back()),
                   sdk::RealRect{20 * 2.83464567, 10 * 2.83464567, 30 * 2.83464567, 0});
    value("doc.menuCommand('paste'); return 1");
    const Id centred = childrenOf(lg).front();
    const sdk::RealRect r = *doc().bounds(centred);
    // A plain paste ignores the old place and centres the art in the view.
    const sim::ViewState& v = *app().canvas().currentView();
    EXPECT_NEAR((r.left + r.right) / 2, v.center.h, 1e-6);
    EXPECT_NEAR((r.top + r.bottom) / 2, v.center.v, 1e-6);
    // Two scripts, two steps: the last paste, and the cut together with its paste at the back. The
    // cut rectangle returns under its old ID, beside the first one and its copy.
    ASSERT_EQ(doc().undo(2), 0);
    EXPECT_TRUE(doc().isValidArt(b, true));
    EXPECT_EQ(childrenOf(lg).size(), 3u);
}

TEST_F(TextFixture, LayersMoveDeleteAndItemsRestack) {
    const Id top = doc().findLayerByTitle("Layer 1");
    const Id l2 = build().addLayer("Second");
    const Id r1 = build().rect(doc().findLayer(l2)->artGroup, 0, 1, 1, 0);
    const Id r2 = build().rect(doc().findLayer(l2)->artGroup, 0, 1, 1, 0);
    (void)top;
    ASSERT_EQ(doc().setLayerColor(l2, {1, 2, 3}), 0);
    EXPECT_EQ(error("return doc.setLayerState('Nope', {})"), "Error: 未找到指定名称的图层");
    // The order is accepted in capitals. Locking has to come last in effect, since the move and
    // the new name need an editable layer.
    const Json st =
        value("return doc.setLayerState('Second', {zOrder: 'BACK', renameTo: 'Moved', editable: false})");
    EXPECT_EQ(st, (Json{{"name", "Moved"}, {"visible", true}, {"editable", false}}));
    // Looked up by its place at the back instead of through the ID it had before the move.
    const Id moved = doc().state().topLayers.back();
    EXPECT_EQ(doc().findLayer(moved)->title, "Moved");
    EXPECT_EQ(doc().findLayer(moved)->color.blue, 3) << "the colour goes with the layer";
    EXPECT_EQ(doc().findArt(doc().findLayer(moved)->artGroup)->children, (std::vector<Id>{r1, r2}));
    EXPECT_EQ(value("return doc.deleteLayer('Nope')"),
              (Json{{"found", false}, {"deleted", false}, {"clearedItems", 0}}));
    // The layer was locked just above, which does not keep it from being deleted with its two
    // objects.
    EXPECT_EQ(value("return doc.deleteLayer('Moved')"),
              (Json{{"found", true}, {"deleted", true}, {"clearedItems", 2}}));
    // With clearOnly the layer itself stays, so deleted is false.
    EXPECT_EQ(value("return doc.deleteLayer('Layer 1', {clearOnly: true})")["deleted"], false);

    const Id a = build().rect(layerGroup(), 0, 1, 1, 0);
    const Id b = build().rect(layerGroup(), 0, 1, 1, 0);
    select({b});
    // The name of the order may be in any case, and the count is of objects that moved.
    EXPECT_EQ(value("return doc.arrangeSelected('Forward')"), 1);
    EXPECT_EQ(childrenOf(layerGroup()), (std::vector<Id>{b, a}));
    // The object is already at the top, so nothing moves, and that is no error.
    EXPECT_EQ(value("return doc.arrangeSelected('forward')"), 0);
    EXPECT_EQ(error("return doc.arrangeSelected('top')"),
              "Error: 不支持的叠放命令，可选: front / back / forward / backward");
}

TEST_F(TextFixture, SeveralSelectedItemsRestackAsABlockInTheirOrder) {
    struct Case {
        const char* order;
        std::vector<int> selected; // indexes into a, b, c, d (top to bottom)
        std::vector<int> after;
        int count;
    };
    // The selection moves as a block and keeps its inner order: forward takes c and d over b,
    // giving a, c, d, b. Objects apart from each other are brought together, and for front both
    // count although a was on top already. A block already at the edge stays put, keeps its order
    // and counts 0.
    const Case cases[] = {
        {"front", {2, 3}, {2, 3, 0, 1}, 2},    {"back", {0, 1}, {2, 3, 0, 1}, 2},
        {"forward", {2, 3}, {0, 2, 3, 1}, 2},  {"backward", {0, 1}, {2, 0, 1, 3}, 2},
        {"front", {0, 2}, {0, 2, 1, 3}, 2},    {"backward", {1, 2}, {0, 3, 1, 2}, 2},
        {"backward", {2, 3}, {0, 1, 2, 3}, 0}, {"forward", {0, 1}, {0, 1, 2, 3}, 0},
    };
    for (const Case& c : cases) {
        // A fresh document for each case, so the layer holds just the four rectangles made next.
        SetUp();
        SCOPED_TRACE(std::string(c.order) + " " + Json(c.selected).dump());
        std::vector<Id> items;
        for (int i = 0; i < 4; ++i)
            items.push_back(build().rect(layerGroup(), 0, 1, 1, 0));
        std::vector<Id> chosen;
        for (int i : c.selected)
            chosen.push_back(items[i]);
        select(chosen);
        EXPECT_EQ(value(std::string("return doc.arrangeSelected('") + c.order + "')"), c.count);
        std::vector<Id> want;
        for (int i : c.after)
            want.push_back(items[i]);
        EXPECT_EQ(childrenOf(layerGroup()), want);
    }
}

TEST_F(TextFixture, ALayerWhoseArtCannotAllMoveKeepsItsArtInPlace) {
    // A sublayer's group cannot be handed to another layer like an object: the layer stays
    // where it was, with every object it held, in its order.
    const Id main = build().addLayer("Main");
    const Id mainGroup = doc().findLayer(main)->artGroup;
    const Id above = build().rect(mainGroup, 0, 1, 1, 0);
    Id sub = 0;
    // Placed between the two rectangles, so a partial move would have art on both sides of the
    // obstacle to mix up.
    ASSERT_EQ(doc().insertLayer(main, sdk::paint_order::inside_at_bottom, &sub), 0);
    ASSERT_EQ(doc().setLayerTitle(sub, "Sub"), 0);
    const Id inner = build().rect(doc().findLayer(sub)->artGroup, 0, 1, 1, 0);
    const Id below = build().rect(mainGroup, 0, 1, 1, 0);
    build().addLayer("Bottom");
    const std::vector<Id> before = childrenOf(mainGroup);
    const std::size_t layers = doc().state().topLayers.size();
    for (const char* order : {"front", "back"}) {
        SCOPED_TRACE(order);
        // The move is impossible, yet the call does not fail: the rest of the request, the lock,
        // is still carried out and the true state returned.
        const Json st = value(std::string("return doc.setLayerState('Main', {zOrder: '") + order +
                              "', editable: false})");
        EXPECT_EQ(st, (Json{{"name", "Main"}, {"visible", true}, {"editable", false}}));
        for (Id art : {above, inner, below})
            EXPECT_TRUE(doc().isValidArt(art, true)) << art;
        // The same ID as before, so the layer is the old one and not a copy under its name.
        EXPECT_EQ(doc().findLayerByTitle("Main"), main);
        EXPECT_EQ(childrenOf(mainGroup), before);
        EXPECT_EQ(doc().state().topLayers.size(), layers) << "no layer is left behind";
        EXPECT_FALSE(doc().findLayer(main)->editable);
        // Opened again so that the second order meets the same starting state.
        ASSERT_EQ(doc().setLayerEditable(main, true), 0);
    }
}

TEST_F(TextFixture, ClearingALayerKeepsTheIdsOfWhatTheHostKeeps) {
    // A sublayer under a locked layer stays locked however it is set itself: its objects cannot
    // be deleted, and they keep the IDs that name them.
    const Id outer = build().addLayer("Outer");
    Id sub = 0;
    ASSERT_EQ(doc().insertLayer(outer, sdk::paint_order::inside_at_bottom, &sub), 0);
    ASSERT_EQ(doc().setLayerTitle(sub, "Sub"), 0);
    const Id kept = build().rect(doc().findLayer(sub)->artGroup, 0, 1, 1, 0);
    build().rect(doc().findLayer(sub)->artGroup, 2, 3, 3, 2);
    // Taken before the clearing, because the point is whether this very ID still names the object
    // afterwards.
    const int keptId = handleOf(kept);
    select({});
    // The sublayer itself stays editable; it is the lock on the layer around it that protects the
    // art.
    ASSERT_EQ(doc().setLayerEditable(outer, false), 0);
    // Nothing could be deleted, and the count says so instead of reporting the two objects it
    // tried.
    EXPECT_EQ(value("return doc.deleteLayer('Sub', {clearOnly: true})")["clearedItems"], 0);
    ASSERT_TRUE(doc().isValidArt(kept, true));
    ASSERT_EQ(doc().setLayerEditable(outer, true), 0);
    // With the layer open again, the ID taken earlier still finds the rectangle.
    EXPECT_EQ(value("return doc.selectByIds([" + std::to_string(keptId) + "])"), 1);
}

} // namespace
} // namespace tesk::doctest

// doc.listTexts: the text frames with their text, bounds, style and place in linked stories.
#include <cmath>
#include <unordered_map>

#include "doc/text/TextNatives.h"
#include "doc/text/TextShared.h"

namespace tesk::bridge {

namespace {

// Lists the document's text frames for scripts in two passes. The first turns each collected frame
// into an entry with its text and story position, and on request folds the linked frames of one
// story into a single entry. The second reads style, bounds and overflow for each entry and writes
// one record. In a merged entry `frame` is the frame with the lowest index and supplies id, layer
// and style, `lastFrame` is the one with the highest index and decides overflow, and `frames`
// together give the bounds. A story index of -1 means it is unknown.
struct TextListEntry {
    ArtHandle frame = nullptr;
    ArtList frames;
    bool isLinked = false;
    bool storyScope = false;
    std::int32_t storyIndex = -1;
    std::int32_t frameIndex = 0;
    // The frame whose end the record's text can be pushed past: the last of a merged story.
    ArtHandle lastFrame = nullptr;
    std::int32_t lastFrameIndex = 0;
    std::int32_t storyCharStart = 0;
    std::int32_t storyCharEnd = 0;
    std::string text;
};

// A size below 1 or above kMaxTextUnits gives an empty string without reading the contents; the
// entry is still listed.
std::string readText(const ate::TextRange& r, std::int32_t size) {
    if (size < 1 || size > kMaxTextUnits) return {};
    return wideToUtf8(r.contents(size));
}

// Whether the frame hides text: what it shows ends before its range with the overflow. Only
// the two ranges are read, never the lines, so a long story costs no more than a short one.
bool hidesText(const HostSuites* s, ArtHandle frame) {
    // Anything that cannot be read counts as no overflow, here and in the catch below.
    if (!frame || !textFrameSuite(s) || !ate::slots().frame) return false;
    try {
        ate::TextFrame f = ateFrameOf(s, frame);
        // If the shown range ends at 40 and the one with the overflow at 55, the last 15 units are
        // hidden.
        return f && f.textRange(false).end() < f.textRange(true).end();
    } catch (const ate::Exception&) {
        return false;
    }
}

// Counts code points in UTF-8 text, leaving out ASCII blanks and control characters as well as two
// invisible characters: "a b" gives 2, and a three-byte Chinese character gives 1.
std::int64_t visibleChars(const std::string& t) {
    std::int64_t n = 0;
    for (std::size_t i = 0; i < t.size();) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        // The lead byte tells the length of the sequence; a byte that cannot lead one is stepped
        // over singly.
        std::size_t len = c >= 0xC0 && c <= 0xDF   ? 2
                          : c >= 0xE0 && c <= 0xEF ? 3
                          : c >= 0xF0 && c <= 0xF7 ? 4
                                                   : 1;
        if (len == 1) {
            if (c > 0x20 && c != 0x7F) ++n;
        } else if (len == 2 && i + 1 < t.size() && c == 0xC2 &&
                   static_cast<unsigned char>(t[i + 1]) == 0xA0) {
        } else if (len == 3 && i + 2 < t.size() && c == 0xE2 &&
                   static_cast<unsigned char>(t[i + 1]) == 0x80 &&
                   static_cast<unsigned char>(t[i + 2]) == 0x8B) {
        } else {
            ++n;
        }
        // A sequence cut off at the end can carry i past the size, which simply ends the loop.
        i += len;
    }
    return n;
}

// Gives null for a missing paint, a missing suite entry or a failed conversion, so a script sees
// null rather than a made-up colour. The overprint flag is added only when the colour became an
// object.
JSValue paintRecord(JSContext* ctx, const HostSuites* s, const ate::Paint& p, bool overprint) {
    const auto* ap = atePaintSuite(s);
    if (!p || p.isNull() || !ap || !ap->GetAIColor) return JS_NULL;
    sdk::Color c{};
    if (ap->GetAIColor(p.get(), &c) != 0) return JS_NULL;
    JSValue rec = textPaintToJson(ctx, s, c);
    if (JS_IsObject(rec)) setBool(ctx, rec, "overprint", overprint);
    return rec;
}

} // namespace

JSValue docListTexts(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        bool selectedOnly = false, merge = false, haveIds = false;
        ArtList ids;
        if (argc >= 1 && !JS_IsUndefined(argv[0])) {
            // An options object carries the named settings. Any other value, an array included, is
            // read as a single truth value for selectedOnly, so listTexts(true) lists the
            // selection.
            if (JS_IsObject(argv[0]) && !JS_IsArray(argv[0])) {
                selectedOnly = getOptBool(ctx, argv[0], "selectedOnly", false);
                merge = getOptBool(ctx, argv[0], "mergeLinkedStories", false);
                haveIds = readIdsOption(ctx, argv[0], ids);
            } else {
                selectedOnly = truthy(ctx, argv[0]);
            }
        }
        HostSuites* s = currentHostSuites();
        const auto* tf = textFrameSuite(s);
        if (!tf || !artSuite(s)) return throwInternalError(ctx, "TextFrame / Art suite unavailable");
        ate::TextEngineScope scope(s->basic());
        if (!scope.ok()) return throwJsError(ctx, "无法初始化 Illustrator ATE 文本引擎套件");
        // When ids are given they decide the frames, and selectedOnly is not consulted.
        const ArtList frames = haveIds ? collectTextFramesUnder(s, ids) : collectTextFrames(s, selectedOnly);

        std::vector<TextListEntry> entries;
        // Maps a story key to a position in `entries`. A position stays valid when the vector
        // grows, where a pointer to an entry would not.
        std::unordered_map<std::int64_t, std::size_t> byStory;
        for (ArtHandle f : frames) {
            bool linked = false;
            std::int32_t storyIndex = -1, frameIndex = 0;
            if (tf->IsPartOfLinkedText) tf->IsPartOfLinkedText(f, &linked);
            // A failed call resets the index to -1, which lets the story's own index fill it in
            // below.
            if (tf->GetStoryIndex && tf->GetStoryIndex(f, &storyIndex) != 0) storyIndex = -1;
            if (!tf->GetFrameIndex || tf->GetFrameIndex(f, &frameIndex) != 0 || frameIndex < 0)
                frameIndex = 0;
            // The try covers one frame at a time: a text engine error drops that frame from the
            // list and the loop goes on with the next.
            try {
                TextListEntry e;
                e.frame = f;
                e.frames = {f};
                e.lastFrame = f;
                e.lastFrameIndex = frameIndex;
                e.isLinked = linked;
                e.storyIndex = storyIndex;
                e.frameIndex = frameIndex;
                ate::TextRange range = frameTextRange(s, f);
                // A frame without a range skips this block and is still listed, with empty text
                // and a character range of 0 to 0.
                if (range) {
                    ate::Story story = range.story();
                    const std::int64_t key = storyKeyOf(s, f, story);
                    if (e.storyIndex < 0) {
                        const std::int32_t own = story.index();
                        if (own >= 0) e.storyIndex = own;
                    }
                    // Frames outside linked text keep an entry of their own even when merging is
                    // asked for.
                    if (merge && linked) {
                        auto it = byStory.find(key);
                        if (it != byStory.end()) {
                            // The story's text was read with its first frame, so a later one only
                            // adds itself and may move the two ends. If indices arrive as 1, 0, 2,
                            // `frame` ends at index 0 and `lastFrame` at index 2.
                            TextListEntry& x = entries[it->second];
                            x.frames.push_back(f);
                            if (frameIndex > x.lastFrameIndex) {
                                x.lastFrameIndex = frameIndex;
                                x.lastFrame = f;
                            }
                            if (frameIndex < x.frameIndex) {
                                x.frameIndex = frameIndex;
                                x.frame = f;
                            }
                            // The entry begun for this frame is dropped here, since the story
                            // already has one.
                            continue;
                        }
                        // The whole story is read, not just this frame's part, so the text is
                        // complete even if only some of its frames were collected.
                        ate::TextRange whole = story.range();
                        const std::int32_t size = whole.size();
                        e.storyScope = true;
                        e.storyCharStart = whole.start();
                        e.storyCharEnd = whole.end();
                        e.text = readText(whole, size);
                        // Stored before the push, when the size equals the position the entry is
                        // about to take.
                        byStory[key] = entries.size();
                        entries.push_back(std::move(e));
                        continue;
                    }
                    // Without merging, each linked frame reports its own range, and the start and
                    // end show where it lies in the story.
                    const std::int32_t size = range.size();
                    e.storyCharStart = range.start();
                    e.storyCharEnd = range.end();
                    e.text = readText(range, size);
                }
                entries.push_back(std::move(e));
            } catch (const ate::Exception&) {
            }
        }

        JSValue out = JS_NewArray(ctx);
        std::uint32_t index = 0;
        for (const TextListEntry& e : entries) {
            std::int16_t kind = -1, orient = 0;
            if (!tf->GetType || tf->GetType(e.frame, &kind) != 0) kind = -1;
            if (!tf->GetOrientation || tf->GetOrientation(e.frame, &orient) != 0) orient = 0;
            // These defaults go into the record when the style, or a single feature of it, cannot
            // be read.
            double size = 12, leading = 0, hs = 1, vs = 1;
            bool autoLeading = true, fillOp = false, strokeOp = false, leadingKnown = false;
            std::int32_t tracking = 0;
            std::string align = "left", fontName, fontDisplay;
            JSValue fill = JS_NULL, stroke = JS_NULL;
            FrameTextStyle st;
            if (readFrameTextStyle(s, e.frame, st)) {
                readFontNames(s, st.chars, fontName, fontDisplay);
                // An exception part way keeps the values read so far and leaves the rest at their
                // defaults, so the frame is still reported.
                try {
                    const auto fs = st.chars.fontSize();
                    // Multiplied by the frame's vertical scale to give the size as displayed: 12
                    // pt scaled by 2 is reported as 24.
                    if (fs.assigned && std::isfinite(fs.value) && fs.value > 0) size = fs.value * st.sy;
                    const auto al = st.chars.autoLeading();
                    if (al.assigned) autoLeading = al.value;
                    const auto ld = st.chars.leading();
                    // A leading value is reported only when automatic leading is off; otherwise
                    // leadingPt comes out as null.
                    if (!autoLeading && ld.assigned && std::isfinite(ld.value) && ld.value > 0) {
                        leading = ld.value * st.sy;
                        leadingKnown = true;
                    }
                    const auto tr = st.chars.tracking();
                    if (tr.assigned) tracking = tr.value;
                    const auto h = st.chars.horizontalScale();
                    if (h.assigned && std::isfinite(h.value) && h.value > 0) hs = h.value;
                    const auto v = st.chars.verticalScale();
                    if (v.assigned && std::isfinite(v.value) && v.value > 0) vs = v.value;
                    const auto fo = st.chars.fillOverprint();
                    if (fo.assigned) fillOp = fo.value;
                    const auto so = st.chars.strokeOverprint();
                    if (so.assigned) strokeOp = so.value;
                    if (atePaintSuite(s) && ate::slots().paint) {
                        bool assigned = false;
                        ate::Paint p = st.chars.fillColor(&assigned);
                        if (assigned) fill = paintRecord(ctx, s, p, fillOp);
                        // The stroke colour is reported only when the stroke is switched on,
                        // because a colour can be assigned without being painted.
                        const auto strokeOn = st.chars.stroke();
                        if (strokeOn.assigned && strokeOn.value) {
                            ate::Paint sp = st.chars.strokeColor(&assigned);
                            if (assigned) stroke = paintRecord(ctx, s, sp, strokeOp);
                        }
                    }
                    if (st.parasRead && ate::slots().paras && st.paras) {
                        const auto j = st.paras.justification();
                        if (j.assigned) align = alignmentName(j.value);
                    }
                } catch (const ate::Exception&) {
                }
            }
            bool haveBounds = false;
            sdk::RealRect u{};
            for (ArtHandle f : e.frames) {
                sdk::RealRect b{};
                // A frame without bounds is left out of the union; if none has any, all positions
                // and sizes are reported as 0.
                if (!rawBounds(s, f, b)) continue;
                if (!haveBounds) {
                    u = b;
                    haveBounds = true;
                } else {
                    u.left = std::min(u.left, b.left);
                    // The y axis points up, so the union takes the largest top and the smallest
                    // bottom: 700 to 600 joined with 500 to 400 gives 700 to 400.
                    u.top = std::max(u.top, b.top);
                    u.right = std::max(u.right, b.right);
                    u.bottom = std::min(u.bottom, b.bottom);
                }
            }
            // Decides isEmpty as well as charCount, so a frame with nothing but spaces is empty
            // although its text is not.
            const std::int64_t chars = visibleChars(e.text);
            // Text pushed out of the entry's frames is hidden from the designer; the layout
            // check and the scripts learn of it here. Earlier frames of a story pass their rest
            // on, so only the last one can hide any.
            const bool overflow = hidesText(s, e.lastFrame);
            JSValue r = JS_NewObject(ctx);
            setInt(ctx, r, "id", static_cast<std::uint32_t>(artToId(e.frame)));
            setInt(ctx, r, "index", index);
            setString(ctx, r, "kind",
                      kind == 0   ? "point"
                      : kind == 1 ? "area"
                      : kind == 2 ? "path"
                                  : "unknown");
            setString(ctx, r, "orientation", orient == 1 ? "vertical" : "horizontal");
            setString(ctx, r, "text", e.text);
            setBool(ctx, r, "isEmpty", chars == 0);
            setInt(ctx, r, "charCount", chars);
            setString(ctx, r, "layer", layerTitleOfArt(s, e.frame));
            setNumber(ctx, r, "leftMm", haveBounds ? u.left / kPtPerMm : 0);
            setNumber(ctx, r, "topMm", haveBounds ? u.top / kPtPerMm : 0);
            setNumber(ctx, r, "rightMm", haveBounds ? u.right / kPtPerMm : 0);
            setNumber(ctx, r, "bottomMm", haveBounds ? u.bottom / kPtPerMm : 0);
            setNumber(ctx, r, "widthMm", haveBounds ? std::fabs(u.right - u.left) / kPtPerMm : 0);
            setNumber(ctx, r, "heightMm", haveBounds ? std::fabs(u.top - u.bottom) / kPtPerMm : 0);
            setString(ctx, r, "fontName", fontName);
            setString(ctx, r, "fontDisplayName", fontDisplay);
            setNumber(ctx, r, "fontSizePt", size);
            setBool(ctx, r, "autoLeading", autoLeading);
            setProp(ctx, r, "leadingPt", leadingKnown ? JS_NewFloat64(ctx, leading) : JS_NULL);
            setInt(ctx, r, "tracking", tracking);
            setNumber(ctx, r, "horizontalScale", hs);
            setNumber(ctx, r, "verticalScale", vs);
            setString(ctx, r, "alignment", align);
            setProp(ctx, r, "fill", fill);
            setProp(ctx, r, "stroke", stroke);
            setBool(ctx, r, "fillOverprint", fillOp);
            setBool(ctx, r, "strokeOverprint", strokeOp);
            setBool(ctx, r, "isLinked", e.isLinked);
            setInt(ctx, r, "storyIndex", e.storyIndex);
            setInt(ctx, r, "frameIndex", e.frameIndex);
            setInt(ctx, r, "storyCharStart", e.storyCharStart);
            setInt(ctx, r, "storyCharEnd", e.storyCharEnd);
            setString(ctx, r, "scope", e.storyScope ? "story" : "frame");
            setBool(ctx, r, "overflow", overflow);
            // Only merged entries carry frameIds, even with a single frame collected. The ids
            // stand in collection order, which need not follow the frame index.
            if (e.storyScope) {
                JSValue idsOut = JS_NewArray(ctx);
                std::uint32_t i = 0;
                for (ArtHandle f : e.frames)
                    JS_SetPropertyUint32(ctx, idsOut, i++,
                                         JS_NewUint32(ctx, static_cast<std::uint32_t>(artToId(f))));
                setProp(ctx, r, "frameIds", idsOut);
            }
            JS_SetPropertyUint32(ctx, out, index++, r);
        }
        return out;
    });
}

} // namespace tesk::bridge

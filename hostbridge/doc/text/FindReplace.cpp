// doc.findReplaceText: literal find and replace through the text engine, frames of one story
// searched together where their ranges meet.
#include <algorithm>
#include <unordered_map>

#include "doc/text/TextNatives.h"
#include "doc/text/TextShared.h"

namespace tesk::bridge {

namespace {

// Finds a literal string in the chosen text frames and replaces it in the stories behind them. A
// first pass only reads: each frame's range becomes a half-open interval of story offsets, filed
// under its story. A second pass takes one story at a time, sorts and merges its intervals,
// collects the hits in each and edits them from the end towards the start, so offsets still to be
// used stay valid. Reflow is paused for the document and for the story being edited, and an engine
// exception in this pass stops the run.
struct SearchInterval {
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int64_t frameCount = 1;
};

// The intervals are offsets into this story and arrive in frame order, possibly overlapping or
// repeated. They become usable for searching once sorted and merged.
struct StorySearchGroup {
    ate::Story story;
    std::vector<SearchInterval> intervals;
};

// Only A to Z change, each unit staying one unit, so a hit position in folded text is also the
// position in the story. Accented and other letters still compare exactly.
std::u16string foldAscii(std::u16string t) {
    for (char16_t& u : t)
        if (u >= u'A' && u <= u'Z') u = static_cast<char16_t>(u - u'A' + u'a');
    return t;
}

} // namespace

JSValue docFindReplaceText(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 2)
            return throwTypeError(ctx, "findReplaceText(findStr, replaceStr, opts?) requires 2 strings");
        std::string f8, r8;
        if (!toStdString(ctx, argv[0], f8)) f8.clear();
        if (!toStdString(ctx, argv[1], r8)) r8.clear();
        const std::u16string find = utf8ToAteText(f8);
        const std::u16string repl = utf8ToAteText(r8);
        // An empty pattern would match at each position without moving the search forward, so the
        // hit loop would never end. An empty replacement is allowed and deletes the hits.
        if (find.empty()) return throwJsError(ctx, "查找字符串不能为空");
        const JSValueConst opts = argc >= 3 && JS_IsObject(argv[2]) ? argv[2] : JS_UNDEFINED;
        bool selectedOnly = false;
        if (hasDefinedProp(ctx, opts, "selectedOnly"))
            selectedOnly = getOptBool(ctx, opts, "selectedOnly", false);
        const bool caseSensitive = getOptBool(ctx, opts, "caseSensitive", true);
        ArtList ids;
        const bool haveIds = readIdsOption(ctx, opts, ids);

        HostSuites* s = currentHostSuites();
        if (!textFrameSuite(s)) return throwInternalError(ctx, "TextFrame suite unavailable");
        ate::TextEngineScope scope(s->basic());
        if (!scope.ok()) return throwJsError(ctx, "无法初始化 Illustrator ATE 文本引擎套件");
        // Explicit ids take precedence, and selectedOnly is then not consulted.
        const ArtList frames = haveIds ? collectTextFramesUnder(s, ids) : collectTextFrames(s, selectedOnly);
        const std::u16string pattern = caseSensitive ? find : foldAscii(find);

        // The hash map has no useful order, so stories are edited in the order their first frame
        // was met.
        std::vector<std::int64_t> order;
        std::unordered_map<std::int64_t, StorySearchGroup> groups;
        for (ArtHandle f : frames) {
            // A frame whose text can't be read is left out and the rest go on. Nothing has been
            // edited at this point.
            try {
                ate::TextRange r = frameTextRange(s, f);
                if (!r) continue;
                const std::int32_t start = r.start(), size = r.size();
                if (start < 0 || size < 1) continue;
                ate::Story story = r.story();
                const std::int64_t key = storyKeyOf(s, f, story);
                auto it = groups.find(key);
                if (it == groups.end()) {
                    order.push_back(key);
                    it = groups.emplace(key, StorySearchGroup{std::move(story), {}}).first;
                }
                it->second.intervals.push_back({start, start + size, 1});
            } catch (const ate::Exception&) {
            }
        }

        std::int64_t framesModified = 0, storiesModified = 0, replacements = 0;
        // The engine refusing an insert or a removal halfway leaves an occurrence doubled or cut:
        // the call then fails, past any catch of the script, so that the run's transaction takes
        // back every change it made.
        bool refused = false;
        {
            DocumentReflowPause docPause(s);
            for (std::int64_t key : order) {
                if (refused) break;
                StorySearchGroup& g = groups[key];
                // The merge compares each interval with the last merged one alone, which works
                // only on ascending starts.
                std::sort(g.intervals.begin(), g.intervals.end(),
                          [](const SearchInterval& a, const SearchInterval& b) {
                              return a.start != b.start ? a.start < b.start : a.end < b.end;
                          });
                std::vector<SearchInterval> merged;
                for (const SearchInterval& i : g.intervals) {
                    if (i.end <= i.start) continue;
                    // Touching ranges join as well: [0, 10) and [10, 25) become [0, 25) with
                    // frameCount 2, so a word running from one frame into the next is found, and a
                    // repeated range is not searched twice.
                    if (!merged.empty() && i.start <= merged.back().end) {
                        merged.back().end = std::max(merged.back().end, i.end);
                        merged.back().frameCount += i.frameCount;
                    } else {
                        merged.push_back(i);
                    }
                }
                if (merged.empty()) continue;
                StoryReflowPause pause(g.story);
                bool modified = false;
                try {
                    // Going backwards, a replacement of another length shifts only text behind it,
                    // and the ranges still waiting lie in front.
                    for (auto it = merged.rbegin(); it != merged.rend(); ++it) {
                        const std::int32_t len = it->end - it->start;
                        if (len < 1 || len > kMaxTextUnits) continue;
                        std::u16string hay = g.story.subRange(it->start, it->end).contents(len);
                        if (hay.empty()) continue;
                        if (!caseSensitive) hay = foldAscii(hay);
                        std::vector<std::size_t> hits;
                        // Hits don't overlap: "aa" in "aaaa" is found at 0 and 2. The search
                        // resumes after the whole match.
                        for (std::size_t q = 0; q + pattern.size() <= hay.size();) {
                            const std::size_t at = hay.find(pattern, q);
                            if (at == std::u16string::npos) break;
                            hits.push_back(at);
                            q = at + pattern.size();
                        }
                        const auto f = static_cast<std::int32_t>(find.size());
                        const auto rl = static_cast<std::int32_t>(repl.size());
                        for (auto h = hits.rbegin(); h != hits.rend(); ++h) {
                            const std::int32_t a = it->start + static_cast<std::int32_t>(*h);
                            if (rl == 0) {
                                g.story.subRange(a, a + f).remove();
                            } else {
                                // The new text goes in first, which pushes the old to a + rl.
                                // Replacing "cat" at 10 with "horse" inserts five units at 10 and
                                // then removes [15, 18).
                                g.story.subRange(a, a + 1).insertBefore(repl.data(), rl);
                                g.story.subRange(a + rl, a + f + rl).remove();
                            }
                            ++replacements;
                        }
                        if (!hits.empty()) {
                            // This adds each frame merged into the range, including those that
                            // held no hit themselves.
                            framesModified += it->frameCount;
                            modified = true;
                        }
                    }
                    if (modified) ++storiesModified;
                } catch (const ate::Exception&) {
                    // A flag is set instead of throwing, so both reflow pauses end before the
                    // error is raised below.
                    refused = true;
                }
            }
        }
        if (refused)
            return throwRunEndingError(ctx, "查找替换失败：Illustrator 文本引擎拒绝修改文字，本次替换未完成");
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "framesModified", framesModified);
        setInt(ctx, out, "storiesModified", storiesModified);
        setInt(ctx, out, "replacements", replacements);
        return out;
    });
}

} // namespace tesk::bridge

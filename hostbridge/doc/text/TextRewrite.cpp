// doc.setText: rewrites frames or whole stories by their minimal difference, so every character
// that stays keeps its formatting.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "core/ScriptDeadline.h"
#include "doc/text/MinimalDiff.h"
#include "doc/text/TextNatives.h"
#include "doc/text/TextRewrite.h"
#include "doc/text/TextShared.h"

namespace tesk::bridge {

namespace {

// One normalised entry of the script's call; both argument forms end up as a list of these. After
// duplicates are merged, each entry that resolves to a readable text frame becomes a TextEditJob,
// and only the jobs are applied to the text.
struct TextEditRequest {
    std::int32_t id = 0;
    std::string text;
    bool storyScope = false;
};

// A request resolved against the engine. Positions and old text are read for every job before the
// first edit, so all jobs of a story describe the same unedited text.
struct TextEditJob {
    ate::Story story;
    std::int64_t storyKey = 0;
    // Counted in units from the beginning of the story, not of the frame, so jobs of different
    // frames in one story can be compared.
    std::int32_t start = 0;
    std::int32_t length = 0;
    // False when the span is empty, longer than kMaxTextUnits or about to be emptied;
    // applyTextEdit then works without a diff.
    bool hasOldText = false;
    bool storyScope = false;
    std::size_t requestIndex = 0;
    std::u16string oldText;
    std::u16string newText;
};

} // namespace

// Needs oldText to match the span unit for unit when hasOld is set, because hunk offsets are added
// straight to S. The edits are separate engine calls, so an exception can leave the earlier ones
// in place.
void applyTextEdit(const ate::Story& story, std::int32_t S, std::int32_t L, bool hasOld,
                   const std::u16string& oldText, const std::u16string& newText) {
    const auto n = static_cast<std::int32_t>(newText.size());
    if (L <= 0) {
        if (n > 0) {
            // An empty span has no character of its own to anchor to, so the text goes after the
            // unit before it, or into the empty range at 0 when the story position is 0.
            ate::TextRange r = S >= 1 ? story.subRange(S - 1, S) : story.subRange(0, 0);
            r.insertAfter(newText.data(), n);
        }
        return;
    }
    if (n == 0) {
        story.subRange(S, S + L).remove();
        return;
    }
    if (!hasOld) {
        // Inserting comes first, so the old characters are still there as the anchor. They then
        // sit n units further on: with S = 10, L = 4 and n = 3 the old text moves to [13, 17),
        // which is the range removed next.
        story.subRange(S, S + 1).insertBefore(newText.data(), n);
        story.subRange(S + n, S + n + L).remove();
        return;
    }
    const std::vector<EditHunk> hunks = minimalEditHunks(oldText, newText, 2048, 2048);
    // Hunk offsets refer to the old text. Going from the last hunk to the first keeps them valid,
    // since each edit shifts only what lies behind it.
    for (auto it = hunks.rbegin(); it != hunks.rend(); ++it) {
        const auto I = static_cast<std::int32_t>(S + it->oldBegin);
        const auto J = static_cast<std::int32_t>(S + it->oldEnd);
        const auto k = static_cast<std::int32_t>(it->newEnd - it->newBegin);
        const char16_t* units = newText.data() + it->newBegin;
        // A replacement inserts before it removes, as above. With S = 10, a hunk over old units
        // [1, 2) and two new units gives I = 11, J = 12, k = 2: insert before 11, then remove [13,
        // 14).
        if (J - I >= 1 && k >= 1) {
            story.subRange(I, I + 1).insertBefore(units, k);
            story.subRange(I + k, J + k).remove();
        } else if (J - I >= 1) {
            story.subRange(I, J).remove();
        } else if (k >= 1) {
            const std::int64_t ob = it->oldBegin;
            // A pure insertion has to pick a neighbour as its anchor. At the start of the span it
            // is the span's own first unit, so the unit before S, which may belong to another
            // frame, is not used.
            if (ob == 0)
                story.subRange(S, S + 1).insertBefore(units, k);
            else if (ob < static_cast<std::int64_t>(oldText.size()) &&
                     oldText[static_cast<std::size_t>(ob - 1)] == u'\r')
                story.subRange(I, I + 1).insertBefore(units, k);
            else
                story.subRange(I - 1, I).insertAfter(units, k);
        }
    }
}

JSValue docSetText(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1)
            return throwTypeError(
                ctx, "setText(id, newText, opts?) or setText([{ id, text, scope? }], opts?) required");
        HostSuites* s = currentHostSuites();
        if (!textFrameSuite(s) || !artSuite(s))
            return throwInternalError(ctx, "TextFrame / Art suite unavailable");
        // Declared before the jobs, so the ranges and stories they hold are destroyed while the
        // scope is still alive.
        ate::TextEngineScope scope(s->basic());
        if (!scope.ok()) return throwJsError(ctx, "无法初始化 Illustrator ATE 文本引擎套件");

        std::vector<TextEditRequest> requests;
        if (!JS_IsArray(argv[0])) {
            if (argc < 2) return throwTypeError(ctx, "setText(id, newText, opts?) requires id and newText");
            std::int32_t id = 0;
            if (!toInt32(ctx, argv[0], id) || id == 0)
                return throwTypeError(ctx, "setText: invalid text frame id");
            TextEditRequest r;
            r.id = id;
            if (!toStdString(ctx, argv[1], r.text)) r.text.clear();
            const JSValueConst opts = argc >= 3 && JS_IsObject(argv[2]) ? argv[2] : JS_UNDEFINED;
            // Any value other than "story", compared without regard to ASCII case, means frame
            // scope.
            r.storyScope = toLowerAscii(getOptString(ctx, opts, "scope", "frame")) == "story";
            requests.push_back(std::move(r));
        } else {
            const JSValueConst opts = argc >= 2 && JS_IsObject(argv[1]) ? argv[1] : JS_UNDEFINED;
            const std::string defaultScope = getOptString(ctx, opts, "scope", "frame");
            const std::int32_t n = arrayLength(ctx, argv[0]);
            for (std::int32_t i = 0; i < n; ++i) {
                // Runs before the element is fetched, so leaving the loop here holds no script
                // value that would need freeing.
                throwIfScriptDeadlinePassed(ctx);
                JSValue el = getIndexOrUndefined(ctx, argv[0], static_cast<std::uint32_t>(i));
                if (JS_IsObject(el)) {
                    JSValue idv = getPropOrUndefined(ctx, el, "id");
                    std::int32_t id = 0;
                    if (toInt32(ctx, idv, id) && id != 0) {
                        TextEditRequest r;
                        r.id = id;
                        r.text = getOptString(ctx, el, "text", "");
                        // The scope in the options is only the default; an element's own scope
                        // wins over it.
                        r.storyScope = toLowerAscii(getOptString(ctx, el, "scope", defaultScope)) == "story";
                        requests.push_back(std::move(r));
                    }
                    JS_FreeValue(ctx, idv);
                }
                JS_FreeValue(ctx, el);
            }
        }
        // One request per id: a later one replaces the text and scope of the first.
        std::vector<TextEditRequest> unique;
        // Maps an id to its index in unique; an index stays valid when the vector grows, a pointer
        // would not. Ids 7, 9, 7 give two entries: 7 stays first but carries the third request's
        // text and scope.
        std::unordered_map<std::int32_t, std::size_t> seen;
        for (TextEditRequest& r : requests) {
            auto it = seen.find(r.id);
            if (it == seen.end()) {
                seen[r.id] = unique.size();
                unique.push_back(std::move(r));
            } else {
                unique[it->second].text = std::move(r.text);
                unique[it->second].storyScope = r.storyScope;
            }
        }

        std::int64_t failed = 0, updated = 0;
        // Keeps stories in the order they were first met, which the map, sorted by key, would
        // lose.
        std::vector<std::int64_t> storyOrder;
        std::map<std::int64_t, std::vector<TextEditJob>> byStory;
        for (std::size_t i = 0; i < unique.size(); ++i) {
            const TextEditRequest& r = unique[i];
            ArtHandle frame = idToArt(r.id);
            std::int16_t type = 0;
            if (!frame || !artType(s, frame, type) || type != sdk::art_type::text_frame) {
                ++failed;
                continue;
            }
            // This loop only reads the document, so a frame that fails here is counted and the
            // others go on with no text changed.
            try {
                ate::TextRange range = frameTextRange(s, frame);
                if (!range) {
                    ++failed;
                    continue;
                }
                TextEditJob job;
                // Taken before the next line moves range away.
                job.story = range.story();
                ate::TextRange target = r.storyScope ? job.story.range() : std::move(range);
                job.storyKey = storyKeyOf(s, frame, job.story);
                job.start = target.start();
                job.length = target.size();
                job.storyScope = r.storyScope;
                job.requestIndex = i;
                job.newText = utf8ToAteText(r.text);
                // The old text is fetched only when a diff can use it: an empty newText is a plain
                // removal.
                if (job.length >= 1 && job.length <= kMaxTextUnits && !job.newText.empty()) {
                    job.oldText = target.contents(job.length);
                    job.hasOldText = !job.oldText.empty();
                }
                // Must come before the push, because indexing byStory creates the key and count
                // would then find it.
                if (!byStory.count(job.storyKey)) storyOrder.push_back(job.storyKey);
                byStory[job.storyKey].push_back(std::move(job));
            } catch (const ate::Exception&) {
                ++failed;
            }
        }

        // An edit the engine refuses halfway leaves its text doubled or cut: the call then fails,
        // past any catch of the script, so that the run's transaction takes back every change it
        // made.
        bool refused = false;
        {
            // The inner block ends this pause before the result or the error is built, on the
            // refused path too.
            DocumentReflowPause docPause(s);
            for (std::int64_t key : storyOrder) {
                if (refused) break;
                std::vector<TextEditJob>& jobs = byStory[key];
                // Jobs are still in request order here, so the reverse search finds the last
                // story-wide request. It replaces every other job of that story, frame edits
                // included, since it rewrites the text they point into.
                auto storyJob = std::find_if(jobs.rbegin(), jobs.rend(),
                                             [](const TextEditJob& j) { return j.storyScope; });
                if (storyJob != jobs.rend()) {
                    // Moved out first, because clear destroys the element the iterator points to.
                    TextEditJob keep = std::move(*storyJob);
                    jobs.clear();
                    jobs.push_back(std::move(keep));
                } else {
                    // Edits run from the back of the story to the front, so the positions read
                    // earlier stay right. With frames at [0, 5) and [5, 9), the second is
                    // rewritten first and the first still starts at 0. At equal starts the longer
                    // span goes first, then the later request.
                    std::sort(jobs.begin(), jobs.end(), [](const TextEditJob& a, const TextEditJob& b) {
                        if (a.start != b.start) return a.start > b.start;
                        if (a.length != b.length) return a.length > b.length;
                        return a.requestIndex > b.requestIndex;
                    });
                }
                // The pause keeps a reference to the story inside jobs, so the vector must not be
                // sorted, cleared or grown after this line.
                StoryReflowPause pause(jobs.front().story);
                bool applied = false;
                std::int32_t lastStart = 0;
                for (const TextEditJob& j : jobs) {
                    // Skips a span that reaches into text already rewritten, where its length and
                    // old text no longer hold. After a job at 5 was applied, [2, 8) is skipped
                    // because 8 > 5, while [0, 5) only touches it and runs.
                    if (applied && j.start + j.length > lastStart) continue;
                    try {
                        applyTextEdit(j.story, j.start, j.length, j.hasOldText, j.oldText, j.newText);
                        applied = true;
                        lastStart = j.start;
                        ++updated;
                    } catch (const ate::Exception&) {
                        refused = true;
                        break;
                    }
                }
            }
        }
        if (refused)
            return throwRunEndingError(ctx, "改写文字失败：Illustrator 文本引擎拒绝修改文字，本次改写未完成");
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "updated", updated);
        setInt(ctx, out, "failed", failed);
        return out;
    });
}

} // namespace tesk::bridge

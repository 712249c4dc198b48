// Rewriting a 20,000-character story of 200 style runs after a one-word change, as doc.setText
// does it (the minimal difference computed, only the changed word replaced through the text
// engine of the simulated host), against a plain character-by-character comparison of the two
// texts. A rewrite that rebuilt the story would cost a multiple of the comparison; one that
// computes the difference costs about what reading both texts costs.

#include <tesk/sdk/art_property_suites.h>
#include <tesk/sim/Application.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "doc/text/Ate.h"
#include "doc/text/MinimalDiff.h"
#include "doc/text/TextRewrite.h"

namespace {

using namespace tesk;

std::u16string words(std::size_t units) {
    static const char16_t* pool[] = {u"print ", u"carton ", u"die ", u"line ",
                                     u"bleed ", u"spot ",   u"ink ", u"fold "};
    std::u16string s;
    for (std::size_t i = 0; s.size() < units; ++i)
        s += pool[(i * 7 + i / 3) % 8];
    s.resize(units);
    return s;
}

} // namespace

int main() {
    sim::Application app;
    app.setLogToStderr(false);
    app.faults().strictTransactions = false;
    sim::Document& doc = app.newDocument("bench.ai");
    sim::Id frame = 0;
    doc.newPointText(sdk::paint_order::above_all, 0, 0, {0, 0}, &frame);
    const std::u16string text = words(20000);
    std::vector<std::pair<std::u16string, sim::CharStyle>> runs;
    for (int r = 0; r < 200; ++r) {
        sim::CharStyle st;
        st.assigned = sim::char_attr::size;
        st.size = 8 + r % 7;
        runs.emplace_back(text.substr(static_cast<std::size_t>(r) * 100, 100), st);
    }
    doc.setStoryRuns(frame, runs);
    const sim::Id storyId = doc.findArt(frame)->story;

    // One word in the middle changes, back and forth.
    std::u16string other = text;
    other.replace(10003, 5, u"PRINT");
    const std::u16string* texts[2] = {&text, &other};

    bridge::ate::TextEngineScope scope(app.basicSuite());
    if (!scope.ok()) return 1;
    const void* table = nullptr;
    if (app.basicSuite()->AcquireSuite(sdk::kTextFrameSuiteName, sdk::kTextFrameSuiteVersion, &table) != 0)
        return 1;
    const auto* frames = static_cast<const sdk::TextFrameSuite*>(table);
    bridge::ate::TextRange range;
    if (frames->GetATETextRange(reinterpret_cast<sdk::ArtHandle>(static_cast<std::uintptr_t>(frame)),
                                range.out()) != 0)
        return 1;
    bridge::ate::Story story = range.story();

    // The rewrite keeps a count of its own, so each call rewrites the story from the text it holds;
    // the other two sides take the texts in turns as it does.
    int rewrites = 0, turn = 0;
    std::size_t sink = 0;
    // Tens of microseconds a call: blocks of fifty.
    const std::vector<double> t = tesk::bench::medianTimesInTurns<std::micro>(
        15, {{50,
              [&] {
                  const std::u16string& from = *texts[rewrites % 2];
                  const std::u16string& to = *texts[(rewrites + 1) % 2];
                  bridge::applyTextEdit(story, 0, static_cast<std::int32_t>(from.size()), true, from, to);
                  ++rewrites;
              }},
             {50,
              [&] {
                  const std::u16string& a = *texts[turn % 2];
                  const std::u16string& b = *texts[(turn + 1) % 2];
                  std::size_t same = 0;
                  const std::size_t n = std::min(a.size(), b.size());
                  for (std::size_t i = 0; i < n; ++i)
                      same += a[i] == b[i];
                  sink += same;
                  ++turn;
              }},
             {50, [&] {
                  sink += bridge::minimalEditHunks(*texts[turn % 2], *texts[(turn + 1) % 2]).size();
                  ++turn;
              }}});
    const double rewrite = t[0], compare = t[1], diffOnly = t[2];
    const sim::TextStory* s = doc.findStory(storyId);
    const bool kept = s->text == *texts[rewrites % 2];
    std::printf("text: ratio %.2f (rewrite %.1f us of which difference %.1f us, plain comparison %.1f us; "
                "20000 units, 200 runs, %zu distinct styles kept, text %s)\n",
                rewrite / compare, rewrite, diffOnly, compare, s->palette.size(), kept ? "right" : "WRONG");
    story.reset();
    range.reset();
    app.basicSuite()->ReleaseSuite(sdk::kTextFrameSuiteName, sdk::kTextFrameSuiteVersion);
    return sink == 0 || !kept ? 2 : 0;
}

// Documents described in JSON: what a fixture builds, what reading back reports, and clear
// refusals of bad descriptions.

#include "SimTestSupport.h"

namespace tesk::sim::test {
namespace {

// Rectangles are given as left, top, right, bottom with the vertical axis pointing up, so the
// first board runs from 500 down to 0. Art refers to colours and gradients by name: stop 60 of
// "Fade" and the die-cut stroke need "PANTONE 185 C" to be defined.
const json kFixture = R"({
  "fileName": "box.ai",
  "artboards": [{"name": "Front", "rect": [0, 500, 400, 0]}, {"name": "Back", "rect": [450, 500, 850, 0]}],
  "activeArtboard": 1,
  "colors": [{"name": "PANTONE 185 C", "cmyk": [0, 0.91, 0.76, 0]},
             {"name": "Process Blue", "cmyk": [1, 0.5, 0, 0], "spot": false}],
  "gradients": [{"name": "Fade", "type": "radial",
                 "stops": [{"ramp": 0, "color": {"gray": 0}}, {"ramp": 60, "mid": 40, "color": {"spot": "PANTONE 185 C"}},
                           {"ramp": 100, "color": {"rgb": [1, 1, 1]}, "opacity": 0.5}]}],
  "layers": [
    {"title": "DieCut", "locked": true, "art": [
      {"type": "path", "name": "cut", "rect": [10, 490, 390, 10], "stroke": {"spot": "PANTONE 185 C"}, "strokeOverprint": true}
    ]},
    {"title": "Art", "art": [
      {"type": "group", "clipped": true, "selected": true, "children": [
        {"type": "path", "rect": [0, 100, 100, 0], "clipMask": true},
        {"type": "raster", "bounds": [-10, 110, 110, -10]}
      ]},
      {"layer": {"title": "Notes", "visible": false, "art": [{"type": "text", "bounds": [0, 20, 50, 0], "text": "hi"}]}},
      {"type": "compoundPath", "fill": {"gradient": "Fade", "origin": [0, 0], "angle": 45, "length": 50},
       "children": [{"type": "path", "rect": [0, 50, 50, 0]}, {"type": "path", "rect": [10, 40, 40, 10]}]},
      {"type": "path", "segments": [[0, 0], {"p": [10, 0], "in": [5, 5], "out": [15, -5], "corner": false}],
       "mask": {"linked": false, "art": [{"type": "path", "rect": [0, 5, 10, 0]}]}}
    ]}
  ],
  "currentLayer": "Art"
})"_json;

class DocumentJson : public SimTest {};

TEST_F(DocumentJson, AFixtureBuildsLayersArtColoursAndSelection) {
    Document& d = app.openDocument(kFixture);
    EXPECT_EQ(d.fileName(), "box.ai");
    ASSERT_EQ(d.state().topLayers.size(), 2u);
    const LayerNode* dieCut = d.findLayer(d.state().topLayers[0]);
    EXPECT_EQ(dieCut->title, "DieCut");
    // JSON says "locked", the model stores the opposite: locked true becomes editable false.
    EXPECT_FALSE(dieCut->editable);
    EXPECT_EQ(d.state().artboards.size(), 2u);
    // The active artboard is a zero-based index, so 1 means "Back".
    EXPECT_EQ(d.state().activeArtboard, 1);
    const Id notes = d.findLayerByTitle("Notes");
    ASSERT_NE(notes, 0u);
    EXPECT_EQ(d.findLayer(notes)->parent, d.state().topLayers[1]);
    EXPECT_FALSE(d.layerVisibleThroughParents(notes));
    // The walk goes into sublayers: DieCut, Art and the nested Notes make 3, although there are
    // only two top-level layers.
    EXPECT_EQ(d.layerWalk().size(), 3u);

    const Id artGroup = d.findLayer(d.state().topLayers[1])->artGroup;
    const auto top = d.findArt(artGroup)->children;
    ASSERT_EQ(top.size(), 4u);
    const ArtNode* clip = d.findArt(top[0]);
    EXPECT_TRUE(clip->clipped);
    // The description marks only the group as selected; both children must have picked that up for
    // it to count as fully selected.
    EXPECT_TRUE(d.fullySelected(top[0]));
    EXPECT_TRUE(d.findArt(clip->children[0])->clipMask);
    EXPECT_EQ(d.findArt(top[1])->layerOf, notes) << "the sublayer sits in its place among the art";
    EXPECT_EQ(d.styleOf(top[2])->fill.color.kind, sdk::color_kind::gradient);
    // The gradient fill is written once, on the compound path. Its second path has no fill in the
    // JSON and still has to report the gradient.
    EXPECT_EQ(d.styleOf(d.findArt(top[2])->children[1])->fill.color.kind, sdk::color_kind::gradient);
    ASSERT_NE(d.findArt(top[3])->mask, 0u);
    EXPECT_FALSE(d.findMask(d.findArt(top[3])->mask)->linked);
    EXPECT_EQ(d.findLayer(d.state().currentLayer)->title, "Art");
    const Gradient* fade = d.findGradient(d.findGradientByName("Fade"));
    ASSERT_EQ(fade->stops.size(), 3u);
    EXPECT_DOUBLE_EQ(fade->stops[1].midPoint, 40);
    EXPECT_EQ(fade->type, sdk::gradient_type::radial);
    const CustomColor* blue = d.findColor(d.findColorByName("Process Blue"));
    EXPECT_EQ(blue->definition.flags & sdk::custom_color_flag::spot, 0);
}

TEST_F(DocumentJson, ReadingBackReportsWhatOnlyTheHostKnows) {
    Document& d = app.openDocument(kFixture);
    const json dump = app.dumpDocument();
    EXPECT_EQ(dump["layers"][1]["art"][0]["type"], "group");
    EXPECT_EQ(dump["layers"][1]["art"][0]["fullySelected"], true);
    // The clip path covers 0 to 100, but the raster beneath it reaches from -10 to 110, and the
    // raster's box is what comes back.
    EXPECT_EQ(dump["layers"][1]["art"][0]["bounds"], json({-10, 110, 110, -10}))
        << "raw bounds ignore clipping";
    EXPECT_EQ(dump["layers"][1]["art"][1]["layer"]["title"], "Notes");
    EXPECT_EQ(dump["layers"][0]["art"][0]["stroke"]["spot"], "PANTONE 185 C");
    EXPECT_EQ(dump["layers"][0]["art"][0]["displayName"], "cut");
    EXPECT_EQ(dump["selection"].size(), d.selectedArt().size());
    // Building a document from a description must not itself count as an undoable step.
    EXPECT_TRUE(dump["undo"].empty());
    // A dump reads back into the same document shape.
    Document& again = app.openDocument(dump);
    // The second document is dumped once more, so what is compared has gone through reading and
    // writing twice; only counts are checked, not every value.
    EXPECT_EQ(documentToJson(again)["layers"].size(), 2u);
    EXPECT_EQ(again.layerWalk().size(), 3u);
    EXPECT_EQ(documentToJson(again)["layers"][1]["art"][2]["children"].size(), 2u);
}

TEST_F(DocumentJson, BadDescriptionsAreRefusedWithTheKeyNamed) {
    // The second string must occur somewhere in the error text, so that the author of a fixture
    // can find the offending key or name.
    struct Case {
        const char* json;
        const char* mentions;
    };
    // Each row is well-formed JSON with a single mistake in its meaning: no layers, an unknown
    // type, an undefined spot colour, an empty artboard, a repeated colour name, a rectangle of
    // two numbers instead of four.
    const Case cases[] = {
        {R"({"layers": []})", "layers"},
        {R"({"layers": [{"art": [{"type": "spiral"}]}]})", "spiral"},
        {R"({"layers": [{"art": [{"type": "path", "stroke": {"spot": "Nope"}}]}]})", "Nope"},
        {R"({"artboards": [{"rect": [0, 0, 0, 0]}]})", "artboard"},
        {R"({"colors": [{"name": "A"}, {"name": "A"}]})", "A"},
        {R"({"layers": [{"art": [{"type": "path", "rect": [0, 1]}]}]})", "rect"},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.json);
        // Only a runtime_error counts as a refusal. The JSON library's own parse errors are not of
        // that type, so a typing mistake in a row fails the test instead of passing for a refusal.
        try {
            app.openDocument(json::parse(tc.json));
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(tc.mentions), std::string::npos) << e.what();
        }
    }
}

} // namespace
} // namespace tesk::sim::test

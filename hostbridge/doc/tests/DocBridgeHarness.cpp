/*
 * Drives scripts through a simulated host with the plug-in loaded, and builds the art those
 * scripts work on. A process-wide bridge starts the host, connects the pipe and exchanges
 * requests, while a builder writes art straight into the simulated document without passing
 * through the pipe. Test setup asks the bridge for a new document and wraps a new builder around
 * it, so a builder or document reference kept from an earlier test must not be used. Fixture
 * lengths are millimetres, multiplied by kPt on the way in and divided by it on the way out.
 * Failed building steps throw, whereas script outcomes become test expectations.
 */
#include "DocBridgeHarness.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace tesk::doctest {

namespace {

// The id's number becomes the handle's value: id 7 gives a handle of value 7, not the address of
// an object. Going through uintptr_t gives the cast an integer of pointer width.
template <class H> H handleFor(Id id) {
    return reinterpret_cast<H>(static_cast<std::uintptr_t>(id));
}

// Components are fractions, not percentages: full black is 0, 0, 0, 1. `kind` says which member of
// `value` holds the colour, so the two are set together.
sdk::Color processColor(double c, double m, double y, double k) {
    sdk::Color col{};
    col.kind = sdk::color_kind::process;
    col.value.process = sdk::ProcessColor{c, m, y, k};
    return col;
}

// Throws instead of using an ASSERT macro, because those need a void function and most builder
// methods return an Id.
void check(sdk::Err e, const char* what) {
    if (e != 0)
        throw std::runtime_error(std::string("fixture step failed: ") + what + " err=" + std::to_string(e));
}

} // namespace

Paint processFill(double c, double m, double y, double k) {
    Paint p;
    p.fillColor = processColor(c, m, y, k);
    return p;
}

Paint noPaint() {
    Paint p;
    p.fill = false;
    p.stroke = false;
    return p;
}

sdk::CustomColorHandle colorHandle(Id color) {
    return handleFor<sdk::CustomColorHandle>(color);
}

// Tint counts the share of ink taken away, so the default of 0 is full strength.
Paint spotFill(Id color, double tint) {
    Paint p;
    p.fillColor.kind = sdk::color_kind::custom;
    p.fillColor.value.custom = sdk::CustomColorRef{colorHandle(color), tint};
    return p;
}

// ---- DocBuilder ----------------------------------------------------------------------------------

Id DocBuilder::layerId(int index) const {
    // A bad index throws; a negative one turns into a huge size_t and throws as well.
    return doc_.state().topLayers.at(static_cast<std::size_t>(index));
}

Id DocBuilder::layerGroup(int index) const {
    // Art hangs from the layer's group, not from the layer, so this id is the one to pass as
    // `parent`.
    return doc_.findLayer(layerId(index))->artGroup;
}

// Needs a document with at least one layer, since the last top layer is the anchor for the
// insertion.
Id DocBuilder::addLayer(const std::string& title, bool visible, bool editable) {
    Id layer = 0;
    // Below the existing layers, so indexes of earlier layers stay as they were.
    check(doc_.insertLayer(doc_.state().topLayers.back(), sdk::paint_order::below, &layer), "insertLayer");
    check(doc_.setLayerTitle(layer, title), "setLayerTitle");
    check(doc_.setLayerVisible(layer, visible), "setLayerVisible");
    check(doc_.setLayerEditable(layer, editable), "setLayerEditable");
    return layer;
}

Id DocBuilder::polygon(Id parent, const std::vector<std::pair<double, double>>& mm, bool closed,
                       const Paint& paint) {
    Id id = 0;
    check(doc_.newArt(sdk::art_type::path, sdk::paint_order::inside_at_bottom, parent, &id), "newArt path");
    std::vector<sdk::PathSegment> segs;
    for (const auto& [x, y] : mm) {
        const sdk::RealPoint p{x * kPt, y * kPt};
        // Anchor and both handles coincide, which makes every side straight.
        segs.push_back({p, p, p, true});
    }
    // The count comes first so that the path has room for the whole list written from index 0.
    check(doc_.setSegmentCount(id, segs.size()), "setSegmentCount");
    check(doc_.setSegments(id, 0, segs), "setSegments");
    check(doc_.setClosed(id, closed), "setClosed");
    // Editing a copy of the path's current style keeps the fields Paint does not cover, such as
    // overprint.
    sdk::PathStyle st = *doc_.styleOf(id);
    st.fillPaint = paint.fill;
    // With the fill off, Paint's default black must not linger in the style, so the colour becomes
    // none.
    st.fill.color = paint.fill ? paint.fillColor : sdk::Color{sdk::color_kind::none, {}};
    st.strokePaint = paint.stroke;
    st.stroke.color = paint.stroke ? paint.strokeColor : sdk::Color{sdk::color_kind::none, {}};
    st.stroke.width = paint.strokeWidth;
    check(doc_.setStyle(id, st), "setStyle");
    return id;
}

Id DocBuilder::rect(Id parent, double l, double t, double r, double b, const Paint& paint) {
    return polygon(parent, {{l, t}, {r, t}, {r, b}, {l, b}}, true, paint);
}

Id DocBuilder::group(Id parent) {
    Id id = 0;
    check(doc_.newArt(sdk::art_type::group, sdk::paint_order::inside_at_bottom, parent, &id), "newArt group");
    return id;
}

Id DocBuilder::compound(Id parent) {
    Id id = 0;
    check(doc_.newArt(sdk::art_type::compound_path, sdk::paint_order::inside_at_bottom, parent, &id),
          "newArt compound");
    return id;
}

Id DocBuilder::clipGroup(Id parent, double l, double t, double r, double b) {
    const Id g = group(parent);
    // The mask must be made before any content: later art goes in at the bottom, which leaves the
    // mask as first child.
    const Id mask = rect(g, l, t, r, b, noPaint());
    check(doc_.setAttributes(mask, sdk::art_attr::clip_mask, sdk::art_attr::clip_mask), "clip mask");
    check(doc_.setClipped(g, true), "setClipped");
    return g;
}

Id DocBuilder::boxArt(Id parent, std::int16_t type, double l, double t, double r, double b) {
    Id id = 0;
    check(doc_.newArt(type, sdk::paint_order::inside_at_bottom, parent, &id), "newArt box");
    check(doc_.setBaseRect(id, sim::RealRect{l * kPt, t * kPt, r * kPt, b * kPt}), "setBaseRect");
    return id;
}

// The definition is a process mix either way; only the flag separates a spot colour from a
// non-spot one.
Id DocBuilder::spot(const std::string& name, bool isSpot) {
    sdk::CustomColorDefinition def{};
    def.kind = sdk::custom_color_kind::process;
    def.value.process = sdk::ProcessColor{0, 1, 1, 0};
    def.flags = isSpot ? sdk::custom_color_flag::spot : 0;
    Id id = 0;
    check(doc_.newColor(name, def, &id), "newColor");
    return id;
}

void DocBuilder::setName(Id art, const std::string& name) {
    check(doc_.setName(art, name), "setName");
}

void DocBuilder::setHidden(Id art, bool hidden) {
    // The second argument selects the bit to change and the third gives its new value, so 0 clears
    // it.
    check(doc_.setAttributes(art, sdk::art_attr::hidden, hidden ? sdk::art_attr::hidden : 0), "hidden");
}

void DocBuilder::setLocked(Id art, bool locked) {
    check(doc_.setAttributes(art, sdk::art_attr::locked, locked ? sdk::art_attr::locked : 0), "locked");
}

// ---- DocBridge --------------------------------------------------------------------------------------

DocBridge& DocBridge::instance() {
    // Built on first use. If the constructor throws, the next call tries again.
    static DocBridge bridge;
    return bridge;
}

DocBridge::DocBridge() {
    host_.prepare("tesk-doc");
    std::string error;
    if (!host_.load(&error)) throw std::runtime_error(error);
    if (host_.start() != 0) throw std::runtime_error("TeskHostBridge did not start");
    if (!host_.connect(host_.client_)) throw std::runtime_error("no pipe " + host_.pipeName_);
}

void DocBridge::closeAllDocuments() {
    while (!app().documents().empty())
        app().closeDocument(*app().documents().back());
    app().loop().runUntilIdle();
}

sim::Document& DocBridge::freshDocument() {
    closeAllDocuments();
    // Cleared before the new document is made, so a failure armed by an earlier test cannot hit
    // its creation.
    app().faults().clear();
    sim::Document& d = app().newDocument("test.ai");
    app().loop().runUntilIdle();
    return d;
}

Json DocBridge::request(const std::string& method, const Json& params) {
    const Json req = {
        {"jsonrpc", "2.0"}, {"id", std::to_string(nextId_++)}, {"method", method}, {"params", params}};
    // The wait is longer than the default script timeout of 10000 ms, leaving time for the timeout
    // reply to arrive.
    return host_.sendOn(host_.client_, req, std::chrono::milliseconds(30000));
}

Json DocBridge::eval(const std::string& code, const EvalOptions& o) {
    const Json reply = request("runtime.eval", {{"code", code},
                                                {"params", o.params},
                                                {"transactionName", o.transactionName},
                                                {"timeoutMs", o.timeoutMs},
                                                {"readOnly", o.readOnly}});
    if (reply.contains("result")) return reply["result"];
    return Json{{"rpcError", reply}};
}

// ---- DocTest ------------------------------------------------------------------------------------------

void DocTest::SetUp() {
    builder_ = std::make_unique<DocBuilder>(DocBridge::instance().freshDocument());
}

Json DocTest::eval(const std::string& code, const EvalOptions& options) {
    return DocBridge::instance().eval(code, options);
}

// A failed expectation does not stop the test here; the caller gets a null Json when the reply has
// no value.
Json DocTest::value(const std::string& code, const EvalOptions& options) {
    const Json r = eval(code, options);
    EXPECT_TRUE(r.value("ok", false)) << "script failed: " << r.dump();
    return r.contains("value") ? r["value"] : Json();
}

// `ok` defaults to true so that a reply without it, such as one under "rpcError", fails the
// expectation too.
std::string DocTest::error(const std::string& code, const EvalOptions& options) {
    const Json r = eval(code, options);
    EXPECT_FALSE(r.value("ok", true)) << "script succeeded: " << r.dump();
    return r.value("error", std::string());
}

// Replaces the current selection and returns 0 when the script yields no integer.
int DocTest::handleOf(Id art) {
    select({art});
    const Json h = value("return doc.getSelectionItems()[0].id");
    return h.is_number_integer() ? h.get<int>() : 0;
}

Json DocTest::contentDump() {
    Json d = app().dumpDocument();
    d.erase("undo");
    d.erase("redo");
    return d;
}

Json DocTest::layerStates() {
    Json out = Json::array();
    for (Id l : doc().state().topLayers) {
        const sim::LayerNode* n = doc().findLayer(l);
        out.push_back({n->title, n->visible, n->editable});
    }
    return out;
}

std::vector<double> DocTest::boundsMm(Id art) const {
    // Reads the current document, and art without bounds gives an empty vector rather than zeros.
    const auto b = DocBridge::instance().app().currentDocument()->bounds(art);
    if (!b) return {};
    return {b->left / kPt, b->top / kPt, b->right / kPt, b->bottom / kPt};
}

const sim::ArtNode& DocTest::node(Id art) const {
    const sim::ArtNode* n = DocBridge::instance().app().currentDocument()->findArt(art);
    if (!n) throw std::runtime_error("no art " + std::to_string(art));
    return *n;
}

} // namespace tesk::doctest

/*
 * Reads a JSON description into a simulated document and writes a document, or one art object,
 * back out as JSON. Input passes through small checked readers that throw on a wrong type, then
 * buildLayer and buildArt create nodes in the document, parents before children. Lock and
 * selection wishes are collected in side lists during that walk and applied once the tree stands.
 * Colours and gradients are created before layers, because styles look them up by name. The output
 * side walks the same tree without changing it and adds facts the input side does not read, such
 * as ids, display names and undo entries.
 */
#include "tesk/sim/DocumentJson.h"

#include <stdexcept>

namespace tesk::sim {

using nlohmann::json;
namespace at = sdk::art_type;
namespace po = sdk::paint_order;
namespace ck = sdk::color_kind;

namespace {

// Being noreturn lets functions that must return a value, such as typeFromName, end in a call to
// it.
[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("文档描述无效: " + what);
}

// Serves both directions, so a name added here is at once readable and writable.
const std::pair<std::int16_t, const char*> kTypeNames[] = {
    {at::group, "group"},   {at::path, "path"},       {at::compound_path, "compoundPath"},
    {at::placed, "placed"}, {at::raster, "raster"},   {at::plugin, "plugin"},
    {at::mesh, "mesh"},     {at::text_frame, "text"}, {at::symbol, "symbol"},
    {at::foreign, "other"},
};

// The match is exact and case-sensitive, and an unknown name throws. The name "other" is accepted
// and gives at::foreign.
std::int16_t typeFromName(const std::string& name) {
    for (const auto& [t, n] : kTypeNames)
        if (name == n) return t;
    fail("unknown art type \"" + name + "\"");
}

// Unlike typeFromName this does not throw: a type missing from the table is written as "other",
// which would read back as at::foreign.
std::string typeName(std::int16_t t) {
    for (const auto& [type, n] : kTypeNames)
        if (type == t) return n;
    return "other";
}

// The size test must stay ahead of the two element tests, because indexing a const JSON array past
// its end is undefined. The argument where only names the offending key in the message.
RealPoint point(const json& j, const std::string& where) {
    if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number())
        fail(where + " must be [x, y]");
    return {j[0].get<double>(), j[1].get<double>()};
}

RealRect rect(const json& j, const std::string& where) {
    if (!j.is_array() || j.size() != 4) fail(where + " must be [left, top, right, bottom]");
    for (const auto& v : j)
        if (!v.is_number()) fail(where + " must hold numbers");
    return normalised({j[0].get<double>(), j[1].get<double>(), j[2].get<double>(), j[3].get<double>()});
}

json rectJson(const RealRect& r) {
    return json::array({r.left, r.top, r.right, r.bottom});
}
json pointJson(const RealPoint& p) {
    return json::array({p.h, p.v});
}

// The fallback covers a missing key only. A key that is present with another type throws, and that
// includes an explicit null: {"opacity": null} is an error, not the default. flag and text follow
// the same rule.
double number(const json& j, const char* key, double fallback) {
    if (!j.contains(key)) return fallback;
    if (!j[key].is_number()) fail(std::string("\"") + key + "\" must be a number");
    return j[key].get<double>();
}

bool flag(const json& j, const char* key, bool fallback) {
    if (!j.contains(key)) return fallback;
    if (!j[key].is_boolean()) fail(std::string("\"") + key + "\" must be true or false");
    return j[key].get<bool>();
}

std::string text(const json& j, const char* key, const std::string& fallback = {}) {
    if (!j.contains(key)) return fallback;
    if (!j[key].is_string()) fail(std::string("\"") + key + "\" must be a string");
    return j[key].get<std::string>();
}

// Demands exactly n entries, so callers may index the result from 0 to n - 1 without another
// check.
std::vector<double> numbers(const json& j, std::size_t n, const std::string& where) {
    if (!j.is_array() || j.size() != n) fail(where + " must hold " + std::to_string(n) + " numbers");
    std::vector<double> out;
    for (const auto& v : j) {
        if (!v.is_number()) fail(where + " must hold numbers");
        out.push_back(v.get<double>());
    }
    return out;
}

// Reads one colour and reports through painted whether anything is to be painted; that is false
// just for null and "none". The keys are tried in the order of the branches, so an object with
// both "gray" and "rgb" becomes gray. Spot colours and gradients are found by name and must
// already exist in the document, otherwise this throws.
sdk::Color colorFrom(const Document& doc, const json& j, bool* painted) {
    sdk::Color c{};
    c.kind = ck::none;
    *painted = false;
    if (j.is_null() || (j.is_string() && j == "none")) return c;
    if (!j.is_object()) fail("a colour must be an object or \"none\"");
    *painted = true;
    if (j.contains("gray")) {
        c.kind = ck::gray;
        c.value.gray.gray = number(j, "gray", 0);
    } else if (j.contains("cmyk")) {
        auto v = numbers(j["cmyk"], 4, "\"cmyk\"");
        c.kind = ck::process;
        c.value.process = {v[0], v[1], v[2], v[3]};
    } else if (j.contains("rgb")) {
        auto v = numbers(j["rgb"], 3, "\"rgb\"");
        c.kind = ck::rgb;
        c.value.rgb = {v[0], v[1], v[2]};
    } else if (j.contains("spot")) {
        const Id id = doc.findColorByName(text(j, "spot"));
        if (!id) fail("no colour named \"" + text(j, "spot") + "\"");
        c.kind = ck::custom;
        // The handle carries the document id itself, not an address. colorJson casts it back the
        // same way, so both sides must change together.
        c.value.custom.color = reinterpret_cast<sdk::CustomColorHandle>(static_cast<std::uintptr_t>(id));
        c.value.custom.tint = number(j, "tint", 0);
    } else if (j.contains("gradient")) {
        const Id id = doc.findGradientByName(text(j, "gradient"));
        if (!id) fail("no gradient named \"" + text(j, "gradient") + "\"");
        c.kind = ck::gradient;
        c.value.gradient.gradient = reinterpret_cast<sdk::GradientHandle>(static_cast<std::uintptr_t>(id));
        c.value.gradient.origin = j.contains("origin") ? point(j["origin"], "\"origin\"") : RealPoint{0, 0};
        c.value.gradient.angle = number(j, "angle", 0);
        c.value.gradient.length = number(j, "length", 100);
        // The JSON has no key for the matrix, so it starts as identity instead of the zeros left
        // by the value initialisation.
        c.value.gradient.matrix = identityMatrix();
        c.value.gradient.highlightAngle = number(j, "highlightAngle", 0);
        c.value.gradient.highlightLength = number(j, "highlightLength", 0);
    } else if (j.contains("pattern")) {
        // The presence of the key is what counts; its value is not read.
        c.kind = ck::pattern;
        c.value.pattern.matrix = identityMatrix();
    } else {
        fail("a colour needs one of gray, cmyk, rgb, spot, gradient, pattern");
    }
    return c;
}

// The painted flag wins over the colour kind, so a colour left over in an unpainted fill still
// comes out as "none". An id that no longer resolves gives the name "?" instead of an error.
json colorJson(const Document& doc, const sdk::Color& c, bool painted) {
    if (!painted) return "none";
    switch (c.kind) {
    case ck::gray:
        // The nested braces build an object, because the inner list is a pair that starts with a
        // string: a gray of 0.5 gives {"gray": 0.5}. The number lists in the cases below have no
        // leading string and so stay arrays.
        return {{"gray", c.value.gray.gray}};
    case ck::process:
        return {
            {"cmyk",
             {c.value.process.cyan, c.value.process.magenta, c.value.process.yellow, c.value.process.black}}};
    case ck::rgb:
        return {{"rgb", {c.value.rgb.red, c.value.rgb.green, c.value.rgb.blue}}};
    case ck::custom: {
        const CustomColor* col =
            doc.findColor(static_cast<Id>(reinterpret_cast<std::uintptr_t>(c.value.custom.color)));
        return {{"spot", col ? col->name : std::string("?")}, {"tint", c.value.custom.tint}};
    }
    case ck::gradient: {
        const Gradient* g =
            doc.findGradient(static_cast<Id>(reinterpret_cast<std::uintptr_t>(c.value.gradient.gradient)));
        return {{"gradient", g ? g->name : std::string("?")},
                {"origin", pointJson(c.value.gradient.origin)},
                {"angle", c.value.gradient.angle},
                {"length", c.value.gradient.length}};
    }
    case ck::pattern:
        return {{"pattern", true}};
    default:
        return "none";
    }
}

// A missing "fill" or "stroke" is passed on as null, so art without these keys is unpainted,
// although width and miter limit still get their defaults. The argument j must be an object, since
// value() throws on other types; buildArt has checked that.
sdk::PathStyle styleFrom(const Document& doc, const json& j) {
    sdk::PathStyle s{};
    s.fill.color.kind = ck::none;
    s.stroke.color.kind = ck::none;
    s.fill.color = colorFrom(doc, j.value("fill", json()), &s.fillPaint);
    s.stroke.color = colorFrom(doc, j.value("stroke", json()), &s.strokePaint);
    s.stroke.width = number(j, "strokeWidth", 1);
    s.fill.overprint = flag(j, "fillOverprint", false);
    s.stroke.overprint = flag(j, "strokeOverprint", false);
    s.evenOdd = flag(j, "evenOdd", false);
    // The cast drops a fraction, so 1.9 becomes 1; the range is not checked here.
    s.stroke.cap = static_cast<std::int16_t>(number(j, "cap", 0));
    s.stroke.join = static_cast<std::int16_t>(number(j, "join", 0));
    s.stroke.miterLimit = number(j, "miterLimit", 4);
    s.resolution = 800;
    if (j.contains("dash")) {
        // The limit of six bounds the index into lengths in the loop below. An entry that is not a
        // number is rejected there by get<double>, with nlohmann's own exception instead of the
        // one from fail.
        if (!j["dash"].is_array() || j["dash"].size() > 6) fail("\"dash\" must hold at most 6 lengths");
        s.stroke.dash.count = static_cast<std::int16_t>(j["dash"].size());
        for (std::size_t i = 0; i < j["dash"].size(); ++i)
            s.stroke.dash.lengths[i] = j["dash"][i].get<double>();
    }
    return s;
}

void styleJson(const Document& doc, const sdk::PathStyle& s, json& out) {
    out["fill"] = colorJson(doc, s.fill.color, s.fillPaint);
    out["stroke"] = colorJson(doc, s.stroke.color, s.strokePaint);
    out["strokeWidth"] = s.stroke.width;
    out["fillOverprint"] = s.fill.overprint;
    out["strokeOverprint"] = s.stroke.overprint;
    out["evenOdd"] = s.evenOdd;
    // A solid line gets no "dash" key at all. The loop stops at six entries even if count is
    // larger, so it keeps to the same limit that styleFrom enforces.
    if (s.stroke.dash.count > 0) {
        json dash = json::array();
        for (int i = 0; i < s.stroke.dash.count && i < 6; ++i)
            dash.push_back(s.stroke.dash.lengths[i]);
        out["dash"] = dash;
    }
}

// Accepts two forms in one list. The short form [10, 20] puts the anchor and both handles at (10,
// 20) and marks a corner, which makes straight edges. In the object form a missing handle falls
// back to the anchor, "corner" defaults to false, and "p" is required: at() throws when it is
// absent.
std::vector<sdk::PathSegment> segmentsFrom(const json& j) {
    if (!j.is_array()) fail("\"segments\" must be an array");
    std::vector<sdk::PathSegment> out;
    for (const auto& s : j) {
        if (s.is_array()) {
            const RealPoint p = point(s, "a segment");
            out.push_back({p, p, p, true});
        } else if (s.is_object()) {
            const RealPoint p = point(s.at("p"), "\"p\"");
            const RealPoint in = s.contains("in") ? point(s["in"], "\"in\"") : p;
            const RealPoint o = s.contains("out") ? point(s["out"], "\"out\"") : p;
            out.push_back({p, in, o, flag(s, "corner", false)});
        } else {
            fail("a segment must be [x, y] or {\"p\", \"in\", \"out\", \"corner\"}");
        }
    }
    return out;
}

// Holds the wishes of one object until its tree is finished, so that buildArt works on its new
// objects while they are still unlocked. The functions that start a build apply the list
// afterwards.
struct PendingFlags {
    Id id;
    bool selected, locked;
};

// Declared ahead because buildArt and buildChildren call each other.
Id buildArt(Document& doc, const json& j, std::int16_t order, Id reference, std::vector<PendingFlags>& flags);

// Each child goes to the bottom of the container, below those placed before it, so the list runs
// from front to back: [A, B] leaves A above B.
void buildChildren(Document& doc, const json& list, Id container, std::vector<PendingFlags>& flags) {
    if (!list.is_array()) fail("\"children\" must be an array");
    for (const auto& child : list)
        buildArt(doc, child, po::inside_at_bottom, container, flags);
}

// Creates the node first, then fills in what its type supports, then the settings shared by all
// types, and returns the new id. The order and reference arguments go straight to newArt, which
// decides whether the place is allowed. A bad key met after that call throws with the object
// already in the document.
Id buildArt(Document& doc, const json& j, std::int16_t order, Id reference,
            std::vector<PendingFlags>& flags) {
    if (!j.is_object()) fail("an art object must be a JSON object");
    const std::int16_t type = typeFromName(text(j, "type", "path"));
    Id id = 0;
    // An Err of zero means success, so the body runs only on failure.
    if (Err e = doc.newArt(type, order, reference, &id))
        fail("art cannot be placed here (error " + std::to_string(e) + ")");
    if (j.contains("name")) doc.setName(id, text(j, "name"));
    if (type == at::path) {
        std::vector<sdk::PathSegment> segs;
        bool closed = flag(j, "closed", false);
        // "rect" wins over "ellipse", and "ellipse" over "segments". The two shapes read "closed"
        // again with true as the default, so {"rect": [0, 100, 50, 0]} is closed unless the JSON
        // says false, while plain segments stay open. With none of the three keys the path has
        // zero segments.
        if (j.contains("rect")) {
            segs = rectangleSegments(rect(j["rect"], "\"rect\""));
            closed = flag(j, "closed", true);
        } else if (j.contains("ellipse")) {
            segs = ellipseSegments(rect(j["ellipse"], "\"ellipse\""));
            closed = flag(j, "closed", true);
        } else if (j.contains("segments")) {
            segs = segmentsFrom(j["segments"]);
        }
        // The count goes first to make room for the segments that are then written from index 0.
        doc.setSegmentCount(id, segs.size());
        doc.setSegments(id, 0, segs);
        doc.setClosed(id, closed);
        doc.setGuide(id, flag(j, "guide", false));
    }
    if (type == at::group) doc.setClipped(id, flag(j, "clipped", false));
    if (type == at::group || type == at::compound_path) {
        if (j.contains("children")) buildChildren(doc, j["children"], id, flags);
    }
    if (type == at::path || type == at::compound_path) {
        // The paths of a compound path show its style; a style on a path inside one is ignored.
        const ArtNode* parent = doc.findArt(doc.findArt(id)->parent);
        // Looks at the direct parent in the document, not in the JSON, so it also holds when
        // addArtFromJson puts a path into an existing compound path. A path in a group inside a
        // compound path keeps its own style.
        if (!(type == at::path && parent && parent->type == at::compound_path))
            doc.setStyle(id, styleFrom(doc, j));
    }
    // The remaining types are described by a base rectangle and a matrix. The input key "bounds"
    // sets the base rectangle, which artToJson writes as "baseBounds"; the "bounds" written there
    // comes from doc.bounds instead.
    if (type != at::path && type != at::group && type != at::compound_path) {
        if (j.contains("bounds")) doc.setBaseRect(id, rect(j["bounds"], "\"bounds\""));
        if (j.contains("matrix")) {
            auto m = numbers(j["matrix"], 6, "\"matrix\"");
            // The order is a, b, c, d, tx, ty, the same as artToJson writes.
            doc.setMatrix(id, {m[0], m[1], m[2], m[3], m[4], m[5]});
        }
        if (j.contains("text")) doc.setText(id, text(j, "text"));
    }
    std::int32_t attrs = 0;
    if (flag(j, "hidden", false)) attrs |= sdk::art_attr::hidden;
    if (flag(j, "clipMask", false)) attrs |= sdk::art_attr::clip_mask;
    // The first argument names the bits to change and the second gives their values, so a missing
    // "hidden" or "clipMask" clears its bit. Locking is left out of the mask because it travels
    // through flags.
    doc.setAttributes(id, sdk::art_attr::hidden | sdk::art_attr::clip_mask, attrs);
    doc.setOpacity(id, number(j, "opacity", 1));
    if (j.contains("blendMode")) doc.setBlendMode(id, static_cast<std::int32_t>(number(j, "blendMode", 0)));
    // createMask hands back the container for the mask's art, and the list under "art" is built
    // into it like the children of a group. An empty object gives a linked mask without art.
    if (j.contains("mask")) {
        const json& m = j["mask"];
        Id maskArt = 0;
        doc.createMask(id, flag(m, "linked", true), &maskArt);
        if (m.contains("art")) buildChildren(doc, m["art"], maskArt, flags);
    }
    // Pushed after children and mask art, so the list holds inner objects before outer ones: a
    // group with A and B gives A, B, group.
    flags.push_back({id, flag(j, "selected", false), flag(j, "locked", false)});
    return id;
}

// Fills a layer the caller has already created and calls itself for sublayers. The layer id must
// resolve, because its current title is read as the fallback even when "title" is given. The lock
// is noted in locks and not set here, since a locked layer would refuse the art that follows.
void buildLayer(Document& doc, const json& j, Id layer, std::vector<PendingFlags>& flags,
                std::vector<std::pair<Id, bool>>& locks) {
    if (!j.is_object()) fail("a layer must be a JSON object");
    doc.setLayerTitle(layer, text(j, "title", doc.findLayer(layer)->title));
    doc.setLayerVisible(layer, flag(j, "visible", true));
    locks.emplace_back(layer, flag(j, "locked", false));
    // Keeps the id, not the LayerNode pointer, so the insertions below do not depend on that node
    // staying where it is.
    const Id group = doc.findLayer(layer)->artGroup;
    if (!j.contains("art")) return;
    if (!j["art"].is_array()) fail("\"art\" of a layer must be an array");
    for (const auto& item : j["art"]) {
        // An entry with a "layer" key is a sublayer, any other entry is art. Both are added at the
        // bottom of the same layer, so the array gives their common stacking order.
        if (item.is_object() && item.contains("layer")) {
            Id sub = 0;
            doc.insertLayer(layer, po::inside_at_bottom, &sub);
            buildLayer(doc, item["layer"], sub, flags, locks);
        } else {
            buildArt(doc, item, po::inside_at_bottom, group, flags);
        }
    }
}

} // namespace

// Builds the whole subtree, then applies the collected flags. A false flag causes no call and
// leaves the object as newArt made it. The returned id is that of the outermost object.
Id addArtFromJson(Document& doc, const json& description, std::int16_t order, Id reference) {
    std::vector<PendingFlags> flags;
    const Id id = buildArt(doc, description, order, reference, flags);
    for (const auto& f : flags) {
        if (f.locked) doc.setAttributes(f.id, sdk::art_attr::locked, sdk::art_attr::locked);
        if (f.selected) doc.setSelected(f.id, true);
    }
    return id;
}

// The sections depend on their order: gradient stops may name colours, art may name both, and the
// current layer is searched among finished layers. Leaving out artboards, colours, gradients or
// layers keeps what the Document constructor set up. If anything throws, the unique_ptr frees the
// partly built document.
std::unique_ptr<Document> documentFromJson(const json& d) {
    if (!d.is_object()) fail("the document must be a JSON object");
    auto doc = std::make_unique<Document>(text(d, "fileName"));
    if (d.contains("artboards")) {
        if (!d["artboards"].is_array() || d["artboards"].empty())
            fail("\"artboards\" must be a non-empty array");
        bool first = true;
        for (const auto& a : d["artboards"]) {
            Artboard board{text(a, "name"), rect(a.at("rect"), "artboard \"rect\"")};
            if (first) {
                // The first entry replaces the artboard a new document already has at index 0, and
                // the others are added. Adding all of them would leave that initial board in the
                // list.
                if (doc->setArtboard(0, board)) fail("artboard rectangle too small or too large");
                first = false;
            } else {
                std::int32_t index = 0;
                if (doc->addArtboard(board, &index)) fail("artboard rectangle too small or too large");
            }
        }
        // Read inside this block, so "activeArtboard" has no effect unless "artboards" is given
        // too.
        doc->setActiveArtboard(static_cast<std::int32_t>(number(d, "activeArtboard", 0)));
    }
    for (const auto& c : d.value("colors", json::array())) {
        sdk::CustomColorDefinition def{};
        if (c.contains("rgb")) {
            auto v = numbers(c["rgb"], 3, "\"rgb\"");
            def.kind = sdk::custom_color_kind::rgb;
            def.value.rgb = {v[0], v[1], v[2]};
        } else {
            // Without "rgb" or "cmyk" the colour falls back to full black. Together with the
            // default below, {"name": "Gold"} therefore defines a black spot colour.
            auto v = numbers(c.value("cmyk", json::array({0, 0, 0, 1})), 4, "\"cmyk\"");
            def.kind = sdk::custom_color_kind::process;
            def.value.process = {v[0], v[1], v[2], v[3]};
        }
        def.flags = (flag(c, "spot", true) ? sdk::custom_color_flag::spot : 0) |
                    (flag(c, "registration", false) ? sdk::custom_color_flag::registration : 0);
        Id id = 0;
        if (doc->newColor(text(c, "name"), def, &id))
            fail("colour name empty or repeated: \"" + text(c, "name") + "\"");
    }
    for (const auto& g : d.value("gradients", json::array())) {
        const Id id = doc->newGradient(text(g, "name"));
        // Any text other than "radial" selects linear, without an error.
        doc->setGradientType(id, text(g, "type", "linear") == "radial" ? sdk::gradient_type::radial
                                                                       : sdk::gradient_type::linear);
        if (g.contains("stops")) {
            const json& stops = g["stops"];
            if (!stops.is_array() || stops.size() < 2) fail("a gradient needs at least two stops");
            std::size_t i = 0;
            for (const auto& s : stops) {
                sdk::GradientStop stop{};
                bool painted = false;
                // The painted result is not used, since a stop has no such flag: "none" stays
                // visible as the colour kind, and documentToJson tests that.
                stop.color = colorFrom(*doc, s.value("color", json{{"gray", 0}}), &painted);
                stop.rampPoint = number(s, "ramp", 0);
                stop.midPoint = number(s, "mid", 50);
                stop.opacity = number(s, "opacity", 1);
                // The first two entries overwrite stops that the new gradient already has, and
                // later ones are inserted. With three stops, indices 0 and 1 are set and index 2
                // is inserted, which is also why fewer than two are refused above.
                Err e = i < 2 ? doc->setGradientStop(id, i, stop) : doc->insertGradientStop(id, i, stop);
                if (e) fail("gradient stop out of range in \"" + text(g, "name") + "\"");
                ++i;
            }
        }
    }
    std::vector<PendingFlags> flags;
    std::vector<std::pair<Id, bool>> locks;
    if (d.contains("layers")) {
        const json& layers = d["layers"];
        if (!layers.is_array() || layers.empty()) fail("\"layers\" must be a non-empty array");
        // The new document's own top layer takes the first description. Each later layer goes
        // below the one before, so the array runs from top to bottom. Moving previous along
        // matters: placing each one below the first layer would turn [A, B, C] into A, C, B.
        Id previous = doc->state().topLayers.front();
        buildLayer(*doc, layers[0], previous, flags, locks);
        for (std::size_t i = 1; i < layers.size(); ++i) {
            Id l = 0;
            doc->insertLayer(previous, po::below, &l);
            buildLayer(*doc, layers[i], l, flags, locks);
            previous = l;
        }
    }
    if (d.contains("currentLayer")) {
        const Id l = doc->findLayerByTitle(text(d, "currentLayer"));
        if (!l) fail("no layer titled \"" + text(d, "currentLayer") + "\"");
        doc->setCurrentLayer(l);
    }
    // Runs before the layer locks, so art is flagged while its new layer is still editable.
    for (const auto& f : flags) {
        if (f.locked) doc->setAttributes(f.id, sdk::art_attr::locked, sdk::art_attr::locked);
        if (f.selected) doc->setSelected(f.id, true);
    }
    // Locks last: a locked layer refuses new art.
    for (const auto& [layer, locked] : locks)
        doc->setLayerEditable(layer, !locked);
    doc->setIsolationMode(flag(d, "isolationMode", false));
    // Any text other than "rgb" means CMYK.
    doc->setCmykColorMode(d.value("colorMode", std::string("cmyk")) != "rgb");
    return doc;
}

// Returns JSON null for an id that does not resolve. Groups and compound paths recurse into their
// children, and live, plugin and mask art is reached through the containers the node refers to.
json artToJson(const Document& doc, Id id) {
    const ArtNode* n = doc.findArt(id);
    if (!n) return nullptr;
    json j;
    j["id"] = id;
    j["type"] = typeName(n->type);
    bool isDefault = false;
    j["displayName"] = doc.displayName(id, &isDefault);
    if (!n->name.empty()) j["name"] = n->name;
    j["selected"] = n->selected;
    j["fullySelected"] = doc.fullySelected(id);
    j["locked"] = n->locked;
    j["hidden"] = n->hidden;
    j["clipMask"] = n->clipMask;
    j["opacity"] = n->opacity;
    if (n->blendMode != 0) j["blendMode"] = n->blendMode;
    if (auto b = doc.bounds(id)) j["bounds"] = rectJson(*b);
    if (n->type == at::path) {
        json segs = json::array();
        for (const auto& s : n->segments)
            segs.push_back({{"p", pointJson(s.p)},
                            {"in", pointJson(s.in)},
                            {"out", pointJson(s.out)},
                            {"corner", s.corner}});
        j["segments"] = segs;
        j["closed"] = n->closed;
        j["guide"] = n->guide;
    }
    // Asks styleOf instead of reading n->style, since buildArt gives no style to a path directly
    // inside a compound path. The result is dereferenced, so styleOf must find a style for both
    // types.
    if (n->type == at::path || n->type == at::compound_path) styleJson(doc, *doc.styleOf(id), j);
    if (n->type == at::group) j["clipped"] = n->clipped;
    if (n->type == at::group || n->type == at::compound_path) {
        json kids = json::array();
        for (Id c : n->children) {
            const ArtNode* child = doc.findArt(c);
            // A child with layerOf set is the art group of a sublayer. It is written as a short id
            // and title here; layerJson is the one that writes sublayers in full.
            if (child && child->layerOf) {
                const LayerNode* l = doc.findLayer(child->layerOf);
                kids.push_back({{"layer", {{"id", l->id}, {"title", l->title}}}});
            } else {
                kids.push_back(artToJson(doc, c));
            }
        }
        j["children"] = kids;
    }
    if (n->type != at::path && n->type != at::group && n->type != at::compound_path) {
        j["baseBounds"] = rectJson(n->baseRect);
        const RealMatrix& m = n->matrix;
        j["matrix"] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
        if (n->type == at::text_frame) {
            const TextStory* story = doc.findStory(n->story);
            // The story's UTF-16 text is preferred, and the node's own text is used when no story
            // is found.
            j["text"] = story ? utf16ToUtf8(story->text) : n->text;
        }
    }
    if (!n->liveOperation.empty()) {
        j["liveOperation"] = n->liveOperation;
        j["livePieces"] = n->livePieces.size();
        if (n->editGroup) j["liveSources"] = artToJson(doc, n->editGroup)["children"];
    }
    if (n->pluginGroup) {
        j["pluginGroup"] = n->pluginGroup;
        j["pluginData"] = n->pluginData;
        // Takes the child list out of the container's JSON. If the container does not resolve, the
        // result is null: the non-const [] turns a null value into an object and adds an empty
        // entry.
        j["editArt"] = artToJson(doc, n->editGroup)["children"];
        j["resultArt"] = artToJson(doc, n->resultGroup)["children"];
    }
    if (n->mask) {
        // Relies on a nonzero mask id naming an existing mask. "linked" and "art" match what
        // buildArt reads.
        const OpacityMask* m = doc.findMask(n->mask);
        j["mask"] = {{"id", m->id},
                     {"linked", m->linked},
                     {"artId", m->art},
                     {"art", artToJson(doc, m->art)["children"]}};
    }
    return j;
}

namespace {
// Writes a layer with its art and, by recursion, its full sublayers in the {"layer": ...} shape
// that buildLayer accepts. The layer, its art group and the children are dereferenced directly, so
// those ids must resolve. "locked" is the inverse of the stored editable flag.
json layerJson(const Document& doc, Id layerId) {
    const LayerNode* l = doc.findLayer(layerId);
    json j{{"id", l->id},
           {"title", l->title},
           {"visible", l->visible},
           {"locked", !l->editable},
           {"artGroup", l->artGroup}};
    json art = json::array();
    for (Id c : doc.findArt(l->artGroup)->children) {
        const ArtNode* child = doc.findArt(c);
        if (child->layerOf)
            art.push_back({{"layer", layerJson(doc, child->layerOf)}});
        else
            art.push_back(artToJson(doc, c));
    }
    j["art"] = art;
    return j;
}
} // namespace

// Colours and gradients are written in the order of the document's id lists, whose ids must
// resolve.
json documentToJson(const Document& doc) {
    const DocState& s = doc.state();
    json j;
    j["id"] = doc.id();
    j["fileName"] = doc.fileName();
    json boards = json::array();
    for (const auto& b : s.artboards)
        boards.push_back({{"name", b.name}, {"rect", rectJson(b.rect)}});
    j["artboards"] = boards;
    j["activeArtboard"] = s.activeArtboard;
    json colors = json::array();
    for (Id c : s.colorOrder) {
        const CustomColor* col = doc.findColor(c);
        json cj{{"id", c},
                {"name", col->name},
                {"spot", (col->definition.flags & sdk::custom_color_flag::spot) != 0},
                {"registration", (col->definition.flags & sdk::custom_color_flag::registration) != 0}};
        // Mirrors the input: a kind other than rgb is written as "cmyk".
        if (col->definition.kind == sdk::custom_color_kind::rgb)
            cj["rgb"] = {col->definition.value.rgb.red, col->definition.value.rgb.green,
                         col->definition.value.rgb.blue};
        else
            cj["cmyk"] = {col->definition.value.process.cyan, col->definition.value.process.magenta,
                          col->definition.value.process.yellow, col->definition.value.process.black};
        colors.push_back(cj);
    }
    j["colors"] = colors;
    json gradients = json::array();
    for (Id g : s.gradientOrder) {
        const Gradient* gr = doc.findGradient(g);
        json stops = json::array();
        // A stop has no painted flag, so the colour kind decides whether colorJson writes "none".
        for (const auto& st : gr->stops)
            stops.push_back({{"ramp", st.rampPoint},
                             {"mid", st.midPoint},
                             {"opacity", st.opacity},
                             {"color", colorJson(doc, st.color, st.color.kind != ck::none)}});
        gradients.push_back({{"id", g},
                             {"name", gr->name},
                             {"type", gr->type == sdk::gradient_type::radial ? "radial" : "linear"},
                             {"stops", stops}});
    }
    j["gradients"] = gradients;
    json layers = json::array();
    for (Id l : s.topLayers)
        layers.push_back(layerJson(doc, l));
    j["layers"] = layers;
    // The current layer is given by title, as documentFromJson expects, and left out when it does
    // not resolve.
    if (const LayerNode* cur = doc.findLayer(s.currentLayer)) j["currentLayer"] = cur->title;
    j["selection"] = doc.selectedArt();
    j["isolationMode"] = s.isolationMode;
    j["colorMode"] = s.cmykColorMode ? "cmyk" : "rgb";
    // Only the labels of each step are written, not the state it would restore.
    json undo = json::array(), redo = json::array();
    for (const auto& e : doc.undoStack())
        undo.push_back({{"undoText", e.undoText}, {"redoText", e.redoText}});
    for (const auto& e : doc.redoStack())
        redo.push_back({{"undoText", e.undoText}, {"redoText", e.redoText}});
    j["undo"] = undo;
    j["redo"] = redo;
    j["transactionOpen"] = doc.inTransaction();
    return j;
}

} // namespace tesk::sim

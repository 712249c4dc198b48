// The host's own pathfinder: "Live Pathfinder ..." replaces the selected objects by one live
// result (plug-in art keeping the sources hidden inside it) and "expandStyle" turns selected
// live results into paths. Geometry comes from Clipper2 on the flattened outlines.

#include <clipper2/clipper.h>

#include <algorithm>

#include "tesk/sim/Document.h"

namespace tesk::sim {

namespace at = sdk::art_type;
namespace err = sdk::err;
namespace po = sdk::paint_order;
using Clipper2Lib::FillRule;
using Clipper2Lib::PathD;
using Clipper2Lib::PathsD;

namespace {

// Clipper2 takes this as a number of decimal places: 1.23456 is rounded to 1.235. All calls here
// use the same value, so edges shared by two results stay on the same grid.
constexpr int kPrecision = 3; // thousandths of a point
constexpr double kFlatness = 0.05;

struct Shape {
    // Every area is the result of a Clipper2 operation, so its outlines do not cross and holes run
    // opposite to their outer contour. That is what lets the later steps use the non-zero rule
    // whatever rule the source path had.
    PathsD area; // normalised: non-zero fill
    sdk::PathStyle style{};
};

PathD toClipper(const std::vector<RealPoint>& pts) {
    PathD p;
    p.reserve(pts.size());
    for (const RealPoint& q : pts)
        p.emplace_back(q.h, q.v);
    return p;
}

std::vector<RealPoint> fromClipper(const PathD& p) {
    std::vector<RealPoint> out;
    out.reserve(p.size());
    for (const auto& q : p)
        out.push_back({q.x, q.y});
    return out;
}

// Compares fills only; strokes play no part. Two styles without a fill match, and colour values
// must be exactly equal, so 0.5 and 0.5001 count as different.
bool sameFill(const sdk::PathStyle& a, const sdk::PathStyle& b) {
    if (a.fillPaint != b.fillPaint) return false;
    if (!a.fillPaint) return true;
    const sdk::Color &x = a.fill.color, &y = b.fill.color;
    if (x.kind != y.kind) return false;
    switch (x.kind) {
    case sdk::color_kind::gray:
        return x.value.gray.gray == y.value.gray.gray;
    case sdk::color_kind::process:
        return x.value.process.cyan == y.value.process.cyan &&
               x.value.process.magenta == y.value.process.magenta &&
               x.value.process.yellow == y.value.process.yellow &&
               x.value.process.black == y.value.process.black;
    case sdk::color_kind::rgb:
        return x.value.rgb.red == y.value.rgb.red && x.value.rgb.green == y.value.rgb.green &&
               x.value.rgb.blue == y.value.rgb.blue;
    case sdk::color_kind::custom:
        return x.value.custom.color == y.value.custom.color && x.value.custom.tint == y.value.custom.tint;
    case sdk::color_kind::gradient:
        return x.value.gradient.gradient == y.value.gradient.gradient;
    default:
        return true;
    }
}

// Splits an area into its connected parts: each outer contour with the holes directly in it.
std::vector<PathsD> connectedParts(const PathsD& area) {
    // The union changes no area here; it is run to get the contours as a tree, in which outer
    // contours and holes alternate from level to level.
    Clipper2Lib::ClipperD c(kPrecision);
    c.AddSubject(area);
    Clipper2Lib::PolyTreeD tree;
    c.Execute(Clipper2Lib::ClipType::Union, FillRule::NonZero, tree);
    std::vector<PathsD> out;
    // Takes an outer contour and adds its holes to one part. What lies inside a hole is an outer
    // contour again and becomes a part of its own. For a ring with a disc in its hole, the disc is
    // stored first and the ring, as contour and hole, after it.
    std::function<void(const Clipper2Lib::PolyPathD&)> outer = [&](const Clipper2Lib::PolyPathD& node) {
        PathsD part{node.Polygon()};
        for (std::size_t i = 0; i < node.Count(); ++i) {
            const Clipper2Lib::PolyPathD* hole = node.Child(i);
            part.push_back(hole->Polygon());
            for (std::size_t j = 0; j < hole->Count(); ++j)
                outer(*hole->Child(j));
        }
        out.push_back(std::move(part));
    };
    for (std::size_t i = 0; i < tree.Count(); ++i)
        outer(*tree.Child(i));
    return out;
}

} // namespace

std::vector<Id> Document::topLevelSelection() const {
    // The top of the selection; a wholly selected layer stands for its objects.
    const std::vector<Id> tops =
        matchingArt({{at::any, sdk::art_attr::selected_top_level, sdk::art_attr::selected_top_level}});
    std::vector<Id> out;
    // Replaces a layer by its children, down through nested layers, and keeps the order. An empty
    // layer adds nothing.
    std::function<void(Id)> expand = [&](Id id) {
        const ArtNode* n = findArt(id);
        if (!n->layerOf) {
            out.push_back(id);
            return;
        }
        for (Id c : n->children)
            expand(c);
    };
    for (Id t : tops)
        expand(t);
    return out;
}

// Reads the selected objects as areas, combines them, and only then changes the document. Index 0
// is the topmost shape throughout, and the loops below rely on that order. An unknown operation
// gives bad_parameter; fewer than two usable shapes give cant_happen.
Err Document::applyLivePathfinder(const std::string& op) {
    static const char* const kOps[] = {"Add",    "Subtract", "Intersect", "Exclude",
                                       "Divide", "Trim",     "Merge",     "Crop"};
    if (std::find(std::begin(kOps), std::end(kOps), op) == std::end(kOps)) return err::bad_parameter;
    const std::vector<Id> sources = topLevelSelection(); // topmost first
    std::vector<Shape> shapes;
    std::vector<Id> used;
    for (Id s : sources) {
        Shape shape;
        bool haveStyle = false;
        // A selected object may be a group, so all paths below it are gathered into one shape. The
        // first of them that has a style supplies the style of the whole.
        std::vector<Id> all;
        preorder(s, all);
        for (Id a : all) {
            const ArtNode* n = findArt(a);
            if (n->type != at::path || n->hidden || n->guide || n->segments.size() < 2) continue;
            const sdk::PathStyle* st = styleOf(a);
            PathD poly = toClipper(flattenPath(n->segments, true, kFlatness));
            // Fewer than three points enclose no area.
            if (poly.size() < 3) continue;
            shape.area =
                Clipper2Lib::Union(shape.area, PathsD{poly},
                                   st && st->evenOdd ? FillRule::EvenOdd : FillRule::NonZero, kPrecision);
            if (!haveStyle && st) {
                shape.style = *st;
                haveStyle = true;
            }
        }
        // An object without any area is left out of both lists, so it stays where it is in the
        // document. The two lists keep matching indexes.
        if (shape.area.empty()) continue;
        shapes.push_back(std::move(shape));
        used.push_back(s);
    }
    if (shapes.size() < 2) return err::cant_happen;

    std::vector<LivePiece> pieces;
    // Joins the shapes from index from up to but not including to. An empty range gives an empty
    // area, which the ends of the loops below depend on.
    auto unionOf = [&](std::size_t from, std::size_t to) {
        PathsD u;
        for (std::size_t i = from; i < to; ++i)
            u = Clipper2Lib::Union(u, shapes[i].area, FillRule::NonZero, kPrecision);
        return u;
    };
    // Without split the whole area becomes one piece, even if it falls apart into islands; with
    // split each connected part becomes its own. Empty areas add no piece, so pieces stays empty
    // when nothing is left.
    auto addPiece = [&](const PathsD& area, const sdk::PathStyle& style, bool split) {
        if (area.empty()) return;
        if (!split) {
            LivePiece p;
            for (const PathD& c : area)
                p.polygons.push_back(fromClipper(c));
            p.style = style;
            pieces.push_back(std::move(p));
            return;
        }
        for (const PathsD& part : connectedParts(area)) {
            LivePiece p;
            for (const PathD& c : part)
                p.polygons.push_back(fromClipper(c));
            p.style = style;
            pieces.push_back(std::move(p));
        }
    };
    const std::size_t n = shapes.size();
    if (op == "Add") {
        addPiece(unionOf(0, n), shapes[0].style, false);
    } else if (op == "Subtract") {
        // All shapes above are cut out of the bottom one, which also gives the style.
        addPiece(
            Clipper2Lib::Difference(shapes[n - 1].area, unionOf(0, n - 1), FillRule::NonZero, kPrecision),
            shapes[n - 1].style, false);
    } else if (op == "Intersect") {
        PathsD acc = shapes[0].area;
        for (std::size_t i = 1; i < n; ++i)
            acc = Clipper2Lib::Intersect(acc, shapes[i].area, FillRule::NonZero, kPrecision);
        addPiece(acc, shapes[0].style, false);
    } else if (op == "Exclude") {
        // Exclusive or is applied in turn, so a point stays if an odd number of shapes cover it:
        // where three overlap it is filled, where two overlap it is not.
        PathsD acc = shapes[0].area;
        for (std::size_t i = 1; i < n; ++i)
            acc = Clipper2Lib::Xor(acc, shapes[i].area, FillRule::NonZero, kPrecision);
        addPiece(acc, shapes[0].style, false);
    } else if (op == "Divide") {
        // Faces from the bottom up; each face keeps the style of the topmost shape covering it.
        std::vector<std::pair<PathsD, sdk::PathStyle>> faces;
        // Each shape cuts the faces so far into an inside part, which takes its style, and an
        // outside part, which keeps the old one; what it covers alone is added as a new face. Two
        // overlapping shapes give three faces: the rest of the lower one, the overlap in the upper
        // one's style, and the rest of the upper one.
        for (std::size_t k = n; k-- > 0;) {
            std::vector<std::pair<PathsD, sdk::PathStyle>> next;
            for (auto& [area, style] : faces) {
                PathsD inside = Clipper2Lib::Intersect(area, shapes[k].area, FillRule::NonZero, kPrecision);
                PathsD outside = Clipper2Lib::Difference(area, shapes[k].area, FillRule::NonZero, kPrecision);
                if (!inside.empty()) next.emplace_back(inside, shapes[k].style);
                if (!outside.empty()) next.emplace_back(outside, style);
            }
            PathsD fresh =
                Clipper2Lib::Difference(shapes[k].area, unionOf(k + 1, n), FillRule::NonZero, kPrecision);
            if (!fresh.empty()) next.emplace_back(fresh, shapes[k].style);
            faces = std::move(next);
        }
        for (auto& [area, style] : faces)
            addPiece(area, style, true);
    } else if (op == "Trim" || op == "Merge") {
        std::vector<std::pair<PathsD, sdk::PathStyle>> visible;
        // Each shape loses what the shapes above it cover. At k = 0 the union is empty, so the
        // topmost one stays whole.
        for (std::size_t k = 0; k < n; ++k)
            visible.emplace_back(
                Clipper2Lib::Difference(shapes[k].area, unionOf(0, k), FillRule::NonZero, kPrecision),
                shapes[k].style);
        if (op == "Merge") {
            // Touching or overlapping shapes of one fill colour become one.
            std::vector<std::pair<PathsD, sdk::PathStyle>> merged;
            for (auto& [area, style] : visible) {
                // The first area of a fill is the topmost one, and its style, stroke included, is
                // kept for all that join it. Areas that do not touch are joined here too, but
                // addPiece splits them again.
                auto it = std::find_if(merged.begin(), merged.end(),
                                       [&](const auto& m) { return sameFill(m.second, style); });
                if (it == merged.end())
                    merged.emplace_back(area, style);
                else
                    it->first = Clipper2Lib::Union(it->first, area, FillRule::NonZero, kPrecision);
            }
            visible = std::move(merged);
        }
        for (auto& [area, style] : visible)
            addPiece(area, style, true);
    } else { // Crop: the topmost shape cuts the others and goes away.
        // Starts at 1 because shape 0 is the knife. The others may still overlap each other and
        // keep their order.
        for (std::size_t k = 1; k < n; ++k)
            addPiece(Clipper2Lib::Intersect(shapes[k].area, shapes[0].area, FillRule::NonZero, kPrecision),
                     shapes[k].style, true);
    }

    // Nothing left (disjoint shapes intersected, a crop outside the others): the command fails
    // and changes nothing.
    if (pieces.empty()) return err::cant_happen;
    Id live = 0;
    // The live art goes directly above the topmost source. It is created before any source is
    // moved, so an error here leaves the sources in place.
    if (Err e = newArt(at::plugin, po::above, used.front(), &live)) return e;
    // The sources move into a group that is tied to the live art through editArtOf and is not
    // attached to any parent here, which takes them out of the page without deleting them.
    ArtNode edit;
    edit.id = newId();
    edit.type = at::group;
    edit.editArtOf = live;
    state_.art[edit.id] = edit;
    for (Id s : used) {
        // The old parent has to be read before detach, since its selection state is worked out
        // again once the source has left. Appending at the end keeps the topmost source first.
        const Id oldParent = findArt(s)->parent;
        detach(s);
        attach(s, edit.id, state_.art.at(edit.id).children.size());
        refreshSelectionFrom(oldParent);
    }
    ArtNode& l = editArt(live);
    l.liveOperation = op;
    l.livePieces = std::move(pieces);
    l.editGroup = edit.id;
    // The bounds cover the points of all pieces. The optional marks that there is no point yet;
    // starting from a zero rectangle would wrongly draw the origin in.
    std::optional<RealRect> b;
    for (const LivePiece& p : l.livePieces)
        for (const auto& poly : p.polygons)
            for (const RealPoint& q : poly)
                b = b ? include(*b, q) : pointRect(q);
    l.baseRect = b.value_or(RealRect{0, 0, 0, 0});
    // The pieces are stored in page coordinates, so the matrix starts as identity.
    // expandSelectedLiveArt applies it to the points later.
    l.matrix = identityMatrix();
    deselectAll();
    setSelected(live, true);
    return err::none;
}

// Turns each selected live result into ordinary paths with the same styles. Selected art of other
// kinds is passed over, and with no live art selected this does nothing and reports success.
Err Document::expandSelectedLiveArt() {
    std::vector<Id> lives;
    for (Id id : topLevelSelection())
        if (const ArtNode* n = findArt(id); n->type == at::plugin && !n->liveOperation.empty())
            lives.push_back(id);
    if (lives.empty()) return err::none;
    std::vector<Id> results;
    for (Id live : lives) {
        // A copy, because the loop below adds art and finally disposes of the live object while
        // the pieces and the matrix are still being read.
        const ArtNode src = *findArt(live);
        // These four operations can give several pieces, so their paths are put in a group. The
        // others store exactly one piece, which takes the live art's place directly.
        const bool grouped = src.liveOperation == "Divide" || src.liveOperation == "Trim" ||
                             src.liveOperation == "Merge" || src.liveOperation == "Crop";
        Id container = 0;
        if (grouped && newArt(at::group, po::above, live, &container)) continue;
        Id placedAbove = live;
        auto makePiece = [&](const LivePiece& piece) -> Id {
            Id holder = 0;
            const bool compound = piece.polygons.size() > 1;
            // Inside the group each piece goes to the bottom, so the first one stays on top and
            // the stacking order of the pieces is kept.
            const std::int16_t order = container ? po::inside_at_bottom : po::above;
            const Id ref = container ? container : placedAbove;
            if (newArt(compound ? at::compound_path : at::path, order, ref, &holder)) return 0;
            auto fillPath = [&](Id path, const std::vector<RealPoint>& poly) {
                ArtNode& a = editArt(path);
                a.segments.clear();
                for (const RealPoint& q : poly) {
                    const RealPoint p = apply(src.matrix, q);
                    // Both direction points equal the anchor, which makes every segment straight;
                    // the outlines were flattened before.
                    a.segments.push_back({p, p, p, true});
                }
                a.closed = true;
            };
            // The style is set on the holder, which for a piece with holes is the compound path
            // and not the contours inside it.
            editArt(holder).style = piece.style;
            if (!compound) {
                fillPath(holder, piece.polygons.front());
            } else {
                for (const auto& poly : piece.polygons) {
                    Id p = 0;
                    if (newArt(at::path, po::inside_at_bottom, holder, &p)) continue;
                    fillPath(p, poly);
                }
            }
            return holder;
        };
        Id single = 0;
        for (const LivePiece& piece : src.livePieces)
            single = makePiece(piece);
        const Id result = container ? container : single;
        // The live art goes only after its replacement has been built next to it, since its
        // position is the reference for newArt. If it cannot be removed, the result is not added
        // to the selection.
        if (dispose(live)) continue;
        if (result) results.push_back(result);
    }
    // The results take the place of the live art in the selection; whatever else was selected
    // stays selected.
    for (Id r : results)
        setSelected(r, true);
    return err::none;
}

} // namespace tesk::sim

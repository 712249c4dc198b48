// Menu commands of the Select and Object menus with the effect Illustrator gives them, over the
// selected top-level objects.

#include <algorithm>
#include <optional>
#include <set>

#include "tesk/sim/Application.h"
#include "tesk/sim/Canvas.h"
#include "tesk/sim/DocumentJson.h"
#include "tesk/sim/Text.h"

namespace tesk::sim {

namespace {

namespace at = sdk::art_type;
namespace po = sdk::paint_order;
using sdk::Err;

// Fully selected objects whose parent is not fully selected, in document order.
std::vector<Id> selectedTopLevel(const Document& d) {
    std::vector<Id> out;
    for (Id id : d.selectedArt()) {
        const ArtNode* n = d.findArt(id);
        // Nodes with layerOf set are the layers' own groups and not objects the user picks.
        if (!n || n->layerOf || !d.fullySelected(id)) continue;
        const ArtNode* p = d.findArt(n->parent);
        // The parent stands for its contents: for a fully selected group with paths A and B only
        // the group is listed, so commands do not handle A and B twice. A layer's group does not
        // count as such a parent.
        if (p && !p->layerOf && d.fullySelected(p->id)) continue;
        out.push_back(id);
    }
    return out;
}

// The top-level objects of visible, editable layers that are neither locked nor hidden.
std::vector<Id> selectableTopLevel(const Document& d) {
    std::vector<Id> out;
    for (Id l : d.layerWalk()) {
        // The state of the parent layers counts too, so a layer inside a hidden or locked one is
        // passed over.
        if (!d.layerVisibleThroughParents(l) || !d.layerEditableThroughParents(l)) continue;
        for (Id c : d.findArt(d.findLayer(l)->artGroup)->children) {
            // Only direct children are taken; what lies inside a group is reached through the
            // group.
            const ArtNode* n = d.findArt(c);
            if (n && !n->layerOf && !n->locked && !n->hidden) out.push_back(c);
        }
    }
    return out;
}

bool overlaps(const RealRect& a, const RealRect& b) {
    // Touching counts as overlapping: a right edge at 10 meets a left edge at 10. Top is the
    // larger value, as y grows upward.
    return a.left <= b.right && b.left <= a.right && a.bottom <= b.top && b.bottom <= a.top;
}

bool sameFill(const sdk::PathStyle& a, const sdk::PathStyle& b) {
    // Two unfilled styles match whatever colour is still stored in them; colours are compared only
    // when both are filled.
    return a.fillPaint == b.fillPaint && (!a.fillPaint || sameColor(a.fill.color, b.fill.color));
}

bool sameStroke(const sdk::PathStyle& a, const sdk::PathStyle& b) {
    // Works like sameFill; the stroke width is left to the Stroke Weight command.
    return a.strokePaint == b.strokePaint && (!a.strokePaint || sameColor(a.stroke.color, b.stroke.color));
}

// Adds the check for a missing document, so the handlers can take a Document reference. The
// handler is copied into the command, and whatever it captures by reference must live as long as
// the command.
template <class F> void registerOn(Application& app, const char* name, F f) {
    app.registerCommand(name, [f](Document* d) -> Err { return d ? f(*d) : sdk::err::cant_happen; });
}

} // namespace

// Registers the commands under the exact strings given here, so a changed spelling makes a
// different command. The clipboard commands keep a reference to app.
void registerObjectCommands(Application& app) {
    registerOn(app, "Inverse menu item", [](Document& d) {
        // Taken before the selection is cleared. An object that is only partly selected is not in
        // the list, so the inverse selects it whole.
        const std::vector<Id> was = selectedTopLevel(d);
        const std::set<Id> selected(was.begin(), was.end());
        d.deselectAll();
        for (Id id : selectableTopLevel(d))
            if (!selected.count(id)) d.setSelected(id, true);
        return Err(0);
    });
    registerOn(app, "selectallinartboard", [](Document& d) {
        const auto& boards = d.state().artboards;
        // Has to come first: with no boards the upper bound of the clamp below would be -1.
        if (boards.empty()) return sdk::err::cant_happen;
        // An active index outside the list falls back to the nearest board: with three boards, 5
        // becomes 2.
        const RealRect board =
            normalised(boards[static_cast<std::size_t>(std::clamp<std::int32_t>(
                                  d.state().activeArtboard, 0, static_cast<std::int32_t>(boards.size()) - 1))]
                           .rect);
        d.deselectAll();
        for (Id id : selectableTopLevel(d))
            if (auto b = d.bounds(id); b && overlaps(*b, board)) d.setSelected(id, true);
        // Err(0) and not a plain 0, because the lambda's return type is deduced and its returns
        // must agree.
        return Err(0);
    });
    registerOn(app, "Text Objects menu item", [](Document& d) {
        d.deselectAll();
        for (Id id : d.matchingArt({{at::text_frame, 0, 0}}))
            if (const ArtNode* n = d.findArt(id); n && !n->locked && !n->hidden) d.setSelected(id, true);
        return Err(0);
    });
    registerOn(app, "group", [](Document& d) {
        const std::vector<Id> items = selectedTopLevel(d);
        if (items.empty()) return sdk::err::cant_happen;
        Id group = 0;
        // The list starts with the topmost object, so the group takes that object's place in the
        // stack.
        if (Err e = d.newArt(at::group, po::above, items.front(), &group)) return e;
        // From the top down, each goes to the bottom of the group: A, then A B, then A B C, so the
        // order is kept.
        for (Id id : items)
            if (Err e = d.reorder(id, po::inside_at_bottom, group)) return e;
        d.setSelected(group, true);
        return Err(0);
    });
    registerOn(app, "ungroup", [](Document& d) {
        // Selected objects that are not groups are skipped; the command fails only if there was no
        // group at all.
        bool any = false;
        for (Id id : selectedTopLevel(d)) {
            const ArtNode* g = d.findArt(id);
            if (!g || g->type != at::group) continue;
            any = true;
            // A copy, since each reorder below takes a child out of the list being walked.
            const std::vector<Id> kids = g->children;
            // The lowest first, each right below the group: the children keep their order.
            for (auto k = kids.rbegin(); k != kids.rend(); ++k) {
                // With children A, B, C the art below the group grows as C, then B C, then A B C.
                if (Err e = d.reorder(*k, po::below, id)) return e;
                d.setSelected(*k, true);
            }
            // The group is empty by now, so its former children are not disposed with it.
            if (Err e = d.dispose(id)) return e;
        }
        return any ? Err(0) : sdk::err::cant_happen;
    });
    registerOn(app, "lock", [](Document& d) {
        for (Id id : selectedTopLevel(d)) {
            // The loop runs over its own list of ids, so clearing the selection on the way does
            // not disturb it.
            d.setSelected(id, false);
            // The first value names the attribute bits to change and the second gives their new
            // state; unlockAll passes 0 as the second to clear the bit.
            d.setAttributes(id, sdk::art_attr::locked, sdk::art_attr::locked);
        }
        return Err(0);
    });
    registerOn(app, "hide", [](Document& d) {
        for (Id id : selectedTopLevel(d)) {
            // Deselected as well, so later commands do not act on art the user cannot see.
            d.setSelected(id, false);
            d.setAttributes(id, sdk::art_attr::hidden, sdk::art_attr::hidden);
        }
        return Err(0);
    });
    registerOn(app, "unlockAll", [](Document& d) {
        // The selection is cleared first, so that afterwards it shows just the objects this
        // command unlocked.
        d.deselectAll();
        for (Id id : d.documentOrder())
            if (const ArtNode* n = d.findArt(id); n && n->locked) {
                // Unlocked before it is selected, the reverse of the order in "lock".
                d.setAttributes(id, sdk::art_attr::locked, 0);
                d.setSelected(id, true);
            }
        return Err(0);
    });
    registerOn(app, "showAll", [](Document& d) {
        // Works like "unlockAll", with the hidden attribute in place of the lock.
        d.deselectAll();
        for (Id id : d.documentOrder())
            if (const ArtNode* n = d.findArt(id); n && n->hidden) {
                d.setAttributes(id, sdk::art_attr::hidden, 0);
                d.setSelected(id, true);
            }
        return Err(0);
    });
    // The numbers are the modes tested in the handler: even ones move art up the stack, odd ones
    // down.
    static const std::pair<const char*, int> kArrange[] = {
        {"sendToFront", 0}, {"sendToBack", 1}, {"sendForward", 2}, {"sendBackward", 3}};
    for (const auto& [name, how] : kArrange) {
        const int mode = how;
        registerOn(app, name, [mode](Document& d) {
            std::vector<Id> items = selectedTopLevel(d);
            // Front and forward move the lowest first, so the selection keeps its own order.
            if (mode == 0 || mode == 2) std::reverse(items.begin(), items.end());
            for (Id id : items) {
                // Looked up again for each object, because the reorder before it has changed the
                // child lists and their iterators.
                const ArtNode* n = d.findArt(id);
                const ArtNode* p = n ? d.findArt(n->parent) : nullptr;
                if (!p) continue;
                auto it = std::find(p->children.begin(), p->children.end(), id);
                // With A B C D from the top and B and C selected, front moves C first, giving C A
                // B D, then B, giving B C A D. Back takes B first, giving A C D B, then C, giving
                // A D B C.
                if (mode == 0) d.reorder(id, po::inside_on_top, p->id);
                if (mode == 1) d.reorder(id, po::inside_at_bottom, p->id);
                if (mode == 2 && it != p->children.begin()) d.reorder(id, po::above, *(it - 1));
                if (mode == 3 && it + 1 != p->children.end()) d.reorder(id, po::below, *(it + 1));
            }
            return Err(0);
        });
    }
    registerOn(app, "makeguide", [](Document& d) {
        // Only paths become guides; other selected objects are passed over, and the command
        // succeeds even if there was no path.
        for (Id id : selectedTopLevel(d))
            if (const ArtNode* n = d.findArt(id); n && n->type == at::path) d.setGuide(id, true);
        return Err(0);
    });
    registerOn(app, "releaseguide", [](Document& d) {
        for (Id id : selectedTopLevel(d))
            if (const ArtNode* n = d.findArt(id); n && n->type == at::path) d.setGuide(id, false);
        return Err(0);
    });

    // Select > Object > Stray Points: the lone anchor points, which print nothing.
    registerOn(app, "Stray Points menu item", [](Document& d) {
        d.deselectAll();
        for (Id id : d.matchingArt({{at::path, 0, 0}}))
            if (const ArtNode* n = d.findArt(id);
                n && n->segments.size() == 1 && !n->locked && !n->hidden && !n->guide)
                d.setSelected(id, true);
        return Err(0);
    });
    registerOn(app, "compoundPath", [](Document& d) {
        // Selected objects of other types are left where they are; without a single path the
        // command fails.
        std::vector<Id> paths;
        for (Id id : selectedTopLevel(d))
            if (const ArtNode* n = d.findArt(id); n && n->type == at::path) paths.push_back(id);
        if (paths.empty()) return sdk::err::cant_happen;
        Id compound = 0;
        // Takes the place of the topmost path in the stack.
        if (Err e = d.newArt(at::compound_path, po::above, paths.front(), &compound)) return e;
        // The bottommost goes in first: the compound path takes its paint, the paths keep their order.
        for (auto it = paths.rbegin(); it != paths.rend(); ++it)
            if (Err e = d.reorder(*it, po::inside_on_top, compound)) return e;
        d.setSelected(compound, true);
        return Err(0);
    });
    registerOn(app, "noCompoundPath", [](Document& d) {
        bool any = false;
        // Works like "ungroup": the parts move out below the compound path, lowest first, and the
        // emptied compound path is disposed.
        for (Id id : selectedTopLevel(d)) {
            const ArtNode* c = d.findArt(id);
            if (!c || c->type != at::compound_path) continue;
            any = true;
            // A copy, because moving the parts out changes the original list.
            const std::vector<Id> kids = c->children;
            for (auto k = kids.rbegin(); k != kids.rend(); ++k) {
                if (Err e = d.reorder(*k, po::below, id)) return e;
                d.setSelected(*k, true);
            }
            if (Err e = d.dispose(id)) return e;
        }
        return any ? Err(0) : sdk::err::cant_happen;
    });
    registerOn(app, "makeMask", [](Document& d) {
        const std::vector<Id> items = selectedTopLevel(d);
        // One object has to clip and at least one other has to be clipped.
        if (items.size() < 2) return sdk::err::cant_happen;
        // The topmost selected object becomes the clipping path. Its type is checked before
        // newArt, so a refused command changes nothing.
        const ArtNode* clip = d.findArt(items.front());
        if (!clip || (clip->type != at::path && clip->type != at::compound_path))
            return sdk::err::cant_happen;
        Id group = 0;
        if (Err e = d.newArt(at::group, po::above, items.front(), &group)) return e;
        // Filled from the top down as in "group", so the clipping path ends up as the first child.
        for (Id id : items)
            if (Err e = d.reorder(id, po::inside_at_bottom, group)) return e;
        if (Err e = d.setClipped(group, true)) return e;
        // The clipping path loses its paint, as it does in Illustrator.
        sdk::PathStyle unpainted = d.findArt(items.front())->style;
        // Only the paint switches go off; colours and stroke width stay in the style.
        unpainted.fillPaint = false;
        unpainted.strokePaint = false;
        d.setStyle(items.front(), unpainted);
        if (Err e = d.setAttributes(items.front(), sdk::art_attr::clip_mask, sdk::art_attr::clip_mask))
            return e;
        d.setSelected(group, true);
        return Err(0);
    });
    registerOn(app, "releaseMask", [](Document& d) {
        bool any = false;
        for (Id id : selectedTopLevel(d)) {
            const ArtNode* g = d.findArt(id);
            // Groups that are not clipped are skipped. The group itself remains, and the former
            // clipping path does not get its paint back.
            if (!g || g->type != at::group || !g->clipped) continue;
            any = true;
            // Copied so that the attribute changes below cannot disturb the walk.
            const std::vector<Id> kids = g->children;
            for (Id k : kids)
                if (const ArtNode* n = d.findArt(k); n && n->clipMask)
                    d.setAttributes(k, sdk::art_attr::clip_mask, 0);
            d.setClipped(id, false);
        }
        return any ? Err(0) : sdk::err::cant_happen;
    });
    registerOn(app, "outline", [](Document& d) {
        bool any = false;
        for (Id id : selectedTopLevel(d)) {
            const ArtNode* n = d.findArt(id);
            if (!n || n->type != at::text_frame) continue;
            any = true;
            Id outlines = 0;
            // The outlines are made from the text, so the text goes only after this has succeeded.
            if (Err e = d.createOutline(id, &outlines)) return e;
            if (Err e = d.dispose(id)) return e;
            d.setSelected(outlines, true);
        }
        return any ? Err(0) : sdk::err::cant_happen;
    });
    registerOn(app, "Fit Artboard to artwork bounds", [](Document& d) {
        const auto& boards = d.state().artboards;
        if (boards.empty()) return sdk::err::cant_happen;
        std::optional<RealRect> all;
        for (Id l : d.layerWalk()) {
            // Locked layers count here, unlike in selectableTopLevel: their art is visible and
            // belongs to the artwork bounds.
            if (!d.layerVisibleThroughParents(l)) continue;
            for (Id c : d.findArt(d.findLayer(l)->artGroup)->children) {
                const ArtNode* n = d.findArt(c);
                // Hidden art and guides do not enlarge the board, but locked art does.
                if (!n || n->layerOf || n->hidden || n->guide) continue;
                const auto b = d.bounds(c);
                if (!b) continue;
                const RealRect r = normalised(*b);
                // Starts from the first object's own bounds and not from an empty rectangle, which
                // would pull the origin in. Spans 5 to 10 and 20 to 30 unite to 5 to 30.
                all = all ? unite(*all, r) : r;
            }
        }
        if (!all) return sdk::err::cant_happen;
        const std::size_t index = static_cast<std::size_t>(std::clamp<std::int32_t>(
            d.state().activeArtboard, 0, static_cast<std::int32_t>(boards.size()) - 1));
        // A changed copy, so the board's other settings are kept.
        Artboard board = boards[index];
        board.rect = *all;
        return d.setArtboard(index, board);
    });

    // Select > Same: every visible, unlocked path or compound path painted like the first selected one.
    using StyleMatch = bool (*)(const sdk::PathStyle&, const sdk::PathStyle&);
    static const std::pair<const char*, StyleMatch> kSame[] = {
        {"Find Fill Color menu item",
         [](const sdk::PathStyle& a, const sdk::PathStyle& b) { return sameFill(a, b); }},
        {"Find Stroke Color menu item",
         [](const sdk::PathStyle& a, const sdk::PathStyle& b) { return sameStroke(a, b); }},
        {"Find Fill & Stroke menu item",
         [](const sdk::PathStyle& a, const sdk::PathStyle& b) { return sameFill(a, b) && sameStroke(a, b); }},
        {"Find Stroke Weight menu item",
         [](const sdk::PathStyle& a, const sdk::PathStyle& b) {
             // Widths are compared only between stroked styles, so an unstroked model matches
             // nothing and the selection ends empty.
             return a.strokePaint && b.strokePaint && a.stroke.width == b.stroke.width;
         }},
    };
    for (const auto& [name, match] : kSame) {
        const StyleMatch same = match;
        registerOn(app, name, [same](Document& d) {
            const sdk::PathStyle* model = nullptr;
            // The model is the first selected object that has a style; those without one are
            // skipped.
            for (Id id : d.selectedArt())
                if ((model = d.styleOf(id))) break;
            if (!model) return sdk::err::cant_happen;
            // Copied, so that the comparison does not depend on a pointer into the document while
            // the selection changes.
            const sdk::PathStyle wanted = *model;
            d.deselectAll();
            for (Id id : d.matchingArt({{at::path, 0, 0}, {at::compound_path, 0, 0}})) {
                const ArtNode* n = d.findArt(id);
                if (!n || n->locked || n->hidden || n->guide) continue;
                // The compound path is matched itself and stands for its parts.
                if (const ArtNode* p = d.findArt(n->parent); p && p->type == at::compound_path) continue;
                if (const sdk::PathStyle* st = d.styleOf(id); st && same(wanted, *st))
                    d.setSelected(id, true);
            }
            return Err(0);
        });
    }

    // Edit > Cut / Copy / Paste. Paste puts the objects on top of the current layer, centred in the
    // view; Paste in Front / in Back and Paste in Place keep the copied positions, in front of or
    // behind the topmost selected object (in front of the current layer without a selection).
    for (const bool cut : {false, true}) {
        registerOn(app, cut ? "cut" : "copy", [&app, cut](Document& d) {
            const std::vector<Id> items = selectedTopLevel(d);
            if (items.empty()) return sdk::err::cant_happen;
            // The clipboard holds JSON and not ids, so its contents outlive the art that "cut"
            // disposes.
            std::vector<nlohmann::json> copied;
            for (Id id : items)
                copied.push_back(artToJson(d, id));
            // Stored before anything is cut, so the art is in the clipboard by the time it leaves
            // the document.
            app.clipboard() = std::move(copied);
            if (cut)
                for (Id id : items)
                    if (Err e = d.dispose(id)) return e;
            return Err(0);
        });
    }
    static const char* const kPaste[] = {"paste", "pasteFront", "pasteBack", "pasteInPlace"};
    for (const char* name : kPaste) {
        const std::string how = name;
        registerOn(app, name, [&app, how](Document& d) {
            // Pasting does not empty the clipboard, so the same objects can be pasted again.
            const std::vector<nlohmann::json>& clip = app.clipboard();
            if (clip.empty()) return sdk::err::cant_happen;
            const std::vector<Id> selected = selectedTopLevel(d);
            const LayerNode* layer = d.findLayer(d.state().currentLayer);
            if (!layer) return sdk::err::cant_happen;
            // The default for "paste", for "pasteInPlace" and for "pasteFront" with nothing
            // selected: on top of the current layer.
            std::int16_t order = po::inside_on_top;
            Id reference = layer->artGroup;
            if ((how == "pasteFront" || how == "pasteBack") && !selected.empty()) {
                order = how == "pasteFront" ? po::above : po::below;
                // The first of the list is the topmost selected object. The ids are collected
                // before deselectAll clears the selection.
                reference = selected.front();
            } else if (how == "pasteBack") {
                // With nothing selected, "pasteBack" goes to the bottom of the current layer.
                order = po::inside_at_bottom;
            }
            d.deselectAll();
            std::vector<Id> pasted;
            // The bottommost first, each above the last: the pasted objects keep their order.
            for (auto it = clip.rbegin(); it != clip.rend(); ++it) {
                const Id id = addArtFromJson(d, *it, order, reference);
                if (!id) return sdk::err::cant_happen;
                // Only the first object uses the chosen place. For a clipboard of A B C, C goes
                // there, then B above C and A above B.
                order = po::above;
                reference = id;
                pasted.push_back(id);
            }
            if (how == "paste")
                if (ViewState* v = app.canvas().currentView()) {
                    // Bounds of all pasted objects together, so one shift centres them as a block
                    // and keeps their distances. Without a current view they stay at the copied
                    // positions.
                    std::optional<RealRect> all;
                    for (Id id : pasted)
                        if (auto b = d.bounds(id)) all = all ? unite(*all, normalised(*b)) : normalised(*b);
                    if (all) {
                        // A pure shift: with the view centred at 300 and bounds from 100 to 200
                        // the horizontal part is 300 - 150 = 150, which puts the block at 250 to
                        // 350.
                        const RealMatrix m{1,
                                           0,
                                           0,
                                           1,
                                           v->center.h - (all->left + all->right) / 2,
                                           v->center.v - (all->top + all->bottom) / 2};
                        // The flags make gradient fills move along with the objects.
                        for (Id id : pasted)
                            d.transform(id, m, 1,
                                        sdk::transform_flag::objects | sdk::transform_flag::fill_gradients);
                    }
                }
            for (Id id : pasted)
                d.setSelected(id, true);
            return Err(0);
        });
    }
    registerOn(app, "clearguide", [](Document& d) {
        // Collected first, so that no art is disposed during the walk through the document.
        std::vector<Id> guides;
        for (Id id : d.documentOrder())
            if (const ArtNode* n = d.findArt(id); n && n->type == at::path && n->guide) guides.push_back(id);
        for (Id id : guides)
            d.dispose(id);
        return Err(0);
    });
}

} // namespace tesk::sim

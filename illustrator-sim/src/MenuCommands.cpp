// Menu commands of the Select and Object menus with the effect Illustrator gives them, over the
// selected top-level objects.

#include <algorithm>
#include <set>

#include "tesk/sim/Application.h"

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
        if (!n || n->layerOf || !d.fullySelected(id)) continue;
        const ArtNode* p = d.findArt(n->parent);
        if (p && !p->layerOf && d.fullySelected(p->id)) continue;
        out.push_back(id);
    }
    return out;
}

// The top-level objects of visible, editable layers that are neither locked nor hidden.
std::vector<Id> selectableTopLevel(const Document& d) {
    std::vector<Id> out;
    for (Id l : d.layerWalk()) {
        if (!d.layerVisibleThroughParents(l) || !d.layerEditableThroughParents(l)) continue;
        for (Id c : d.findArt(d.findLayer(l)->artGroup)->children) {
            const ArtNode* n = d.findArt(c);
            if (n && !n->layerOf && !n->locked && !n->hidden) out.push_back(c);
        }
    }
    return out;
}

bool overlaps(const RealRect& a, const RealRect& b) {
    return a.left <= b.right && b.left <= a.right && a.bottom <= b.top && b.bottom <= a.top;
}

template <class F> void registerOn(Application& app, const char* name, F f) {
    app.registerCommand(name, [f](Document* d) -> Err { return d ? f(*d) : sdk::err::cant_happen; });
}

} // namespace

void registerObjectCommands(Application& app) {
    registerOn(app, "Inverse menu item", [](Document& d) {
        const std::vector<Id> was = selectedTopLevel(d);
        const std::set<Id> selected(was.begin(), was.end());
        d.deselectAll();
        for (Id id : selectableTopLevel(d))
            if (!selected.count(id)) d.setSelected(id, true);
        return Err(0);
    });
    registerOn(app, "selectallinartboard", [](Document& d) {
        const auto& boards = d.state().artboards;
        if (boards.empty()) return sdk::err::cant_happen;
        const RealRect board =
            normalised(boards[static_cast<std::size_t>(std::clamp<std::int32_t>(
                                  d.state().activeArtboard, 0, static_cast<std::int32_t>(boards.size()) - 1))]
                           .rect);
        d.deselectAll();
        for (Id id : selectableTopLevel(d))
            if (auto b = d.bounds(id); b && overlaps(*b, board)) d.setSelected(id, true);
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
        if (Err e = d.newArt(at::group, po::above, items.front(), &group)) return e;
        for (Id id : items)
            if (Err e = d.reorder(id, po::inside_at_bottom, group)) return e;
        d.setSelected(group, true);
        return Err(0);
    });
    registerOn(app, "ungroup", [](Document& d) {
        bool any = false;
        for (Id id : selectedTopLevel(d)) {
            const ArtNode* g = d.findArt(id);
            if (!g || g->type != at::group) continue;
            any = true;
            const std::vector<Id> kids = g->children;
            // The lowest first, each right below the group: the children keep their order.
            for (auto k = kids.rbegin(); k != kids.rend(); ++k) {
                if (Err e = d.reorder(*k, po::below, id)) return e;
                d.setSelected(*k, true);
            }
            if (Err e = d.dispose(id)) return e;
        }
        return any ? Err(0) : sdk::err::cant_happen;
    });
    registerOn(app, "lock", [](Document& d) {
        for (Id id : selectedTopLevel(d)) {
            d.setSelected(id, false);
            d.setAttributes(id, sdk::art_attr::locked, sdk::art_attr::locked);
        }
        return Err(0);
    });
    registerOn(app, "hide", [](Document& d) {
        for (Id id : selectedTopLevel(d)) {
            d.setSelected(id, false);
            d.setAttributes(id, sdk::art_attr::hidden, sdk::art_attr::hidden);
        }
        return Err(0);
    });
    registerOn(app, "unlockAll", [](Document& d) {
        d.deselectAll();
        for (Id id : d.documentOrder())
            if (const ArtNode* n = d.findArt(id); n && n->locked) {
                d.setAttributes(id, sdk::art_attr::locked, 0);
                d.setSelected(id, true);
            }
        return Err(0);
    });
    registerOn(app, "showAll", [](Document& d) {
        d.deselectAll();
        for (Id id : d.documentOrder())
            if (const ArtNode* n = d.findArt(id); n && n->hidden) {
                d.setAttributes(id, sdk::art_attr::hidden, 0);
                d.setSelected(id, true);
            }
        return Err(0);
    });
    static const std::pair<const char*, int> kArrange[] = {
        {"sendToFront", 0}, {"sendToBack", 1}, {"sendForward", 2}, {"sendBackward", 3}};
    for (const auto& [name, how] : kArrange) {
        const int mode = how;
        registerOn(app, name, [mode](Document& d) {
            std::vector<Id> items = selectedTopLevel(d);
            // Front and forward move the lowest first, so the selection keeps its own order.
            if (mode == 0 || mode == 2) std::reverse(items.begin(), items.end());
            for (Id id : items) {
                const ArtNode* n = d.findArt(id);
                const ArtNode* p = n ? d.findArt(n->parent) : nullptr;
                if (!p) continue;
                auto it = std::find(p->children.begin(), p->children.end(), id);
                if (mode == 0) d.reorder(id, po::inside_on_top, p->id);
                if (mode == 1) d.reorder(id, po::inside_at_bottom, p->id);
                if (mode == 2 && it != p->children.begin()) d.reorder(id, po::above, *(it - 1));
                if (mode == 3 && it + 1 != p->children.end()) d.reorder(id, po::below, *(it + 1));
            }
            return Err(0);
        });
    }
    registerOn(app, "makeguide", [](Document& d) {
        for (Id id : selectedTopLevel(d))
            if (const ArtNode* n = d.findArt(id); n && n->type == at::path) d.setGuide(id, true);
        return Err(0);
    });
    registerOn(app, "releaseguide", [](Document& d) {
        for (Id id : selectedTopLevel(d))
            if (const ArtNode* n = d.findArt(id); n && n->type == at::path) d.setGuide(id, false);
        return Err(0);
    });
    registerOn(app, "clearguide", [](Document& d) {
        std::vector<Id> guides;
        for (Id id : d.documentOrder())
            if (const ArtNode* n = d.findArt(id); n && n->type == at::path && n->guide) guides.push_back(id);
        for (Id id : guides)
            d.dispose(id);
        return Err(0);
    });
}

} // namespace tesk::sim

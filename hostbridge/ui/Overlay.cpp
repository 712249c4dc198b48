/*
 * Turns named lists of JSON items into marks painted over the document views. A change to a layer
 * edits the table, switches the annotator on or off and asks the host to repaint; the painting
 * itself happens when the host's draw message reaches handleAnnotatorMessage() and draw() walks
 * the table. A pass that draws something records the area it covered, and later invalidations use
 * that record to have the old marks wiped. startup() stores the host pointers everything else
 * works with, and shutdown() drops them together with the layers.
 */
#include "ui/Overlay.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/WholeNumber.h"
#include "platform/Platform.h"
#include "ui/ScopedSuite.h"

namespace tesk::ui {

namespace {

constexpr const char* kAnnotatorName = "TESK Declarative Overlay Engine";

// A null on either side counts as no match, because strcmp must not be given a null pointer.
bool same(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

// Moves every side outwards: {10, 10, 20, 20} grown by 16 becomes {-6, -6, 36, 36}.
sdk::IntRect grown(const sdk::IntRect& r, std::int32_t by) {
    return {r.left - by, r.top - by, r.right + by, r.bottom + by};
}

} // namespace

// Corners may come in any order. The result is the bounding box of everything added, gaps
// included: the points (5, 5) and (20, 0) give left 5, top 0, right 20, bottom 5.
void PixelUnion::addRect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    if (l > r) std::swap(l, r);
    if (t > b) std::swap(t, b);
    // The first rectangle replaces the zeros; merging with them would pull the origin into every
    // union.
    if (empty) {
        left = l, top = t, right = r, bottom = b;
        empty = false;
        return;
    }
    left = std::min(left, l);
    top = std::min(top, t);
    right = std::max(right, r);
    bottom = std::max(bottom, b);
}

// The box is centred on the point: (100, 40) with half 10 adds 90 to 110 across and 30 to 50 down.
void PixelUnion::addPointBox(sdk::IntPoint p, std::int32_t half) {
    addRect(p.h - half, p.v - half, p.h + half, p.v + half);
}

Overlay& Overlay::instance() {
    static Overlay overlay;
    return overlay;
}

// False means that no annotator was added. annotator_ then stays null, which
// updateAnnotatorActive() and shutdown() take as nothing to switch.
bool Overlay::startup(bridge::BasicSuitePtr basic, bridge::PluginRef plugin) {
    basic_ = basic;
    plugin_ = plugin;
    ScopedSuite<sdk::AnnotatorSuite> annotators(basic, sdk::kAnnotatorSuiteName, sdk::kAnnotatorSuiteVersion);
    if (!annotators || !annotators->AddAnnotator) return false;
    sdk::AnnotatorHandle handle = nullptr;
    if (annotators->AddAnnotator(plugin, kAnnotatorName, &handle) != 0 || !handle) return false;
    annotator_ = handle;
    // Nothing to draw yet: the host sends no draw messages until a layer has items.
    if (annotators->SetAnnotatorActive) annotators->SetAnnotatorActive(annotator_, false);
    return true;
}

// The annotator is switched off first, while basic_ can still be used to acquire its suite; only
// then are the pointers cleared.
void Overlay::shutdown() {
    if (annotator_) {
        ScopedSuite<sdk::AnnotatorSuite> annotators(basic_, sdk::kAnnotatorSuiteName,
                                                    sdk::kAnnotatorSuiteVersion);
        if (annotators && annotators->SetAnnotatorActive) annotators->SetAnnotatorActive(annotator_, false);
        annotator_ = nullptr;
    }
    layers_.clear();
    drawnRectValid_ = false;
    fullViewportDrawn_ = false;
    basic_ = nullptr;
    plugin_ = nullptr;
}

// The pointer leads into the vector, so it holds only until a layer is added or removed.
OverlayLayer* Overlay::find(const std::string& id) {
    for (OverlayLayer& l : layers_)
        if (l.layerId == id) return &l;
    return nullptr;
}

// A layer that is hidden or has an empty list does not count, so it cannot keep the annotator
// active by itself.
bool Overlay::hasVisibleItems() const {
    return std::any_of(layers_.begin(), layers_.end(), [](const OverlayLayer& l) {
        return l.visible && l.items.is_array() && !l.items.empty();
    });
}

// Has to run after every change to layers_: it derives the active state from the table as it
// stands.
void Overlay::updateAnnotatorActive() {
    if (!annotator_) return;
    ScopedSuite<sdk::AnnotatorSuite> annotators(basic_, sdk::kAnnotatorSuiteName,
                                                sdk::kAnnotatorSuiteVersion);
    if (annotators && annotators->SetAnnotatorActive)
        annotators->SetAnnotatorActive(annotator_, hasVisibleItems());
}

// The new layer is built completely in `next` and moved into the table last, so an exception while
// reading `spec` leaves the old layer in place. A spec that is neither an array nor an object
// throws at the first value() call.
nlohmann::json Overlay::setLayer(const std::string& requestedId, const nlohmann::json& spec) {
    const std::string layerId = requestedId.empty() ? std::string("default") : requestedId;
    OverlayLayer next;
    next.layerId = layerId;
    if (spec.is_array()) {
        next.items = spec;
    } else {
        next.visible = spec.value("visible", true);
        next.antiAlias = spec.value("antiAlias", true);
        const auto expiry = spec.find("autoExpireMs");
        const std::uint64_t autoExpireMs =
            expiry == spec.end() ? 0 : bridge::wholeNumber<std::uint64_t>(*expiry);
        const auto items = spec.find("items");
        // Items that are missing or no array leave the default empty list, so the layer exists but
        // draws nothing.
        if (items != spec.end() && items->is_array()) next.items = *items;
        // The duration becomes a point on the tick clock: 3000 ms set at tick 10000 gives 13000,
        // and expireLayers() removes the layer once the clock reads 13000 or more. Zero keeps the
        // layer until it is replaced or cleared.
        if (autoExpireMs != 0) next.expiresAtMs = bridge::platform::tickCountMs() + autoExpireMs;
    }
    // Read before the move below, which leaves `next` without its items.
    const std::size_t count = next.items.size();
    const bool visible = next.visible;
    // An existing layer is overwritten where it stands and so keeps its place in the drawing
    // order; a new one goes on top.
    if (OverlayLayer* existing = find(layerId))
        *existing = std::move(next);
    else
        layers_.push_back(std::move(next));
    updateAnnotatorActive();
    invalidateAllViews();
    return {{"ok", true}, {"layerId", layerId}, {"count", count}, {"visible", visible}};
}

// An unknown id removes nothing and still answers ok. Unlike in setLayer(), an empty id does not
// mean "default" here.
nlohmann::json Overlay::clearLayer(const std::string& layerId) {
    // The area of the marks still shown is repainted first.
    invalidateAllViews();
    if (layerId.empty())
        layers_.clear();
    else
        std::erase_if(layers_, [&](const OverlayLayer& l) { return l.layerId == layerId; });
    updateAnnotatorActive();
    invalidateAllViews();
    return {{"ok", true}, {"remainingLayers", layers_.size()}};
}

nlohmann::json Overlay::listLayers() const {
    nlohmann::json list = nlohmann::json::array();
    for (const OverlayLayer& l : layers_)
        list.push_back({{"id", l.layerId},
                        {"visible", l.visible},
                        {"antiAlias", l.antiAlias},
                        {"count", l.items.is_array() ? l.items.size() : 0}});
    return {{"ok", true}, {"layers", std::move(list)}};
}

void Overlay::expireLayers() {
    if (layers_.empty()) return;
    const std::uint64_t now = bridge::platform::tickCountMs();
    const std::size_t removed = std::erase_if(
        layers_, [&](const OverlayLayer& l) { return l.expiresAtMs != 0 && l.expiresAtMs <= now; });
    // Without this return every call would repaint all the views, even with nothing expired.
    if (removed == 0) return;
    updateAnnotatorActive();
    invalidateAllViews();
}

// Converts the corners of the view's artwork bounds to pixels and takes their bounding box. All
// four are used because two opposite corners would not span the box if the view is turned.
sdk::IntRect viewportRectInView(const sdk::DocumentViewSuite* views, sdk::DocumentViewHandle view) {
    const sdk::IntRect fallback{-4096, -4096, 8192, 8192};
    if (!views || !views->GetDocumentViewBounds || !views->ArtworkPointToViewPoint || !view) return fallback;
    sdk::RealRect b{};
    if (views->GetDocumentViewBounds(view, &b) != 0) return fallback;
    const sdk::RealPoint corners[4] = {
        {b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
    PixelUnion u;
    for (int i = 0; i < 4; ++i) {
        sdk::IntPoint p{};
        if (views->ArtworkPointToViewPoint(view, &corners[i], &p) != 0) {
            // A failure at the first corner gives the wide fallback, so past this point the union
            // holds at least one point; a later corner that fails is just left out.
            if (i == 0) return fallback;
            continue;
        }
        u.addRect(p.h, p.v, p.h, p.v);
    }
    return grown({u.left, u.top, u.right, u.bottom}, 32);
}

// A null `rect` stands for the whole viewport of the view.
void Overlay::invalidateView(sdk::DocumentViewHandle view, const sdk::IntRect* rect) {
    ScopedSuite<sdk::AnnotatorSuite> annotators(basic_, sdk::kAnnotatorSuiteName,
                                                sdk::kAnnotatorSuiteVersion);
    ScopedSuite<sdk::DocumentViewSuite> views(basic_, sdk::kDocumentViewSuiteName,
                                              sdk::kDocumentViewSuiteVersion);
    if (!annotators || !annotators->InvalAnnotationRect) return;
    const sdk::IntRect area = rect ? *rect : viewportRectInView(views.get(), view);
    annotators->InvalAnnotationRect(view, &area);
}

void Overlay::invalidateAllViews() {
    if (!basic_) return;
    ScopedSuite<sdk::AnnotatorSuite> annotators(basic_, sdk::kAnnotatorSuiteName,
                                                sdk::kAnnotatorSuiteVersion);
    ScopedSuite<sdk::DocumentViewSuite> views(basic_, sdk::kDocumentViewSuiteName,
                                              sdk::kDocumentViewSuiteVersion);
    if (!annotators || !annotators->InvalAnnotationRect || !views) return;
    std::int32_t count = 0;
    if (!views->CountDocumentViews || views->CountDocumentViews(&count) != 0) count = 0;
    bool any = false;
    for (std::int32_t n = 0; n < count; ++n) {
        sdk::DocumentViewHandle view = nullptr;
        if (!views->GetNthDocumentView || views->GetNthDocumentView(n, &view) != 0 || !view) continue;
        any = true;
        // The marks of the last pass may reach beyond the present viewport, so their area is
        // invalidated as well. After a full-viewport pass the viewport below is enough.
        if (drawnRectValid_ && !fullViewportDrawn_) annotators->InvalAnnotationRect(view, &drawnRect_);
        const sdk::IntRect viewport = viewportRectInView(views.get(), view);
        annotators->InvalAnnotationRect(view, &viewport);
    }
    // One update after the loop serves all views, and none is asked for when no view was found.
    if (any && views->UpdateDocumentViews) views->UpdateDocumentViews();
}

// Returns 0 in every case, so neither an unknown selector nor a failed draw reaches the host as an
// error.
bridge::ErrorCode Overlay::handleAnnotatorMessage(const char* selector, void* message) {
    const auto* msg = static_cast<const sdk::AnnotatorMessage*>(message);
    if (!msg || !basic_) return 0;
    if (same(selector, sdk::kSelectorAnnotationInvalidate)) {
        if (!msg->view) return 0;
        if (fullViewportDrawn_)
            invalidateView(msg->view, nullptr);
        else if (drawnRectValid_)
            invalidateView(msg->view, &drawnRect_);
        return 0;
    }
    if (same(selector, sdk::kSelectorAnnotationDraw)) draw(*msg);
    return 0;
}

void Overlay::draw(const sdk::AnnotatorMessage& msg) {
    if (!hasVisibleItems() || !msg.drawer || !msg.view) return;
    ScopedSuite<sdk::AnnotatorDrawerSuite> drawer(basic_, sdk::kAnnotatorDrawerSuiteName,
                                                  sdk::kAnnotatorDrawerSuiteVersion);
    ScopedSuite<sdk::DocumentViewSuite> views(basic_, sdk::kDocumentViewSuiteName,
                                              sdk::kDocumentViewSuiteVersion);
    if (!drawer || !views) return;
    const sdk::AnnotatorDrawerHandle d = msg.drawer;

    // Only the invalid areas are drawn again.
    bool clipped = false;
    // Clipping starts only when every call it takes is there, so that a clip once begun can also
    // be ended and cleared. Otherwise the pass paints unclipped.
    if (msg.invalidationRects && msg.invalidationRectCount > 0 && drawer->DefineClipStart &&
        drawer->DefineClipEnd && drawer->ClearClip && drawer->DrawRect && views->ArtworkPointToViewPoint) {
        drawer->DefineClipStart(d);
        for (std::int32_t i = 0; i < msg.invalidationRectCount; ++i) {
            const sdk::RealRect& r = msg.invalidationRects[i];
            // The rectangles arrive in artwork units with Y up, so the upper-left corner takes the
            // larger of top and bottom.
            const sdk::RealPoint a{std::min(r.left, r.right), std::max(r.top, r.bottom)};
            const sdk::RealPoint b{std::max(r.left, r.right), std::min(r.top, r.bottom)};
            sdk::IntPoint pa{}, pb{};
            if (views->ArtworkPointToViewPoint(msg.view, &a, &pa) != 0 ||
                views->ArtworkPointToViewPoint(msg.view, &b, &pb) != 0)
                continue;
            // Two pixels of margin absorb rounding: corners at (40, 50) and (100, 90) give {38,
            // 48, 102, 92}.
            const sdk::IntRect box{std::min(pa.h, pb.h) - 2, std::min(pa.v, pb.v) - 2,
                                   std::max(pa.h, pb.h) + 2, std::max(pa.v, pb.v) + 2};
            drawer->DrawRect(d, &box, true);
        }
        drawer->DefineClipEnd(d);
        clipped = true;
    }

    const sdk::IntRect viewport = viewportRectInView(views.get(), msg.view);
    PixelUnion drawn;
    // Reset for each pass; drawItem() sets it again when an item spans the whole viewport.
    fullViewportDrawn_ = false;
    for (const OverlayLayer& layer : layers_) {
        if (!layer.visible || !layer.items.is_array() || layer.items.empty()) continue;
        if (drawer->SetAntiAliasing) drawer->SetAntiAliasing(d, 1, layer.antiAlias);
        for (const nlohmann::json& item : layer.items) {
            if (!item.is_object()) continue;
            // A wrongly typed key fails that item alone; the pass and the drawer reset go on.
            try {
                // `drawn` goes in by reference, so the footprints of all items in all layers
                // gather in one union.
                drawItem({drawer.get(), d, views.get(), msg.view, item, viewport, drawn});
            } catch (const std::exception&) {
            }
        }
    }

    // Items leave their own opacity, dashes and highlight mode in the drawer; they are put back
    // here, after the last item.
    if (drawer->SetOpacity) drawer->SetOpacity(d, 1.0);
    if (drawer->SetLineDashed) drawer->SetLineDashed(d, false);
    if (drawer->SetHighlightMode) drawer->SetHighlightMode(d, false);
    if (clipped) drawer->ClearClip(d);
    // A pass without any footprint keeps the earlier rectangle, which may still have to be wiped.
    if (!drawn.empty) {
        drawnRect_ = grown({drawn.left, drawn.top, drawn.right, drawn.bottom}, 16);
        drawnRectValid_ = true;
    }
}

} // namespace tesk::ui

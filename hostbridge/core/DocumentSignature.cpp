#include "core/DocumentSignature.h"

#include "core/ArtTraversal.h"
#include "core/HostSuites.h"

#include <tesk/sdk/art_suite.h>
#include <tesk/sdk/document_suite.h>
#include <tesk/sdk/layer_suite.h>
#include <tesk/sdk/path_suite.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tesk::bridge {
namespace {

constexpr int kMaxDepth = 64;

// FNV-1a over the values fed in: cheap, and two documents that differ in what is fed differ in
// the result but for chance.
class Fingerprint {
public:
    void bytes(const void* data, std::size_t size) {
        const auto* p = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            hash_ ^= p[i];
            hash_ *= 0x100000001b3ULL;
        }
    }
    template <class T> void value(T v) { bytes(&v, sizeof v); }
    void real(double v) { value(v == 0.0 ? 0.0 : v); } // -0 and 0 are the same place
    void text(const std::string& s) {
        value(s.size());
        bytes(s.data(), s.size());
    }
    void point(const sdk::RealPoint& p) {
        real(p.h);
        real(p.v);
    }
    void matrix(const sdk::RealMatrix& m) {
        for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty})
            real(v);
    }
    std::string hex() const {
        char out[17];
        std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(hash_));
        return out;
    }

private:
    std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// The colour's own fields only: the rest of the union is whatever the host left there.
void feedColor(Fingerprint& f, const sdk::Color& c) {
    f.value(c.kind);
    const sdk::ColorValue& v = c.value;
    switch (c.kind) {
    case sdk::color_kind::gray:
        f.real(v.gray.gray);
        break;
    case sdk::color_kind::process:
        for (double x : {v.process.cyan, v.process.magenta, v.process.yellow, v.process.black})
            f.real(x);
        break;
    case sdk::color_kind::rgb:
        for (double x : {v.rgb.red, v.rgb.green, v.rgb.blue})
            f.real(x);
        break;
    case sdk::color_kind::custom:
        f.value(v.custom.color);
        f.real(v.custom.tint);
        break;
    case sdk::color_kind::gradient:
        f.value(v.gradient.gradient);
        f.point(v.gradient.origin);
        for (double x :
             {v.gradient.angle, v.gradient.length, v.gradient.highlightAngle, v.gradient.highlightLength})
            f.real(x);
        f.matrix(v.gradient.matrix);
        break;
    case sdk::color_kind::pattern:
        f.value(v.pattern.pattern);
        f.matrix(v.pattern.matrix);
        break;
    default:
        break;
    }
}

void feedStyle(Fingerprint& f, const sdk::PathStyleSuite* ps, ArtHandle a) {
    sdk::PathStyle style;
    std::memset(&style, 0, sizeof style);
    if (!ps || !ps->GetPathStyle || ps->GetPathStyle(a, &style) != 0) {
        f.value(std::uint8_t{0});
        return;
    }
    f.value(std::uint8_t{1});
    f.value(style.fillPaint);
    f.value(style.strokePaint);
    feedColor(f, style.fill.color);
    f.value(style.fill.overprint);
    feedColor(f, style.stroke.color);
    f.value(style.stroke.overprint);
    f.real(style.stroke.width);
    f.value(style.stroke.dash.count);
    f.real(style.stroke.dash.offset);
    for (int i = 0; i < style.stroke.dash.count && i < 6; ++i)
        f.real(style.stroke.dash.lengths[i]);
    f.value(style.stroke.cap);
    f.value(style.stroke.join);
    f.real(style.stroke.miterLimit);
    f.value(style.clip);
    f.value(style.evenOdd);
}

void feedSegments(Fingerprint& f, const sdk::PathSuite* path, ArtHandle a) {
    std::int16_t count = 0;
    if (!path || !path->GetPathSegmentCount || path->GetPathSegmentCount(a, &count) != 0) count = 0;
    f.value(count);
    bool closed = false;
    if (path && path->GetPathClosed && path->GetPathClosed(a, &closed) != 0) closed = false;
    f.value(closed);
    if (count <= 0 || !path->GetPathSegments) return;
    std::vector<sdk::PathSegment> segments(static_cast<std::size_t>(count));
    if (path->GetPathSegments(a, 0, count, segments.data()) != 0) return;
    for (const sdk::PathSegment& s : segments) {
        f.point(s.p);
        f.point(s.in);
        f.point(s.out);
        f.value(s.corner);
    }
}

void feedArt(Fingerprint& f, const HostSuites& s, ArtHandle a, int depth) {
    const auto* art = s.get<sdk::ArtSuite>(HostSuites::Art);
    std::int16_t type = -1;
    if (!art->GetArtType || art->GetArtType(a, &type) != 0) type = -1;
    f.value(type);
    f.text(artName(s, a));
    std::int32_t attr = 0;
    // Only what a step changes: the selection bits are left out.
    if (art->GetArtUserAttr &&
        art->GetArtUserAttr(a, sdk::art_attr::locked | sdk::art_attr::hidden, &attr) != 0)
        attr = 0;
    f.value(attr & (sdk::art_attr::locked | sdk::art_attr::hidden));
    sdk::RealRect bounds{};
    if (art->GetArtBounds && art->GetArtBounds(a, &bounds) == 0)
        for (double v : {bounds.left, bounds.top, bounds.right, bounds.bottom})
            f.real(v);
    if (type == sdk::art_type::path) {
        feedSegments(f, s.get<sdk::PathSuite>(HostSuites::Path), a);
        feedStyle(f, s.get<sdk::PathStyleSuite>(HostSuites::PathStyle), a);
    } else if (type == sdk::art_type::compound_path) {
        feedStyle(f, s.get<sdk::PathStyleSuite>(HostSuites::PathStyle), a);
    }
    if (depth >= kMaxDepth || !art->GetArtFirstChild) return;
    ArtHandle child = nullptr;
    if (art->GetArtFirstChild(a, &child) != 0) return;
    std::uint32_t children = 0;
    for (; child; ++children) {
        feedArt(f, s, child, depth + 1);
        ArtHandle next = nullptr;
        if (!art->GetArtSibling || art->GetArtSibling(child, &next) != 0) break;
        child = next;
    }
    f.value(children);
}

} // namespace

std::string documentContentSignature(const HostSuites& s) {
    const auto* doc = s.get<sdk::DocumentSuite>(HostSuites::Document);
    sdk::DocumentHandle document = nullptr;
    if (!doc || !doc->GetDocument || doc->GetDocument(&document) != 0 || !document) return {};
    const auto* art = s.get<sdk::ArtSuite>(HostSuites::Art);
    const auto* layers = s.get<sdk::LayerSuite>(HostSuites::Layer);
    Fingerprint f;
    f.text(documentDisplayName(s));
    LayerList all;
    listAllLayers(s, all);
    f.value(all.size());
    for (sdk::LayerHandle layer : all) {
        std::string title;
        if (!layerTitle(s, layer, title)) title.clear();
        f.text(title);
        bool visible = true;
        bool editable = true;
        if (layers && layers->GetLayerVisible && layers->GetLayerVisible(layer, &visible) != 0)
            visible = true;
        if (layers && layers->GetLayerEditable && layers->GetLayerEditable(layer, &editable) != 0)
            editable = true;
        f.value(visible);
        f.value(editable);
        ArtHandle group = nullptr;
        // A sublayer's group is met again inside its parent's; walked once, as its own layer.
        if (!art || !art->GetFirstArtOfLayer || art->GetFirstArtOfLayer(layer, &group) != 0 || !group)
            continue;
        ArtHandle child = nullptr;
        if (!art->GetArtFirstChild || art->GetArtFirstChild(group, &child) != 0) continue;
        while (child) {
            if (!isLayerGroupArt(s, child)) feedArt(f, s, child, 0);
            ArtHandle next = nullptr;
            if (!art->GetArtSibling || art->GetArtSibling(child, &next) != 0) break;
            child = next;
        }
    }
    return f.hex();
}

} // namespace tesk::bridge

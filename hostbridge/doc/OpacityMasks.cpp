/*
 * Gives duplicated artwork opacity masks of its own and moves masks together with the objects they
 * cover. Copying walks source and duplicate side by side, while transforming first gathers the
 * mask art of the whole tree, then moves the object, then the masks. Links between masks and
 * objects are switched off for the move and restored afterwards. A duplicate should go through the
 * copying step before it is transformed, since mask art shared with the source would otherwise
 * move for both. Both walks stop below depth 24.
 */
#include "doc/OpacityMasks.h"

#include <vector>

namespace tesk::bridge {
namespace {

// Null stands for an object without a mask as well as for a failed query.
sdk::MaskHandle maskOf(const sdk::MaskSuite* m, ArtHandle art) {
    sdk::MaskHandle mask = nullptr;
    if (!m->GetMask || m->GetMask(art, &mask) != 0) return nullptr;
    return mask;
}

ArtHandle maskArtOf(const sdk::MaskSuite* m, sdk::MaskHandle mask) {
    ArtHandle art = nullptr;
    if (!mask || !m->GetMaskArt || m->GetMaskArt(mask, &art) != 0) return nullptr;
    return art;
}

// A mask whose link was switched off, with the state to put back afterwards.
struct UnlinkedMask {
    sdk::MaskHandle mask;
    bool linked;
};

// Works from the parent down, switching off links as it goes, so the whole tree is prepared before
// the first transform.
void collectMaskArt(const HostSuites* s, const sdk::MaskSuite* m, ArtHandle art, int depth, ArtList& maskArt,
                    std::vector<UnlinkedMask>& unlinked) {
    if (!art || depth > 24) return;
    if (sdk::MaskHandle mask = maskOf(m, art)) {
        if (ArtHandle a = maskArtOf(m, mask)) {
            bool linked = false;
            if (m->GetLinked && m->GetLinked(mask, &linked) == 0 && linked) {
                // While linked, moving the mask art would move the object a second time.
                unlinked.push_back({mask, linked});
                if (m->SetLinked) m->SetLinked(mask, false);
            }
            maskArt.push_back(a);
        }
    }
    std::int16_t type = 0;
    if (artType(s, art, type) && (type == sdk::art_type::group || type == sdk::art_type::compound_path))
        for (ArtHandle c = firstChildOf(s, art); c; c = nextSiblingOf(s, c))
            collectMaskArt(s, m, c, depth + 1, maskArt, unlinked);
}

} // namespace

// A mask the copy already owns is kept, so a second call on the same pair does not replace it.
void copyOpacityMasks(const HostSuites* s, ArtHandle source, ArtHandle copy, int depth) {
    const auto* m = maskSuite(s);
    if (!m || !artSuite(s) || !source || !copy || depth > 24) return;
    if (sdk::MaskHandle sourceMask = maskOf(m, source)) {
        sdk::MaskHandle copyMask = maskOf(m, copy);
        bool copyIt = copyMask == nullptr;
        if (!copyIt) {
            ArtHandle copyArt = maskArtOf(m, copyMask);
            copyIt =
                copyArt && copyArt == maskArtOf(m, sourceMask); // a shared mask art is no mask of its own
        }
        if (copyIt && m->CopyMask) m->CopyMask(source, copy);
    }
    std::int16_t ts = 0, tc = 0;
    // Children can be paired only while both sides have the same type; at a mismatch the walk ends
    // for this branch.
    if (!artType(s, source, ts) || !artType(s, copy, tc) || ts != tc) return;
    if (ts != sdk::art_type::group && ts != sdk::art_type::compound_path) return;
    ArtHandle a = firstChildOf(s, source), b = firstChildOf(s, copy);
    // Pairs go by position, and the walk ends with the shorter list of children.
    while (a && b) {
        copyOpacityMasks(s, a, b, depth + 1);
        a = nextSiblingOf(s, a);
        b = nextSiblingOf(s, b);
    }
}

bool transformArtWithMasks(const HostSuites* s, ArtHandle art, const sdk::RealMatrix& matrix,
                           double lineScale, std::int32_t options, int depth) {
    const auto* a = artSuite(s);
    if (!transformSuite(s) || !a || !art || depth > 24) return false;
    if (!a->GetArtParent) return false;
    ArtHandle parent = nullptr;
    // Art whose parent cannot be found is refused before any link is touched.
    if (a->GetArtParent(art, &parent) != 0 || !parent) return false;
    if (a->IsArtLayerGroup) {
        bool layerGroup = false;
        if (a->IsArtLayerGroup(art, &layerGroup) == 0 && layerGroup) return false;
    }
    ArtList maskArt;
    std::vector<UnlinkedMask> unlinked;
    const auto* m = maskSuite(s);
    // Gathering comes before the move, because a mask still linked would follow the object and
    // then be moved again below.
    if (m) collectMaskArt(s, m, art, 0, maskArt, unlinked);
    const bool done = transformArt(s, art, matrix, lineScale, options);
    // A mask moved without its object would uncover the wrong part of it.
    if (done)
        for (ArtHandle ma : maskArt)
            transformArt(s, ma, matrix, lineScale, options);
    // Links are restored even when the object was not transformed.
    for (const UnlinkedMask& u : unlinked)
        if (m->SetLinked) m->SetLinked(u.mask, u.linked);
    return done;
}

} // namespace tesk::bridge

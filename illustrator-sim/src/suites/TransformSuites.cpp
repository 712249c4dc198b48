// Transform Art and Real Math.

#include <cmath>

#include "SuiteCommon.h"

namespace tesk::sim {
namespace {
using namespace suites;

// Applies transforms to live art and edits caller-supplied matrices, through two function tables
// that one registration step hands to the host. Each function enters with its suite index and slot
// number; both indices are -1 until registration stores what the host returns, so registration has
// to come first. Art changes go through the current document and need permission to change, while
// the matrix functions touch nothing but the caller's matrix.
int kTransform = -1, kMath = -1;

Err transformArt(sdk::ArtHandle art, const sdk::RealMatrix* m, sdk::Real lineScale, std::int32_t flags) {
    TESK_SIM_ENTRY_ART(kTransform, 0, art);
    Document* d = doc();
    if (!liveArt(d, art)) return err::bad_art;
    if (!m) return err::bad_parameter;
    // Asked last, so a dead handle or null matrix is reported as such even when no change is
    // allowed.
    if (!mayChange("TransformArt")) return err::no_transaction;
    return d->transform(idOf(art), *m, lineScale, flags);
}

// Expects a pointer named m in the enclosing function and supplies that function's final return,
// so nothing placed after it would run.
#define TESK_MATH(slot, body)                                                                                \
    TESK_SIM_ENTRY(kMath, slot);                                                                             \
    if (!m) return err::bad_parameter;                                                                       \
    body;                                                                                                    \
    return err::none

Err setIdentity(sdk::RealMatrix* m) {
    TESK_MATH(0, *m = identityMatrix());
}
Err concatTranslate(sdk::RealMatrix* m, sdk::Real tx, sdk::Real ty) {
    // The existing matrix is the first operand; swapping the two would change the result, because
    // matrix products do not commute.
    TESK_MATH(4, *m = concat(*m, translation(tx, ty)));
}
Err concatScale(sdk::RealMatrix* m, sdk::Real sx, sdk::Real sy) {
    TESK_MATH(5, *m = concat(*m, scaling(sx, sy)));
}
Err concatRotate(sdk::RealMatrix* m, sdk::Real a) {
    TESK_MATH(6, *m = concat(*m, rotation(a)));
}

} // namespace

void registerTransformSuites(SuiteHost& host) {
    sdk::TransformArtSuite t{};
    t.TransformArt = &transformArt;
    kTransform = host.add(sdk::kTransformArtSuiteName, {sdk::kTransformArtSuiteVersion}, t);

    sdk::RealMathSuite m{};
    m.MatrixSetIdentity = &setIdentity;
    m.MatrixConcatTranslate = &concatTranslate;
    m.MatrixConcatScale = &concatScale;
    m.MatrixConcatRotate = &concatRotate;
    kMath = host.add(sdk::kRealMathSuiteName, {sdk::kRealMathSuiteVersion}, m);
}

} // namespace tesk::sim

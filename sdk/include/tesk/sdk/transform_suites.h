#pragma once
// Matrices and transforming art.

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

inline constexpr const char* kTransformArtSuiteName = "AI Transform Art Suite";
inline constexpr std::int32_t kTransformArtSuiteVersion = 3;

struct TransformArtSuite {
    // Applies `matrix` to the art as the transform_flag bits in `flags` say; stroke widths are
    // multiplied by `lineScale` only with transform_flag::stroke_widths.
    Err (*TransformArt)(ArtHandle art, const RealMatrix* matrix, Real lineScale, std::int32_t flags); // 0
    ReservedEntry reserved1_7[7];
};
TESK_SDK_SLOT(TransformArtSuite, TransformArt, 0);
TESK_SDK_SIZE(TransformArtSuite, 8);

inline constexpr const char* kRealMathSuiteName = "AI Real Math Suite";
inline constexpr std::int32_t kRealMathSuiteVersion = 5;

// Angles in radians, counter-clockwise (Y up). "Concat" applies the new step after the
// transformation already in the matrix: identity, concat translate(-c), concat scale(s),
// concat translate(c) scales about c.
struct RealMathSuite {
    Err (*MatrixSetIdentity)(RealMatrix* matrix); // 0
    ReservedEntry reserved1_3[3];
    Err (*MatrixConcatTranslate)(RealMatrix* matrix, Real tx, Real ty); // 4
    Err (*MatrixConcatScale)(RealMatrix* matrix, Real sx, Real sy);     // 5
    Err (*MatrixConcatRotate)(RealMatrix* matrix, Real angle);          // 6
    ReservedEntry reserved7_23[17];
};
TESK_SDK_SLOT(RealMathSuite, MatrixSetIdentity, 0);
TESK_SDK_SLOT(RealMathSuite, MatrixConcatTranslate, 4);
TESK_SDK_SLOT(RealMathSuite, MatrixConcatScale, 5);
TESK_SDK_SLOT(RealMathSuite, MatrixConcatRotate, 6);
TESK_SDK_SIZE(RealMathSuite, 24);

} // namespace tesk::sdk

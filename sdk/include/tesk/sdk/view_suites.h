#pragma once
// The canvas views, drawing on them and picking in them.
//
// Coordinates: artwork points (Y up) on the document side, integer view pixels (origin at the
// view's top-left corner, Y down) on the screen side. Every entry may be missing in a host
// (older versions lack the optional ones), so callers test each entry before calling it.

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

// A colour of the annotator drawer: 16 bits per channel (8-bit value × 257).
struct DrawerColor {
    std::uint16_t red;
    std::uint16_t green;
    std::uint16_t blue;
};

// One cubic piece of a drawer Bézier path: two control points and the end point.
struct DrawerBezierPiece {
    IntPoint control1;
    IntPoint control2;
    IntPoint end;
};

inline constexpr const char* kAnnotatorDrawerSuiteName = "AI Annotator Drawer Suite";
inline constexpr std::int32_t kAnnotatorDrawerSuiteVersion = 9;

// Immediate-mode drawing on a view during "AI Draw"; all coordinates are view pixels. The state
// (colour, width, dashing, opacity, highlight, font size, clip) lasts until changed or until the
// draw message ends.
struct AnnotatorDrawerSuite {
    Err (*SetColor)(AnnotatorDrawerHandle drawer, const DrawerColor* color);                    // 0
    Err (*SetLineWidth)(AnnotatorDrawerHandle drawer, Real width);                              // 1
    Err (*SetLineDashed)(AnnotatorDrawerHandle drawer, bool dashed);                            // 2
    Err (*SetLineDashedEx)(AnnotatorDrawerHandle drawer, const float* lengths, std::int32_t n); // 3
    Err (*DrawLine)(AnnotatorDrawerHandle drawer, const IntPoint* from, const IntPoint* to);    // 4
    Err (*DrawRect)(AnnotatorDrawerHandle drawer, const IntRect* rect, bool fill);              // 5
    Err (*DrawPolygon)(AnnotatorDrawerHandle drawer, const IntPoint* points, std::int32_t count,
                       bool fill);                                                    // 6
    Err (*DrawEllipse)(AnnotatorDrawerHandle drawer, const IntRect* rect, bool fill); // 7
    Err (*DrawBezier)(AnnotatorDrawerHandle drawer, const IntPoint* start, const DrawerBezierPiece* pieces,
                      std::int32_t count, bool fill);              // 8
    Err (*SetFontSize)(AnnotatorDrawerHandle drawer, Real points); // 9
    // The rectangle the text would cover when drawn at `at`.
    Err (*GetTextBounds)(AnnotatorDrawerHandle drawer, UnicodeStringHandle text, const IntPoint* at,
                         bool singleLine, bool useAscent, IntRect* bounds); // 10
    // Text with its baseline origin at `at`.
    Err (*DrawText)(AnnotatorDrawerHandle drawer, UnicodeStringHandle text, const IntPoint* at,
                    bool singleLine); // 11
    // A PNG file's bytes, decoded by the host, top-left corner at `at`.
    Err (*DrawPNGImage)(AnnotatorDrawerHandle drawer, const std::uint8_t* bytes, std::uint32_t size,
                        const IntPoint* at);                                           // 12
    Err (*SetHighlightMode)(AnnotatorDrawerHandle drawer, bool on);                    // 13
    Err (*SetOpacity)(AnnotatorDrawerHandle drawer, Real opacity);                     // 14
    Err (*SetAntiAliasing)(AnnotatorDrawerHandle drawer, std::int32_t which, bool on); // 15
    // Filled rectangles drawn between these two calls define the clip; ClearClip removes it.
    Err (*DefineClipStart)(AnnotatorDrawerHandle drawer); // 16
    Err (*DefineClipEnd)(AnnotatorDrawerHandle drawer);   // 17
    Err (*ClearClip)(AnnotatorDrawerHandle drawer);       // 18
    ReservedEntry reserved19_47[29];
};
TESK_SDK_SLOT(AnnotatorDrawerSuite, SetColor, 0);
TESK_SDK_SLOT(AnnotatorDrawerSuite, SetLineWidth, 1);
TESK_SDK_SLOT(AnnotatorDrawerSuite, SetLineDashed, 2);
TESK_SDK_SLOT(AnnotatorDrawerSuite, SetLineDashedEx, 3);
TESK_SDK_SLOT(AnnotatorDrawerSuite, DrawLine, 4);
TESK_SDK_SLOT(AnnotatorDrawerSuite, DrawRect, 5);
TESK_SDK_SLOT(AnnotatorDrawerSuite, DrawPolygon, 6);
TESK_SDK_SLOT(AnnotatorDrawerSuite, DrawEllipse, 7);
TESK_SDK_SLOT(AnnotatorDrawerSuite, DrawBezier, 8);
TESK_SDK_SLOT(AnnotatorDrawerSuite, SetFontSize, 9);
TESK_SDK_SLOT(AnnotatorDrawerSuite, GetTextBounds, 10);
TESK_SDK_SLOT(AnnotatorDrawerSuite, DrawText, 11);
TESK_SDK_SLOT(AnnotatorDrawerSuite, DrawPNGImage, 12);
TESK_SDK_SLOT(AnnotatorDrawerSuite, SetHighlightMode, 13);
TESK_SDK_SLOT(AnnotatorDrawerSuite, SetOpacity, 14);
TESK_SDK_SLOT(AnnotatorDrawerSuite, SetAntiAliasing, 15);
TESK_SDK_SLOT(AnnotatorDrawerSuite, DefineClipStart, 16);
TESK_SDK_SLOT(AnnotatorDrawerSuite, DefineClipEnd, 17);
TESK_SDK_SLOT(AnnotatorDrawerSuite, ClearClip, 18);
TESK_SDK_SIZE(AnnotatorDrawerSuite, 48);

// A separation plate of a view's separations preview, handed out as a colour-space object the
// caller releases through the Color Space suite.
struct ColorSpaceOpaque;
using ColorSpaceHandle = ColorSpaceOpaque*;

// The colour under a pixel of the GPU-rendered view. `kind`: 0 grey, 1 CMYK, 5 RGB; components
// are fractions 0..1 (grey: c[0]; CMYK: c, m, y, k; RGB: r, g, b).
struct ViewPixelColor {
    std::int32_t kind;
    Real c[4];
};

inline constexpr const char* kDocumentViewSuiteName = "AI Document View Suite";
inline constexpr std::int32_t kDocumentViewSuiteVersion = 16;

// The views of the current document. Zoom 1.0 shows the artwork at 100 %; the host keeps zoom
// within 1/32 .. 64.
struct DocumentViewSuite {
    Err (*CountDocumentViews)(std::int32_t* count);                                               // 0
    Err (*GetNthDocumentView)(std::int32_t n, DocumentViewHandle* view);                          // 1
    Err (*GetDocumentViewBounds)(DocumentViewHandle view, RealRect* bounds);                      // 2
    Err (*ArtworkPointToViewPoint)(DocumentViewHandle view, const RealPoint* art, IntPoint* out); // 3
    Err (*ViewPointToArtworkPoint)(DocumentViewHandle view, const IntPoint* pt, RealPoint* out);  // 4
    Err (*GetDocumentViewZoom)(DocumentViewHandle view, Real* zoom);                              // 5
    Err (*SetDocumentViewZoom)(DocumentViewHandle view, Real zoom);                               // 6
    Err (*GetDocumentViewCenter)(DocumentViewHandle view, RealPoint* center);                     // 7
    Err (*SetDocumentViewCenter)(DocumentViewHandle view, const RealPoint* center);               // 8
    // Repaints what was invalidated, at once.
    Err (*UpdateDocumentViews)();                                                             // 9
    Err (*GetDocumentViewUserVisibleZoom)(DocumentViewHandle view, Real* zoom);               // 10
    Err (*GetDocumentViewVisibleArea)(DocumentViewHandle view, RealRect* area);               // 11
    Err (*GetShowGuides)(DocumentViewHandle view, bool* show);                                // 12
    Err (*SetShowGuides)(DocumentViewHandle view, bool show);                                 // 13
    Err (*GetShowEdges)(DocumentViewHandle view, bool* show);                                 // 14
    Err (*SetShowEdges)(DocumentViewHandle view, bool show);                                  // 15
    Err (*GetGridOptions)(DocumentViewHandle view, bool* show, bool* snap);                   // 16
    Err (*SetGridOptions)(DocumentViewHandle view, bool show, bool snap);                     // 17
    Err (*GetShowRulers)(DocumentViewHandle view, bool* show);                                // 18
    Err (*SetShowRulers)(DocumentViewHandle view, bool show);                                 // 19
    Err (*GetClipToArtboards)(DocumentViewHandle view, std::int32_t* clip);                   // 20
    Err (*SetClipToArtboards)(DocumentViewHandle view, bool clip);                            // 21
    Err (*GetGPUPreview)(DocumentViewHandle view, std::int32_t* on);                          // 22
    Err (*GetDocumentViewRotation)(DocumentViewHandle view, Real* degrees);                   // 23
    Err (*RotateDocumentView)(DocumentViewHandle view, const RealPoint* pivot, Real degrees); // 24
    Err (*ResetDocumentViewRotation)(DocumentViewHandle view);                                // 25
    Err (*GetPlateCount)(DocumentViewHandle view, std::int32_t* count);                       // 26
    Err (*GetNthPlate)(DocumentViewHandle view, std::int32_t n, ColorSpaceHandle* plate);     // 27
    Err (*GetPlateVisible)(DocumentViewHandle view, ColorSpaceHandle plate, bool* visible);   // 28
    Err (*SetPlateVisible)(DocumentViewHandle view, ColorSpaceHandle plate, bool visible);    // 29
    // Writes what the view shows to a file (PNG).
    Err (*ScreenShot)(DocumentViewHandle view, UnicodeStringHandle path); // 30
    // The colour of one pixel of the GPU-rendered view shown in `window`.
    Err (*GetGPUPixelColor)(PlatformWindow window, const IntPoint* pt, ViewPixelColor* color); // 31
    ReservedEntry reserved32_63[32];
};
TESK_SDK_SLOT(DocumentViewSuite, CountDocumentViews, 0);
TESK_SDK_SLOT(DocumentViewSuite, GetNthDocumentView, 1);
TESK_SDK_SLOT(DocumentViewSuite, GetDocumentViewBounds, 2);
TESK_SDK_SLOT(DocumentViewSuite, ArtworkPointToViewPoint, 3);
TESK_SDK_SLOT(DocumentViewSuite, ViewPointToArtworkPoint, 4);
TESK_SDK_SLOT(DocumentViewSuite, GetDocumentViewZoom, 5);
TESK_SDK_SLOT(DocumentViewSuite, SetDocumentViewZoom, 6);
TESK_SDK_SLOT(DocumentViewSuite, GetDocumentViewCenter, 7);
TESK_SDK_SLOT(DocumentViewSuite, SetDocumentViewCenter, 8);
TESK_SDK_SLOT(DocumentViewSuite, UpdateDocumentViews, 9);
TESK_SDK_SLOT(DocumentViewSuite, GetDocumentViewUserVisibleZoom, 10);
TESK_SDK_SLOT(DocumentViewSuite, GetDocumentViewVisibleArea, 11);
TESK_SDK_SLOT(DocumentViewSuite, GetShowGuides, 12);
TESK_SDK_SLOT(DocumentViewSuite, SetShowGuides, 13);
TESK_SDK_SLOT(DocumentViewSuite, GetShowEdges, 14);
TESK_SDK_SLOT(DocumentViewSuite, SetShowEdges, 15);
TESK_SDK_SLOT(DocumentViewSuite, GetGridOptions, 16);
TESK_SDK_SLOT(DocumentViewSuite, SetGridOptions, 17);
TESK_SDK_SLOT(DocumentViewSuite, GetShowRulers, 18);
TESK_SDK_SLOT(DocumentViewSuite, SetShowRulers, 19);
TESK_SDK_SLOT(DocumentViewSuite, GetClipToArtboards, 20);
TESK_SDK_SLOT(DocumentViewSuite, SetClipToArtboards, 21);
TESK_SDK_SLOT(DocumentViewSuite, GetGPUPreview, 22);
TESK_SDK_SLOT(DocumentViewSuite, GetDocumentViewRotation, 23);
TESK_SDK_SLOT(DocumentViewSuite, RotateDocumentView, 24);
TESK_SDK_SLOT(DocumentViewSuite, ResetDocumentViewRotation, 25);
TESK_SDK_SLOT(DocumentViewSuite, GetPlateCount, 26);
TESK_SDK_SLOT(DocumentViewSuite, GetNthPlate, 27);
TESK_SDK_SLOT(DocumentViewSuite, GetPlateVisible, 28);
TESK_SDK_SLOT(DocumentViewSuite, SetPlateVisible, 29);
TESK_SDK_SLOT(DocumentViewSuite, ScreenShot, 30);
TESK_SDK_SLOT(DocumentViewSuite, GetGPUPixelColor, 31);
TESK_SDK_SIZE(DocumentViewSuite, 64);

// The result of a hit test, released through the suite.
struct HitRefOpaque;
using HitRefHandle = HitRefOpaque*;

namespace hit_type {
inline constexpr std::int32_t anchor = 0;
inline constexpr std::int32_t in_handle = 1;
inline constexpr std::int32_t out_handle = 2;
inline constexpr std::int32_t segment = 3;
inline constexpr std::int32_t fill = 4;
inline constexpr std::int32_t center = 5;
inline constexpr std::int32_t other = 6;
} // namespace hit_type

inline constexpr const char* kHitTestSuiteName = "AI Hit Test Suite";
inline constexpr std::int32_t kHitTestSuiteVersion = 7;

struct HitTestSuite {
    // What lies under an artwork point within `tolerance` points; a null target tests the whole
    // document. A miss still gives a reference whose IsHit is false.
    Err (*HitTestEx)(ArtHandle target, const RealPoint* point, Real tolerance, std::int32_t request,
                     HitRefHandle* hit);                           // 0
    bool (*IsHit)(HitRefHandle hit);                               // 1
    std::int32_t (*GetType)(HitRefHandle hit);                     // 2
    ArtHandle (*GetArt)(HitRefHandle hit);                         // 3
    Err (*GetPoint)(HitRefHandle hit, RealPoint* point);           // 4
    Err (*GetSegmentIndex)(HitRefHandle hit, std::int32_t* index); // 5
    Err (*GetCurveParam)(HitRefHandle hit, Real* t);               // 6
    Err (*Release)(HitRefHandle hit);                              // 7
    ReservedEntry reserved8_23[16];
};
TESK_SDK_SLOT(HitTestSuite, HitTestEx, 0);
TESK_SDK_SLOT(HitTestSuite, IsHit, 1);
TESK_SDK_SLOT(HitTestSuite, GetType, 2);
TESK_SDK_SLOT(HitTestSuite, GetArt, 3);
TESK_SDK_SLOT(HitTestSuite, GetPoint, 4);
TESK_SDK_SLOT(HitTestSuite, GetSegmentIndex, 5);
TESK_SDK_SLOT(HitTestSuite, GetCurveParam, 6);
TESK_SDK_SLOT(HitTestSuite, Release, 7);
TESK_SDK_SIZE(HitTestSuite, 24);

struct ToolEvent;

inline constexpr const char* kCursorSnapSuiteName = "AI Cursor Snap Suite";
inline constexpr std::int32_t kCursorSnapSuiteVersion = 16;

struct CursorSnapSuite {
    // The cursor point snapped by the host's rules named in `control` (for example "A v i o f g").
    Err (*Track)(DocumentViewHandle view, const RealPoint* point, const ToolEvent* event, const char* control,
                 RealPoint* snapped); // 0
    ReservedEntry reserved1_23[23];
};
TESK_SDK_SLOT(CursorSnapSuite, Track, 0);
TESK_SDK_SIZE(CursorSnapSuite, 24);

inline constexpr const char* kColorSpaceSuiteName = "AI Color Space Suite";
inline constexpr std::int32_t kColorSpaceSuiteVersion = 7;

namespace color_space_family {
inline constexpr std::int32_t process = 4;
inline constexpr std::int32_t separation = 6;
} // namespace color_space_family

struct ColorSpaceSuite {
    Err (*CountColorants)(ColorSpaceHandle space, std::int32_t* count);                           // 0
    Err (*GetColorantName)(ColorSpaceHandle space, std::int32_t index, UnicodeStringHandle name); // 1
    Err (*GetFamily)(ColorSpaceHandle space, std::int32_t* family);                               // 2
    Err (*ReleaseColorSpace)(ColorSpaceHandle space);                                             // 3
    ReservedEntry reserved4_31[28];
};
TESK_SDK_SLOT(ColorSpaceSuite, CountColorants, 0);
TESK_SDK_SLOT(ColorSpaceSuite, GetColorantName, 1);
TESK_SDK_SLOT(ColorSpaceSuite, GetFamily, 2);
TESK_SDK_SLOT(ColorSpaceSuite, ReleaseColorSpace, 3);
TESK_SDK_SIZE(ColorSpaceSuite, 32);

} // namespace tesk::sdk

#pragma once
// Preferences, actions, export, files, placed and raster images.
//
// Suites whose entries no part of the system calls yet keep every slot reserved.

#include "tesk/sdk/suite_layout.h"

namespace tesk::sdk {

inline constexpr const char* kPreferenceSuiteName = "AI Preference Suite";
inline constexpr std::int32_t kPreferenceSuiteVersion = 7;

// Application preferences by prefix (may be null) and name, kept outside every document and
// outside undo. err::not_found for a preference never set and without a default.
struct PreferenceSuite {
    Err (*GetBooleanPreference)(const char* prefix, const char* name, bool* value); // 0
    Err (*PutBooleanPreference)(const char* prefix, const char* name, bool value);  // 1
    ReservedEntry reserved2_31[30];
};
TESK_SDK_SLOT(PreferenceSuite, GetBooleanPreference, 0);
TESK_SDK_SLOT(PreferenceSuite, PutBooleanPreference, 1);
TESK_SDK_SIZE(PreferenceSuite, 32);

struct ActionParamsOpaque;
using ActionParamsRef = ActionParamsOpaque*;

inline constexpr const char* kActionManagerSuiteName = "AI Action Manager Suite";
inline constexpr std::int32_t kActionManagerSuiteVersion = 5;
// The version whose table has PutReal; in a version 5 table that slot is reserved.
inline constexpr std::int32_t kActionManagerSuiteRealVersion = 6;

// Recorded actions played as the user would play them. Keys are four-character codes.
struct ActionManagerSuite {
    Err (*NewParamBlock)(ActionParamsRef* block);                                                 // 0
    Err (*DeleteParamBlock)(ActionParamsRef block);                                               // 1
    Err (*PutInteger)(ActionParamsRef block, std::uint32_t key, std::int32_t value);              // 2
    Err (*PutString)(ActionParamsRef block, std::uint32_t key, const char* value);                // 3
    Err (*PutUnicodeString)(ActionParamsRef block, std::uint32_t key, UnicodeStringHandle value); // 4
    Err (*PutBoolean)(ActionParamsRef block, std::uint32_t key, bool value);                      // 5
    Err (*PutEnumerated)(ActionParamsRef block, std::uint32_t key, const char* typeName,
                         std::int32_t value); // 6
    // dialogStatus 0 plays without dialogs. "adobe_saveDocumentAs" and "adobe_exportDocument"
    // write the current document to the file named under 'name'.
    Err (*PlayActionEvent)(const char* eventName, std::int32_t dialogStatus, ActionParamsRef block); // 7
    // Version 6 on (kActionManagerSuiteRealVersion).
    Err (*PutReal)(ActionParamsRef block, std::uint32_t key, Real value); // 8
    ReservedEntry reserved9_47[39];
};
TESK_SDK_SLOT(ActionManagerSuite, NewParamBlock, 0);
TESK_SDK_SLOT(ActionManagerSuite, DeleteParamBlock, 1);
TESK_SDK_SLOT(ActionManagerSuite, PutInteger, 2);
TESK_SDK_SLOT(ActionManagerSuite, PutString, 3);
TESK_SDK_SLOT(ActionManagerSuite, PutUnicodeString, 4);
TESK_SDK_SLOT(ActionManagerSuite, PutBoolean, 5);
TESK_SDK_SLOT(ActionManagerSuite, PutEnumerated, 6);
TESK_SDK_SLOT(ActionManagerSuite, PlayActionEvent, 7);
TESK_SDK_SLOT(ActionManagerSuite, PutReal, 8);
TESK_SDK_SIZE(ActionManagerSuite, 48);

struct FilePathOpaque;
using FilePathRef = FilePathOpaque*;
struct DataFilterOpaque;
using DataFilterRef = DataFilterOpaque*;

inline constexpr const char* kFilePathSuiteName = "AI File Path Suite";
inline constexpr std::int32_t kFilePathSuiteVersion = 8;

struct FilePathSuite {
    Err (*NewFilePath)(UnicodeStringHandle path, FilePathRef* filePath); // 0
    Err (*DisposeFilePath)(FilePathRef filePath);                        // 1
    Err (*GetFullPath)(FilePathRef filePath, UnicodeStringHandle path);  // 2
    ReservedEntry reserved3_31[29];
};
TESK_SDK_SLOT(FilePathSuite, NewFilePath, 0);
TESK_SDK_SLOT(FilePathSuite, DisposeFilePath, 1);
TESK_SDK_SLOT(FilePathSuite, GetFullPath, 2);
TESK_SDK_SIZE(FilePathSuite, 32);

inline constexpr const char* kDataFilterSuiteName = "AI Data Filter Suite";
inline constexpr std::int32_t kDataFilterSuiteVersion = 10;

// A file filter opened for writing creates (or empties) its file when linked; unlinking the
// head of a chain closes the file.
struct DataFilterSuite {
    Err (*NewFileDataFilter)(FilePathRef path, const char* mode, std::uint32_t creator, std::uint32_t type,
                             DataFilterRef* filter);                    // 0
    Err (*LinkDataFilter)(DataFilterRef previous, DataFilterRef next);  // 1
    Err (*UnlinkDataFilter)(DataFilterRef filter, DataFilterRef* next); // 2
    ReservedEntry reserved3_15[13];
};
TESK_SDK_SLOT(DataFilterSuite, NewFileDataFilter, 0);
TESK_SDK_SLOT(DataFilterSuite, LinkDataFilter, 1);
TESK_SDK_SLOT(DataFilterSuite, UnlinkDataFilter, 2);
TESK_SDK_SIZE(DataFilterSuite, 16);

struct Rgb16 {
    std::uint16_t red;
    std::uint16_t green;
    std::uint16_t blue;
};

// Output size 0 x 0 leaves it to the host (the art at the resolution).
struct PngParams {
    bool interlaced;
    std::int32_t numberOfColors;
    std::int32_t transparentIndex;
    Real resolution; // pixels per inch
    bool outAlpha;
    std::int32_t outWidth;
    std::int32_t outHeight;
};

struct Png24Params {
    PngParams base;
    std::int16_t antialias; // 2: art-optimised
    RealRect cropBox;       // document points; all zeros: no crop
    bool backgroundIsTransparent;
    Rgb16 matte;
};

struct JpegParams {
    std::int32_t quality; // 0..100
    std::int32_t kind;
    std::int32_t scans;
    Real blurAmount;
    Real resolution;
    bool antialias;
    std::int32_t outWidth;
    std::int32_t outHeight;
};

inline constexpr const char* kImageOptimizationSuiteName = "AI Image Optimization Suite";
inline constexpr std::int32_t kImageOptimizationSuiteVersion = 7;

// Renders the art (null: the whole document) into the file behind a linked data filter.
struct ImageOptimizationSuite {
    Err (*MakePNG24)(ArtHandle art, DataFilterRef filter, const Png24Params* params, void* reserved); // 0
    Err (*MakePNG)(ArtHandle art, DataFilterRef filter, const PngParams* params);                     // 1
    Err (*MakeJPEG)(ArtHandle art, DataFilterRef filter, const JpegParams* params);                   // 2
    ReservedEntry reserved3_15[13];
};
TESK_SDK_SLOT(ImageOptimizationSuite, MakePNG24, 0);
TESK_SDK_SLOT(ImageOptimizationSuite, MakePNG, 1);
TESK_SDK_SLOT(ImageOptimizationSuite, MakeJPEG, 2);
TESK_SDK_SIZE(ImageOptimizationSuite, 16);

inline constexpr const char* kPlacedSuiteName = "AI Placed Suite";
inline constexpr std::int32_t kPlacedSuiteVersion = 11;

// A request to place an image file (PNG or JPEG) as the user's File > Place would.
struct PlaceRequest {
    FilePathRef file;
    bool linked;            // true: placed art linked to the file; false: raster art holding its pixels
    bool disableTemplates;  // must be true: no template layer is made
    bool showOptionsDialog; // must be false: no import dialog
    ArtHandle placed;       // out: the new object
};

// Placed art shows its file's pixels at 72 pixels per inch through its matrix.
struct PlacedSuite {
    // Puts the image on top of the current layer, centred on the active artboard. err::bad_parameter
    // for a file that is missing, truncated or no PNG or JPEG image.
    Err (*ExecPlaceRequest)(PlaceRequest* request); // 0
    // Links placed art (made with the Art suite's NewArt) to an image file; same refusals.
    Err (*SetPlacedFileSpecification)(ArtHandle placed, FilePathRef file); // 1
    // A new File Path value naming the linked file; the caller disposes it.
    Err (*GetPlacedFileSpecification)(ArtHandle placed, FilePathRef* file); // 2
    Err (*GetPlacedMatrix)(ArtHandle placed, RealMatrix* matrix);           // 3
    // Replaces placed art by raster art with its pixels in the same place (name, attributes and
    // stacking kept); the placed art's handle becomes invalid.
    Err (*MakePlacedNative)(ArtHandle placed, ArtHandle* native, bool askForParams); // 4
    ReservedEntry reserved5_31[27];
};
TESK_SDK_SLOT(PlacedSuite, ExecPlaceRequest, 0);
TESK_SDK_SLOT(PlacedSuite, SetPlacedFileSpecification, 1);
TESK_SDK_SLOT(PlacedSuite, GetPlacedFileSpecification, 2);
TESK_SDK_SLOT(PlacedSuite, GetPlacedMatrix, 3);
TESK_SDK_SLOT(PlacedSuite, MakePlacedNative, 4);
TESK_SDK_SIZE(PlacedSuite, 32);

namespace raster_color_space {
inline constexpr std::int16_t gray = 0;
inline constexpr std::int16_t rgb = 1;
inline constexpr std::int16_t cmyk = 2;
} // namespace raster_color_space

// Pixel bounds with top < bottom (rows grow downward).
struct RasterRecord {
    std::int16_t flags;
    IntRect bounds;
    std::int32_t byteWidth;
    std::int16_t colorSpace; // low four bits: raster_color_space
    std::int16_t bitsPerPixel;
};

struct RasterSlice {
    std::int32_t top, left, bottom, right, front, back; // back = channels
};

struct RasterTile {
    void* data;
    std::int32_t rowBytes;
    std::int32_t colBytes;
    std::int32_t planeBytes;
    RasterSlice bounds;
    std::int16_t channelInterleave[8];
};

inline constexpr const char* kRasterSuiteName = "AI Raster Suite";
inline constexpr std::int32_t kRasterSuiteVersion = 10;

struct RasterSuite {
    Err (*GetRasterInfo)(ArtHandle raster, RasterRecord* info); // 0
    // Copies the pixels of `artSlice` into the tile's buffer at `workSlice`.
    Err (*GetRasterTile)(ArtHandle raster, const RasterSlice* artSlice, const RasterTile* tile,
                         const RasterSlice* workSlice); // 1
    ReservedEntry reserved2_31[30];
};
TESK_SDK_SLOT(RasterSuite, GetRasterInfo, 0);
TESK_SDK_SLOT(RasterSuite, GetRasterTile, 1);
TESK_SDK_SIZE(RasterSuite, 32);

struct ArtSetOpaque;
using ArtSetRef = ArtSetOpaque*;

inline constexpr const char* kArtSetSuiteName = "AI Art Set Suite";
inline constexpr std::int32_t kArtSetSuiteVersion = 9;

struct ArtSetSuite {
    Err (*NewArtSet)(ArtSetRef* set);                      // 0
    Err (*DisposeArtSet)(ArtSetRef* set);                  // 1 nulls the caller's reference
    Err (*CountArtSet)(ArtSetRef set, std::size_t* count); // 2
    Err (*AddArtToArtSet)(ArtSetRef set, ArtHandle art);   // 3
    ReservedEntry reserved4_15[12];
};
TESK_SDK_SLOT(ArtSetSuite, NewArtSet, 0);
TESK_SDK_SLOT(ArtSetSuite, DisposeArtSet, 1);
TESK_SDK_SLOT(ArtSetSuite, CountArtSet, 2);
TESK_SDK_SLOT(ArtSetSuite, AddArtToArtSet, 3);
TESK_SDK_SIZE(ArtSetSuite, 16);

namespace raster_type {
inline constexpr std::int16_t rgb = 0;  // opaque RGB, 24 bits per pixel
inline constexpr std::int16_t argb = 4; // RGB with alpha first, 32 bits per pixel
} // namespace raster_type

struct RasterizeSettings {
    std::int16_t type; // raster_type
    Real resolution;   // pixels per inch
    std::int16_t antialiasing;
    std::int32_t options;
    std::int32_t colorConversion;
    bool preserveSpotColors;
};

inline constexpr const char* kRasterizeSuiteName = "AI Rasterize Suite";
inline constexpr std::int32_t kRasterizeSuiteVersion = 12;

struct RasterizeSuite {
    // A new raster art of the set's art within `bounds` (document points) at the resolution,
    // placed at `paintOrder` relative to `reference` (0: above the set's topmost object).
    // Hidden art and guides are left out; the pixels carry straight alpha.
    Err (*Rasterize)(ArtSetRef set, const RasterizeSettings* settings, const RealRect* bounds,
                     std::int16_t paintOrder, ArtHandle reference, ArtHandle* raster, void* progress); // 0
    ReservedEntry reserved1_15[15];
};
TESK_SDK_SLOT(RasterizeSuite, Rasterize, 0);
TESK_SDK_SIZE(RasterizeSuite, 16);

} // namespace tesk::sdk

/*
 * Acquires a fixed set of host suites when a HostSuites object is built and releases them when it
 * is destroyed. The constructor fills one holder per table entry, then points three process-wide
 * globals at its own suites; the destructor puts back the values it found. Nested sets must
 * therefore be destroyed in the reverse order of their creation.
 */
#include "core/HostSuites.h"

namespace tesk::bridge {

const void* g_artboardSuite = nullptr;
const void* g_filePathSuite = nullptr;
const void* g_colorSpaceSuite = nullptr;

// The order must match the Index enum, because entry i fills holders_[i] and get() casts that
// pointer without checking its name. Undo, for example, has index 12 and is the thirteenth entry
// here.
const std::array<std::pair<const char*, std::int32_t>, HostSuites::Count>& HostSuites::table() {
    static const std::array<std::pair<const char*, std::int32_t>, Count> kTable = {{
        {"AI Document Suite", 21},      {"AI Art Suite", 21},
        {"AI Group Suite", 5},          {"AI Layer Suite", 13},
        {"AI Matching Art Suite", 7},   {"AI MdMemory Suite", 3},
        {"AI Path Suite", 13},          {"AI Path Style Suite", 14},
        {"AI Gradient Suite", 9},       {"AI Custom Color Suite", 8},
        {"AI Transform Art Suite", 3},  {"AI Real Math Suite", 5},
        {"AI Undo Suite", 12},          {"AI Artboard Suite", 6},
        {"AI Text Frame Suite", 4},     {"AI Font Suite", 6},
        {"AIATE Paint Suite", 3},       {"AI Preference Suite", 7},
        {"AI Menu Suite", 11},          {"AI Command Manager Suite", 5},
        {"AI Action Manager Suite", 5}, {"AI Image Optimization Suite", 7},
        {"AI Data Filter Suite", 10},   {"AI File Path Suite", 8},
        {"AI Placed Suite", 11},        {"AI Raster Suite", 10},
        {"AI Art Set Suite", 9},        {"AI Rasterize Suite", 12},
        {"AI Blend Style Suite", 5},    {"AI Mask Suite", 5},
        {"AI Annotator Suite", 6},      {"AI Annotator Drawer Suite", 9},
        {"AI Document View Suite", 16}, {"AI Color Space Suite", 7},
        {"AI Hit Test Suite", 7},       {"AI Cursor Snap Suite", 16},
        {"AI Plugin Group Suite", 6},
    }};
    return kTable;
}

HostSuites::HostSuites(BasicSuitePtr basic) : basic_(basic) {
    const auto& t = table();
    const bool canAcquire = basic && basic->AcquireSuite;
    for (std::size_t i = 0; i < Count; ++i) {
        SuiteHolder& h = holders_[i];
        h.basic = basic;
        h.name = t[i].first;
        h.version = t[i].second;
        h.suite = nullptr;
        if (!canAcquire) continue;
        const void* suite = nullptr;
        // Stored only when the call succeeded and gave a pointer, so a non-null suite means
        // exactly one release is owed.
        if (basic->AcquireSuite(h.name, h.version, &suite) == 0 && suite) h.suite = suite;
    }
    savedArtboard_ = g_artboardSuite;
    savedFilePath_ = g_filePathSuite;
    savedColorSpace_ = g_colorSpaceSuite;
    g_artboardSuite = holders_[Artboard].suite;
    g_filePathSuite = holders_[FilePath].suite;
    g_colorSpaceSuite = holders_[ColorSpace].suite;
}

HostSuites::~HostSuites() {
    // The globals are switched back before anything is released, so they do not point at a suite
    // this set has already given back.
    g_artboardSuite = savedArtboard_;
    g_filePathSuite = savedFilePath_;
    g_colorSpaceSuite = savedColorSpace_;
    // The index is unsigned, so it is tested before it is decremented: the body sees Count - 1
    // down to 0.
    for (std::size_t i = Count; i-- > 0;) {
        SuiteHolder& h = holders_[i];
        if (h.suite && basic_ && basic_->ReleaseSuite) basic_->ReleaseSuite(h.name, h.version);
        h.suite = nullptr;
    }
}

} // namespace tesk::bridge

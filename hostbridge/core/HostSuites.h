#pragma once
#include <array>
#include <cstdint>

#include "core/SdkTypes.h"

namespace tesk::bridge {

// One suite of a request's set.
struct SuiteHolder {
    BasicSuitePtr basic = nullptr;
    const char* name = nullptr;
    std::int32_t version = 0;
    const void* suite = nullptr;
};

// Suites are held only while a request or script runs, and given back newest first, so the
// host never sees us keep one across its own calls. A suite the host does not offer stays null; every user
// checks the pointer it needs.
class HostSuites {
public:
    enum Index : std::size_t {
        Document,
        Art,
        Group,
        Layer,
        MatchingArt,
        MdMemory,
        Path,
        PathStyle,
        Gradient,
        CustomColor,
        TransformArt,
        RealMath,
        Undo,
        Artboard,
        TextFrame,
        Font,
        AtePaint,
        Preference,
        Menu,
        CommandManager,
        ActionManager,
        ImageOptimization,
        DataFilter,
        FilePath,
        Placed,
        Raster,
        ArtSet,
        Rasterize,
        BlendStyle,
        Mask,
        Annotator,
        AnnotatorDrawer,
        DocumentView,
        ColorSpace,
        HitTest,
        CursorSnap,
        PluginGroup,
        Count
    };

    explicit HostSuites(BasicSuitePtr basic);
    ~HostSuites();
    HostSuites(const HostSuites&) = delete;
    HostSuites& operator=(const HostSuites&) = delete;

    BasicSuitePtr basic() const { return basic_; }
    const SuiteHolder& holder(Index i) const { return holders_[i]; }
    const void* raw(Index i) const { return holders_[i].suite; }

    template <class Suite> const Suite* get(Index i) const {
        return static_cast<const Suite*>(holders_[i].suite);
    }

    // The names and versions of the set, in acquisition order.
    static const std::array<std::pair<const char*, std::int32_t>, Count>& table();

private:
    BasicSuitePtr basic_;
    std::array<SuiteHolder, Count> holders_{};
    // The process-wide pointers as they were before this set was built, restored when it goes,
    // so that a set built and destroyed inside another leaves the outer one's pointers valid.
    const void* savedArtboard_ = nullptr;
    const void* savedFilePath_ = nullptr;
    const void* savedColorSpace_ = nullptr;
};

// Process-wide suite pointers for the plug-in's artboard, file-path and colour-space wrappers;
// set while a suite set is alive, null otherwise.
extern const void* g_artboardSuite;
extern const void* g_filePathSuite;
extern const void* g_colorSpaceSuite;

} // namespace tesk::bridge

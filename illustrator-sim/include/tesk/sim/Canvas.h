#pragma once
// What the designer sees and does on the canvas: the document views (zoom, centre, rotation,
// toggles, separation plates), their repaint with the annotators' drawing on top, the tools and
// the mouse, hit testing and cursor snapping.
//
// View mapping (the host's documented choice): an artwork point p is first rotated by the view's
// rotation about the centre c, then vx = W/2 + (x − cx)·zoom and vy = H/2 − (y − cy)·zoom, both
// rounded half away from zero. The view bounds are the artwork rectangle that maps onto the
// W × H window (their bounding box when rotated).
//
// Repaint: the rectangles invalidated in a view (by annotators, zoom, centre, rotation or size
// changes) are collected; the loop repaints views with invalid areas after its round, outside
// every plug-in call: the document is rendered with cairo, then every active annotator gets one
// "AI Draw" with the invalid rectangles (in artwork coordinates) and a drawer that draws on the
// frame and records every call. `UpdateDocumentViews` asks for that repaint; a screenshot and
// `repaintNow` compose a frame at once.
//
// Hit testing (tolerance in artwork points), topmost object first, and within an object: an
// anchor, an in handle, an out handle, a segment, the painted fill of a closed path, the centre
// of its bounds; any other object (text, images, symbols, …) is hit as "object" inside its bounds.
// Snapping: to the nearest anchor of a visible path or artboard corner within 4 view pixels.

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tesk/sdk/sdk.h"
#include "tesk/sim/Document.h"
#include "tesk/sim/Render.h"

namespace tesk::sim {

class Application;

struct Plate {
    std::vector<std::string> colorants; // empty: a plate without colourants
    std::int32_t family = sdk::color_space_family::process;
    bool visible = true;
    bool nameFails = false; // reading the colourant name raises a host error
};

struct ViewState {
    Id id = 0;
    Id document = 0;
    int width = 1000;
    int height = 800;
    double zoom = 1.0;
    RealPoint center{297.64, 420.945};
    double rotationDeg = 0.0;
    std::optional<sdk::IntRect> visibleInset; // pixels hidden by panels at each side
    bool showGuides = true, showEdges = true, showGrid = false, snapToGrid = false;
    bool showRulers = false, clipToArtboards = false, gpuPreview = true;
    std::vector<Plate> plates;
    std::vector<sdk::IntRect> invalid; // view pixels, waiting for a repaint
    RenderedImage frame;               // the last composed frame
    int repaints = 0;
};

// One recorded drawer call: {"op": name, …arguments}.
using DrawerCall = nlohmann::json;

struct ToolRecord {
    Id handle = 0; // registration id; 0 for the host's own tools
    Id plugin = 0;
    std::string name;
    std::int32_t options = 0;
};

class Canvas {
public:
    explicit Canvas(Application& app);

    // ---- Views --------------------------------------------------------------------------------
    // The views of a document (one is made when a document is first shown).
    std::vector<ViewState*> viewsOf(const Document& doc);
    ViewState* view(Id id);
    // View 0 of the current document, or null.
    ViewState* currentView();
    // A further view of the current document; setViewCount(0) closes them all.
    ViewState& addView();
    void setViewCount(std::size_t count);
    // The user zooms, scrolls or resizes ("AI Invalidate" to annotators, then the view-changed
    // notifier).
    void userSetZoom(double zoom);
    void userSetCenter(RealPoint center);
    void userResize(int width, int height);

    // Mapping (see above).
    sdk::IntPoint artworkToView(const ViewState& v, RealPoint p) const;
    RealPoint viewToArtwork(const ViewState& v, sdk::IntPoint p) const;
    RealRect viewBounds(const ViewState& v) const;
    std::optional<RealRect> visibleArea(const ViewState& v) const;

    // Changes made by the plug-in or the user; each invalidates the whole view.
    void setZoom(ViewState& v, double zoom);
    void setCenter(ViewState& v, RealPoint c);
    void setRotation(ViewState& v, RealPoint pivot, double degrees);
    void invalidate(ViewState& v, const sdk::IntRect& r);
    void invalidateAll(ViewState& v);

    // Repaints every view with invalid areas; true when one was repainted. Not inside plug-in
    // calls (the loop calls it after its round).
    bool repaintPending();
    // Composes the view's frame now (art, then every active annotator), invalid or not.
    void repaintNow(ViewState& v);
    // Drawer calls of the last repaint of any view, in order, and of all repaints so far.
    const std::vector<DrawerCall>& lastDrawCalls() const { return lastDrawCalls_; }
    const std::vector<DrawerCall>& allDrawCalls() const { return allDrawCalls_; }
    void clearDrawLog();
    // The colour a pixel sample reports instead of the frame's (grey, CMYK or RGB), or none.
    std::optional<sdk::ViewPixelColor> pixelOverride;

    // ---- Tools and the mouse ----------------------------------------------------------------------
    const std::string& currentToolName() const { return currentTool_; }
    // The host's own tools; the plug-in tools are added by the Tool suite.
    bool isToolName(const std::string& name) const;
    Err selectTool(const std::string& name);
    Err selectToolByHandle(Id handle);
    void addPluginTool(Id handle, Id plugin, const std::string& name, std::int32_t options);
    const ToolRecord* tool(Id handle) const;
    // The user picks a tool from the toolbox (the old tool gets "AI Deselect").
    Err userSelectTool(const std::string& name) { return selectTool(name); }
    // The pointer over view 0 of the current document, as the user moves it; messages go to the
    // current tool when it is a plug-in tool (tracking only when it asked for it).
    void mouseMove(sdk::IntPoint viewPt, std::int32_t modifiers = 0);
    void mouseDown(sdk::IntPoint viewPt, std::int32_t modifiers = 0);
    void mouseUp(sdk::IntPoint viewPt, std::int32_t modifiers = 0);
    // A press and release at one point, with the moves before it.
    void click(sdk::IntPoint viewPt, std::int32_t modifiers = 0);
    // A press at `from`, `steps` drag moves to `to`, a release there.
    void drag(sdk::IntPoint from, sdk::IntPoint to, int steps = 4, std::int32_t modifiers = 0);
    std::vector<std::string> toolMessages() const { return toolMessages_; }

    // ---- Picking -----------------------------------------------------------------------------------------
    struct Hit {
        bool hit = false;
        std::int32_t type = sdk::hit_type::other;
        Id art = 0;
        RealPoint point{0, 0};
        std::int32_t segmentIndex = -1;
        double curveParam = 0;
    };
    Hit hitTest(RealPoint p, double tolerance) const;
    // Snapping of a cursor point in a view; a test may force the answer.
    RealPoint snap(const ViewState& v, RealPoint p) const;
    std::optional<RealPoint> forcedSnap;
    std::optional<Hit> forcedHit;

    // ---- For the suites (internal) --------------------------------------------------------------
    struct Drawer;
    Drawer* drawer(Id id);
    bool repainting() const { return repainting_; }

private:
    void sendToolMessage(const char* selector, sdk::IntPoint viewPt, std::int32_t modifiers, bool pressed);
    void deselectCurrent();
    void viewChanged(ViewState& v);

    Application& app_;
    std::map<Id, ViewState> views_;
    std::map<Id, std::vector<Id>> viewsByDocument_;
    std::set<Id> viewsClosed_; // documents whose views were all closed on purpose
    std::vector<ToolRecord> pluginTools_;
    std::string currentTool_ = "Adobe Select Tool";
    bool buttonDown_ = false;
    std::vector<std::string> toolMessages_;
    std::vector<DrawerCall> lastDrawCalls_;
    std::vector<DrawerCall> allDrawCalls_;
    std::map<Id, Drawer*> drawers_;
    bool repainting_ = false;
};

// Hit references and plates handed out and not yet released (the plug-in owes a release for each).
int liveHitReferences();
int livePlateReferences();

} // namespace tesk::sim

// The designer's gesture during a session: tool messages, snapping, hit testing and commit.
#include <cmath>
#include <cstring>
#include <numbers>

#include "core/ArtTraversal.h"
#include "ui/InteractiveTool.h"
#include "ui/JsonHelpers.h"
#include "ui/ScopedSuite.h"

namespace tesk::ui {

namespace {

constexpr double kPointsPerMm = 2.83464567;
// The radius around the point, handed to HitTestEx by both the cursor-move and the press branch.
constexpr double kHitTolerance = 5.0;

double round2(double v) {
    return std::round(v * 100.0) / 100.0;
}
// Values reported in millimetres keep two decimals: 100 points is 35.28 mm.
double mm2(double points) {
    return round2(points / kPointsPerMm);
}

nlohmann::json pointMm(sdk::RealPoint p) {
    return {{"xMm", mm2(p.h)}, {"yMm", mm2(p.v)}};
}

// Turns the host's hit code into the word scripts receive. Codes not listed, including the -1 that
// hitTest passes when it cannot ask, become "object".
const char* hitTypeName(std::int32_t type) {
    switch (type) {
    case 0:
        return "anchor";
    case 1:
        return "inHandle";
    case 2:
        return "outHandle";
    case 3:
        return "segment";
    case 4:
        return "fill";
    case 5:
        return "center";
    default:
        return "object";
    }
}

bool same(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

} // namespace

// Entry point for the host's tool messages. Each one first settles the point and the snap state,
// then the branch for its selector updates the cursor, the hit and the HUD, or ends the gesture.
// The host always gets 0, and without an active session nothing is touched.
bridge::ErrorCode InteractiveTool::handleToolMessage(const char* selector, void* message) {
    const auto* msg = static_cast<const sdk::ToolMessage*>(message);
    if (!msg || !selector || !spBasic_ || !active_) return 0;
    if (same(selector, sdk::kSelectorToolDeselect)) {
        // Another tool has been chosen already, so the previous one is not restored; doing so
        // would undo that choice.
        if (!restoringTool_) endSession("cancelled", "toolSwitched", false);
        return 0;
    }
    // Nothing may escape into the host, whatever the session's spec holds.
    try {
        bool snapped = false;
        // Snapping runs before the branches so that the HUD, the hit test and the committed result
        // all use the same point.
        const sdk::RealPoint point =
            snapEnabled_ ? snapPoint(msg->cursor, msg->event, &snapped) : msg->cursor;
        cursorPt_ = point;
        snapped_ = snapped;
        if (same(selector, sdk::kSelectorToolTrackCursor)) {
            applyCursor();
            // The hit test must come before drawHud, which outlines the object it finds.
            lastHit_ = hitTest(point, kHitTolerance);
            drawHud(point, snapped, lastHit_);
        } else if (same(selector, sdk::kSelectorToolMouseDown)) {
            applyCursor();
            // press() reads `lastHit_` and `snapped_` instead of taking them as arguments, so both
            // must be current before it runs.
            lastHit_ = hitTest(point, kHitTolerance);
            press(point);
        } else if (same(selector, sdk::kSelectorToolMouseDrag)) {
            applyCursor();
            // Only "dragRect" sets `dragging_`, so a drag in the other modes leaves the HUD as it
            // is. No hit is passed, hence no object is outlined while the rectangle grows.
            if (dragging_) drawHud(point, snapped, nullptr);
        } else if (same(selector, sdk::kSelectorToolMouseUp)) {
            // A release counts only if its press began a rectangle in this session.
            if (mode_ == "dragRect" && dragging_ && hasAnchor_) {
                dragging_ = false;
                const double ax = anchorPt_.h / kPointsPerMm, ay = anchorPt_.v / kPointsPerMm;
                const double bx = point.h / kPointsPerMm, by = point.v / kPointsPerMm;
                // Corners are sorted, with the larger y as top. From (72, 144) to (144, 72)
                // points: left 25.4, right 50.8, top 50.8, bottom 25.4, width and height 25.4. The
                // sizes come from unrounded corners, so they can differ by 0.01 from the
                // difference of the rounded sides.
                commit({{"sessionId", sessionId_},
                        {"mode", mode_},
                        {"boundsMm",
                         {{"leftMm", round2(std::min(ax, bx))},
                          {"rightMm", round2(std::max(ax, bx))},
                          {"topMm", round2(std::max(ay, by))},
                          {"bottomMm", round2(std::min(ay, by))},
                          {"widthMm", round2(std::abs(bx - ax))},
                          {"heightMm", round2(std::abs(by - ay))}}}});
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}

// Decides what a press means in each mode: commit at once, set the first point, or begin a
// rectangle. An unknown mode ignores the press.
void InteractiveTool::press(sdk::RealPoint point) {
    if (mode_ == "pickPoint" || mode_ == "hoverInspect") {
        commit({{"sessionId", sessionId_},
                {"mode", mode_},
                {"pointMm", pointMm(point)},
                {"snapped", snapped_},
                {"hit", lastHit_}});
    } else if (mode_ == "pickTwoPoints") {
        // The first press only stores the anchor and keeps the session open; cursor moves then
        // draw the measurement to it until the second press commits.
        if (!hasAnchor_) {
            anchorPt_ = point;
            hasAnchor_ = true;
            drawHud(point, snapped_, lastHit_);
            return;
        }
        // Distance and angle are computed from the rounded coordinates, so they agree with the
        // points in the result. From (10, 10) to (13, 14) mm gives 5 and 53.13 degrees, counted
        // from the positive x axis towards positive y.
        const double x1 = mm2(anchorPt_.h), y1 = mm2(anchorPt_.v), x2 = mm2(point.h), y2 = mm2(point.v);
        const double dx = x2 - x1, dy = y2 - y1;
        commit({{"sessionId", sessionId_},
                {"mode", mode_},
                {"p1Mm", {{"xMm", x1}, {"yMm", y1}}},
                {"p2Mm", {{"xMm", x2}, {"yMm", y2}}},
                {"distanceMm", round2(std::sqrt(dx * dx + dy * dy))},
                {"angleDeg", round2(std::atan2(dy, dx) * 180.0 / std::numbers::pi)}});
    } else if (mode_ == "dragRect") {
        // The anchor and both flags are set before drawing, because drawHud shows the rectangle
        // only with an anchor. The commit waits for the mouse release.
        anchorPt_ = point;
        hasAnchor_ = true;
        dragging_ = true;
        drawHud(point, snapped_, nullptr);
    }
}

// Snapping is an aid, not a condition: a missing suite, a missing view or a failed call returns
// the raw point with `*snapped` false, and the gesture carries on.
sdk::RealPoint InteractiveTool::snapPoint(sdk::RealPoint raw, const sdk::ToolEvent* event,
                                          bool* snapped) const {
    *snapped = false;
    ScopedSuite<sdk::DocumentViewSuite> views(spBasic_, sdk::kDocumentViewSuiteName,
                                              sdk::kDocumentViewSuiteVersion);
    ScopedSuite<sdk::CursorSnapSuite> snap(spBasic_, sdk::kCursorSnapSuiteName, sdk::kCursorSnapSuiteVersion);
    if (!views || !snap || !views->GetNthDocumentView || !snap->Track) return raw;
    sdk::DocumentViewHandle view = nullptr;
    if (views->GetNthDocumentView(0, &view) != 0 || !view) return raw;
    sdk::RealPoint out = raw;
    if (snap->Track(view, &raw, event, "A v i o f g", &out) != 0) return raw;
    *snapped = std::hypot(out.h - raw.h, out.v - raw.v) > 0.001;
    return out;
}

// Returns null both when the test cannot run and when nothing is hit, so callers check for an
// object before reading fields. Details the host cannot supply get a default or are left out,
// without losing the hit.
nlohmann::json InteractiveTool::hitTest(sdk::RealPoint point, double tolerance) const {
    ScopedSuite<sdk::HitTestSuite> hits(spBasic_, sdk::kHitTestSuiteName, sdk::kHitTestSuiteVersion);
    ScopedSuite<sdk::ArtSuite> art(spBasic_, sdk::kArtSuiteName, sdk::kArtSuiteVersion);
    if (!hits || !hits->HitTestEx || !hits->IsHit) return nullptr;
    sdk::HitRefHandle ref = nullptr;
    if (hits->HitTestEx(nullptr, &point, tolerance, 0, &ref) != 0 || !ref) return nullptr;
    nlohmann::json out = nullptr;
    if (hits->IsHit(ref)) {
        std::int32_t segment = -1;
        double t = 0;
        sdk::RealPoint at = point;
        // Each query that is absent or fails has its value set again, since a failed call may
        // already have written to it.
        if (!hits->GetSegmentIndex || hits->GetSegmentIndex(ref, &segment) != 0) segment = -1;
        if (!hits->GetCurveParam || hits->GetCurveParam(ref, &t) != 0) t = 0;
        if (!hits->GetPoint || hits->GetPoint(ref, &at) != 0) at = point;
        out = {{"hit", true},
               {"hitType", hitTypeName(hits->GetType ? hits->GetType(ref) : -1)},
               {"segmentIndex", segment},
               {"curveParam", round2(t)},
               {"pointMm", pointMm(at)}};
        const sdk::ArtHandle target = hits->GetArt ? hits->GetArt(ref) : nullptr;
        if (target && art) {
            std::int16_t type = 0;
            if (art->GetArtType && art->GetArtType(target, &type) == 0)
                out["artType"] = bridge::artTypeName(type);
            sdk::RealRect b{};
            if (art->GetArtBounds && art->GetArtBounds(target, &b) == 0) {
                // The sides are sorted so that width and height never come out negative, whichever
                // way round the host gives them.
                const double l = std::min(b.left, b.right), r = std::max(b.left, b.right);
                const double top = std::max(b.top, b.bottom), bottom = std::min(b.top, b.bottom);
                out["boundsMm"] = {{"leftMm", mm2(l)},      {"topMm", mm2(top)},
                                   {"rightMm", mm2(r)},     {"bottomMm", mm2(bottom)},
                                   {"widthMm", mm2(r - l)}, {"heightMm", mm2(top - bottom)}};
            }
        }
    }
    // The reference is released for a miss as well as for a hit, so the code above must not return
    // early once `ref` is set.
    if (hits->Release) hits->Release(ref);
    return out;
}

void InteractiveTool::commit(const nlohmann::json& result) {
    // Copied before the session ends and the event goes out: a begin() reached from there would
    // overwrite both members, and the script would then run with the next session's code.
    const std::string code = onCommitCode_;
    const std::string transaction = transactionName_;
    // Stored before the session ends, so status() never shows "committed" with an older result.
    lastResult_ = result;
    endSession("committed", "completed", true);
    bridge::HostHooks* hooks = hostHooks();
    if (!hooks) return;
    if (hooks->emitEvent) hooks->emitEvent("event.interactCommitted", result);
    if (!code.empty() && hooks->postTask && hooks->runScript) {
        // The commit script runs later, in a transaction of its own, outside the tool message.
        hooks->postTask([code, transaction, result] {
            // The hooks are fetched again, because they may have changed or gone between posting
            // the task and running it.
            bridge::HostHooks* h = hostHooks();
            if (h && h->runScript) h->runScript(code, result, transaction, 5000, nlohmann::json::object());
        });
    }
}

} // namespace tesk::ui

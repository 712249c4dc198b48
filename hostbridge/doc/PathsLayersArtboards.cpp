// Drawing polylines from millimetre coordinates, removing empty layers, and the artboards.
#include <algorithm>
#include <cmath>
#include <optional>

#include "doc/DocApiFrame.h"
#include "doc/DocNatives.h"
#include "doc/LayerSpotStyle.h"
#include "doc/PathBuilding.h"

namespace tesk::bridge {
namespace {

// Takes `[x, y]` or `{x, y}`; arrays are tested first because they are objects too. A coordinate
// that cannot be read counts as 0, and an entry of another kind becomes the origin. `[25.4, 0]`
// gives 72 pt and 0.
geom::GeomPoint readPointMm(JSContext* ctx, JSValueConst e) {
    double x = 0, y = 0;
    if (JS_IsArray(e)) {
        JSValue vx = getIndexOrUndefined(ctx, e, 0);
        JSValue vy = getIndexOrUndefined(ctx, e, 1);
        x = toFiniteOr(ctx, vx, 0);
        y = toFiniteOr(ctx, vy, 0);
        // Values fetched by index belong to this function and must be freed; `e` itself is the
        // caller's to free.
        JS_FreeValue(ctx, vx);
        JS_FreeValue(ctx, vy);
    } else if (JS_IsObject(e)) {
        x = getOptNumber(ctx, e, "x", 0);
        y = getOptNumber(ctx, e, "y", 0);
    }
    return {mmToPt(x), mmToPt(y)};
}

// A number option that is absent unless it converts to a finite value.
std::optional<double> optionalNumber(JSContext* ctx, JSValueConst o, const char* key) {
    // Keeps "not given" apart from 0: `fillGray: 0` is a real gray and must still paint, so
    // callers test for presence and not for a non-zero value.
    if (!hasDefinedProp(ctx, o, key)) return std::nullopt;
    JSValue v = getPropOrUndefined(ctx, o, key);
    double d = 0;
    const bool ok = toNumber(ctx, v, d) && std::isfinite(d);
    JS_FreeValue(ctx, v);
    if (!ok) return std::nullopt;
    return d;
}

} // namespace

// Works in two passes. `createPolylinePath` makes the path with what `NewPathStyle` can express,
// then the style is read back and changed for RGB, gray, fill spot colours and tints. Points and
// options are all read before the first pass, so an early return while reading leaves the document
// as it was.
JSValue docAddPath(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1 || !JS_IsArray(argv[0]))
            return throwTypeError(ctx, "addPath(pointsMm, opts) requires an array of [xMm, yMm] points");
        const std::int32_t length = arrayLength(ctx, argv[0]);
        if (length < 2) return throwJsError(ctx, "addPath 至少需要 2 个点坐标");
        HostSuites* s = currentHostSuites();

        std::vector<geom::GeomPoint> points;
        // The length is the script's word, not memory it has: a sparse array costs it nothing.
        // Only the points a path can hold are read; those past them would never be written, and
        // keeping two billion of them would cost Illustrator gigabytes before the time-out.
        const auto kept = std::min<std::size_t>(static_cast<std::size_t>(length), kMaxWrittenSegments);
        points.reserve(kept);
        for (std::size_t i = 0; i < kept; ++i) {
            // Checked before each fetch, because reading an element can run script code through a
            // getter. At this point no element is held, so nothing needs freeing on the way out.
            if (scriptDeadlinePassed(ctx)) return JS_EXCEPTION;
            JSValue e = getIndexOrUndefined(ctx, argv[0], static_cast<std::uint32_t>(i));
            points.push_back(readPointMm(ctx, e));
            JS_FreeValue(ctx, e);
        }

        // A second argument that is not an object counts as no options at all.
        JSValueConst o = (argc >= 2 && JS_IsObject(argv[1])) ? argv[1] : JS_UNDEFINED;
        const bool closed = getOptBool(ctx, o, "closed", false);
        const std::string layer = getOptString(ctx, o, "layer", "Guides");
        const std::string spotColor = getOptString(ctx, o, "spotColor", "");
        const std::string fillSpot = getOptString(ctx, o, "fillSpot", "");
        CmykValue cmyk;
        std::optional<CmykValue> fillCmyk, strokeCmyk;
        // `cmyk` is scratch space shared by both reads. The optionals are set only after a
        // successful read, so the fill's colour cannot pass for a stroke colour that was not
        // given.
        if (readCmykArray(ctx, o, "fillCmyk", &cmyk)) fillCmyk = cmyk;
        if (readCmykArray(ctx, o, "strokeCmyk", &cmyk)) strokeCmyk = cmyk;
        RgbValue rgb;
        std::optional<RgbValue> fillRgb, strokeRgb;
        if (readRgbArray(ctx, o, "fillRgb", &rgb)) fillRgb = rgb;
        if (readRgbArray(ctx, o, "strokeRgb", &rgb)) strokeRgb = rgb;
        const std::optional<double> fillGray = optionalNumber(ctx, o, "fillGray");
        const std::optional<double> strokeGray = optionalNumber(ctx, o, "strokeGray");
        // The clamp keeps the later `1.0 - tint / 100.0` between 0 and 1, whatever number the
        // script passes.
        const double fillTint = std::clamp(getOptNumber(ctx, o, "fillTint", 100), 0.0, 100.0);
        const double strokeTint = std::clamp(getOptNumber(ctx, o, "strokeTint", 100), 0.0, 100.0);
        const double widthPt = getOptNumber(ctx, o, "strokeWidthPt", 0.5);
        const bool overprint = getOptBool(ctx, o, "overprint", false);
        const bool fillOverprint = getOptBool(ctx, o, "fillOverprint", overprint);
        const bool strokeOverprint = getOptBool(ctx, o, "strokeOverprint", overprint);

        NewPathStyle paint;
        paint.strokeSpot = spotColor;
        paint.strokeCmyk = strokeCmyk;
        paint.fillCmyk = fillCmyk;
        paint.strokeWidthPt = widthPt;
        paint.overprint = strokeOverprint;
        ArtHandle path = nullptr;
        if (!createPolylinePath(s, layer, points, closed, paint, &path) || !path)
            return throwJsError(ctx, "创建矢量路径失败");

        // Tints and the separate overprint options are tested for presence, because their
        // variables hold defaults that look the same as given values.
        const bool secondPass = fillRgb || fillGray || strokeRgb || strokeGray || !fillSpot.empty() ||
                                hasDefinedProp(ctx, o, "fillTint") || hasDefinedProp(ctx, o, "strokeTint") ||
                                hasDefinedProp(ctx, o, "fillOverprint") ||
                                hasDefinedProp(ctx, o, "strokeOverprint");
        sdk::PathStyle st;
        // Starting from the style just written keeps whatever the branches below do not replace,
        // such as a CMYK fill next to an RGB stroke. If it cannot be read back, the path stays as
        // the first pass left it.
        if (secondPass && styleSuite(s) && readPathStyle(s, path, st)) {
            // The order for the fill is spot, RGB, gray, then the fill already there. A spot name
            // that was given but could not be resolved does not fall through to RGB or gray, as
            // those branches ask for an empty name; the first pass's fill stays.
            sdk::CustomColorHandle fillColor =
                fillSpot.empty() ? nullptr : findOrCreateSpotColor(s, fillSpot);
            if (fillColor) {
                st.fillPaint = true;
                st.fill.color.kind = sdk::color_kind::custom;
                // The host's tint runs the other way from the script's: `fillTint` 100 becomes
                // 0.0, the full ink, and 30 becomes 0.7.
                st.fill.color.value.custom = sdk::CustomColorRef{fillColor, 1.0 - fillTint / 100.0};
                st.fill.overprint = fillOverprint;
            } else if (fillSpot.empty() && fillRgb) {
                st.fillPaint = true;
                st.fill.color.kind = sdk::color_kind::rgb;
                st.fill.color.value.rgb = sdk::RgbColor{fillRgb->r, fillRgb->g, fillRgb->b};
                st.fill.overprint = fillOverprint;
            } else if (fillSpot.empty() && fillGray) {
                st.fillPaint = true;
                st.fill.color.kind = sdk::color_kind::gray;
                // Script percentages become a fraction: 50 gives 0.5, and 140 is clamped to 1.0.
                st.fill.color.value.gray = sdk::GrayColor{std::clamp(*fillGray, 0.0, 100.0) / 100.0};
                st.fill.overprint = fillOverprint;
            } else if (st.fillPaint) {
                st.fill.overprint = fillOverprint;
            }

            // The same 1 pt fallback as in `createPath`. With `strokeWidthPt: 0` and just an RGB
            // stroke the first pass painted no stroke, so the width has to be supplied here.
            const double strokeWidth = widthPt > 0 ? widthPt : 1.0;
            // The spot handle from the first pass is kept and just its tint changes. The kind is
            // tested because the spot colour may not have been found; unlike the fill, the stroke
            // then goes on to RGB or gray.
            if (!spotColor.empty() && st.strokePaint && st.stroke.color.kind == sdk::color_kind::custom) {
                st.stroke.color.value.custom.tint = 1.0 - strokeTint / 100.0;
                st.stroke.overprint = strokeOverprint;
            } else if (strokeRgb) {
                st.strokePaint = true;
                st.stroke.color.kind = sdk::color_kind::rgb;
                st.stroke.color.value.rgb = sdk::RgbColor{strokeRgb->r, strokeRgb->g, strokeRgb->b};
                st.stroke.width = strokeWidth;
                st.stroke.overprint = strokeOverprint;
            } else if (strokeGray) {
                st.strokePaint = true;
                st.stroke.color.kind = sdk::color_kind::gray;
                st.stroke.color.value.gray = sdk::GrayColor{std::clamp(*strokeGray, 0.0, 100.0) / 100.0};
                st.stroke.width = strokeWidth;
                st.stroke.overprint = strokeOverprint;
            } else if (st.strokePaint) {
                // Reached by a process stroke from the first pass, whose colour and width stay.
                st.stroke.overprint = strokeOverprint;
            }
            writePathStyle(s, path, st);
        }

        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "id", artToId(path));
        setInt(ctx, out, "points", length);
        setBool(ctx, out, "closed", closed);
        setString(ctx, out, "layer", layer);
        return out;
    });
}

// Collects the empty layers first and deletes them afterwards, since deleting during the index
// walk would shift the rest: with layers 0 and 1 empty, removing 0 moves the other into its place
// and the walk would step past it. Returns the number actually deleted.
JSValue docRemoveEmptyLayers(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        HostSuites* s = currentHostSuites();
        const auto* l = layerSuite(s);
        const auto* a = artSuite(s);
        if (!l || !a) return throwInternalError(ctx, "Layer / Art suite unavailable");
        auto layerCount = [&](std::int32_t& n) { return l->CountLayers && l->CountLayers(&n) == 0; };
        std::int32_t count = 0;
        // A single layer, or a count the host does not give, is answered with 0 and not with an
        // error.
        if (!layerCount(count) || count <= 1) return JS_NewInt32(ctx, 0);

        std::vector<sdk::LayerHandle> empty;
        for (std::int32_t i = 0; i < count; ++i) {
            sdk::LayerHandle layer = nullptr;
            if (!l->GetNthLayer || l->GetNthLayer(i, &layer) != 0 || !layer) continue;
            ArtHandle group = layerGroupOf(s, layer);
            if (!group || !a->GetArtFirstChild) continue;
            ArtHandle first = nullptr;
            // A layer counts as empty when the host answers and names no child. A failed call
            // leaves it out of the list, so a layer whose content is unknown is not deleted.
            if (a->GetArtFirstChild(group, &first) == 0 && !first) empty.push_back(layer);
        }
        int deleted = 0;
        for (sdk::LayerHandle layer : empty) {
            std::int32_t now = 0;
            // The count is asked for again before each deletion. With three layers, all empty, two
            // go and the third stays.
            if (!layerCount(now) || now < 2) break; // a document always keeps one layer
            if (l->DeleteLayer && l->DeleteLayer(layer) == 0) ++deleted;
        }
        return JS_NewInt32(ctx, deleted);
    });
}

namespace {

// An artboard list for one native, released whatever happens.
class ArtboardList {
public:
    // The handle is null when the host gives no list, so callers check `get()` before using it.
    // The suite is borrowed and must outlive this object.
    explicit ArtboardList(const sdk::ArtboardSuite* suite) : suite_(suite) {
        if (suite_->GetArtboardList && suite_->GetArtboardList(&list_) != 0) list_ = nullptr;
    }
    ~ArtboardList() {
        if (list_ && suite_->ReleaseArtboardList) suite_->ReleaseArtboardList(list_);
    }
    // A copy would hold the same handle and release it a second time.
    ArtboardList(const ArtboardList&) = delete;
    ArtboardList& operator=(const ArtboardList&) = delete;
    sdk::ArtboardListHandle get() const { return list_; }

private:
    const sdk::ArtboardSuite* suite_;
    sdk::ArtboardListHandle list_ = nullptr;
};

// One properties value, disposed when it goes.
class ArtboardProps {
public:
    // Creation may fail quietly; `read` and `position` then return false, so their callers need no
    // check of their own.
    explicit ArtboardProps(const sdk::ArtboardSuite* suite) : suite_(suite) {
        if (suite_->NewProperties && suite_->NewProperties(&props_) != 0) props_ = nullptr;
    }
    ~ArtboardProps() {
        if (props_ && suite_->DisposeProperties) suite_->DisposeProperties(props_);
    }
    ArtboardProps(const ArtboardProps&) = delete;
    ArtboardProps& operator=(const ArtboardProps&) = delete;
    sdk::ArtboardPropertiesHandle get() const { return props_; }
    // Fills the held properties from the artboard at `index`, counted from 0. `position` and a
    // name lookup then read from those properties, so this has to come first.
    bool read(sdk::ArtboardListHandle list, std::int32_t index) const {
        return props_ && suite_->GetArtboardProperties &&
               suite_->GetArtboardProperties(list, index, props_) == 0;
    }
    bool position(sdk::RealRect& r) const {
        return props_ && suite_->GetPosition && suite_->GetPosition(props_, &r) == 0;
    }

private:
    const sdk::ArtboardSuite* suite_;
    sdk::ArtboardPropertiesHandle props_ = nullptr;
};

// Here y grows upwards, so top is the larger value. Left 100, top 0, right 0, bottom 50 becomes
// left 0, top 50, right 100, bottom 0.
sdk::RealRect normalised(const sdk::RealRect& r) {
    return {std::min(r.left, r.right), std::max(r.top, r.bottom), std::max(r.left, r.right),
            std::min(r.top, r.bottom)};
}

} // namespace

JSValue docGetArtboards(JSContext* ctx, JSValueConst, int, JSValueConst*) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        const auto* ab = artboardSuite(currentHostSuites());
        if (!ab) return throwInternalError(ctx, "Artboard suite unavailable");
        ArtboardList list(ab);
        if (!list.get()) return throwJsError(ctx, "读取画板列表失败");
        // Neither failure is an error: without a count the array is empty, and an active index of
        // -1 matches no entry.
        std::int32_t count = 0, active = -1;
        if (!ab->GetCount || ab->GetCount(list.get(), &count) != 0) count = 0;
        if (!ab->GetActive || ab->GetActive(list.get(), &active) != 0) active = -1;
        JSValue out = JS_NewArray(ctx);
        for (std::int32_t i = 0; i < count; ++i) {
            // New properties for each artboard, so nothing read for one can show up in the next.
            ArtboardProps props(ab);
            if (!props.read(list.get(), i)) continue;
            sdk::RealRect r{};
            // An artboard without a readable position is still listed, with zeros; the reset also
            // discards anything a failed call may have written to `r`.
            if (!props.position(r)) r = sdk::RealRect{0, 0, 0, 0};
            std::string name;
            HostText text;
            if (text && ab->GetName && ab->GetName(props.get(), text.get()) == 0) name = text.utf8();
            JSValue e = JS_NewObject(ctx);
            setInt(ctx, e, "index", i);
            setString(ctx, e, "name", name);
            setBool(ctx, e, "active", i == active);
            setNumber(ctx, e, "leftMm", ptToMm(r.left));
            setNumber(ctx, e, "topMm", ptToMm(r.top));
            setNumber(ctx, e, "rightMm", ptToMm(r.right));
            setNumber(ctx, e, "bottomMm", ptToMm(r.bottom));
            setNumber(ctx, e, "centerXMm", ptToMm((r.left + r.right) / 2));
            setNumber(ctx, e, "centerYMm", ptToMm((r.top + r.bottom) / 2));
            // The rectangle is reported as the host stores it, not normalised, so the size needs
            // `fabs` to stay positive when the edges are swapped.
            setNumber(ctx, e, "widthMm", ptToMm(std::fabs(r.right - r.left)));
            setNumber(ctx, e, "heightMm", ptToMm(std::fabs(r.top - r.bottom)));
            // Setting the property takes over the reference to `e`, which must not be freed
            // afterwards.
            JS_SetPropertyUint32(ctx, out, static_cast<std::uint32_t>(i), e);
        }
        // Entries sit at their artboard's index; an unreadable last one stays a hole.
        keepLength(ctx, out, count);
        return out;
    });
}

// A positive margin grows the artboard beyond the selection and a negative one shrinks it. All
// checks on the selection and the resulting rectangle come before the artboard list is fetched.
JSValue docFitArtboardToSelection(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        const double marginMm = argc >= 1 ? toFiniteOr(ctx, argv[0], 0) : 0;
        HostSuites* s = currentHostSuites();
        const auto* ab = artboardSuite(s);
        if (!ab) return throwInternalError(ctx, "Artboard suite unavailable");
        sdk::RealRect b{};
        if (!getSelectionBoundsPt(s, &b, nullptr))
            return throwJsError(ctx, "请先在画板中选中对象，再执行画板适配。");
        const double m = mmToPt(marginMm);
        // The margin is added to top and taken from bottom because y points up. A selection from 0
        // to 100 with a margin of 10 mm (28.35 pt) gives -28.35 to 128.35 on each axis.
        const sdk::RealRect rect{b.left - m, b.top + m, b.right + m, b.bottom - m};
        // A shrink to the middle or past it leaves no artboard: past it the rectangle is inside out,
        // which the host would take as an artboard around the selection. Refused with a word on
        // what to change, and the artboard stays as it was.
        if (!(rect.right > rect.left) || !(rect.top > rect.bottom))
            return throwJsError(ctx, "负边距过大：内缩后画板没有面积，请减小内缩的边距。");
        ArtboardList list(ab);
        if (!list.get()) return throwJsError(ctx, "获取画板列表失败");
        std::int32_t active = 0;
        // An unknown active artboard is an error here, while `docGetArtboards` tolerates it: there
        // would be nothing to resize.
        if (!ab->GetActive || ab->GetActive(list.get(), &active) != 0)
            return throwJsError(ctx, "更新画板尺寸失败");
        ArtboardProps props(ab);
        // The order matters. `read` loads the artboard's present properties so that its other
        // settings are kept, `SetPosition` changes that value, and `Update` writes it back to the
        // list. The chain stops at the first step that fails.
        if (!props.read(list.get(), active) || !ab->SetPosition || ab->SetPosition(props.get(), &rect) != 0 ||
            !ab->Update || ab->Update(list.get(), active, props.get()) != 0)
            return throwJsError(ctx, "更新画板尺寸失败");
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "artboardIndex", active);
        setNumber(ctx, out, "widthMm", ptToMm(std::fabs(rect.right - rect.left)));
        setNumber(ctx, out, "heightMm", ptToMm(std::fabs(rect.top - rect.bottom)));
        return out;
    });
}

// The arguments are width, height, name, left and top, with sizes and positions in millimetres. A
// missing or non-finite width or height becomes 210 or 297.
JSValue docAddArtboard(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        const double widthMm = argc >= 1 ? toFiniteOr(ctx, argv[0], 210) : 210;
        const double heightMm = argc >= 2 ? toFiniteOr(ctx, argv[1], 297) : 297;
        std::string name;
        // A name that cannot be converted to text is treated as not given, and the artboard is
        // made without one.
        if (argc >= 3 && isDefined(argv[2]) && !toStdString(ctx, argv[2], name)) name.clear();
        const auto* ab = artboardSuite(currentHostSuites());
        if (!ab) return throwInternalError(ctx, "Artboard suite unavailable");
        ArtboardList list(ab);
        if (!list.get()) return throwJsError(ctx, "获取画板列表失败");

        const double w = mmToPt(widthMm), h = mmToPt(heightMm);
        // A size of 0 or less would make the rectangle inside out, which the host turns round into
        // an artboard of another size in another place while the reply gave the size asked for.
        if (!(w > 0) || !(h > 0))
            return throwJsError(ctx, "画板的宽度和高度必须大于 0：请给出正的宽度和高度（毫米）。");
        // The place used when there is no artboard to line up with: the left edge at 0 and the
        // bottom edge at 0, since the bottom is computed as `top - h`.
        double left = 0, top = h;
        // Both coordinates must be given for a fixed place. With left alone it is ignored, and the
        // artboard goes to the right of the existing ones.
        if (argc >= 5 && !JS_IsUndefined(argv[3]) && !JS_IsUndefined(argv[4])) {
            left = mmToPt(toFiniteOr(ctx, argv[3], 0));
            top = mmToPt(toFiniteOr(ctx, argv[4], 0));
        } else {
            std::int32_t count = 0;
            if (!ab->GetCount || ab->GetCount(list.get(), &count) != 0) count = 0;
            bool found = false;
            double bestRight = 0, bestTop = 0;
            for (std::int32_t i = 0; i < count; ++i) {
                ArtboardProps props(ab);
                sdk::RealRect r{};
                if (!props.read(list.get(), i) || !props.position(r)) continue;
                // Normalised before comparing, so that `right` is truly the right edge even for an
                // artboard stored with its sides swapped.
                r = normalised(r);
                // `found` is needed beside the comparison: an artboard wholly left of the origin,
                // with its right edge at -50, would never beat the initial 0. On equal right edges
                // the first one keeps its place and gives the top.
                if (!found || r.right > bestRight) {
                    found = true;
                    bestRight = r.right;
                    bestTop = r.top;
                }
            }
            if (found) {
                // With the rightmost edge at 595.28 pt the new artboard starts at 651.97 pt, its
                // top level with that neighbour's.
                left = bestRight + 56.6929134; // 20 mm to the right
                top = bestTop;
            }
        }
        const sdk::RealRect rect{left, top, left + w, top - h};
        ArtboardProps props(ab);
        std::int32_t index = -1;
        // Position and name go into the properties before `AddNew`, which creates the artboard
        // from them.
        bool added = props.get() && ab->SetPosition && ab->SetPosition(props.get(), &rect) == 0;
        if (added && !name.empty()) {
            HostText text(name);
            // The result is not part of `added`: a name the host refuses does not stop the
            // artboard from being made.
            if (text && ab->SetName) ab->SetName(props.get(), text.get());
        }
        added = added && ab->AddNew && ab->AddNew(list.get(), props.get(), &index) == 0;
        if (!added) return throwJsError(ctx, "新建画板失败");
        JSValue out = JS_NewObject(ctx);
        setInt(ctx, out, "index", index);
        setNumber(ctx, out, "widthMm", widthMm);
        setNumber(ctx, out, "heightMm", heightMm);
        setString(ctx, out, "name", name);
        return out;
    });
}

} // namespace tesk::bridge

// doc.addText and doc.addAreaText: one live text frame with its style, layer, fill and height.
#include <cmath>

#include "doc/LayerSpotStyle.h"
#include "doc/text/TextNatives.h"
#include "doc/text/TextShared.h"

namespace tesk::bridge {

namespace {

// Builds one live text frame from script arguments and reports what came out. Both natives check
// the document and convert their arguments, then createTextFrame collects character and paragraph
// features from a copied frame and the options, picks the layer, makes a point or an area frame,
// inserts the text and applies the features. An area frame of automatic height is then fitted by
// resizing its container path and measuring again. The layer and colour snapshot is kept only just
// before the successful return, so an earlier exit leaves it unkept. Positions arrive in
// millimetres and are multiplied by k for the host, and the report divides by k again.
constexpr double k = kPtPerMm;

// The host's y axis points up, so callers pass `top - height` as `b`. False means a missing suite
// entry, a null path or a host error; some of the path may have been written by then.
bool setRectanglePath(const HostSuites* s, ArtHandle path, double l, double t, double r, double b) {
    const auto* p = pathSuite(s);
    if (!p || !path || !p->SetPathSegmentCount || !p->SetPathSegments || !p->SetPathClosed) return false;
    const sdk::RealPoint pts[4] = {{l, t}, {r, t}, {r, b}, {l, b}};
    sdk::PathSegment seg[4];
    // Anchor and both handles share one point, which makes every side straight.
    for (int i = 0; i < 4; ++i)
        seg[i] = {pts[i], pts[i], pts[i], true};
    return p->SetPathSegmentCount(path, 4) == 0 && p->SetPathSegments(path, 0, 4, seg) == 0 &&
           p->SetPathClosed(path, true) == 0;
}

// Halves move away from zero on both sides: -2.5 becomes -floor(3.0) = -3, where a plain floor(v +
// 0.5) would give -2.
double roundHalfAway(double v) {
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

// Writes the remembered "text/autoSizing" value back on every exit once it was switched on.
class AutoSizingRestore {
public:
    explicit AutoSizingRestore(const HostSuites* s) : pref_(preferenceSuite(s)) {}
    // changed_ is set only if the preference was read as off and the write succeeded, so a
    // preference that was already on is never turned off later.
    void switchOn() {
        if (!pref_ || !pref_->GetBooleanPreference || !pref_->PutBooleanPreference) return;
        bool on = false;
        if (pref_->GetBooleanPreference(nullptr, "text/autoSizing", &on) == 0 && !on &&
            pref_->PutBooleanPreference(nullptr, "text/autoSizing", true) == 0)
            changed_ = true;
    }
    // Writing a plain false is enough, because changed_ implies the old value was false and pref_
    // is not null. Clearing the flag makes the destructor's second call do nothing.
    void restore() {
        if (changed_) pref_->PutBooleanPreference(nullptr, "text/autoSizing", false);
        changed_ = false;
    }
    ~AutoSizingRestore() { restore(); }

private:
    const sdk::PreferenceSuite* pref_;
    bool changed_ = false;
};

// Lets one style setting fail without losing the frame: the rest of the callback is skipped, what
// it did before the throw stays, and the caller goes on. Only ate::Exception is swallowed.
template <class F> void guarded(F&& f) {
    try {
        f();
    } catch (const ate::Exception&) {
    }
}

} // namespace

// Returns the report object, or a thrown script error. `widthArg` counts only with `areaArg`;
// otherwise `widthMm` in the options decides between a point and an area frame.
JSValue createTextFrame(JSContext* ctx, const std::string& text, double xMm, double yMm, bool areaArg,
                        double widthArg, JSValueConst opts) {
    HostSuites* s = currentHostSuites();
    const auto* tf = textFrameSuite(s);
    const sdk::ArtSuite* art = artSuite(s);
    if (!tf || !art) return throwInternalError(ctx, "TextFrame / Art suite unavailable");
    // Declared before the snapshot below, so it is destroyed after it and the text engine is still
    // open while the snapshot ends.
    ate::TextEngineScope scope(s->basic());
    if (!scope.ok()) return throwJsError(ctx, "无法初始化 Illustrator ATE 文本引擎套件");
    // A frame the host refuses leaves nothing behind for a script that catches the error: neither
    // the spot colour made for its fill, nor the layer found or made for it, opened up, nor a frame
    // it could not fill. Taken before the options are read, since the fill makes its colour then.
    LayersAndColorsSnapshot layersAndColors(s);

    const double optWidth = getOptNumber(ctx, opts, "widthMm", 0);
    // addText with widthMm 50 turns into an area frame, while a negative width becomes 0 and stays
    // point text. A small positive width such as 0.05 also selects area text and is then refused
    // by the check below.
    double width = areaArg ? widthArg : std::max(optWidth, 0.0);
    const bool area = areaArg || width > 0;
    if (area) {
        if (!std::isfinite(width) || !(width > 0.1))
            return throwJsError(ctx, "区域文本框宽度 widthMm 必须大于 0.1 mm");
        if (!pathSuite(s)) return throwInternalError(ctx, "AIPathSuite unavailable for area text");
    }
    const std::string layer = getOptString(ctx, opts, "layer", "");
    const std::string orientation = toLowerAscii(getOptString(ctx, opts, "orientation", "horizontal"));
    const bool vertical = orientation == "vertical" || orientation == "v";
    const bool select = getOptBool(ctx, opts, "select", false);

    ate::CharFeatures chars;
    ate::ParaFeatures paras;
    // parasSet records that there is something to apply; without it the new frame's paragraph
    // features are left untouched. autoLeading and leading only serve the height estimate further
    // down.
    bool parasSet = false, copied = false, autoLeading = true;
    double size = 12, leading = 0;
    try {
        chars = ate::CharFeatures::create();
        if (ate::slots().paras) paras = ate::ParaFeatures::create();
    } catch (const ate::Exception&) {
        return throwJsError(ctx, "无法初始化 Illustrator ATE 文本引擎套件");
    }

    if (hasDefinedProp(ctx, opts, "copyStyleFromId")) {
        JSValue v = getPropOrUndefined(ctx, opts, "copyStyleFromId");
        std::int32_t id = 0;
        const bool ok = toInt32(ctx, v, id);
        JS_FreeValue(ctx, v);
        // An id that does not convert, is 0 or is not a text frame skips the copy without an
        // error, and the defaults below take over.
        ArtHandle src = ok && id ? idToArt(id) : nullptr;
        if (src && artTypeOr(s, src, 0) == sdk::art_type::text_frame) {
            FrameTextStyle st;
            if (readFrameTextStyle(s, src, st)) {
                copied = true;
                chars = std::move(st.chars);
                if (st.parasRead) {
                    paras = std::move(st.paras);
                    parasSet = true;
                }
                guarded([&] {
                    const auto fs = chars.fontSize();
                    if (fs.assigned && std::isfinite(fs.value) && fs.value > 0) {
                        // The source's vertical scale is folded into the size, so 10 pt text in a
                        // frame scaled by 1.5 is copied as 15 pt. Scales within 0.001 of 1 leave
                        // the copied feature as it was read.
                        size = std::clamp(fs.value * st.sy, 1.0, 1296.0);
                        if (std::fabs(st.sy - 1) > 0.001) chars.setFontSize(size);
                    }
                    const auto al = chars.autoLeading();
                    autoLeading = al.assigned ? al.value : true;
                    const auto ld = chars.leading();
                    if (ld.assigned && !autoLeading && std::isfinite(ld.value) && ld.value > 0) {
                        leading = ld.value * st.sy;
                        if (std::fabs(st.sy - 1) > 0.001) chars.setLeading(leading);
                    }
                    // The size already carries the vertical scale, so only the ratio is left for
                    // the horizontal one: sx 3 and sy 2 with a base of 1 give 1.5.
                    if (std::fabs(st.sx - st.sy) / std::max(0.0001, st.sy) > 0.001) {
                        const auto hs = chars.horizontalScale();
                        const double base =
                            hs.assigned && std::isfinite(hs.value) && hs.value > 0 ? hs.value : 1;
                        chars.setHorizontalScale(std::clamp(base * st.sx / st.sy, 0.01, 10.0));
                    }
                });
            }
        }
    }
    // An explicit size wins over a copied one and is clamped, so 5000 becomes 1296. With neither,
    // 12 pt is written outright.
    if (hasDefinedProp(ctx, opts, "fontSizePt")) {
        size = std::clamp(getOptNumber(ctx, opts, "fontSizePt", 12), 1.0, 1296.0);
        guarded([&] { chars.setFontSize(size); });
    } else if (!copied) {
        size = 12;
        guarded([&] { chars.setFontSize(size); });
    }
    const std::string fontName = getOptString(ctx, opts, "fontName", "");
    if (!fontName.empty() && fontSuite(s) && ate::slots().font) {
        // A name that resolves to no font is no error; the copied or default font stays.
        if (sdk::FontKey key = resolveFontByName(s, fontName)) {
            guarded([&] {
                ate::Font f;
                const auto* fs = fontSuite(s);
                if (fs->FontKeyToATEFont && fs->FontKeyToATEFont(key, f.out()) == 0 && f) chars.setFont(f);
            });
        }
    }
    // An estimate for fitting the height only, never written to the text: 10 pt gives 12.
    if (autoLeading || !(leading > 0)) leading = size * 1.2;
    double fitLeading = leading;
    if (hasDefinedProp(ctx, opts, "leadingPt")) {
        const double v = getOptNumber(ctx, opts, "leadingPt", 0);
        if (v > 0) {
            guarded([&] {
                // Automatic leading goes off together with the fixed value being set. When
                // leadingPt is present the autoLeading option is not looked at, even if leadingPt
                // is 0 or negative.
                chars.setAutoLeading(false);
                chars.setLeading(std::clamp(v, 0.5, 5000.0));
            });
            fitLeading = v;
        }
    } else if (hasDefinedProp(ctx, opts, "autoLeading")) {
        guarded([&] { chars.setAutoLeading(getOptBool(ctx, opts, "autoLeading", true)); });
    }
    if (hasDefinedProp(ctx, opts, "tracking")) {
        // Rounded before the clamp, since the feature takes an integer: 12.5 becomes 13 and -12.5
        // becomes -13.
        const double t = roundHalfAway(getOptNumber(ctx, opts, "tracking", 0));
        guarded([&] { chars.setTracking(static_cast<std::int32_t>(std::clamp(t, -1000.0, 10000.0))); });
    }
    if (hasDefinedProp(ctx, opts, "alignment") && ate::slots().paras) {
        std::int32_t j = 0;
        if (alignmentFromName(getOptString(ctx, opts, "alignment", ""), j)) {
            guarded([&] {
                if (!paras) paras = ate::ParaFeatures::create();
                paras.setJustification(j);
                parasSet = true;
            });
        }
    }
    sdk::Color fillColor{};
    const bool haveFill = readTextFillPaint(ctx, s, opts, fillColor);
    // Stays false if the text engine's paint could not be made or set; the fill is then written
    // through the frame's path style after the text is in.
    bool fillApplied = false;
    if (haveFill && atePaintSuite(s) && ate::slots().paint) {
        guarded([&] {
            ate::Paint p;
            const auto* ap = atePaintSuite(s);
            if (ap->CreateATEApplicationPaint && ap->CreateATEApplicationPaint(&fillColor, p.out()) == 0 &&
                p) {
                chars.setFillColor(p);
                chars.setFill(true);
                fillApplied = true;
            }
        });
    }

    // Layer.
    std::int16_t order = sdk::paint_order::above_all;
    // Without a layer name, or if the layer or its group cannot be had, the null reference with
    // above_all stays in force. A named layer switches both values together.
    ArtHandle ref = nullptr;
    if (!layer.empty() && layerSuite(s)) {
        if (sdk::LayerHandle l = findOrCreateLayer(s, layer, true)) {
            if (ArtHandle g = layerGroupOf(s, l)) {
                ref = g;
                order = sdk::paint_order::inside_on_top;
            }
        }
    }

    const bool fixed = hasDefinedProp(ctx, opts, "heightMm") && getOptNumber(ctx, opts, "heightMm", 0) > 0.1;
    // An explicit autoHeight wins over heightMm. With heightMm 30 alone the frame keeps 30 mm;
    // with autoHeight true as well, 30 mm is only the starting height.
    const bool autoHeight =
        area &&
        (hasDefinedProp(ctx, opts, "autoHeight") ? getOptBool(ctx, opts, "autoHeight", !fixed) : !fixed);
    ArtHandle frame = nullptr;
    double left = xMm * k, top = yMm * k, right = (xMm + width) * k, h0 = 0;
    if (area) {
        // The starting height without heightMm is two font sizes but at least 24 pt: 12 pt text
        // starts at 24, 40 pt text at 80.
        h0 = fixed ? getOptNumber(ctx, opts, "heightMm", 20) * k : std::max(24.0, 2 * size);
        // The preference is on only while the frame is being made. The error returns in this block
        // rely on the destructor to put it back.
        AutoSizingRestore autosize(s);
        if (autoHeight) autosize.switchOn();
        // The container is made where the frame goes, so a named layer takes it even while the
        // current layer is locked; without a layer both go above all, into the current layer.
        ArtHandle path = nullptr;
        if (!art->NewArt || art->NewArt(sdk::art_type::path, order, ref, &path) != 0 || !path)
            return throwJsError(ctx, "创建区域文本框容器路径失败");
        if (!setRectanglePath(s, path, left, top, right, top - h0)) {
            // Until the text frame exists the path is a separate object, so each failure from here
            // on has to dispose it by hand.
            if (art->DisposeArt) art->DisposeArt(path);
            return throwJsError(ctx, "初始化区域文本框矩形路径失败");
        }
        if (const auto* ps = styleSuite(s); ps && ps->SetPathStyle) {
            // The zeroed style has fillPaint false, so the container does not paint a fill behind
            // the text.
            sdk::PathStyle zero{};
            ps->SetPathStyle(path, &zero);
        }
        if (!tf->NewInPathText ||
            tf->NewInPathText(order, ref, vertical ? 1 : 0, path, nullptr, false, &frame) != 0 || !frame) {
            if (art->DisposeArt) art->DisposeArt(path);
            return throwJsError(ctx, "创建区域文本框失败");
        }
        autosize.restore();
    } else {
        if (!tf->NewPointText ||
            tf->NewPointText(order, ref, vertical ? 1 : 0, {xMm * k, yMm * k}, &frame) != 0 || !frame)
            return throwJsError(ctx, "创建点文字对象失败");
    }

    // For failures after the frame exists: it is disposed first, so the script gets an error and
    // no half-filled frame.
    const auto refused = [&](const char* text) {
        if (art->DisposeArt) art->DisposeArt(frame);
        return throwJsError(ctx, text);
    };
    ate::TextRange range = frameTextRange(s, frame);
    if (!range) return refused("无法获取文本对象 ATE Range");
    try {
        const std::u16string units = utf8ToAteText(text);
        // The count is in UTF-16 units, not characters. Empty text inserts nothing and leaves an
        // empty frame.
        if (!units.empty()) range.insertBefore(units.data(), static_cast<std::int32_t>(units.size()));
        // The range is fetched again from the story after the insertion so that it covers the new
        // text, and the features then reach all of it.
        ate::TextRange whole = range.story().range();
        whole.setLocalCharFeatures(chars);
        if (parasSet && ate::slots().paras && paras) whole.setLocalParaFeatures(paras);
    } catch (const ate::Exception&) {
        return refused("写入 ATE 文本内容或样式时发生异常");
    }
    // Reads the whole style first and changes just the fill, so the other style settings are
    // written back as they were.
    if (haveFill && !fillApplied && styleSuite(s)) {
        sdk::PathStyle st;
        if (readPathStyle(s, frame, st)) {
            st.fillPaint = true;
            st.fill.color = fillColor;
            st.fill.overprint = false;
            writePathStyle(s, frame, st);
        }
    }

    if (area && autoHeight) {
        ArtHandle container = nullptr;
        auto setHeight = [&](double hh) { setRectanglePath(s, container, left, top, right, top - hh); };
        TextFrameMeasure m = measureTextFrame(s, frame);
        sdk::RealRect b{};
        const bool haveBounds = rawBounds(s, frame, b);
        // True when the host has already fitted the frame: all text shows and the height has moved
        // more than 0.5 pt from h0. With h0 24, a height of 40 is accepted, while 24.3 still goes
        // through the fitting below.
        const bool sized =
            m.shownChars >= m.totalChars && haveBounds && std::fabs(std::fabs(b.top - b.bottom) - h0) > 0.5;
        // setHeight captures `container` by reference, so this call has to fill it before the
        // first resize.
        if (!sized && tf->GetPathObject && tf->GetPathObject(frame, &container) == 0 && container) {
            if (m.totalChars <= 0) {
                // Empty text offers nothing to measure, so the box gets room for about one line: a
                // leading of 14.4 gives 17.28 pt.
                setHeight(std::max(12.0, fitLeading * 1.2));
            } else {
                // Upper bound of the search, doubled until all text shows. From 1600 it goes 3200,
                // 6400, 12800, 25600 and stops there, because 25600 is no longer below 14000.
                double hi = std::max({1600.0, fitLeading * 100, h0});
                setHeight(hi);
                TextFrameMeasure M = measureTextFrame(s, frame);
                for (int doublings = 0; M.shownChars < M.totalChars && hi < 14000 && doublings < 6;
                     ++doublings) {
                    hi *= 2;
                    setHeight(hi);
                    M = measureTextFrame(s, frame);
                }
                double lo = std::max(size * 0.2, 1.0);
                setHeight(lo);
                const TextFrameMeasure L = measureTextFrame(s, frame);
                // Halving needs a low height that hides text and a high one that shows it all, and
                // each step keeps that true. From 1600 the gap falls below 0.25 pt after about 13
                // steps.
                if (L.shownChars < M.totalChars && M.shownChars >= M.totalChars) {
                    for (int i = 0; i < 16 && hi - lo >= 0.25; ++i) {
                        const double mid = (hi + lo) / 2;
                        setHeight(mid);
                        if (measureTextFrame(s, frame).shownChars >= M.totalChars)
                            hi = mid;
                        else
                            lo = mid;
                    }
                    // The container may still stand at the last height tried, which can be too
                    // low, so the height known to fit is set again. The margin is 1.8 pt for 12 pt
                    // text.
                    setHeight(hi + std::max(size * 0.15, 1.5));
                } else {
                    // Reached when even the low height shows everything or the high one still
                    // hides text. The height comes from the line count: 3 lines at 14.4 with 12 pt
                    // text give 43.2 + 4.8 = 48 pt.
                    setHeight(std::max(M.lineCount, 1) * fitLeading + size * 0.4);
                }
            }
        }
    }
    if (select) {
        // The old selection is cleared first, so the new frame does not just join it.
        if (const auto* m = matchingSuite(s); m && m->DeselectAll) m->DeselectAll();
        setAttr(s, frame, sdk::art_attr::selected, true);
    }

    // Report.
    JSValue out = JS_NewObject(ctx);
    setInt(ctx, out, "id", static_cast<std::uint32_t>(artToId(frame)));
    setString(ctx, out, "kind", area ? "area" : "point");
    setString(ctx, out, "text", text);
    setNumber(ctx, out, "xMm", xMm);
    setNumber(ctx, out, "yMm", yMm);
    sdk::RealRect b{};
    // Measured after the fitting, so lineCount and overflow describe the final container.
    const TextFrameMeasure m = measureTextFrame(s, frame);
    if (rawBounds(s, frame, b)) {
        setNumber(ctx, out, "leftMm", b.left / k);
        setNumber(ctx, out, "topMm", b.top / k);
        setNumber(ctx, out, "rightMm", b.right / k);
        setNumber(ctx, out, "bottomMm", b.bottom / k);
        setNumber(ctx, out, "widthMm", std::fabs(b.right - b.left) / k);
        setNumber(ctx, out, "heightMm", std::fabs(b.top - b.bottom) / k);
    } else {
        // With no bounds to read, the report falls back to the requested position and width, with
        // a height of 0.
        setNumber(ctx, out, "leftMm", xMm);
        setNumber(ctx, out, "topMm", yMm);
        setNumber(ctx, out, "rightMm", xMm + (area ? width : 0));
        setNumber(ctx, out, "bottomMm", yMm);
        setNumber(ctx, out, "widthMm", area ? width : 0);
        setNumber(ctx, out, "heightMm", 0);
    }
    std::string fName, fDisplay;
    // The size is read back from the frame and scaled as displayed; the requested size stands in
    // if that fails.
    double reported = size;
    FrameTextStyle st;
    if (readFrameTextStyle(s, frame, st)) {
        readFontNames(s, st.chars, fName, fDisplay);
        guarded([&] {
            const auto fs = st.chars.fontSize();
            if (fs.assigned && std::isfinite(fs.value) && fs.value > 0) reported = fs.value * st.sy;
        });
    }
    setString(ctx, out, "fontName", fName);
    setString(ctx, out, "fontDisplayName", fDisplay);
    setNumber(ctx, out, "fontSizePt", reported);
    setInt(ctx, out, "lineCount", std::min(m.lineCount, 10000));
    setBool(ctx, out, "overflow", m.shownChars < m.totalChars);
    setBool(ctx, out, "autoHeight", autoHeight);
    // Last step before the return: an exit before this point leaves the snapshot free to undo the
    // layer and colour changes.
    layersAndColors.keep();
    return out;
}

// Text that does not convert becomes an empty string, and a fourth argument that is not an object
// counts as no options. The frame can still become area text through widthMm.
JSValue docAddText(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 3) return throwTypeError(ctx, "addText(text, xMm, yMm, opts?) requires text, xMm, yMm");
        std::string text;
        if (!toStdString(ctx, argv[0], text)) text.clear();
        double x = 0, y = 0;
        toNumber(ctx, argv[1], x);
        toNumber(ctx, argv[2], y);
        const JSValueConst opts = argc >= 4 && JS_IsObject(argv[3]) ? argv[3] : JS_UNDEFINED;
        return createTextFrame(ctx, text, x, y, false, 0, opts);
    });
}

// The width comes from the fourth argument; a widthMm in the options is read but has no effect
// here.
JSValue docAddAreaText(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 4)
            return throwTypeError(
                ctx, "addAreaText(text, xMm, yMm, widthMm, opts?) requires text, xMm, yMm, widthMm");
        std::string text;
        if (!toStdString(ctx, argv[0], text)) text.clear();
        double x = 0, y = 0, w = 0;
        toNumber(ctx, argv[1], x);
        toNumber(ctx, argv[2], y);
        toNumber(ctx, argv[3], w);
        const JSValueConst opts = argc >= 5 && JS_IsObject(argv[4]) ? argv[4] : JS_UNDEFINED;
        return createTextFrame(ctx, text, x, y, true, w, opts);
    });
}

} // namespace tesk::bridge

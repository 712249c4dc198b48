// doc.manageArtboards: switching, editing, deleting, creating and laying out artboards.
#include <algorithm>
#include <cmath>
#include <functional>

#include "doc/DocApiFrame.h"
#include "doc/items/ItemNatives.h"
#include "doc/items/ItemShared.h"
#include "doc/text/TextShared.h"

namespace tesk::bridge {

namespace {

// The document's artboard list for the length of one call.
class ArtboardList {
public:
    // Failure is not thrown: the handle stays null, and the caller has to test the object before
    // using it.
    explicit ArtboardList(const sdk::ArtboardSuite* ab) : ab_(ab) {
        if (ab_->GetArtboardList && ab_->GetArtboardList(&list_) != 0) list_ = nullptr;
    }
    ~ArtboardList() { release(); }
    ArtboardList(const ArtboardList&) = delete;
    ArtboardList& operator=(const ArtboardList&) = delete;

    explicit operator bool() const { return list_ != nullptr; }
    sdk::ArtboardListHandle get() const { return list_; }
    // Stays 0 when the host has no count entry, which makes every index out of range for the
    // callers.
    std::int32_t count() const {
        std::int32_t n = 0;
        if (ab_->GetCount) ab_->GetCount(list_, &n);
        return n;
    }
    // Clearing the handle makes a second call harmless, so an action can release early and the
    // destructor then does nothing. get() returns null afterwards, so the list must not be used
    // past this point.
    void release() {
        if (list_ && ab_->ReleaseArtboardList) ab_->ReleaseArtboardList(list_);
        list_ = nullptr;
    }

private:
    const sdk::ArtboardSuite* ab_;
    sdk::ArtboardListHandle list_ = nullptr;
};

// A properties value of the host, disposed with the scope.
class Properties {
public:
    // A failed allocation leaves the handle null; the members below then do nothing or return
    // false.
    explicit Properties(const sdk::ArtboardSuite* ab) : ab_(ab) {
        if (!ab_->NewProperties || ab_->NewProperties(&props_) != 0) props_ = nullptr;
    }
    ~Properties() {
        if (props_ && ab_->DisposeProperties) ab_->DisposeProperties(props_);
    }
    Properties(const Properties&) = delete;
    Properties& operator=(const Properties&) = delete;
    // Needed because arrangeGrid keeps these objects in a vector. The source is set to null so
    // that the host's value is disposed once, by the new owner.
    Properties(Properties&& o) noexcept : ab_(o.ab_), props_(o.props_) { o.props_ = nullptr; }

    explicit operator bool() const { return props_ != nullptr; }
    sdk::ArtboardPropertiesHandle get() const { return props_; }
    // Fills the held value from one artboard. It has to succeed before rect() says anything about
    // that artboard.
    bool read(sdk::ArtboardListHandle list, std::int32_t index) {
        return props_ && ab_->GetArtboardProperties && ab_->GetArtboardProperties(list, index, props_) == 0;
    }
    bool rect(sdk::RealRect& r) const {
        return props_ && ab_->GetPosition && ab_->GetPosition(props_, &r) == 0;
    }
    // Changes only the held value; the document follows when that value is passed to the suite's
    // Update or AddNew.
    void setRect(const sdk::RealRect& r) {
        if (props_ && ab_->SetPosition) ab_->SetPosition(props_, &r);
    }
    void setName(const std::string& utf8) {
        HostText name(utf8);
        if (props_ && ab_->SetName && name) ab_->SetName(props_, name.get());
    }

private:
    const sdk::ArtboardSuite* ab_;
    sdk::ArtboardPropertiesHandle props_ = nullptr;
};

// `index` of setactive and update: ToInt32 when defined, else 0.
std::int32_t readIndex(JSContext* ctx, JSValueConst opts) {
    // Without an options object the answer is 0, so setActive without options activates the first
    // artboard.
    if (!JS_IsObject(opts)) return 0;
    JSValue v = getPropOrUndefined(ctx, opts, "index");
    std::int32_t index = 0;
    if (isDefined(v) && !toInt32(ctx, v, index)) index = 0;
    JS_FreeValue(ctx, v);
    return index;
}

JSValue setActive(JSContext* ctx, const sdk::ArtboardSuite* ab, ArtboardList& list, JSValueConst opts) {
    const std::int32_t index = readIndex(ctx, opts);
    if (index < 0 || index >= list.count()) {
        // The list is given back before the script error is made; later returns in these actions
        // do the same or leave it to the destructor.
        list.release();
        return throwJsError(ctx, "画板索引越界");
    }
    const sdk::Err e = ab->SetActive ? ab->SetActive(list.get(), index) : sdk::err::suite_not_found;
    list.release();
    if (e != 0) return throwJsError(ctx, "切换活动画板失败");
    JSValue out = JS_NewObject(ctx);
    setInt(ctx, out, "activeIndex", index);
    return out;
}

// Reads the artboard's present properties, overlays the fields the script defined and writes the
// whole value back, so that omitted fields keep their values.
JSValue update(JSContext* ctx, const sdk::ArtboardSuite* ab, ArtboardList& list, JSValueConst opts) {
    const std::int32_t index = readIndex(ctx, opts);
    if (index < 0 || index >= list.count()) {
        list.release();
        return throwJsError(ctx, "画板索引越界");
    }
    Properties props(ab);
    sdk::RealRect r{};
    if (!props.read(list.get(), index) || !props.rect(r)) {
        list.release();
        return throwJsError(ctx, "读取画板属性失败");
    }
    double left = r.left, top = r.top;
    // Size is held apart from position, so giving only leftMm or topMm moves the artboard without
    // resizing it, and giving only a size keeps the top left corner fixed.
    double width = std::fabs(r.right - r.left), height = std::fabs(r.top - r.bottom);
    if (hasDefinedProp(ctx, opts, "leftMm")) left = mmToPt(getOptNumber(ctx, opts, "leftMm", ptToMm(left)));
    if (hasDefinedProp(ctx, opts, "topMm")) top = mmToPt(getOptNumber(ctx, opts, "topMm", ptToMm(top)));
    if (hasDefinedProp(ctx, opts, "widthMm")) {
        const double w = mmToPt(getOptNumber(ctx, opts, "widthMm", 100));
        // A width of zero or less would give an artboard without area, so anything up to 1 pt
        // (about 0.35 mm) becomes 1 pt. The height gets the same floor.
        width = w <= 1.0 ? 1.0 : w;
    }
    if (hasDefinedProp(ctx, opts, "heightMm")) {
        const double h = mmToPt(getOptNumber(ctx, opts, "heightMm", 100));
        height = h <= 1.0 ? 1.0 : h;
    }
    // The vertical axis grows upwards, so the bottom edge is top minus height: top 200 and height
    // 50 put it at 150.
    props.setRect({left, top, left + width, top - height});
    if (hasDefinedProp(ctx, opts, "name")) props.setName(getOptString(ctx, opts, "name", ""));
    const sdk::Err e = ab->Update ? ab->Update(list.get(), index, props.get()) : sdk::err::suite_not_found;
    list.release();
    if (e != 0) return throwJsError(ctx, "更新画板失败");
    JSValue out = JS_NewObject(ctx);
    setInt(ctx, out, "index", index);
    // The size computed above, after the 1 pt floor, and not one read back from the host.
    setNumber(ctx, out, "widthMm", ptToMm(width));
    setNumber(ctx, out, "heightMm", ptToMm(height));
    return out;
}

// Takes `indices` when it is an array and otherwise a single `index`. The reply counts the
// deletions the host accepted, which can be fewer than were asked for.
JSValue remove(JSContext* ctx, const sdk::ArtboardSuite* ab, ArtboardList& list, JSValueConst opts) {
    std::vector<std::int32_t> indices;
    JSValue arr = JS_IsObject(opts) ? getPropOrUndefined(ctx, opts, "indices") : JS_UNDEFINED;
    if (JS_IsArray(arr)) {
        // A sparse array can announce 2^31 elements; at most as many as there are artboards can
        // be deleted, but every element is still read in order, so the deadline bounds the walk.
        const std::int32_t n = arrayLength(ctx, arr);
        for (std::int32_t i = 0; i < n; ++i) {
            if (scriptDeadlinePassed(ctx)) {
                JS_FreeValue(ctx, arr);
                return JS_EXCEPTION;
            }
            JSValue v = getIndexOrUndefined(ctx, arr, static_cast<std::uint32_t>(i));
            std::int32_t k = 0;
            const bool ok = toInt32(ctx, v, k);
            JS_FreeValue(ctx, v);
            if (ok && k >= 0) indices.push_back(k);
        }
    } else if (hasDefinedProp(ctx, opts, "index")) {
        indices.push_back(getOptInt(ctx, opts, "index", -1));
    }
    JS_FreeValue(ctx, arr);
    // Deleting from the highest index down keeps the remaining ones valid: for [1, 3, 1] the order
    // is 3, then 1. Going upwards, removing 1 would shift artboard 3 to index 2.
    std::sort(indices.begin(), indices.end(), std::greater<>());
    // unique drops only neighbouring repeats, so it relies on the sort. A repeat left in would
    // delete whichever artboard had moved into the freed index.
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    std::int32_t deleted = 0;
    for (std::int32_t index : indices) {
        // Counted again on every pass because each deletion shortens the list. The last artboard
        // is kept: with three artboards and [0, 1, 2], indices 2 and 1 go and the loop stops.
        const std::int32_t n = list.count();
        if (n < 2) break;
        if (index >= n) continue;
        if (ab->Delete && ab->Delete(list.get(), index) == 0) ++deleted;
    }
    list.release();
    JSValue out = JS_NewObject(ctx);
    setInt(ctx, out, "deletedCount", deleted);
    return out;
}

// Makes one artboard round each selected object, widened by the margin on all four sides; a
// negative margin shrinks it.
JSValue createFromSelection(JSContext* ctx, const HostSuites* s, const sdk::ArtboardSuite* ab,
                            ArtboardList& list, JSValueConst opts) {
    const double margin = mmToPt(getOptNumber(ctx, opts, "marginMm", 0));
    const std::string prefix = getOptString(ctx, opts, "prefix", "Artboard ");
    const ArtList selected = getSelectedArt(*s);
    std::int32_t created = 0;
    for (std::size_t i = 0; i < selected.size(); ++i) {
        sdk::RealRect b{};
        // An object without bounds is passed over, but the numbering follows the selection: if the
        // second of three is skipped, the names end in 1 and 3.
        if (!getClipAwareBounds(*s, selected[i], &b, 0)) continue;
        const sdk::RealRect rect{b.left - margin, b.top + margin, b.right + margin, b.bottom - margin};
        // A shrink past an object's middle turns the rectangle inside out, which the host would
        // take as a large artboard round the object: refused, and the run leaves no artboard.
        if (margin < 0 && (!(rect.right > rect.left) || !(rect.top > rect.bottom)))
            return throwJsError(ctx, "负边距过大：内缩后画板没有面积，请减小内缩的边距。");
        Properties props(ab);
        if (!props) continue;
        props.setRect(rect);
        props.setName(prefix + std::to_string(i + 1));
        std::int32_t index = -1;
        // A refused artboard (the document is full, or the rectangle too large) fails the run, so
        // the designer is not told the work is done while objects were left without one.
        if (!ab->AddNew || ab->AddNew(list.get(), props.get(), &index) != 0)
            return throwJsError(ctx, "第 " + std::to_string(i + 1) +
                                         " 个选中对象的画板新建失败：一个文档最多 1000 个画板，每边最长 5779 "
                                         "mm。请减少选中对象或减小边距后重试。");
        ++created;
    }
    list.release();
    JSValue out = JS_NewObject(ctx);
    setInt(ctx, out, "createdCount", created);
    return out;
}

// Lays the artboards out in list order, row by row from the left, keeping each one's size. Rows go
// downwards, so y falls.
JSValue arrangeGrid(JSContext* ctx, const sdk::ArtboardSuite* ab, ArtboardList& list, JSValueConst opts) {
    const std::int32_t cols = std::max(1, getOptInt(ctx, opts, "cols", 4));
    const double gapX = mmToPt(getOptNumber(ctx, opts, "gapXmm", 20));
    const double gapY = mmToPt(getOptNumber(ctx, opts, "gapYmm", 20));
    struct Entry {
        std::int32_t index;
        Properties props;
        double width, height;
    };
    // Every size is read before the first artboard is moved. Artboards whose properties cannot be
    // read are left where they are and take no cell in the grid.
    std::vector<Entry> entries;
    const std::int32_t count = list.count();
    for (std::int32_t i = 0; i < count; ++i) {
        Properties props(ab);
        sdk::RealRect r{};
        if (!props.read(list.get(), i) || !props.rect(r)) continue;
        entries.push_back({i, std::move(props), std::fabs(r.right - r.left), std::fabs(r.top - r.bottom)});
    }
    std::int32_t arranged = 0;
    // y is the top edge of the current row. Starting at the first artboard's height puts its lower
    // left corner at the origin.
    double x = 0, y = entries.empty() ? 0 : entries.front().height, rowHeight = 0;
    std::int32_t col = 0;
    for (Entry& e : entries) {
        e.props.setRect({x, y, x + e.width, y - e.height});
        if (ab->Update && ab->Update(list.get(), e.index, e.props.get()) == 0) ++arranged;
        // The tallest artboard of a row decides where the next row starts, so artboards of unequal
        // height do not overlap the row below.
        rowHeight = std::max(rowHeight, e.height);
        x += gapX + e.width;
        if (++col == cols) {
            col = 0;
            x = 0;
            // With two columns, a 20 pt gap and heights 50 and 70 in the first row, y goes from 50
            // to 50 - (20 + 70) = -40, the top of the next row.
            y -= gapY + rowHeight;
            rowHeight = 0;
        }
    }
    list.release();
    JSValue out = JS_NewObject(ctx);
    setInt(ctx, out, "arrangedCount", arranged);
    return out;
}

} // namespace

// Opens the artboard list once and hands it to the chosen action, which releases it when its host
// calls are done; the destructor covers the remaining exits.
JSValue docManageArtboards(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1) return throwTypeError(ctx, "manageArtboards(action, opts?) requires action string");
        HostSuites* s = currentHostSuites();
        const auto* ab = artboardSuite(s);
        if (!ab) return throwInternalError(ctx, "Artboard suite unavailable");
        std::string action;
        // An action that cannot be read as text becomes empty, matches none of the names and ends
        // in the error at the bottom.
        if (!toStdString(ctx, argv[0], action)) action.clear();
        action = toLowerAscii(action);
        // Anything but an object is treated as absent, so each action falls back to its defaults.
        const JSValueConst opts = argc >= 2 && JS_IsObject(argv[1]) ? argv[1] : JS_UNDEFINED;
        ArtboardList list(ab);
        if (!list) return throwJsError(ctx, "获取画板列表失败");
        if (action == "setactive") return setActive(ctx, ab, list, opts);
        if (action == "update") return update(ctx, ab, list, opts);
        if (action == "delete") return remove(ctx, ab, list, opts);
        if (action == "createfromselection") return createFromSelection(ctx, s, ab, list, opts);
        if (action == "arrangegrid") return arrangeGrid(ctx, ab, list, opts);
        list.release();
        return throwJsError(
            ctx,
            "不支持的 manageArtboards 动作，可选: setActive|update|delete|createFromSelection|arrangeGrid");
    });
}

} // namespace tesk::bridge

// doc.exportItems: chosen items, not whole artboards, into a folder, each in a file of its own or
// all in one, with everything else hidden while a file is written.
#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>

#include "doc/DocApiFrame.h"
#include "doc/StructureApi.h"
#include "doc/TemporaryEdits.h"
#include "doc/items/ExportCommon.h"
#include "doc/items/ItemNatives.h"
#include "doc/items/ItemShared.h"
#include "doc/text/TextShared.h"
#include "platform/Platform.h"

namespace tesk::bridge {

namespace {

// This name is a label for the artboard while it exists; writeVectorFile removes the artboard by
// the index AddNew returned, not by looking the name up.
constexpr const char* kTempArtboardName = "__tesk_export_tmp";

// Hides everything that is neither one of the items nor a container of one; the end shows and
// re-locks what it changed, in reverse order.
class IsolationScope {
public:
    // Works in two passes. The first climbs from each item and records its parent groups and its
    // layers; the second walks the top-level layers, hides those that hold no item in one step,
    // and goes inside the others with hideAround. If the art or layer suite is missing nothing is
    // hidden, and restore() then finds empty lists.
    IsolationScope(const HostSuites* s, const ArtList& items) : s_(s) {
        const auto* art = artSuite(s);
        const auto* layers = layerSuite(s);
        if (!art || !layers) return;
        // hideAround skips a kept item without going into it, so a chosen group stays visible with
        // its whole content.
        keep_.insert(items.begin(), items.end());
        std::unordered_set<sdk::LayerHandle> itemLayers;
        for (ArtHandle a : items) {
            ArtHandle p = a;
            for (int depth = 0; depth < kMaxAncestorWalk; ++depth) {
                ArtHandle parent = nullptr;
                if (!art->GetArtParent || art->GetArtParent(p, &parent) != 0 || !parent) break;
                // The climb starts at the parent, so an item lands in this set only when it also
                // encloses another chosen item. hideAround tests keep_ first, so such a group
                // stays whole.
                containers_.insert(parent);
                p = parent;
            }
            sdk::LayerHandle layer = nullptr;
            if (!art->GetLayerOfArt || art->GetLayerOfArt(a, &layer) != 0) layer = nullptr;
            // An item on a sublayer keeps the top-level layers above it too: only top-level
            // layers are walked, and hiding one whole would hide the item with it.
            for (int depth = 0; layer && depth < kMaxAncestorWalk; ++depth) {
                itemLayers.insert(layer);
                sdk::LayerHandle parent = nullptr;
                // A failed query ends the climb here; a null parent, above a top-level layer, ends
                // it through the loop condition.
                if (!layers->GetLayerParent || layers->GetLayerParent(layer, &parent) != 0) break;
                layer = parent;
            }
        }
        std::int32_t count = 0;
        // If the layers cannot be counted the loop below does not run, and the file is written
        // with everything still showing.
        if (!layers->CountLayers || layers->CountLayers(&count) != 0) count = 0;
        for (std::int32_t i = 0; i < count; ++i) {
            sdk::LayerHandle layer = nullptr;
            if (!layers->GetNthLayer || layers->GetNthLayer(i, &layer) != 0 || !layer) continue;
            bool visible = true;
            if (layers->GetLayerVisible && layers->GetLayerVisible(layer, &visible) != 0) visible = true;
            // A layer that is already hidden is left out of hiddenLayers_; otherwise restore()
            // would show a layer the user had switched off.
            if (!visible) continue;
            if (itemLayers.count(layer)) {
                if (ArtHandle group = layerGroupOf(s, layer)) hideAround(group, 0);
            } else if (layers->SetLayerVisible && layers->SetLayerVisible(layer, false) == 0) {
                // A layer is recorded after the host has accepted the change, so restore() touches
                // nothing that was not changed here.
                hiddenLayers_.push_back(layer);
            }
        }
    }
    ~IsolationScope() { restore(); }
    IsolationScope(const IsolationScope&) = delete;
    IsolationScope& operator=(const IsolationScope&) = delete;

    // Both lists are emptied at the end, so the destructor may call this again after an explicit
    // call without effect.
    void restore() {
        const auto* art = artSuite(s_);
        if (art && art->SetArtUserAttr)
            for (auto it = hiddenArt_.rbegin(); it != hiddenArt_.rend(); ++it) {
                art->SetArtUserAttr(it->first, sdk::art_attr::hidden, 0);
                // The lock goes back on after the art is shown again, the reverse of hideAround,
                // which unlocks before it hides.
                if (it->second) art->SetArtUserAttr(it->first, sdk::art_attr::locked, sdk::art_attr::locked);
            }
        const auto* layers = layerSuite(s_);
        if (layers && layers->SetLayerVisible)
            for (auto it = hiddenLayers_.rbegin(); it != hiddenLayers_.rend(); ++it)
                layers->SetLayerVisible(*it, true);
        hiddenArt_.clear();
        hiddenLayers_.clear();
    }

private:
    // Each child falls into one of three cases: a chosen item is left alone, a container of one is
    // entered, and anything else is hidden. With a group holding A and B and only A chosen, the
    // group is entered, A is kept and B is hidden.
    void hideAround(ArtHandle container, int depth) {
        const auto* art = artSuite(s_);
        // Sublayers nest their groups; the tree is finite, the bound only guards a looping host.
        if (depth > kMaxAncestorWalk) return;
        for (ArtHandle child = firstChildOf(s_, container); child; child = nextSiblingOf(s_, child)) {
            if (keep_.count(child)) continue;
            if (containers_.count(child)) {
                hideAround(child, depth + 1);
                continue;
            }
            std::int32_t attr = 0;
            // Art whose flags cannot be read stays as it is, because restore() would not know
            // whether to lock it again.
            if (!art->GetArtUserAttr ||
                art->GetArtUserAttr(child, sdk::art_attr::hidden | sdk::art_attr::locked, &attr) != 0)
                continue;
            // Art hidden beforehand is not recorded, so it is still hidden after restore().
            if (attr & sdk::art_attr::hidden) continue;
            const bool wasLocked = (attr & sdk::art_attr::locked) != 0;
            if (!art->SetArtUserAttr) continue;
            if (wasLocked) art->SetArtUserAttr(child, sdk::art_attr::locked, 0);
            // When the host refuses to hide the art, its lock is put back at once: the art is not
            // in hiddenArt_, so restore() would never reach it.
            if (art->SetArtUserAttr(child, sdk::art_attr::hidden, sdk::art_attr::hidden) == 0)
                hiddenArt_.emplace_back(child, wasLocked);
            else if (wasLocked)
                art->SetArtUserAttr(child, sdk::art_attr::locked, sdk::art_attr::locked);
        }
    }

    const HostSuites* s_;
    std::unordered_set<ArtHandle> keep_;
    std::unordered_set<ArtHandle> containers_;
    // The flag tells whether the art was locked before it was hidden and must be locked again.
    std::vector<std::pair<ArtHandle, bool>> hiddenArt_;
    std::vector<sdk::LayerHandle> hiddenLayers_;
};

// The defaults match those docExportItems passes when it reads the script's options, except that
// `transparent` there follows the format: true for png, false for the others.
struct Options {
    std::string outputDir;
    std::string format = "png";
    std::string prefix;
    bool separate = true;
    bool isolate = true;
    double marginMm = 0;
    double dpi = 300;
    std::int32_t quality = 90;
    bool transparent = true;
    bool outlineText = false;
    bool preserveEditability = false;
    std::string pdfCompatibility = "1.6";
};

// The `ids` array in order of first appearance (0, stale and repeated ids dropped); false when
// the option is not an array.
bool readUniqueItemIds(JSContext* ctx, JSValueConst opts, ArtList& out) {
    // A false result sends docExportItems to the current selection. An empty array, or one with no
    // usable ids, still returns true, so the call ends in an error instead of silently exporting
    // the selection.
    JSValue ids = getPropOrUndefined(ctx, opts, "ids");
    if (!JS_IsArray(ids)) {
        JS_FreeValue(ctx, ids);
        return false;
    }
    // The array is freed when this holder goes out of scope, which also covers an exception thrown
    // while the ids are read.
    struct Free {
        JSContext* ctx;
        JSValue v;
        ~Free() { JS_FreeValue(ctx, v); }
    } hold{ctx, ids};
    std::unordered_set<ArtHandle> seen;
    // insert() reports whether the handle is new, so ids 5, 7, 5 give the items of 5 and 7 in that
    // order.
    for (ArtHandle a : readItemIds(ctx, ids))
        if (seen.insert(a).second) out.push_back(a);
    return true;
}

// A temporary artboard framing the area, played through the save-as or export action, then
// removed again.
bool writeVectorFile(const HostSuites* s, const Options& o, const sdk::RealRect& area,
                     const std::string& tempPath, const std::string& finalPath) {
    // The action suite may be missing and is checked here; the artboard suite is used without a
    // check because docExportItems has already refused to run without it.
    const auto* am = actionSuite(s);
    const auto* ab = artboardSuite(s);
    if (!am) return false;
    // Stays -1 until AddNew succeeds, so each failure in the block below leads to the same early
    // return, with no artboard left to remove.
    std::int32_t index = -1;
    {
        sdk::ArtboardListHandle list = nullptr;
        if (!ab->GetArtboardList || ab->GetArtboardList(&list) != 0 || !list) return false;
        sdk::ArtboardPropertiesHandle props = nullptr;
        if (ab->NewProperties && ab->NewProperties(&props) == 0 && props) {
            HostText name(kTempArtboardName);
            if (ab->SetPosition) ab->SetPosition(props, &area);
            if (ab->SetName && name) ab->SetName(props, name.get());
            if (!ab->AddNew || ab->AddNew(list, props, &index) != 0) index = -1;
            if (ab->DisposeProperties) ab->DisposeProperties(props);
        }
        // The list is released before the action is played, and a new one is fetched later for the
        // deletion.
        if (ab->ReleaseArtboardList) ab->ReleaseArtboardList(list);
    }
    if (index < 0) return false;
    bool ok = false;
    // The index counts from 0 and the range text from 1: an artboard at index 3 is exported as
    // range "4".
    const std::string range = std::to_string(index + 1);
    sdk::ActionParamsRef block = nullptr;
    // If the parameter block cannot be made, `ok` stays false but control still reaches the
    // removal of the artboard below.
    if (am->NewParamBlock && am->NewParamBlock(&block) == 0 && block) {
        HostText name(tempPath);
        if (am->PutUnicodeString && name) am->PutUnicodeString(block, fourCC("name"), name.get());
        // PDF goes through the save-as event and SVG through the export event. Raster formats
        // never come here, and docExportItems has rejected unknown ones, so the else branch below
        // means SVG.
        const char* event = "adobe_saveDocumentAs";
        if (o.format == "pdf") {
            if (am->PutString) am->PutString(block, fourCC("frmt"), "PDF File Format");
            if (am->PutBoolean) {
                am->PutBoolean(block, fourCC("rdtr"), o.preserveEditability);
                am->PutBoolean(block, fourCC("vpdf"), false);
            }
            if (am->PutEnumerated)
                am->PutEnumerated(block, fourCC("comp"), "PDF Compatibility",
                                  pdfCompatibilityCode(o.pdfCompatibility));
        } else {
            if (am->PutString) {
                am->PutString(block, fourCC("frmt"), "svg file format");
                am->PutString(block, fourCC("extn"), "svg");
            }
            event = "adobe_exportDocument";
        }
        if (am->PutBoolean) {
            am->PutBoolean(block, fourCC("smab"), true);
            am->PutBoolean(block, fourCC("sall"), false);
        }
        if (am->PutString) am->PutString(block, fourCC("sran"), range.c_str());
        const sdk::Err e =
            am->PlayActionEvent ? am->PlayActionEvent(event, 0, block) : sdk::err::suite_not_found;
        // The move onto the final name is tried only when the event answered 0; after a failure an
        // existing file of that name stays as it was, and the caller removes the temporary one.
        ok = e == 0 && commitTempFile(utf8ToWide(tempPath), utf8ToWide(finalPath));
        if (am->DeleteParamBlock) am->DeleteParamBlock(block);
    }
    // Runs whether or not the export worked, so the temporary artboard does not stay in the
    // document. The index is the one from AddNew, so nothing between the two may add or remove
    // artboards.
    sdk::ArtboardListHandle list = nullptr;
    if (ab->GetArtboardList && ab->GetArtboardList(&list) == 0 && list) {
        if (ab->Delete) ab->Delete(list, index);
        if (ab->ReleaseArtboardList) ab->ReleaseArtboardList(list);
    }
    return ok;
}

} // namespace

JSValue docExportItems(JSContext* ctx, JSValueConst, int argc, JSValueConst* argv) {
    return guardedNative(ctx, [&]() -> JSValue {
        if (!requireOpenDocument(ctx)) return JS_EXCEPTION;
        if (argc < 1 || !JS_IsObject(argv[0]))
            return throwTypeError(ctx, "exportItems(opts) requires an options object with outputDir");
        HostSuites* s = currentHostSuites();
        if (!artSuite(s) || !layerSuite(s) || !artboardSuite(s))
            return throwInternalError(ctx, "Art / Layer / Artboard suite unavailable");
        const JSValueConst opts = argv[0];
        Options o;
        o.outputDir = getOptString(ctx, opts, "outputDir", "");
        // Lower-cased before the comparisons below, so "PNG" and "png" are the same format.
        o.format = toLowerAscii(getOptString(ctx, opts, "format", "png"));
        o.prefix = getOptString(ctx, opts, "prefix", "");
        o.separate = getOptBool(ctx, opts, "separate", true);
        o.isolate = getOptBool(ctx, opts, "isolate", true);
        // A negative margin becomes 0, and so would NaN, because std::max returns its first
        // argument when the comparison is false.
        o.marginMm = std::max(0.0, getOptNumber(ctx, opts, "marginMm", 0));
        // Out-of-range values are pulled to the nearest limit rather than refused: 1200 dpi
        // becomes 600, and a quality of 5 becomes 10.
        o.dpi = std::clamp(getOptNumber(ctx, opts, "dpi", 300), 36.0, 600.0);
        o.quality = std::clamp(getOptInt(ctx, opts, "quality", 90), 10, 100);
        o.transparent = getOptBool(ctx, opts, "transparent", o.format == "png");
        o.outlineText = getOptBool(ctx, opts, "outlineText", false);
        o.preserveEditability = getOptBool(ctx, opts, "preserveEditability", false);
        o.pdfCompatibility = getOptString(ctx, opts, "pdfCompatibility", "1.6");
        if (o.outputDir.empty()) return throwJsError(ctx, "exportItems 需要指定 outputDir");
        if (o.format != "pdf" && o.format != "png" && o.format != "jpg" && o.format != "jpeg" &&
            o.format != "svg")
            return throwJsError(ctx, "不支持的格式，可选: pdf | png | jpg | svg");
        std::string refusal;
        // The folder is checked before it is created, so a refused path leaves nothing on disk.
        if (!checkExportFolder(utf8ToWide(o.outputDir), &refusal)) return throwJsError(ctx, refusal);
        platform::createOutputFolder(o.outputDir);

        ArtList items;
        if (!readUniqueItemIds(ctx, opts, items)) items = getSelectedArt(*s);
        if (items.empty()) return throwJsError(ctx, "请先选中至少一个对象或传入有效的 ids 数组");
        // Each entry becomes one file: three items give three lists of one when `separate` is set,
        // else one list of three.
        std::vector<ArtList> groups;
        if (o.separate)
            for (ArtHandle a : items)
                groups.push_back({a});
        else
            groups.push_back(items);

        // Outlines, isolation and temporary artboards are all taken back before the return.
        TemporaryEditsScope edits(s);
        // One scope spans all the files, so the text is converted once. It is declared after
        // `edits` and so is destroyed first on an early return, the same order as the explicit
        // calls at the end.
        TextOutlineScope outlines(s, o.outlineText);
        // "jpeg" is shortened for the file name and the reported format; the raster writer still
        // gets the format as given.
        const std::string ext = o.format == "jpeg" ? "jpg" : o.format;
        const std::string base = sanitizeFileName(o.prefix.empty() ? documentDisplayName(*s) : o.prefix);
        const double m = mmToPt(o.marginMm);
        JSValue files = JS_NewArray(ctx);
        std::uint32_t count = 0;
        for (std::size_t g = 0; g < groups.size(); ++g) {
            // Checked before each file. The array is released by hand here, while the scopes above
            // undo their edits as the function returns.
            if (scriptDeadlinePassed(ctx)) {
                JS_FreeValue(ctx, files);
                return JS_EXCEPTION;
            }
            sdk::RealRect u{};
            bool any = false;
            for (ArtHandle a : groups[g]) {
                sdk::RealRect b{};
                if (getClipAwareBounds(*s, a, &b, 0)) unionInto(u, any, b);
            }
            // A group in which no item has bounds gives no file and no result entry, and the loop
            // goes on with the next one.
            if (!any) continue;
            // The y axis points up, so the margin is added to the top and taken from the bottom.
            // With a margin of 10 pt, left 0, top 50, right 100, bottom 0 becomes -10, 60, 110,
            // -10.
            const sdk::RealRect area{u.left - m, u.top + m, u.right + m, u.bottom - m};
            std::string name = exportFileName(base, ext);
            // The running number keeps items with the same name from overwriting each other. For
            // base "Menu", a second item called "Logo" and png, the name is "Menu_2_Logo.png".
            if (o.separate)
                name = base + "_" + std::to_string(g + 1) + "_" +
                       sanitizeFileName(artNameOf(s, groups[g].front())) + "." + ext;
            const std::string finalPath = joinExportPath(o.outputDir, name);
            const std::string tempPath = joinExportPath(o.outputDir, kTempFilePrefix + name);
            bool ok = false;
            {
                // Isolation ends with this block, before the next group starts. The next group's
                // items may be hidden by this one, and a new IsolationScope does not show art that
                // is already hidden.
                std::optional<IsolationScope> isolation;
                if (o.isolate) {
                    // A text frame exported as outlines is hidden under its outline, which sits
                    // beside it: the outline must stay visible too, or the file comes out empty.
                    ArtList shown = groups[g];
                    for (ArtHandle a : groups[g])
                        if (ArtHandle outline = outlines.outlineOf(a)) shown.push_back(outline);
                    // The outlines are passed as items too, so their parent groups and layers are
                    // kept open as well.
                    isolation.emplace(s, shown);
                }
                if (o.format == "png" || o.format == "jpg" || o.format == "jpeg")
                    ok = exportRasterRect(s, o.format, pathToUtf8(utf8ToWide(tempPath)), o.dpi, o.transparent,
                                          o.quality, area) &&
                         commitTempFile(utf8ToWide(tempPath), utf8ToWide(finalPath));
                else
                    ok = writeVectorFile(s, o, area, tempPath, finalPath);
            }
            if (!ok) {
                // A file the host began and could not finish would lie in the folder beside
                // the designer's files.
                platform::removeOutputFile(tempPath);
                // One failed file does not stop the others; it is simply absent from the result.
                continue;
            }
            JSValue f = JS_NewObject(ctx);
            // This is the group's position counted from 0, not the place in `files`:
            // "Menu_2_Logo.png" has index 1 even when the first file failed.
            setInt(ctx, f, "index", static_cast<std::int64_t>(g));
            setString(ctx, f, "path", finalPath);
            // The reported size is that of the exported area, margins included.
            setNumber(ctx, f, "widthMm", ptToMm(std::fabs(area.right - area.left)));
            setNumber(ctx, f, "heightMm", ptToMm(std::fabs(area.top - area.bottom)));
            setInt(ctx, f, "bytes", exportedFileBytes(finalPath));
            JS_SetPropertyUint32(ctx, files, count++, f);
        }
        outlines.restore();
        edits.finish();
        JSValue out = JS_NewObject(ctx);
        // One written file is enough for true, so a partly failed export shows up in
        // exportedCount, not here.
        setBool(ctx, out, "ok", count > 0);
        setString(ctx, out, "format", ext);
        setBool(ctx, out, "isolated", o.isolate);
        setInt(ctx, out, "exportedCount", count);
        setProp(ctx, out, "files", files);
        return out;
    });
}

} // namespace tesk::bridge

#include "doc/items/ExportCommon.h"

#include <algorithm>
#include <cmath>

#include "core/SdkTypes.h"
#include "doc/text/ExportFile.h"
#include "doc/text/PreviewCapture.h"
#include "doc/text/TextShared.h"
#include "platform/OutputPathNames.h"
#include "platform/Platform.h"

namespace tesk::bridge {

namespace {

const sdk::ImageOptimizationSuite* imageSuite(const HostSuites* s) {
    return s ? s->get<sdk::ImageOptimizationSuite>(HostSuites::ImageOptimization) : nullptr;
}
const sdk::DataFilterSuite* filterSuite(const HostSuites* s) {
    return s ? s->get<sdk::DataFilterSuite>(HostSuites::DataFilter) : nullptr;
}
const sdk::FilePathSuite* filePathSuite(const HostSuites* s) {
    return s ? s->get<sdk::FilePathSuite>(HostSuites::FilePath) : nullptr;
}

} // namespace

bool checkExportFolder(const std::u16string& folder, std::string* message) {
    // The same canonical form and forbidden prefixes as a single output path; only the text
    // for an unusable path names a folder.
    std::string refusal;
    if (checkOutputPath(wideToUtf8(folder), &refusal)) return true;
    // Matches the exact wording that checkOutputPath gives for an unusable path. If that text
    // changes there, this comparison has to change with it, or folders get the single-file
    // message. Other refusals pass through as they are.
    if (message) *message = refusal == "输出路径无效" ? "导出目录路径无效" : refusal;
    return false;
}

bool exportRasterRect(const HostSuites* s, const std::string& format, const std::string& path, double dpi,
                      bool transparent, std::int32_t quality, const sdk::RealRect& rect) {
    const auto* io = imageSuite(s);
    const auto* df = filterSuite(s);
    const auto* fp = filePathSuite(s);
    if (!io || !df || !fp) return false;
    HostText text(path);
    sdk::FilePathRef file = nullptr;
    if (!text || !fp->NewFilePath || fp->NewFilePath(text.get(), &file) != 0 || !file) return false;
    struct FileGuard {
        const sdk::FilePathSuite* fp;
        sdk::FilePathRef f;
        ~FileGuard() {
            if (fp->DisposeFilePath) fp->DisposeFilePath(f);
        }
    } guard{fp, file};
    sdk::DataFilterRef filter = nullptr;
    if (!df->NewFileDataFilter || !df->LinkDataFilter) return false;
    if (df->NewFileDataFilter(file, "write", fourCC("ART5"), fourCC("PNGf"), &filter) != 0 || !filter)
        return false;
    sdk::DataFilterRef next = nullptr;
    if (df->LinkDataFilter(nullptr, filter) != 0) {
        if (df->UnlinkDataFilter) df->UnlinkDataFilter(filter, &next);
        return false;
    }
    const float res = static_cast<float>(std::clamp(dpi, 36.0, 600.0));
    const RasterPixelSize px =
        rasterPixelSize(std::fabs(rect.right - rect.left), std::fabs(rect.top - rect.bottom), res);
    const std::int32_t w = px.width, h = px.height;
    sdk::Err e = sdk::err::suite_not_found;
    if (format == "jpg" || format == "jpeg") {
        // The JPEG entry takes no crop box: given no art it squeezes the whole document into the
        // pixel size. It is given the rectangle's raster instead.
        const RegionRaster region(s, rect, res);
        const sdk::JpegParams p{std::clamp(quality, 10, 100), 1, 3, 0, res, false, w, h};
        if (io->MakeJPEG && (region.raster() || region.empty()))
            e = io->MakeJPEG(region.raster(), filter, &p);
    } else {
        sdk::Png24Params p{};
        p.base = {false, 255, 0, res, transparent, w, h};
        p.antialias = 2;
        p.cropBox = rect;
        p.backgroundIsTransparent = transparent;
        p.matte = {65535, 65535, 65535};
        if (io->MakePNG24) e = io->MakePNG24(nullptr, filter, &p, nullptr);
    }
    if (df->UnlinkDataFilter) df->UnlinkDataFilter(filter, &next);
    return e == 0;
}

// The codes climb by one per minor version, from 19 for 1.3 to 23 for 1.7. The final 22 is the
// slot of 1.6, so "1.6", an empty text and "2.0" all give the same code.
std::int32_t pdfCompatibilityCode(const std::string& v) {
    if (v == "1.3") return 19;
    if (v == "1.4") return 20;
    if (v == "1.5") return 21;
    if (v == "1.7") return 23;
    return 22;
}

void fillPdfSaveParams(const PdfSaveOptions& o, sdk::ActionParamsRef block, const std::string& path,
                       const std::string& range) {
    const auto* am = actionSuite(o.suites);
    if (!am || !block) return;
    HostText name(path);
    if (am->PutUnicodeString && name) am->PutUnicodeString(block, fourCC("name"), name.get());
    if (am->PutString) am->PutString(block, fourCC("frmt"), "PDF File Format");
    if (am->PutBoolean) {
        am->PutBoolean(block, fourCC("rdtr"), o.preserveEditability);
        am->PutBoolean(block, fourCC("vpdf"), false);
        am->PutBoolean(block, fourCC("ptrm"), o.trimMarks);
    }
    if (am->PutEnumerated)
        am->PutEnumerated(block, fourCC("comp"), "PDF Compatibility",
                          pdfCompatibilityCode(o.pdfCompatibility));
    // Only a table of the version that has the real entry may be asked for it: an older
    // host's table has a reserved slot there, or ends before it. That version is held just
    // while the block is filled.
    const void* newer = nullptr;
    const BasicSuitePtr basic = o.suites ? o.suites->basic() : nullptr;
    const bool haveNewer = o.bleedMm > 0 && acquireSuite(basic, sdk::kActionManagerSuiteName,
                                                         sdk::kActionManagerSuiteRealVersion, &newer);
    const auto putReal = haveNewer ? static_cast<const sdk::ActionManagerSuite*>(newer)->PutReal : nullptr;
    if (o.bleedMm > 0 && (putReal || am->PutInteger)) {
        // The bleed goes as a real number of points: whole points would give 3 mm as 9 pt
        // (3.175 mm) and 0.1 mm as none. Only a host without the real entry gets whole points,
        // halves to the even neighbour.
        const double pt = std::clamp(mmToPt(o.bleedMm), 0.0, 2147483647.0);
        for (std::uint32_t k : {fourCC("btop"), fourCC("bbtm"), fourCC("blft"), fourCC("brht")}) {
            if (putReal)
                putReal(block, k, pt);
            else
                am->PutInteger(block, k, static_cast<std::int32_t>(std::nearbyint(pt)));
        }
    }
    if (haveNewer) releaseSuite(basic, sdk::kActionManagerSuiteName, sdk::kActionManagerSuiteRealVersion);
    if (!range.empty()) {
        if (am->PutBoolean) {
            am->PutBoolean(block, fourCC("smab"), true);
            am->PutBoolean(block, fourCC("sall"), false);
        }
        if (am->PutString) am->PutString(block, fourCC("sran"), range.c_str());
    }
}

std::string sanitizeFileName(const std::string& name) {
    std::string out = name;
    for (char& ch : out) {
        // Without the unsigned cast, bytes of multi-byte UTF-8 characters would be negative where
        // char is signed, fall below 32 and turn into underscores. With it, Chinese names pass
        // unchanged.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c == '"' || c == '*' || c == '/' || c == ':' || c == '<' || c == '>' || c == '?' ||
            c == '\\' || c == '|')
            ch = '_';
    }
    // Runs after the replacement: "A/B: v1. " first becomes "A_B_ v1. " and then "A_B_ v1". A name
    // of dots alone ends up empty and takes the fallback.
    while (!out.empty() && (out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out.empty() ? "artboard" : out;
}

std::string exportFileName(const std::string& base, const std::string& ext) {
    std::string name = base;
    if (platform::isDeviceName(name)) name.insert(std::min(name.find('.'), name.size()), "_");
    return name + "." + ext;
}

std::string joinExportPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder + name;
    return folder + "\\" + name;
}

bool commitTempFile(const std::u16string& temporary, const std::u16string& final) {
    const std::string from = pathToUtf8(temporary), to = pathToUtf8(final);
    // Leaves before the final name is touched, so an earlier export survives when the temporary
    // file was never written.
    if (from.empty() || to.empty() || !platform::regularFileExists(from)) return false;
    // The move replaces an earlier file in one step; it stays until then. When neither the move
    // nor the copy took, the file under the final name is the earlier one (held open by another
    // program, say), and reporting it as written would pass stale work off as this export.
    if (!platform::moveOutputFile(from, to)) {
        const bool copied = platform::copyOutputFile(from, to);
        // Removed even when the copy failed, so no temporary file is left beside the exports. One
        // that cannot be removed makes the whole commit count as failed.
        platform::removeOutputFile(from);
        if (!copied || platform::regularFileExists(from)) return false;
    }
    return platform::regularFileExists(to);
}

std::string pathToUtf8(const std::u16string& path) {
    return wideToUtf8(path);
}

long long exportedFileBytes(const std::string& utf8Path) {
    return platform::outputFileSize(utf8Path);
}

TextOutlineScope::TextOutlineScope(const HostSuites* s, bool enabled) : s_(s) {
    const auto* art = artSuite(s);
    const auto* frames = textFrameSuite(s);
    if (!enabled || !art || !frames || !matchingSuite(s) || !memorySuite(s)) return;
    for (ArtHandle frame : collectTextFrames(s, false)) {
        std::int32_t attr = 0;
        if (!art->GetArtUserAttr ||
            art->GetArtUserAttr(frame, sdk::art_attr::hidden | sdk::art_attr::locked, &attr) != 0)
            continue;
        // Frames that are already hidden must stay out of the lists, because restore() shows every
        // frame it finds there.
        if (attr & (sdk::art_attr::hidden | sdk::art_attr::locked)) continue;
        ArtHandle copy = nullptr, outline = nullptr;
        const bool copied =
            art->DuplicateArt && art->DuplicateArt(frame, sdk::paint_order::above, frame, &copy) == 0 && copy;
        // The outlines are made from the duplicate, so the original frame stays live text and only
        // has to be shown again afterwards.
        const bool outlined =
            copied && frames->CreateOutline && frames->CreateOutline(copy, &outline) == 0 && outline;
        // The copy is only the source of the outlines: a host that leaves it in place after
        // making them would otherwise show the text twice and keep it after the export.
        if (copy && (!outlined || (art->ValidArt && art->ValidArt(copy, false))) && art->DisposeArt)
            art->DisposeArt(copy);
        if (!outlined) continue;
        // Both lists grow together; outlineOf() relies on equal indexes. A frame that then cannot
        // be hidden keeps its outline entry, so restore() still disposes the outline, but it is
        // not counted as converted.
        outlines_.push_back(outline);
        outlinedFrames_.push_back(frame);
        if (!art->SetArtUserAttr ||
            art->SetArtUserAttr(frame, sdk::art_attr::hidden, sdk::art_attr::hidden) != 0)
            continue;
        hiddenFrames_.push_back(frame);
        ++converted_;
    }
}

ArtHandle TextOutlineScope::outlineOf(ArtHandle frame) const {
    for (std::size_t i = 0; i < outlinedFrames_.size(); ++i)
        if (outlinedFrames_[i] == frame) return outlines_[i];
    return nullptr;
}

// Clearing the lists makes a second call do nothing, which matters because the destructor calls
// this again after an explicit restore. The converted count is kept and can still be read
// afterwards.
void TextOutlineScope::restore() {
    const auto* art = artSuite(s_);
    if (art && art->DisposeArt)
        for (auto it = outlines_.rbegin(); it != outlines_.rend(); ++it)
            art->DisposeArt(*it);
    if (art && art->SetArtUserAttr)
        for (ArtHandle frame : hiddenFrames_)
            art->SetArtUserAttr(frame, sdk::art_attr::hidden, 0);
    outlines_.clear();
    outlinedFrames_.clear();
    hiddenFrames_.clear();
}

} // namespace tesk::bridge

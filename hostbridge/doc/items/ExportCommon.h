#pragma once
// What the artboard and item exports share: the folder guard, the raster writer for one
// rectangle, the save-as-PDF parameter block, file names, the temporary-file protocol (every
// file is written under ".__tesk_tmp_<name>" and then moved onto its name, so a failed export
// never leaves a half-written file under the final name) and the scope that turns text into
// outlines while the files are written.

#include <tesk/sdk/file_suites.h>

#include <cstdint>
#include <string>
#include <vector>

#include "doc/DocSuites.h"

namespace tesk::bridge {

constexpr std::uint32_t fourCC(const char (&c)[5]) {
    return (std::uint32_t(static_cast<unsigned char>(c[0])) << 24) |
           (std::uint32_t(static_cast<unsigned char>(c[1])) << 16) |
           (std::uint32_t(static_cast<unsigned char>(c[2])) << 8) |
           std::uint32_t(static_cast<unsigned char>(c[3]));
}

inline constexpr const char* kTempFilePrefix = ".__tesk_tmp_";

inline const sdk::ActionManagerSuite* actionSuite(const HostSuites* s) {
    return s ? s->get<sdk::ActionManagerSuite>(HostSuites::ActionManager) : nullptr;
}

// True when files may be written into the folder; otherwise `message` holds the refusal
// ("导出目录路径无效" or "安全沙箱拒绝写入系统目录").
bool checkExportFolder(const std::u16string& folder, std::string* message);

// Renders the rectangle (document points) of the whole document into a PNG or JPEG file; true
// when the Image Optimization suite answered 0.
bool exportRasterRect(const HostSuites* s, const std::string& format, const std::string& path, double dpi,
                      bool transparent, std::int32_t quality, const sdk::RealRect& rect);

struct PdfSaveOptions {
    const HostSuites* suites = nullptr;
    bool preserveEditability = false;
    bool trimMarks = false;
    std::string pdfCompatibility = "1.6";
    double bleedMm = 0;
};
// The enumerated "PDF Compatibility" value of a version text ("1.3" ... "1.7"; others 1.6).
std::int32_t pdfCompatibilityCode(const std::string& version);
void fillPdfSaveParams(const PdfSaveOptions& o, sdk::ActionParamsRef block, const std::string& path,
                       const std::string& range);

// Control characters and \ / : * ? " < > | become "_"; trailing blanks and dots go; an empty
// result is "artboard".
std::string sanitizeFileName(const std::string& name);

// `base`.`ext`, with "_" after the part of `base` before its first dot when that part is a
// device name (CON, NUL, COM1…): Windows would hand such a file to the device, and the export
// would be lost.
std::string exportFileName(const std::string& base, const std::string& ext);

// The folder as the script gave it and a name, joined by a backslash unless the folder already
// ends in a separator.
std::string joinExportPath(const std::string& folder, const std::string& name);

// Moves the temporary file onto the final name (replacing it; a copy when the move fails);
// true when the move or the copy took and the final file exists afterwards.
bool commitTempFile(const std::u16string& temporary, const std::u16string& final);

std::string pathToUtf8(const std::u16string& path);

// The size of a written file for a result entry: -1 when it cannot be read.
long long exportedFileBytes(const std::string& utf8Path);

// While alive, every visible, unlocked text frame is hidden under an outline copy of itself;
// the end disposes the outlines and shows the frames again.
class TextOutlineScope {
public:
    TextOutlineScope(const HostSuites* s, bool enabled);
    ~TextOutlineScope() { restore(); }
    TextOutlineScope(const TextOutlineScope&) = delete;
    TextOutlineScope& operator=(const TextOutlineScope&) = delete;

    std::int32_t convertedCount() const { return converted_; }
    // The outline art standing in for a frame during the export; null when it was not converted.
    ArtHandle outlineOf(ArtHandle frame) const;
    void restore();

private:
    const HostSuites* s_;
    std::vector<ArtHandle> hiddenFrames_;
    std::vector<ArtHandle> outlines_;
    std::vector<ArtHandle> outlinedFrames_; // the frame of each outline, same order
    std::int32_t converted_ = 0;
};

} // namespace tesk::bridge

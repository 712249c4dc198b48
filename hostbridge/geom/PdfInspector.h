#pragma once
// A static look into a PDF file: the raw bytes are searched for dictionary keys, nothing is
// decompressed and no reference is followed, so a file is inspected in one linear pass without
// opening it in Illustrator. What sits only inside compressed streams or object streams stays
// invisible. The files come from anywhere, so every search is linear in the file and every
// list the scan builds has a ceiling.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tesk::geom {

struct PdfBox {
    bool valid = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0; // points, as written in the box array
    double widthMm = 0, heightMm = 0;
};

struct PdfPageInfo {
    std::int32_t pageNumber = 0;  // ordinal of the page dictionary in file order
    std::int32_t rotationDeg = 0; // as written, not normalised
    PdfBox mediaBox, trimBox, bleedBox, cropBox;
};

struct PdfImageInfo {
    std::int32_t widthPx = 0, heightPx = 0, bitsPerComponent = 8;
    std::string colorSpace;
};

struct PdfInspection {
    bool ok = false;
    std::string message;
    std::string filePath;
    std::int64_t fileBytes = 0;
    std::string pdfVersion;
    bool encrypted = false;
    bool hasIllustratorPrivateData = false;
    std::int32_t pageCount = 0;
    std::vector<PdfPageInfo> pages;
    std::vector<std::string> spotColors;
    std::vector<std::string> fonts;
    std::vector<std::string> layers;
    std::vector<PdfImageInfo> images;
    // The scan was abandoned because the caller's stop check said so (the script's deadline).
    bool stopped = false;
};

// Ceilings of what one inspection lists. A hostile file of a few bytes per dictionary would
// otherwise turn 128 MiB of input into gigabytes of entries.
inline constexpr std::size_t kPdfMaxFileBytes = 134217728;
inline constexpr std::size_t kPdfMaxImages = 2000;
inline constexpr std::size_t kPdfMaxListedPages = 20000;
inline constexpr std::size_t kPdfMaxNamesPerList = 10000;

// Asked now and then during the scan; true abandons it (`stopped` is then set).
using PdfStopCheck = std::function<bool()>;

// Inspects the file at a UTF-8 path. Failures leave `ok` false with a Chinese `message`.
PdfInspection inspectPdfFile(const std::string& utf8Path, const PdfStopCheck& stop = {});
// The same for a file already located (`file`); `utf8Path` is the path as the caller named it,
// which the inspection reports.
PdfInspection inspectPdfFile(const std::filesystem::path& file, const std::string& utf8Path,
                             const PdfStopCheck& stop = {});

// The scan of bytes already in memory (file checks of the size and header included); the file
// inspection and the fuzzer both end here.
PdfInspection inspectPdfBytes(std::string_view bytes, const PdfStopCheck& stop = {});

// Token readers, exposed for their tests.
namespace pdf {
std::string decodePdfNameEscapes(std::string_view name);
std::string readPdfName(std::string_view text, std::size_t pos);
std::string readPdfLiteralString(std::string_view text, std::size_t pos);
PdfBox parsePdfBox(std::string_view text, std::size_t pos);
} // namespace pdf

} // namespace tesk::geom

#include "geom/PdfInspector.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace tesk::geom {

namespace {

// 72 points per inch divided by 25.4 mm per inch.
constexpr double kPointsPerMm = 2.83464567;
constexpr std::size_t kWindowBytes = 8192;
constexpr std::size_t kPagesWindowBytes = 512;
constexpr std::size_t kMaxWholeFileSpotName = 96;
constexpr std::size_t kMaxBoxText = 256;
constexpr std::size_t kMaxLiteralBytes = 256;
constexpr std::size_t kHeaderSearchLimit = 1024;
// The stop check reads a clock; once per this many dictionaries keeps it off the profile.
constexpr unsigned kStopCheckEvery = 1024;

constexpr auto npos = std::string_view::npos;

bool isWhite(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isNameEnd(unsigned char c) {
    switch (c) {
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
        return true;
    default:
        return isWhite(c);
    }
}

// Returns -1 for a byte that is no hex digit, which the name decoder uses to leave a malformed
// escape as it is.
int hexValue(unsigned char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::size_t skipWhite(std::string_view text, std::size_t pos) {
    while (pos < text.size() && isWhite(static_cast<unsigned char>(text[pos])))
        ++pos;
    return pos;
}

// The first occurrence of one needle at or after a position, for positions that only grow:
// the answer of the previous search is reused while it still lies ahead, so a whole-file walk
// costs one pass however often it asks (a file of many "<<" and no "stream" would otherwise
// rescan its tail for every dictionary).
class NextFinder {
public:
    NextFinder(std::string_view text, std::string_view needle) : text_(text), needle_(needle) {}

    std::size_t at(std::size_t pos) {
        // An answer found from from_ holds for any later position up to the match: a hit at 500
        // asked for at 100 also serves 300, while 501 needs a new search. A miss holds for every
        // later position. A position before from_ searches again.
        if (searched_ && pos >= from_ && (found_ == npos || found_ >= pos)) return found_;
        from_ = pos;
        found_ = pos >= text_.size() ? npos : text_.find(needle_, pos);
        searched_ = true;
        return found_;
    }

private:
    std::string_view text_, needle_;
    std::size_t from_ = 0, found_ = npos;
    bool searched_ = false;
};

// A base-10 integer with an optional sign after white space; the default when no digit is
// read or the value does not fit.
std::int32_t readIntAfter(std::string_view text, std::size_t pos, std::int32_t fallback) {
    pos = skipWhite(text, pos);
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    std::int64_t value = 0;
    bool digits = false;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        value = value * 10 + (text[pos] - '0');
        // Tested on each digit, so value stays small enough that the next multiplication cannot
        // overflow 64 bits, however long the run of digits. The exact 32-bit range is tested after
        // the sign is applied.
        if (value > std::int64_t{1} << 32) return fallback;
        digits = true;
        ++pos;
    }
    if (!digits) return fallback;
    if (negative) value = -value;
    if (value < INT32_MIN || value > INT32_MAX) return fallback;
    return static_cast<std::int32_t>(value);
}

// The value of the first occurrence of `key` in the window, read by `read` right after it.
template <typename Read> auto afterKey(std::string_view window, std::string_view key, Read read) {
    // A missing key still calls the reader, with npos, so each caller chooses its own default.
    const std::size_t k = window.find(key);
    return read(k == npos ? npos : k + key.size());
}

// The first `key` that belongs to the window's own dictionary rather than to one nested in it:
// cairo writes every page as << /Group << … /Type /Group >> … /Type /Page >>, and the first
// "/Type" of that window is the group's. Without such a key, the first one anywhere.
std::size_t topLevelKey(std::string_view window, std::string_view key) {
    // In "<< /Group << /Type /Group >> /Type /Page >>" the depth is 2 at the first "/Type" and 1
    // at the second, so the second is returned. The first occurrence stays as the fallback, for
    // instance when the key sits only in a nested dictionary.
    const std::size_t first = window.find(key);
    if (first == npos) return npos;
    int depth = 0;
    for (std::size_t i = 0; i + 1 < window.size(); ++i) {
        const char c = window[i];
        if (c == '<' && window[i + 1] == '<') {
            ++depth;
            // Steps over the second bracket too, so that "<<<" does not open two levels.
            ++i;
        } else if (c == '>' && window[i + 1] == '>') {
            if (--depth <= 0) break; // the window's dictionary ends here
            ++i;
        } else if (depth == 1 && c == '/' && window.compare(i, key.size(), key) == 0) {
            const std::size_t after = i + key.size();
            // "/Type" must not be the start of a longer name such as "/Type1".
            if (after >= window.size() || isNameEnd(static_cast<unsigned char>(window[after]))) return i;
        }
    }
    return first;
}

// A stricter filter for names found by searching the whole file, where the key can also turn up by
// chance inside binary stream data: control bytes and overlong names are refused. Bytes from 0x80
// up pass, so names in UTF-8 are kept. "All" and "None" are reserved by PDF and name no particular
// ink.
bool plainSpotName(std::string_view name) {
    if (name.empty() || name == "All" || name == "None" || name.size() > kMaxWholeFileSpotName) return false;
    return std::all_of(name.begin(), name.end(), [](char ch) {
        const auto c = static_cast<unsigned char>(ch);
        return c >= 0x20 && c != 0x7F;
    });
}

void addName(std::set<std::string>& set, std::string name) {
    // A full set takes no new names, so which names survive depends on their order in the file,
    // not on the alphabet.
    if (set.size() < kPdfMaxNamesPerList || set.count(name)) set.insert(std::move(name));
}

// The colourants of a DeviceN space, written as an array of names right after the key: spot
// inks used together (a duotone image, a gradient between two inks) are often named only here.
// The process colourants are not spot colours.
template <typename Use> void eachDeviceNColorant(std::string_view text, std::size_t pos, Use use) {
    constexpr std::size_t kMaxArrayBytes = 4096;
    constexpr int kMaxColorants = 32;
    pos = skipWhite(text, pos);
    if (pos >= text.size() || text[pos] != '[') return;
    const std::size_t limit = std::min(text.size(), pos + kMaxArrayBytes);
    ++pos;
    for (int n = 0; n < kMaxColorants; ++n) {
        while (pos < limit && isWhite(static_cast<unsigned char>(text[pos])))
            ++pos;
        if (pos >= limit || text[pos] != '/') return;
        const std::size_t start = ++pos;
        while (pos < limit && !isNameEnd(static_cast<unsigned char>(text[pos])))
            ++pos;
        const std::string name = pdf::decodePdfNameEscapes(text.substr(start, pos - start));
        if (name != "Cyan" && name != "Magenta" && name != "Yellow" && name != "Black") use(name);
    }
}

std::filesystem::path pdfPathFromUtf8(const std::string& utf8) {
    try {
        // The u8string tells the path that the bytes are UTF-8; a plain std::string would be read
        // in the platform's narrow encoding, which on Windows is usually a different one.
        return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
    } catch (...) {
        // Not UTF-8: the text of the system's own code page, as older callers pass it.
        return std::filesystem::path(utf8);
    }
}

void readPage(std::string_view window, std::int32_t ordinal, PdfPageInfo& page) {
    page.pageNumber = ordinal;
    page.rotationDeg = afterKey(window, "/Rotate",
                                [&](std::size_t p) { return p == npos ? 0 : readIntAfter(window, p, 0); });
    const auto box = [&](std::string_view key) {
        return afterKey(window, key,
                        [&](std::size_t p) { return p == npos ? PdfBox{} : pdf::parsePdfBox(window, p); });
    };
    page.mediaBox = box("/MediaBox");
    page.trimBox = box("/TrimBox");
    page.bleedBox = box("/BleedBox");
    page.cropBox = box("/CropBox");
}

void readImage(std::string_view window, PdfInspection& out) {
    PdfImageInfo image;
    const auto intOf = [&](std::string_view key, std::int32_t fallback) {
        return afterKey(window, key, [&](std::size_t p) {
            return p == npos ? fallback : readIntAfter(window, p, fallback);
        });
    };
    image.widthPx = intOf("/Width", 0);
    image.heightPx = intOf("/Height", 0);
    image.bitsPerComponent = intOf("/BitsPerComponent", 8);
    const std::size_t cs = window.find("/ColorSpace");
    if (cs != npos) {
        const std::size_t after = cs + 11;
        image.colorSpace = pdf::readPdfName(window, after);
        // The value may be a name or an array. "/ColorSpace /DeviceRGB" is read directly; for
        // "/ColorSpace [/ICCBased 8 0 R]" the first read is empty and the name after the bracket
        // is taken. The bracket must lie within 24 bytes of the key's start, so that an array of
        // some later key is not picked up. A reference such as "8 0 R" with no bracket near gives
        // "Unknown".
        if (image.colorSpace.empty()) {
            const std::size_t bracket = window.find('[', after);
            if (bracket != npos && bracket - cs < 24)
                image.colorSpace = pdf::readPdfName(window, bracket + 1);
        }
        if (image.colorSpace.empty()) image.colorSpace = "Unknown";
    }
    // An entry without a positive width and height is not listed, nor is any beyond the cap.
    if (image.widthPx > 0 && image.heightPx > 0 && out.images.size() < kPdfMaxImages)
        out.images.push_back(std::move(image));
}

struct NameSets {
    std::set<std::string> spots, fonts, layers;
};

// Every `key` in the window, each search going on after the previous key, with the name after it.
template <typename Use> void eachNameAfter(std::string_view window, std::string_view key, Use use) {
    for (std::size_t k = window.find(key); k != npos; k = window.find(key, k + key.size()))
        use(pdf::readPdfName(window, k + key.size()));
}

// The "N G obj" written right before a dictionary, as one number; 0 when the dictionary does not
// open an object of its own.
std::uint64_t objectIdBefore(std::string_view bytes, std::size_t dict) {
    std::size_t i = dict;
    while (i > 0 && isWhite(static_cast<unsigned char>(bytes[i - 1])))
        --i;
    if (i < 3 || bytes.compare(i - 3, 3, "obj") != 0) return 0;
    i -= 3;
    std::uint64_t parts[2] = {0, 0}; // generation, then object number
    for (std::uint64_t& part : parts) {
        const std::size_t end = i;
        while (i > 0 && isWhite(static_cast<unsigned char>(bytes[i - 1])))
            --i;
        if (i == end) return 0;
        const std::size_t digitsEnd = i;
        while (i > 0 && bytes[i - 1] >= '0' && bytes[i - 1] <= '9' && digitsEnd - i < 10)
            --i;
        if (i == digitsEnd) return 0;
        for (std::size_t d = i; d < digitsEnd; ++d)
            part = part * 10 + static_cast<std::uint64_t>(bytes[d] - '0');
    }
    return (parts[1] << 20 | (parts[0] & 0xFFFFF)) + 1;
}

// Pages met so far, by object: a file saved with an incremental update writes a changed page
// again after the original, and that later copy is the page a reader shows.
struct PageObjects {
    std::unordered_map<std::uint64_t, std::int32_t> ordinalOf; // listed pages only
    // Pages met once the list is full still count, and a rewritten one must count once: their
    // objects are kept as bare numbers (8 bytes a page) and told apart when the scan ends.
    std::vector<std::uint64_t> unlisted;
};

// One dictionary window: at most 8 KiB from "<<", cut at the next "stream", "endobj" or "startxref".
void scanWindow(std::string_view window, std::uint64_t objectId, PdfInspection& out, NameSets& names,
                PageObjects& pageObjects, std::int32_t& pageOrdinal) {
    const std::size_t typeKey = topLevelKey(window, "/Type");
    const std::string type = typeKey == npos ? std::string() : pdf::readPdfName(window, typeKey + 5);
    if (type == "Page") {
        const auto known = objectId == 0 ? pageObjects.ordinalOf.end() : pageObjects.ordinalOf.find(objectId);
        if (known != pageObjects.ordinalOf.end()) {
            const auto index = static_cast<std::size_t>(known->second - 1);
            if (index < out.pages.size()) readPage(window, known->second, out.pages[index]);
        } else if (out.pages.size() < kPdfMaxListedPages) {
            ++pageOrdinal;
            if (objectId != 0) pageObjects.ordinalOf.emplace(objectId, pageOrdinal);
            PdfPageInfo page;
            readPage(window, pageOrdinal, page);
            out.pages.push_back(page);
        } else if (objectId != 0) {
            pageObjects.unlisted.push_back(objectId);
        } else {
            ++pageOrdinal;
        }
    } else if (type == "OCG") {
        const std::size_t k = window.find("/Name");
        if (k != npos) {
            std::string name = pdf::readPdfLiteralString(window, k + 5);
            if (!name.empty()) addName(names.layers, std::move(name));
        }
    }
    eachNameAfter(window, "/BaseFont", [&](std::string name) {
        if (!name.empty()) addName(names.fonts, std::move(name));
    });
    eachNameAfter(window, "/Separation", [&](std::string name) {
        if (!name.empty() && name != "All" && name != "None") addName(names.spots, std::move(name));
    });
    const std::string subtype = afterKey(window, "/Subtype", [&](std::size_t p) {
        return p == npos ? std::string() : pdf::readPdfName(window, p);
    });
    if (subtype == "Image") readImage(window, out);
}

void scan(std::string_view bytes, const PdfStopCheck& stop, PdfInspection& out) {
    const std::size_t size = bytes.size();
    const std::size_t h = bytes.find("%PDF-");
    if (h == npos || h > kHeaderSearchLimit) {
        out.message = "不是有效的 PDF 文件（缺少 %PDF- 文件头）";
        return;
    }
    if (size >= h + 8) out.pdfVersion = std::string(bytes.substr(h + 5, 3));
    out.encrypted = bytes.find("/Encrypt") != npos;
    out.hasIllustratorPrivateData = bytes.find("AIPrivateData") != npos ||
                                    (bytes.find("Illustrator") != npos && bytes.find("/AIMetaData") != npos);

    NameSets names;
    constexpr std::string_view kSeparation = "/Separation";
    for (std::size_t k = bytes.find(kSeparation); k != npos;
         k = bytes.find(kSeparation, k + kSeparation.size())) {
        std::string name = pdf::readPdfName(bytes, k + kSeparation.size());
        if (plainSpotName(name)) addName(names.spots, std::move(name));
    }
    constexpr std::string_view kDeviceN = "/DeviceN";
    for (std::size_t k = bytes.find(kDeviceN); k != npos; k = bytes.find(kDeviceN, k + kDeviceN.size()))
        eachDeviceNColorant(bytes, k + kDeviceN.size(), [&](std::string name) {
            if (plainSpotName(name)) addName(names.spots, std::move(name));
        });

    NextFinder dictStart(bytes, "<<"), streamKey(bytes, "stream"), endobjKey(bytes, "endobj"),
        endstreamKey(bytes, "endstream"), startxrefKey(bytes, "startxref");
    PageObjects pageObjects;
    std::int32_t pageOrdinal = 0;
    unsigned rounds = 0;
    std::size_t pos = 0;
    while (size >= 2 && pos <= size - 2) {
        if (stop && ++rounds % kStopCheckEvery == 0 && stop()) {
            out.stopped = true;
            out.message = "PDF 检查超时，已停止";
            return;
        }
        const std::size_t g = dictStart.at(pos);
        if (g == npos) break;
        const std::size_t s = streamKey.at(g);
        const std::size_t e = endobjKey.at(g);
        // A trailer ends at its "startxref": without that cut, the trailer of a file saved with an
        // incremental update would run on into the first object of the update and take its keys.
        const std::size_t t = startxrefKey.at(g);
        const std::size_t end = std::min({size, g + kWindowBytes, s, e, t}); // npos is the largest value
        scanWindow(bytes.substr(g, end - g), objectIdBefore(bytes, g), out, names, pageObjects, pageOrdinal);
        if (s != npos && end == s) {
            pos = s + 6;
            const std::size_t es = endstreamKey.at(pos);
            if (es != npos) pos = es + 9;
        } else {
            pos = end + 1;
        }
    }

    std::vector<std::uint64_t>& unlisted = pageObjects.unlisted;
    std::sort(unlisted.begin(), unlisted.end());
    const auto pagesMet = static_cast<std::int64_t>(pageOrdinal) +
                          (std::unique(unlisted.begin(), unlisted.end()) - unlisted.begin());
    if (pagesMet > 0) {
        out.pageCount = static_cast<std::int32_t>(std::min<std::int64_t>(pagesMet, INT32_MAX));
    } else {
        constexpr std::string_view kPages = "/Pages";
        for (std::size_t k = bytes.find(kPages); k != npos; k = bytes.find(kPages, k + kPages.size())) {
            const std::string_view window = bytes.substr(k, kPagesWindowBytes);
            const std::size_t c = window.find("/Count");
            if (c == npos) continue;
            const std::int32_t n = readIntAfter(window, c + 6, 0);
            if (n >= 1 && n <= 99999) out.pageCount = std::max(out.pageCount, n);
        }
    }

    out.spotColors.assign(names.spots.begin(), names.spots.end());
    out.fonts.assign(names.fonts.begin(), names.fonts.end());
    out.layers.assign(names.layers.begin(), names.layers.end());
    out.ok = true;
}

} // namespace

namespace pdf {

std::string decodePdfNameEscapes(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // "Cut#20Line" becomes "Cut Line". A "#" without two hex digits behind it is copied
        // unchanged, so "A#G1" stays as it is.
        if (name[i] == '#' && i + 2 < name.size()) {
            const int hi = hexValue(static_cast<unsigned char>(name[i + 1]));
            const int lo = hexValue(static_cast<unsigned char>(name[i + 2]));
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(name[i]);
    }
    return out;
}

// Returns the name without its slash. Empty means that no "/" follows the white space, or that
// nothing stands between the slash and the next delimiter.
std::string readPdfName(std::string_view text, std::size_t pos) {
    if (pos == npos) return {};
    pos = skipWhite(text, pos);
    if (pos >= text.size() || text[pos] != '/') return {};
    const std::size_t start = ++pos;
    while (pos < text.size() && !isNameEnd(static_cast<unsigned char>(text[pos])))
        ++pos;
    return decodePdfNameEscapes(text.substr(start, pos - start));
}

std::string readPdfLiteralString(std::string_view text, std::size_t pos) {
    if (pos == npos) return {};
    pos = skipWhite(text, pos);
    if (pos >= text.size() || text[pos] != '(') return {};
    ++pos;
    std::string out;
    int depth = 1;
    // Inner parentheses are kept and only the one that brings depth to 0 ends the string:
    // "(a(b)c)" gives "a(b)c". The byte after a backslash is taken as it stands and does not
    // change the depth. At the byte limit or the end of the text, what was gathered so far is
    // returned.
    while (depth > 0 && out.size() < kMaxLiteralBytes && pos < text.size()) {
        const char c = text[pos++];
        if (c == '\\') {
            out.push_back(pos < text.size() ? text[pos++] : c);
        } else if (c == '(') {
            ++depth;
            out.push_back(c);
        } else if (c == ')') {
            if (--depth > 0) out.push_back(c);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// Needs four finite numbers in brackets, otherwise a default box comes back. "[0 0 595.28 841.89]"
// measures about 210 by 297 mm. Numbers after the fourth are ignored.
PdfBox parsePdfBox(std::string_view text, std::size_t pos) {
    if (pos == npos) return {};
    pos = skipWhite(text, pos);
    if (pos >= text.size() || text[pos] != '[') return {};
    const std::size_t close = text.find(']', pos + 1);
    if (close == npos || close - pos - 1 > kMaxBoxText) return {};
    const std::string_view inner = text.substr(pos + 1, close - pos - 1);
    double v[4];
    std::size_t at = 0;
    for (double& value : v) {
        at = skipWhite(inner, at);
        // Stream extraction takes a leading plus sign; from_chars does not.
        if (at < inner.size() && inner[at] == '+') ++at;
        const auto [end, ec] = std::from_chars(inner.data() + at, inner.data() + inner.size(), value);
        // The finite test is needed because from_chars accepts "inf" and "nan" as valid numbers.
        if (ec != std::errc() || !std::isfinite(value)) return {};
        at = static_cast<std::size_t>(end - inner.data());
    }
    PdfBox box;
    box.valid = true;
    box.x0 = v[0];
    box.y0 = v[1];
    box.x1 = v[2];
    box.y1 = v[3];
    // The absolute difference allows the two corners to be given in either order.
    box.widthMm = std::fabs(box.x1 - box.x0) / kPointsPerMm;
    box.heightMm = std::fabs(box.y1 - box.y0) / kPointsPerMm;
    return box;
}

} // namespace pdf

PdfInspection inspectPdfBytes(std::string_view bytes, const PdfStopCheck& stop) {
    PdfInspection out;
    out.fileBytes = static_cast<std::int64_t>(bytes.size());
    if (bytes.size() < 16) {
        out.message = "PDF 文件为空或损坏";
    } else if (bytes.size() > kPdfMaxFileBytes) {
        out.message = "PDF 文件超过 128MB 静态解析上限";
    } else {
        scan(bytes, stop, out);
    }
    return out;
}

PdfInspection inspectPdfFile(const std::string& utf8Path, const PdfStopCheck& stop) {
    return inspectPdfFile(pdfPathFromUtf8(utf8Path), utf8Path, stop);
}

PdfInspection inspectPdfFile(const std::filesystem::path& path, const std::string& utf8Path,
                             const PdfStopCheck& stop) {
    PdfInspection out;
    out.filePath = utf8Path;
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec || status.type() == std::filesystem::file_type::not_found) {
        out.message = "PDF 文件不存在或不可读";
        return out;
    }
    if (status.type() != std::filesystem::file_type::regular) {
        out.message = "路径不是 PDF 文件（是文件夹或设备），请给出 PDF 文件的路径";
        return out;
    }
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) {
        out.fileBytes = -1;
        out.message = "PDF 文件为空或损坏";
        return out;
    }
    out.fileBytes = static_cast<std::int64_t>(size);
    if (size < 16) {
        out.message = "PDF 文件为空或损坏";
        return out;
    }
    if (size > kPdfMaxFileBytes) {
        out.message = "PDF 文件超过 128MB 静态解析上限";
        return out;
    }
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            out.message = "无法打开 PDF 文件";
            return out;
        }
        bytes.assign(static_cast<std::size_t>(size), '\0'); // a short read leaves the tail zero
        in.read(bytes.data(), static_cast<std::streamsize>(size));
    }
    scan(bytes, stop, out);
    return out;
}

} // namespace tesk::geom

/*
 * Reads text from pictures with Tesseract and tidies it. readLine and readPage borrow an engine
 * for their language string from engine, which starts it on first use and keeps it until the
 * reader is destroyed. Settings stay on an engine between calls, so both methods set page mode and
 * thresholding every time, and calls on one reader must not overlap. They return false only when
 * the engine can't start; a failed recognition returns true with an empty result.
 */
#include "LineReader.h"

#include <leptonica/allheaders.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <cstdlib>
#include <filesystem>

namespace tesk::ocr {

namespace fs = std::filesystem;

// The environment comes first, in the order listed, and an empty variable counts as unset. If no
// known folder exists the first default is returned anyway, so missingLanguages can report what it
// lacks.
std::string tessdataFolder() {
    for (const char* name : {"TESK_OCR_TESSDATA", "TESSDATA_PREFIX"})
        if (const char* v = std::getenv(name); v && *v) return v;
    for (const char* dir : {"/usr/share/tesseract-ocr/5/tessdata", "/usr/share/tesseract-ocr/4.00/tessdata",
                            "/usr/share/tessdata"})
        if (fs::is_directory(dir)) return dir;
    return "/usr/share/tesseract-ocr/5/tessdata";
}

// Joins the missing names with a plus sign, as in "eng+chi_sim"; empty when both files are there.
// With ec, a folder that can't be read counts as missing instead of throwing.
std::string missingLanguages(const std::string& folder) {
    std::string missing;
    for (const char* lang : {"eng", "chi_sim"}) {
        std::error_code ec;
        if (!fs::is_regular_file(fs::path(folder) / (std::string(lang) + ".traineddata"), ec))
            missing += (missing.empty() ? "" : "+") + std::string(lang);
    }
    return missing;
}

// An invalid lead byte, or a sequence cut off by the end of the string, gives U+FFFD and moves on
// by one byte, so decoding picks up again at the next character.
std::u32string decodeUtf8(const std::string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (!n || i + n > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // The lead byte gives its low bits and each following byte six more: E4 B8 AD becomes 4,
        // then 0x138, then 0x4E2D.
        char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (std::size_t k = 1; k < n; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

std::string encodeUtf8(const std::u32string& s) {
    std::string out;
    for (char32_t cp : s) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            // The reverse of decoding: for 0x4E2D the top four bits give E4, and the two groups of
            // six bits give B8 and AD.
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Covers CJK punctuation and full-width forms too, so spaces beside them are removed as well.
// Hangul syllables lie outside these ranges and keep their word spaces.
bool isCjk(char32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x9FFF) || (cp >= 0xF900 && cp <= 0xFAFF) ||
           (cp >= 0xFF00 && cp <= 0xFFEF) || (cp >= 0x3000 && cp <= 0x303F) ||
           (cp >= 0x20000 && cp <= 0x2FFFF);
}

// First folds every run of white space into one space, then drops spaces at the ends and beside
// CJK characters, which Tesseract likes to separate. "中 文 OCR  test " becomes "中文OCR test".
std::string tidyText(const std::string& raw) {
    std::u32string in = decodeUtf8(raw), folded;
    for (char32_t cp : in) {
        const bool space = cp == U' ' || cp == U'\t' || cp == U'\n' || cp == U'\r' || cp == 0x3000;
        if (space) {
            if (!folded.empty() && folded.back() != U' ') folded.push_back(U' ');
        } else {
            folded.push_back(cp);
        }
    }
    std::u32string out;
    for (std::size_t i = 0; i < folded.size(); ++i) {
        if (folded[i] == U' ') {
            // Checked before folded[i + 1] is read, which keeps that index inside the string.
            const bool edge = out.empty() || i + 1 >= folded.size();
            if (edge || isCjk(out.back()) || isCjk(folded[i + 1])) continue;
        }
        out.push_back(folded[i]);
    }
    return encodeUtf8(out);
}

LineReader::LineReader(std::string folder) : folder_(std::move(folder)) {}

LineReader::~LineReader() {
    for (auto& [lang, api] : engines_)
        api->End();
}

// The reader keeps ownership of the engine. A failed start is not stored, so the next call tries
// again. The string is the key as written, so the same languages in another order get an engine of
// their own.
tesseract::TessBaseAPI* LineReader::engine(const std::string& languages) {
    auto it = engines_.find(languages);
    if (it != engines_.end()) return it->second.get();
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(folder_.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0) return nullptr;
    // Our pictures carry no resolution; quiet the warnings about it.
    api->SetVariable("user_defined_dpi", "300");
    api->SetVariable("debug_file", "/dev/null");
    return engines_.emplace(languages, std::move(api)).first->second.get();
}

bool LineReader::readLine(Pix* image, const std::string& languages, bool raw, Reading* out) {
    tesseract::TessBaseAPI* api = engine(languages);
    if (!api) return false;
    api->SetPageSegMode(raw ? tesseract::PSM_RAW_LINE : tesseract::PSM_SINGLE_LINE);
    // readPage may have left the same engine on tiled thresholds, so the global one is set again
    // here.
    api->SetVariable("thresholding_method", "0");
    api->SetImage(image);
    *out = {};
    if (api->Recognize(nullptr) == 0) {
        char* text = api->GetUTF8Text();
        if (text) {
            out->text = tidyText(text);
            delete[] text;
        }
        // Tesseract reports 0 to 100, so 87 becomes 0.87.
        out->confidence = std::max(0, api->MeanTextConf()) / 100.0;
    }
    // Drops the picture and its results but keeps the loaded language data for the next call.
    api->Clear();
    return true;
}

bool LineReader::readPage(Pix* image, const std::string& languages, std::vector<PageLine>* out) {
    tesseract::TessBaseAPI* api = engine(languages);
    if (!api) return false;
    api->SetPageSegMode(tesseract::PSM_AUTO);
    // Tiled thresholds: one global threshold turns text on a tinted image into one dark block.
    api->SetVariable("thresholding_method", "1");
    api->SetImage(image);
    out->clear();
    if (api->Recognize(nullptr) == 0) {
        // The iterator reads the engine's own results, so its scope ends before Clear discards
        // them.
        std::unique_ptr<tesseract::ResultIterator> it(api->GetIterator());
        if (it) {
            do {
                char* text = it->GetUTF8Text(tesseract::RIL_TEXTLINE);
                // In a do-while loop, continue goes on to the Next call, so a line without text is
                // passed over.
                if (!text) continue;
                PageLine line;
                line.reading.text = tidyText(text);
                delete[] text;
                line.reading.confidence = std::max(0.0f, it->Confidence(tesseract::RIL_TEXTLINE)) / 100.0;
                it->BoundingBox(tesseract::RIL_TEXTLINE, &line.left, &line.top, &line.right, &line.bottom);
                // A line that was nothing but white space is empty after tidying and is left out.
                if (!line.reading.text.empty()) out->push_back(std::move(line));
            } while (it->Next(tesseract::RIL_TEXTLINE));
        }
    }
    api->Clear();
    return true;
}

} // namespace tesk::ocr

#pragma once
// Tesseract behind two questions: what one line image says, and which lines a whole picture
// holds. One engine per language set, made when first asked and kept for the run.

#include <map>
#include <memory>
#include <string>
#include <vector>

struct Pix;
namespace tesseract {
class TessBaseAPI;
}

namespace tesk::ocr {

// The language data folder: TESK_OCR_TESSDATA, TESSDATA_PREFIX, else Debian's folder.
std::string tessdataFolder();
// The languages a run needs that the folder lacks ("" when all are there).
std::string missingLanguages(const std::string& folder);

struct Reading {
    std::string text; // trimmed; no spaces between Chinese characters
    double confidence = 0;
};

struct PageLine {
    Reading reading;
    int left = 0, top = 0, right = 0, bottom = 0;
};

class LineReader {
public:
    explicit LineReader(std::string folder);
    ~LineReader();
    // false when the engine for the languages cannot start; `raw` reads the image as one raw
    // line, without tesseract's own line finding (some heavy faces are only read that way)
    bool readLine(Pix* image, const std::string& languages, bool raw, Reading* out);
    bool readPage(Pix* image, const std::string& languages, std::vector<PageLine>* out);

private:
    tesseract::TessBaseAPI* engine(const std::string& languages);
    std::string folder_;
    std::map<std::string, std::unique_ptr<tesseract::TessBaseAPI>> engines_;
};

// Text helpers shared with the font matcher.
std::u32string decodeUtf8(const std::string& s);
std::string encodeUtf8(const std::u32string& s);
bool isCjk(char32_t cp);
// Trims, folds runs of white space to one space and drops spaces that touch a Chinese character.
std::string tidyText(const std::string& raw);

} // namespace tesk::ocr

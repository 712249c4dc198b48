// The PDF importer: qpdf reads the file and tokenises the first page's content streams; a small
// interpreter of the graphics operators turns them into the document's art. Only the page
// description of vector artwork is understood; everything else refuses the file with a message
// that names what was found, so a designer never gets a silently incomplete document.

#include "tesk/sim/PdfImport.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <vector>

#include "tesk/sim/DocumentJson.h"
#include "tesk/sim/Fonts.h"
#include "tesk/sim/Text.h"

namespace tesk::sim {

namespace {

using nlohmann::json;
namespace ck = sdk::color_kind;

// Carries a message meant for the user. handleObject catches it separately from other exceptions,
// so only text thrown as Refused reaches error_ verbatim; anything else becomes a generic message.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// An affine map whose default is the identity. Points are row vectors, so in a.then(b) the map a
// acts first, and swapping the two gives a different result.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    // this, then m (PDF row-vector convention: p' = p × this × m).
    Matrix then(const Matrix& m) const {
        return {a * m.a + b * m.c, a * m.b + b * m.d,       c * m.a + d * m.c,
                c * m.b + d * m.d, e * m.a + f * m.c + m.e, e * m.b + f * m.d + m.f};
    }
    RealPoint apply(double x, double y) const { return {x * a + y * c + e, x * b + y * d + f}; }
    // The square root of the area factor, used wherever one number must stand for the whole
    // matrix. A scale of 4 by 1 gives 2; rotation and mirroring leave the result unchanged.
    double scale() const { return std::sqrt(std::abs(a * d - b * c)); }
};

// Copied whole by q and put back by Q, so a field added here is saved and restored with no further
// code. Colours are kept as the JSON that paint passes on, next to the space name that sc and SC
// need to count their operands.
struct GraphicsState {
    Matrix ctm;
    json fill = {{"cmyk", {0, 0, 0, 1}}};
    json stroke = {{"cmyk", {0, 0, 0, 1}}};
    std::string fillSpace = "DeviceGray";
    std::string strokeSpace = "DeviceGray";
    double lineWidth = 1;
    int cap = 0;
    int join = 0;
    double miterLimit = 10;
    std::vector<double> dash;
    // Text state survives text objects (and is saved by q like the rest).
    double charSpacing = 0;
    double horizontalScale = 100;
    double leading = 0;
    int renderMode = 0;
    std::string fontName;
    // Stays 0 until Tf runs. show refuses text while fontName is empty and skips text whose scaled
    // size is not positive.
    double fontSize = 0;
};

// The point and its two handles are absolute page positions, not offsets. A handle equal to p
// means there is no curve on that side.
struct Anchor {
    RealPoint p, in, out;
};
struct Subpath {
    std::vector<Anchor> anchors;
    bool closed = false;
};

// WinAnsi code points of the bytes 0x80..0x9F; the rest of the encoding is Latin-1.
constexpr char16_t kWinAnsiHigh[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                       0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Each byte becomes exactly one UTF-16 unit, as no mapped character needs a surrogate pair. The
// unsigned char matters: with a signed type, bytes from 0x80 up would be negative and miss the
// table range.
std::u16string decodeWinAnsi(const std::string& bytes) {
    std::u16string out;
    for (unsigned char ch : bytes) {
        if (ch >= 0x80 && ch < 0xA0)
            out.push_back(kWinAnsiHigh[ch - 0x80]);
        else
            out.push_back(static_cast<char16_t>(ch));
    }
    return out;
}

std::string lower(std::string s) {
    // Taking unsigned char keeps bytes above 0x7F from reaching tolower as negative values, for
    // which its behaviour is undefined.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The standard fonts a PDF may name without embedding them, and the metric-compatible families
// a Linux machine has in their place (Illustrator finds the Adobe originals).
struct StandardFamily {
    const char* pdfFamily;
    // In order of preference: fontKeyFor appends them in this order and stops at the first one
    // with the wanted style.
    const char* substitutes[3];
};
constexpr StandardFamily kStandardFamilies[] = {
    {"Helvetica", {"Nimbus Sans", "Liberation Sans", "Arial"}},
    {"Arial", {"Nimbus Sans", "Liberation Sans", "Arial"}},
    {"Times", {"Nimbus Roman", "Liberation Serif", "Times New Roman"}},
    {"Courier", {"Nimbus Mono PS", "Liberation Mono", "Courier New"}},
};

// The host's font key for a PDF base font name ("Helvetica-Bold"): the font itself when the
// machine has it, else a substitute of the same style; 0 (the default font) when none is found.
Id fontKeyFor(std::string baseFont) {
    // A subset prefix ("ABCDEF+Helvetica") names the same font.
    if (baseFont.size() > 7 && baseFont[6] == '+') baseFont = baseFont.substr(7);
    const auto& fonts = fontCatalogue().fonts();
    // An exact match on the reported name wins over any family and style search. Keys are the
    // index plus one, which leaves 0 free to mean that nothing was found.
    for (std::size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i].reported == baseFont) return i + 1;
    // Both separators occur, as in "Helvetica-Bold" and "Arial,Bold". With no separator, substr(0,
    // npos) keeps the whole name as the family and the style stays empty, which leads to
    // "regular".
    const std::size_t dash = baseFont.find_first_of("-,");
    const std::string family = baseFont.substr(0, dash);
    std::string style = dash == std::string::npos ? "" : lower(baseFont.substr(dash + 1));
    const bool bold = style.find("bold") != std::string::npos;
    const bool italic =
        style.find("italic") != std::string::npos || style.find("oblique") != std::string::npos;
    // Folds the style into one of four words compared with the catalogue. "Helvetica-BoldOblique"
    // gives the style "boldoblique", which contains both bold and oblique, so the result is "bold
    // italic".
    const std::string wanted = bold && italic ? "bold italic" : bold ? "bold" : italic ? "italic" : "regular";
    // The family the PDF asked for stands first, so a substitute is considered only when that
    // family lacks the wanted style.
    std::vector<std::string> families{family};
    for (const auto& f : kStandardFamilies)
        if (lower(family) == lower(f.pdfFamily))
            for (const char* s : f.substitutes)
                families.emplace_back(s);
    // Families form the outer loop so that preference decides, not the position in the catalogue.
    // The style must match exactly; a family that only has another weight is passed over.
    for (const std::string& fam : families)
        for (std::size_t i = 0; i < fonts.size(); ++i)
            if (lower(fonts[i].familyPlain) == lower(fam) && lower(fonts[i].style) == wanted) return i + 1;
    return 0;
}

json numberList(const std::vector<double>& v) {
    json out = json::array();
    for (double x : v)
        out.push_back(x);
    return out;
}

json pointJson(const RealPoint& p) {
    return {p.h, p.v};
}

// The tolerance absorbs rounding from the matrix products, which can make two equal page points
// differ in their last digits.
bool samePoint(const RealPoint& a, const RealPoint& b) {
    return std::abs(a.h - b.h) < 1e-6 && std::abs(a.v - b.v) < 1e-6;
}

// A smooth anchor has its two handles on one line through it; any other anchor is a corner.
bool isCorner(const Anchor& a) {
    if (samePoint(a.in, a.p) || samePoint(a.out, a.p)) return true;
    const double ix = a.in.h - a.p.h, iy = a.in.v - a.p.v, ox = a.out.h - a.p.h, oy = a.out.v - a.p.v;
    // The cross product is the product of the handle lengths and the sine of their angle, so the
    // test below is relative and does not depend on handle length. With in (-1, 0) and out (1,
    // 0.01) it is 0.01 in size, above the limit of about 0.001, so the anchor is a corner.
    const double cross = ix * oy - iy * ox;
    const double dot = ix * ox + iy * oy;
    // A dot product of zero or more means the handles do not point in opposing directions. In (-1,
    // 0) and out (2, 0) give dot -2 and cross 0, which is smooth even though the lengths differ.
    return dot >= 0 || std::abs(cross) > 1e-3 * std::hypot(ix, iy) * std::hypot(ox, oy);
}

// Receives the page's objects one at a time from qpdf. Operands pile up until an operator arrives,
// run carries it out on the state, and art goes into the document as soon as it is painted or
// shown. A failure therefore leaves earlier art in place, and the caller must check error() before
// using the document.
class PageInterpreter : public QPDFObjectHandle::ParserCallbacks {
public:
    PageInterpreter(Document& doc, QPDFObjectHandle resources) : doc_(doc), resources_(resources) {}

    void handleObject(QPDFObjectHandle obj) override {
        // The first error is final: the parser goes on delivering objects, but they are ignored,
        // so the message names the first obstacle on the page.
        if (!error_.empty()) return;
        try {
            if (obj.isInlineImage()) throw Refused("页面含有内嵌图像");
            if (!obj.isOperator()) {
                // The return inside this branch skips the clear at the end, which is what lets
                // operands collect for the operator that follows them.
                operands_.push_back(obj);
                return;
            }
            run(obj.getOperatorValue());
        } catch (const Refused& e) {
            // Errors are stored, not rethrown, so no exception from here passes through qpdf's
            // parser.
            error_ = e.what();
        } catch (const std::exception&) {
            error_ = "页面内容无法解析";
        }
        // Runs after every operator, failed or not, so leftover operands never count towards the
        // next one.
        operands_.clear();
    }
    void handleEOF() override {}

    const std::string& error() const { return error_; }

private:
    // Guards both index and type, so a handler that skips need still refuses instead of reading
    // past the end.
    double num(std::size_t i) const {
        if (i >= operands_.size() || !operands_[i].isNumber()) throw Refused("页面内容的操作数不对");
        return operands_[i].getNumericValue();
    }
    // Checks the count only; num checks the types. Calling it first gives a message that names the
    // operator. Surplus operands are tolerated.
    void need(std::size_t n, const std::string& op) const {
        if (operands_.size() < n) throw Refused("页面内容的操作符 " + op + " 缺少操作数");
    }
    // Takes operands i and i + 1 as a point and maps it at once through the current matrix. Path
    // points are thus stored in page space, and a later cm does not move points already placed.
    RealPoint at(std::size_t i) const { return state_.ctm.apply(num(i), num(i + 1)); }
    // A small integer operand (a cap, join or render mode); out-of-range values stay out of range
    // without overflowing the conversion.
    int small(std::size_t i) const { return static_cast<int>(std::clamp(num(i), -1000.0, 1000.0)); }

    static json cmyk(double c, double m, double y, double k) {
        auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
        return {{"cmyk", {clamp(c), clamp(m), clamp(y), clamp(k)}}};
    }
    // PDF gray is light, with 1 as white, while the document's value is ink, so it is inverted:
    // 0.25 becomes 0.75 and black becomes 1.
    static json gray(double g) { return {{"gray", 1.0 - std::clamp(g, 0.0, 1.0)}}; }
    static json rgb(double r, double g, double b) {
        auto clamp = [](double v) { return std::clamp(v, 0.0, 1.0); };
        return {{"rgb", {clamp(r), clamp(g), clamp(b)}}};
    }

    // A colour in the named device space from the operands.
    json colorIn(const std::string& space, const std::string& op) const {
        if (space == "DeviceCMYK") {
            need(4, op);
            return cmyk(num(0), num(1), num(2), num(3));
        }
        if (space == "DeviceRGB") {
            need(3, op);
            return rgb(num(0), num(1), num(2));
        }
        need(1, op);
        return gray(num(0));
    }

    std::string colorSpace() const {
        if (operands_.empty() || !operands_[0].isName()) throw Refused("颜色空间操作数不对");
        // Drops the leading slash that qpdf keeps on names. Only the name itself is tested and the
        // page resources are not consulted, so a space defined there, such as /CS0, is refused.
        std::string name = operands_[0].getName().substr(1);
        if (name == "DeviceCMYK" || name == "DeviceRGB" || name == "DeviceGray") return name;
        if (name == "CMYK") return "DeviceCMYK";
        if (name == "RGB") return "DeviceRGB";
        if (name == "G") return "DeviceGray";
        throw Refused("颜色空间 /" + name + " 不受支持（只能导入 DeviceCMYK、DeviceRGB、DeviceGray）");
    }

    // Dispatches on the operator text. An operator that is accepted but has no effect needs an
    // empty branch of its own, because whatever falls through to the end refuses the file.
    void run(const std::string& op) {
        // Paths.
        if (op == "m") {
            need(2, op);
            path_.push_back({{{at(0), at(0), at(0)}}, false});
        } else if (op == "l") {
            need(2, op);
            lineTo(at(0));
        } else if (op == "c") {
            need(6, op);
            curveTo(at(0), at(2), at(4));
        } else if (op == "v") {
            need(4, op);
            // This form leaves out the first control point, which is the current point. current()
            // already returns page space, so it must not go through the matrix again.
            curveTo(current(), at(0), at(2));
        } else if (op == "y") {
            need(4, op);
            // The second control point coincides with the end point here, so the new anchor gets
            // no incoming handle.
            curveTo(at(0), at(2), at(2));
        } else if (op == "h") {
            closeSubpath();
        } else if (op == "re") {
            need(4, op);
            const double x = num(0), y = num(1), w = num(2), h = num(3);
            Subpath s;
            // All four corners are mapped one by one, not just two opposite ones, so a rotated or
            // slanted matrix yields the right parallelogram.
            for (RealPoint p : {state_.ctm.apply(x, y), state_.ctm.apply(x + w, y),
                                state_.ctm.apply(x + w, y + h), state_.ctm.apply(x, y + h)})
                s.anchors.push_back({p, p, p});
            s.closed = true;
            path_.push_back(s);
        } else if (op == "f" || op == "F") {
            paint(true, false, false, false);
        } else if (op == "f*") {
            paint(true, false, true, false);
        } else if (op == "S") {
            paint(false, true, false, false);
        } else if (op == "s") {
            paint(false, true, false, true);
        } else if (op == "B") {
            paint(true, true, false, false);
        } else if (op == "B*") {
            paint(true, true, true, false);
        } else if (op == "b") {
            paint(true, true, false, true);
        } else if (op == "b*") {
            paint(true, true, true, true);
        } else if (op == "n") {
            path_.clear();
        } else if (op == "W" || op == "W*") {
            throw Refused("页面含有剪切路径");
        }
        // Graphics state.
        else if (op == "q") {
            stack_.push_back(state_);
        } else if (op == "Q") {
            // A Q without a matching q is ignored, since back() and pop_back() on an empty stack
            // are undefined.
            if (!stack_.empty()) {
                state_ = stack_.back();
                stack_.pop_back();
            }
        } else if (op == "cm") {
            need(6, op);
            // The new matrix acts before the existing one. With a shift of 10 in x in force, a cm
            // that scales by 2 sends x = 1 to 2 and then to 12; the other order would give 22.
            state_.ctm = Matrix{num(0), num(1), num(2), num(3), num(4), num(5)}.then(state_.ctm);
        } else if (op == "w") {
            need(1, op);
            state_.lineWidth = num(0);
        } else if (op == "J") {
            need(1, op);
            state_.cap = small(0);
        } else if (op == "j") {
            need(1, op);
            state_.join = small(0);
        } else if (op == "M") {
            need(1, op);
            state_.miterLimit = num(0);
        } else if (op == "d") {
            need(2, op);
            state_.dash.clear();
            if (!operands_[0].isArray()) throw Refused("虚线样式不对");
            // Entries that are not numbers are dropped, and lengths stay in user units until paint
            // scales them. An empty array leaves dash empty, which paint treats as a solid line.
            for (auto& v : operands_[0].getArrayAsVector())
                if (v.isNumber()) state_.dash.push_back(v.getNumericValue());
            if (state_.dash.size() > 6) throw Refused("虚线样式超过 6 段");
        } else if (op == "gs") {
            throw Refused("页面含有透明度或扩展图形状态 (gs)");
        } else if (op == "ri" || op == "i") {
        }
        // Colours.
        else if (op == "k") {
            state_.fill = colorIn("DeviceCMYK", op);
            // The setting operators also record their space, so that a later sc or scn expects the
            // matching number of operands.
            state_.fillSpace = "DeviceCMYK";
        } else if (op == "K") {
            state_.stroke = colorIn("DeviceCMYK", op);
            state_.strokeSpace = "DeviceCMYK";
        } else if (op == "g") {
            state_.fill = colorIn("DeviceGray", op);
            state_.fillSpace = "DeviceGray";
        } else if (op == "G") {
            state_.stroke = colorIn("DeviceGray", op);
            state_.strokeSpace = "DeviceGray";
        } else if (op == "rg") {
            state_.fill = colorIn("DeviceRGB", op);
            state_.fillSpace = "DeviceRGB";
        } else if (op == "RG") {
            state_.stroke = colorIn("DeviceRGB", op);
            state_.strokeSpace = "DeviceRGB";
        } else if (op == "cs") {
            state_.fillSpace = colorSpace();
            // Selecting a space resets the colour to black. gray(0) is black as well for RGB, so a
            // fill may hold a gray value while fillSpace says DeviceRGB, until the next sc.
            state_.fill = state_.fillSpace == "DeviceCMYK" ? cmyk(0, 0, 0, 1) : gray(0);
        } else if (op == "CS") {
            state_.strokeSpace = colorSpace();
            state_.stroke = state_.strokeSpace == "DeviceCMYK" ? cmyk(0, 0, 0, 1) : gray(0);
        } else if (op == "sc" || op == "scn") {
            // A trailing name is how a pattern is chosen. Testing for it before colorIn gives a
            // message about patterns instead of one about operands.
            if (!operands_.empty() && operands_.back().isName()) throw Refused("页面含有图案或专色填色");
            state_.fill = colorIn(state_.fillSpace, op);
        } else if (op == "SC" || op == "SCN") {
            if (!operands_.empty() && operands_.back().isName()) throw Refused("页面含有图案或专色描边");
            state_.stroke = colorIn(state_.strokeSpace, op);
        }
        // Text.
        else if (op == "BT") {
            // Both text matrices start again from the identity for each text object, and dropping
            // the frame makes the next string open a new one.
            textMatrix_ = lineMatrix_ = Matrix{};
            frame_ = 0;
        } else if (op == "ET") {
            frame_ = 0;
        } else if (op == "Tf") {
            need(2, op);
            if (!operands_[0].isName()) throw Refused("字体操作数不对");
            // Only the resource name is kept. The lookup waits until show, so a font that is
            // selected but never used cannot refuse the file.
            state_.fontName = operands_[0].getName();
            state_.fontSize = num(1);
        } else if (op == "Tc") {
            need(1, op);
            state_.charSpacing = num(0);
        } else if (op == "Tz") {
            need(1, op);
            state_.horizontalScale = num(0);
        } else if (op == "TL") {
            need(1, op);
            state_.leading = num(0);
        } else if (op == "Tr") {
            need(1, op);
            state_.renderMode = small(0);
            // small limits the operand to 1000 either way, so a huge number still lands outside 0
            // to 7 here. Modes 4 to 7 add the text to the clipping path, hence the second refusal.
            if (state_.renderMode < 0 || state_.renderMode > 7) throw Refused("文字的渲染模式不对");
            if (state_.renderMode > 3) throw Refused("页面含有用作剪切的文字");
        } else if (op == "Tw" || op == "Ts") {
        } else if (op == "Td") {
            need(2, op);
            moveLine(num(0), num(1));
        } else if (op == "TD") {
            need(2, op);
            // Sets the leading as a side effect: "0 -14 TD" stores 14, so a following T* moves
            // down by another 14.
            state_.leading = -num(1);
            moveLine(num(0), num(1));
        } else if (op == "Tm") {
            need(6, op);
            // Replaces both matrices instead of multiplying into them, so the position does not
            // build up from one Tm to the next.
            textMatrix_ = lineMatrix_ = Matrix{num(0), num(1), num(2), num(3), num(4), num(5)};
            frame_ = 0;
        } else if (op == "T*") {
            moveLine(0, -state_.leading);
        } else if (op == "Tj") {
            need(1, op);
            show(operands_[0]);
        } else if (op == "'") {
            need(1, op);
            moveLine(0, -state_.leading);
            show(operands_[0]);
        } else if (op == "\"") {
            need(3, op);
            state_.charSpacing = num(1);
            // The spacing is set before the string is shown, and the line move comes first too,
            // because it closes the old frame and the string must start the new one.
            moveLine(0, -state_.leading);
            show(operands_[2]);
        } else if (op == "TJ") {
            need(1, op);
            if (!operands_[0].isArray()) throw Refused("TJ 的操作数不对");
            // Strings join one frame and the numbers between them are passed over: [(A) 120 (B)]
            // gives two runs in a single text.
            for (auto& part : operands_[0].getArrayAsVector())
                if (part.isString()) show(part);
        }
        // Things the importer leaves out on purpose: marked content and compatibility sections.
        else if (op == "BMC" || op == "BDC" || op == "EMC" || op == "MP" || op == "DP" || op == "BX" ||
                 op == "EX") {
        } else if (op == "BI" || op == "ID" || op == "EI") {
            throw Refused("页面含有内嵌图像");
        } else if (op == "Do") {
            throw Refused("页面含有图像或嵌套的表单对象");
        } else if (op == "sh") {
            throw Refused("页面含有渐变网格 (shading)");
        } else if (op == "d0" || op == "d1") {
            throw Refused("页面含有 Type 3 字形");
        } else {
            throw Refused("页面含有不认识的操作符 " + op);
        }
    }

    // Doubles as the check that a path has been started; lineTo and curveTo call it just for the
    // exception, before they touch back().
    RealPoint current() const {
        if (path_.empty() || path_.back().anchors.empty()) throw Refused("路径没有起点");
        return path_.back().anchors.back().p;
    }
    void lineTo(RealPoint p) {
        current();
        path_.back().anchors.push_back({p, p, p});
    }
    // One curve spans two anchors: c1 becomes the outgoing handle of the previous anchor and c2
    // the incoming handle of the new one. The new outgoing handle rests on p until another curve
    // follows.
    void curveTo(RealPoint c1, RealPoint c2, RealPoint p) {
        current();
        path_.back().anchors.back().out = c1;
        path_.back().anchors.push_back({p, c2, p});
    }
    void closeSubpath() {
        if (path_.empty()) return;
        Subpath& s = path_.back();
        // A closing segment that ends where the subpath began is the same anchor.
        if (s.anchors.size() > 1 && samePoint(s.anchors.front().p, s.anchors.back().p)) {
            s.anchors.front().in = s.anchors.back().in;
            s.anchors.pop_back();
        }
        s.closed = true;
    }

    json segmentsOf(const Subpath& s) const {
        json out = json::array();
        for (const Anchor& a : s.anchors)
            out.push_back({{"p", pointJson(a.p)},
                           {"in", pointJson(a.in)},
                           {"out", pointJson(a.out)},
                           {"corner", isCorner(a)}});
        return out;
    }

    // Turns the collected path into one piece of art and empties it. Several subpaths become a
    // compound path, so that overlaps and holes are settled by one fill rule across them all.
    void paint(bool fill, bool stroke, bool evenOdd, bool close) {
        if (close) closeSubpath();
        std::vector<Subpath> subpaths;
        for (Subpath& s : path_)
            if (!s.anchors.empty()) subpaths.push_back(std::move(s));
        // Painting ends the path even when nothing usable was in it; the moved-from subpaths must
        // not be seen again.
        path_.clear();
        if (subpaths.empty()) return;
        // A filled open subpath is filled as if closed; Illustrator keeps it open.
        const double scale = state_.ctm.scale();
        // Points were mapped when they were placed, but widths and dashes are mapped here, with
        // the matrix in force at painting. A width of 1 under a doubling matrix becomes 2.
        json style = {{"fill", fill ? state_.fill : json("none")},
                      {"stroke", stroke ? state_.stroke : json("none")},
                      {"strokeWidth", state_.lineWidth * scale},
                      {"cap", state_.cap},
                      {"join", state_.join},
                      {"miterLimit", state_.miterLimit},
                      {"evenOdd", evenOdd}};
        if (!state_.dash.empty()) {
            std::vector<double> dash;
            for (double v : state_.dash)
                dash.push_back(v * scale);
            style["dash"] = numberList(dash);
        }
        json art;
        if (subpaths.size() == 1) {
            art = style;
            art["type"] = "path";
            art["segments"] = segmentsOf(subpaths[0]);
            art["closed"] = subpaths[0].closed;
        } else {
            art = style;
            art["type"] = "compoundPath";
            json children = json::array();
            // Children are listed from the last drawn subpath to the first, the reverse of their
            // order in the page content.
            for (auto it = subpaths.rbegin(); it != subpaths.rend(); ++it)
                children.push_back({{"type", "path"}, {"segments", segmentsOf(*it)}, {"closed", it->closed}});
            art["children"] = children;
        }
        // Art is added with above_all in the order the page paints it, which keeps later objects
        // over earlier ones.
        addArtFromJson(doc_, art, sdk::paint_order::above_all, 0);
    }

    void moveLine(double tx, double ty) {
        // The offset is measured in the space of the line matrix, from the start of the line and
        // not from the end of the shown text. Under a line matrix that doubles, a move of 5 shifts
        // the start by 10.
        lineMatrix_ = Matrix{1, 0, 0, 1, tx, ty}.then(lineMatrix_);
        textMatrix_ = lineMatrix_;
        frame_ = 0;
    }

    // Character styles need the SDK's colour structure, whereas paths take the JSON as it is. The
    // keys tested here must match those written by cmyk, rgb and gray.
    sdk::Color colorOf(const json& j) const {
        sdk::Color c{};
        if (j.contains("cmyk")) {
            c.kind = ck::process;
            c.value.process = {j["cmyk"][0], j["cmyk"][1], j["cmyk"][2], j["cmyk"][3]};
        } else if (j.contains("rgb")) {
            c.kind = ck::rgb;
            c.value.rgb = {j["rgb"][0], j["rgb"][1], j["rgb"][2]};
        } else {
            c.kind = ck::gray;
            c.value.gray.gray = j.value("gray", 1.0);
        }
        return c;
    }

    Id fontKey(const std::string& resourceName) {
        // The cache also holds 0, so a font without a match is searched for just once per page.
        auto cached = fonts_.find(resourceName);
        if (cached != fonts_.end()) return cached->second;
        QPDFObjectHandle font;
        if (resources_.isDictionary() && resources_.getKey("/Font").isDictionary())
            font = resources_.getKey("/Font").getKey(resourceName);
        // Covers both a missing /Font dictionary, where the handle was never set, and a name
        // absent from it.
        if (!font.isDictionary()) throw Refused("页面用到的字体 " + resourceName.substr(1) + " 不在资源中");
        if (font.getKey("/Subtype").isName() && font.getKey("/Subtype").getName() == "/Type3")
            throw Refused("页面含有 Type 3 字体");
        const std::string base =
            font.getKey("/BaseFont").isName() ? font.getKey("/BaseFont").getName().substr(1) : std::string();
        const Id key = fontKeyFor(base);
        fonts_[resourceName] = key;
        return key;
    }

    // One string shown: it joins the frame of the text shown since the last positioning, so a
    // run of show operators reads as one text, and starts a point text of its own otherwise.
    void show(QPDFObjectHandle string) {
        if (!string.isString()) throw Refused("文字操作数不对");
        if (state_.fontName.empty()) throw Refused("文字没有设置字体");
        const std::u16string text = decodeWinAnsi(string.getStringValue());
        if (text.empty()) return;
        // Text space goes through the text matrix first and the page matrix second. Its scale is
        // folded into the size: a 12 point font under a total scale of 2 is stored as 24.
        const Matrix m = textMatrix_.then(state_.ctm);
        const double scale = m.scale();
        const double size = state_.fontSize * scale;
        // Besides skipping invisible text, this ensures that state_.fontSize is not zero, which
        // the tracking division below relies on.
        if (size <= 0) return;
        CharStyle style;
        style.assigned = char_attr::font | char_attr::size | char_attr::tracking | char_attr::hscale |
                         char_attr::fillOn | char_attr::fillColor | char_attr::strokeOn |
                         char_attr::strokeColor;
        style.font = fontKey(state_.fontName);
        style.size = size;
        style.hscale = state_.horizontalScale / 100.0;
        // Tracking is in thousandths of the font size. Both values are unscaled, so the matrix
        // cancels out: a spacing of 0.6 at size 12 gives 50.
        style.tracking =
            static_cast<std::int32_t>(std::lround(state_.charSpacing / state_.fontSize * 1000.0));
        const int mode = state_.renderMode;
        // Mode 0 fills, 1 strokes and 2 does both. Mode 3 switches both off, so the text enters
        // the document without being painted.
        style.fillOn = mode == 0 || mode == 2;
        style.strokeOn = mode == 1 || mode == 2;
        style.fill = colorOf(state_.fill);
        style.stroke = colorOf(state_.stroke);
        if (!frame_) {
            const RealPoint anchor = m.apply(0, 0);
            if (Err e = doc_.newPointText(sdk::paint_order::above_all, 0, 0, anchor, &frame_))
                throw Refused("文字无法放进文档（错误 " + std::to_string(e) + "）");
            // A turned or slanted text keeps its matrix, without the size it already carries.
            if (std::abs(m.b) > 1e-9 || std::abs(m.c) > 1e-9 || m.a < 0 || m.d < 0)
                doc_.setMatrix(frame_,
                               {m.a / scale, m.b / scale, m.c / scale, m.d / scale, anchor.h, anchor.v});
            runs_.clear();
        }
        runs_.emplace_back(text, style);
        // The complete list is passed on each call, not just the new run, so runs_ must hold
        // exactly the runs of the open frame.
        doc_.setStoryRuns(frame_, runs_);
    }

    // Held by reference, so the document must outlive the interpreter.
    Document& doc_;
    QPDFObjectHandle resources_;
    GraphicsState state_;
    std::vector<GraphicsState> stack_;
    std::vector<QPDFObjectHandle> operands_;
    std::vector<Subpath> path_;
    Matrix textMatrix_, lineMatrix_;
    // The text frame that show appends to, or 0 when the next string must open one. Changes of
    // font or colour leave it alone, so they add a run to the same text.
    Id frame_ = 0;
    std::vector<std::pair<std::u16string, CharStyle>> runs_;
    std::map<std::string, Id> fonts_;
    // Empty as long as nothing was refused; both handleObject and the caller test it that way.
    std::string error_;
};

// The shared prefix is added here, so callers pass only the reason. Being noreturn, it lets the
// code after a failed check rely on the condition.
[[noreturn]] void refuse(const std::string& why) {
    throw std::runtime_error("无法导入 PDF：" + why);
}

} // namespace

std::unique_ptr<Document> documentFromPdf(const std::string& path) {
    // Declared before the page handles and the interpreter, which refer to objects inside it, so
    // it is destroyed after them.
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    try {
        pdf.processFile(path.c_str());
    } catch (const std::exception&) {
        std::error_code ec;
        // Looked at only once reading has failed, to tell a missing file from a damaged one. The
        // error_code overload keeps this test from throwing an exception of its own.
        if (!std::filesystem::exists(path, ec)) refuse("找不到文件 " + path);
        refuse("文件不是有效的 PDF，或已损坏");
    }
    std::vector<QPDFPageObjectHelper> pages;
    try {
        pages = QPDFPageDocumentHelper(pdf).getAllPages();
    } catch (const std::exception&) {
        refuse("文件的页面树已损坏");
    }
    if (pages.empty()) refuse("文件中没有页面");
    QPDFPageObjectHelper page = pages.front();

    double box[4] = {0, 0, 612, 792};
    // getAttribute also finds values inherited from parent nodes of the page tree, where the page
    // size and resources are often kept.
    QPDFObjectHandle media = page.getAttribute("/MediaBox", false);
    if (!media.isArray() || media.getArrayNItems() != 4) refuse("页面没有有效的页面尺寸 (MediaBox)");
    for (int i = 0; i < 4; ++i) {
        QPDFObjectHandle v = media.getArrayItem(i);
        if (!v.isNumber()) refuse("页面没有有效的页面尺寸 (MediaBox)");
        box[i] = v.getNumericValue();
    }
    QPDFObjectHandle rotate = page.getAttribute("/Rotate", false);
    // Whole turns pass, such as 360 or -720, while 90 is refused. A missing or non-integer entry
    // counts as no rotation.
    if (rotate.isInteger() && rotate.getIntValue() % 360 != 0) refuse("旋转的页面暂不支持");

    const std::string fileName = std::filesystem::path(path).filename().string();
    // The box may name any two opposite corners, so they are sorted first. The y axis points up:
    // [0 0 612 792] becomes the artboard rectangle 0, 792, 612, 0.
    const double left = std::min(box[0], box[2]), right = std::max(box[0], box[2]);
    const double bottom = std::min(box[1], box[3]), top = std::max(box[1], box[3]);
    auto doc =
        documentFromJson({{"fileName", fileName},
                          {"artboards", {{{"name", "Artboard 1"}, {"rect", {left, top, right, bottom}}}}}});
    doc->setCmykColorMode(true);

    PageInterpreter interpreter(*doc, page.getAttribute("/Resources", false));
    try {
        page.parseContents(&interpreter);
    } catch (const std::exception&) {
        // Reached by failures in qpdf's own reading of the content, because the interpreter keeps
        // its exceptions to itself.
        refuse("页面内容无法解析");
    }
    // Must come before the return: parsing ends normally even after a refusal, with the document
    // only partly filled. Throwing here discards it.
    if (!interpreter.error().empty()) refuse(interpreter.error());
    return doc;
}

} // namespace tesk::sim

#pragma once
// PDF files for the inspector's tests and benchmark: small hand-made files, files written by
// Ghostscript, qpdf and cairo (poppler's pdftocairo) from them, and what `qpdf --json` reports
// about a file, as an independent reading to compare with.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace tesk::geom::test {

inline bool runCommand(const std::string& cmd) {
    return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0;
}

inline bool haveTool(const std::string& name) {
    return runCommand("command -v " + name);
}

inline std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeAll(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string capture(const std::string& cmd) {
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[65536];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            out.append(buf, n);
        pclose(f);
    }
    return out;
}

// A PDF built from object bodies (object i + 1 is objects[i]), with a correct cross-reference
// table; object 1 must be the catalog.
inline std::string buildPdf(const std::vector<std::string>& objects, const std::string& version = "1.7") {
    std::string out = "%PDF-" + version + "\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = out.size();
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

inline std::string streamObject(const std::string& dict, const std::string& data) {
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// Two pages with two optional-content groups (one name with parentheses), a spot colour, a
// font and a 4 x 2 RGB image: what qpdf and pdftocairo rewrite in the tests.
inline std::string layeredPdf() {
    const std::string content = "q /OC /oc1 BDC 1 0 0 rg 10 10 50 50 re f EMC "
                                "/OC /oc2 BDC /CS0 cs 1 scn 70 10 50 50 re f EMC "
                                "BT /F1 12 Tf 20 100 Td (TESK) Tj ET q 40 0 0 20 20 130 cm /Im0 Do Q Q";
    const std::string pixels(4 * 2 * 3, '\x80');
    return buildPdf({
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D << /Order [5 0 R 6 0 R] >> "
        ">> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.276 841.89] /TrimBox [8.504 8.504 586.772 833.386] "
        "/Rotate 90 /Contents 7 0 R /Resources << /Font << /F1 8 0 R >> /XObject << /Im0 10 0 R >> "
        "/ColorSpace << /CS0 9 0 R >> /Properties << /oc1 5 0 R /oc2 6 0 R >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 283.465 141.732] /BleedBox [0 0 283.465 141.732] "
        "/Contents 7 0 R /Resources << /Font << /F1 8 0 R >> /XObject << /Im0 10 0 R >> "
        "/ColorSpace << /CS0 9 0 R >> /Properties << /oc1 5 0 R /oc2 6 0 R >> >> >>",
        "<< /Type /OCG /Name (Die Line) >>",
        "<< /Type /OCG /Name (Art \\(front\\)) >>",
        streamObject("", content),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "[/Separation /PANTONE#20185#20C /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] "
        "/C1 [0 0.9 0.8 0] /N 1 >>]",
        streamObject(
            "/Type /XObject /Subtype /Image /Width 4 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
            pixels),
    });
}

// PostScript for Ghostscript: an A4 page with trim and bleed boxes, a spot colour and text in
// an embedded font, then `extraPages` small pages.
inline std::string printJobPs(int extraPages) {
    std::string ps = "%!PS\n<< /PageSize [595.276 841.89] >> setpagedevice\n"
                     "[ /TrimBox [8.504 8.504 586.772 833.386] /BleedBox [0 0 595.276 841.89] /PAGE pdfmark\n"
                     "[/Separation (PANTONE 185 C) /DeviceCMYK {dup 0 exch 0.9 mul 0 0 4 -1 roll pop}] "
                     "setcolorspace 1 setcolor 100 100 200 200 rectfill\n"
                     "/Times-Roman findfont 24 scalefont setfont 0 setgray 100 500 moveto (Hello TESK) show\n"
                     "showpage\n";
    if (extraPages > 0)
        ps += "<< /PageSize [283.465 141.732] >> setpagedevice\n/Helvetica findfont 12 scalefont setfont\n1 "
              "1 " +
              std::to_string(extraPages) + " { 10 10 moveto 20 string cvs show showpage } for\n";
    return ps;
}

// What `qpdf --json` reports, reduced to what the inspector lists.
struct QpdfView {
    bool ok = false;
    std::string version;
    int pageCount = 0;
    std::vector<nlohmann::json> mediaBoxes; // per page in page order, null when not direct
    std::set<std::string> fonts, spots, layers;
    std::vector<std::pair<int, int>> images; // width, height of every image stream
};

inline std::string qpdfName(const std::string& s) {
    // qpdf writes names with their leading slash and # escapes.
    std::string out;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i] == '#' && i + 2 < s.size()) {
            out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

inline QpdfView qpdfView(const std::filesystem::path& file) {
    QpdfView v;
    const std::string text =
        capture("qpdf --json=2 --json-key=pages --json-key=qpdf '" + file.string() + "' 2>/dev/null");
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.contains("qpdf")) return v;
    v.ok = true;
    v.version = j["qpdf"][0].value("pdfversion", "");
    v.pageCount = static_cast<int>(j["pages"].size());
    const nlohmann::json& objects = j["qpdf"][1];
    for (const auto& page : j["pages"]) {
        const auto& obj = objects["obj:" + page["object"].get<std::string>()];
        const nlohmann::json dict = obj.contains("value") ? obj["value"] : nlohmann::json::object();
        const auto box = dict.find("/MediaBox");
        v.mediaBoxes.push_back(box != dict.end() && box->is_array() ? *box : nlohmann::json());
    }
    for (const auto& [key, obj] : objects.items()) {
        const nlohmann::json& value = obj.contains("value") ? obj["value"] : obj["stream"]["dict"];
        if (value.is_object()) {
            if (value.contains("/BaseFont")) v.fonts.insert(qpdfName(value["/BaseFont"]));
            if (value.value("/Type", "") == "/OCG" && value.contains("/Name")) {
                const std::string n = value["/Name"];
                v.layers.insert(n.substr(2)); // "u:" text
            }
            if (value.value("/Subtype", "") == "/Image")
                v.images.emplace_back(value.value("/Width", 0), value.value("/Height", 0));
        }
        // Separation colour spaces, direct arrays or inside resource dictionaries.
        std::vector<const nlohmann::json*> todo{&value};
        while (!todo.empty()) {
            const nlohmann::json* x = todo.back();
            todo.pop_back();
            if (x->is_array() && x->size() >= 2 && (*x)[0] == "/Separation" && (*x)[1].is_string()) {
                const std::string n = qpdfName((*x)[1]);
                if (n != "All" && n != "None") v.spots.insert(n);
            }
            if (x->is_structured())
                for (const auto& child : *x)
                    todo.push_back(&child);
        }
    }
    return v;
}

} // namespace tesk::geom::test

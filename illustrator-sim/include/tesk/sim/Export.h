#pragma once
// Files the simulated host writes for the export actions and the Image Optimization suite,
// all drawn by the renderer: PNG and JPEG of an area, PDF pages of artboards (with trim and
// bleed boxes, spot colours declared as separations, uncompressed page dictionaries), SVG of
// one artboard.

#include <string>
#include <vector>

#include "tesk/sim/Document.h"

namespace tesk::sim {

// Windows paths ("C:\...") reach this machine's file system through TESK_DRIVE_MAP
// ("C=/srv/c;D=/srv/d"); other paths are taken as they are.
std::string hostFilePath(const std::string& path);

struct RasterExport {
    RealRect area{0, 0, 0, 0}; // document points
    int width = 0;             // pixels
    int height = 0;
    bool transparent = true; // false: composited on `matte`
    double matte[3] = {1, 1, 1};
    std::vector<Id> only; // empty: the whole document
    int jpegQuality = 90;
};
// The visible art's bounds, or the active artboard when nothing shows.
RealRect documentArtArea(const Document& doc);
bool writePngFile(const Document& doc, const RasterExport& e, const std::string& hostPath);
bool writeJpegFile(const Document& doc, const RasterExport& e, const std::string& hostPath);

struct PdfExport {
    std::vector<int> artboards; // 0-based, in page order; empty: every artboard
    int minorVersion = 7;       // 1.x
    double bleedTop = 0, bleedBottom = 0, bleedLeft = 0, bleedRight = 0;
    bool trimMarks = false;
    bool privateData = false; // keep editing data (a marker the inspector recognises)
};
// On failure `error` tells why.
bool writePdfFile(const Document& doc, const PdfExport& e, const std::string& hostPath, std::string* error);
bool writeSvgFile(const Document& doc, int artboard, const std::string& hostPath, std::string* error);

} // namespace tesk::sim

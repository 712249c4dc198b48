#pragma once
// The BMP encoder and Base64 of doc.capturePreviewPng, and the raster of a rectangle that JPEG
// exports are written from (made the same way past locked layers).

#include <cstdint>
#include <string>
#include <vector>

#include <tesk/sdk/file_suites.h>
#include <tesk/sdk/layer_suite.h>

#include "core/HostSuites.h"
#include "doc/TemporaryEdits.h"

namespace tesk::bridge {

// The document's visible art inside a rectangle (document points) as one opaque RGB raster object
// on white, for the JPEG entry of the Image Optimization suite: that entry takes no crop box and,
// given no art, squeezes the whole document into the file's pixel size, while given one object it
// renders that object's bounds alone. At most 8192 pixels a side. The end disposes the raster
// (and locks again a layer opened for it); nothing of it stays in the document.
class RegionRaster {
public:
    RegionRaster(const HostSuites* s, const sdk::RealRect& rect, double resolution);
    ~RegionRaster();
    RegionRaster(const RegionRaster&) = delete;
    RegionRaster& operator=(const RegionRaster&) = delete;

    // Nothing of the document shows, so the whole document is as blank as the rectangle.
    bool empty() const { return empty_; }
    // Null when nothing shows or the host refused.
    ArtHandle raster() const { return raster_; }

private:
    const HostSuites* s_;
    bool empty_ = false;
    ArtHandle raster_ = nullptr;
    sdk::LayerHandle relock_ = nullptr;
    // The raster made and removed again leaves no step of its own in the history.
    TemporaryEditsScope edits_;
};

std::string base64Encode(const std::vector<std::uint8_t>& data);

// A complete Windows BMP: 24-bit bottom-up rows composited on the background, or with
// `transparent` a 32-bit version-4 bitmap with straight alpha. Pixels: rows from the top, in
// the raster's channel order for its colour space (0 grey, 1 RGB, 2 CMYK) and bytes per pixel.
std::vector<std::uint8_t> encodeBmp(std::int32_t width, std::int32_t height,
                                    const std::vector<std::uint8_t>& pixels, int bytesPerPixel,
                                    int colorSpace, bool transparent, std::uint8_t bgR, std::uint8_t bgG,
                                    std::uint8_t bgB);

} // namespace tesk::bridge

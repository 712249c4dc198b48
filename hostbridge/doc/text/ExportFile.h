#pragma once
// The output-path guard, the raster pixel size and the raster writer of doc.exportFile; the
// item and artboard exports of the item subsystem reuse the guard and the pixel size.

#include <cstdint>
#include <string>

#include "doc/DocSuites.h"

namespace tesk::bridge {

// True when the path may be written; otherwise `message` holds the refusal ("输出路径无效" or
// "安全沙箱拒绝写入系统目录").
bool checkOutputPath(const std::string& utf8Path, std::string* message);

// Renders the document (art null) or one object into a PNG or JPEG file through the Image
// Optimization suite; `code` gets the host's final error code (0 on success).
bool exportRasterImage(const HostSuites* s, const std::string& format, const std::string& path, double dpi,
                       bool transparent, std::int32_t quality, const sdk::RealRect* crop, ArtHandle art,
                       sdk::Err* code);

// The pixel size of a rectangle `widthPt` x `heightPt` points rendered at `res` pixels per
// inch, as every raster export asks the host for it: when the longer side would pass 8192
// pixels both sides shrink by one factor, so that the image keeps the rectangle's proportions.
// A side of 0.1 point or less is 0, which leaves that side to the host.
struct RasterPixelSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};
RasterPixelSize rasterPixelSize(double widthPt, double heightPt, double res);

} // namespace tesk::bridge

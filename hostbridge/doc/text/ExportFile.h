#pragma once
// The output-path guard and the raster writer of doc.exportFile; the item and artboard exports
// of the item subsystem reuse both.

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

} // namespace tesk::bridge

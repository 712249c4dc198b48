#pragma once
// The BMP encoder and Base64 of doc.capturePreviewPng.

#include <cstdint>
#include <string>
#include <vector>

namespace tesk::bridge {

std::string base64Encode(const std::vector<std::uint8_t>& data);

// A complete Windows BMP: 24-bit bottom-up rows composited on the background, or with
// `transparent` a 32-bit version-4 bitmap with straight alpha. Pixels: rows from the top, in
// the raster's channel order for its colour space (0 grey, 1 RGB, 2 CMYK) and bytes per pixel.
std::vector<std::uint8_t> encodeBmp(std::int32_t width, std::int32_t height,
                                    const std::vector<std::uint8_t>& pixels, int bytesPerPixel,
                                    int colorSpace, bool transparent, std::uint8_t bgR, std::uint8_t bgG,
                                    std::uint8_t bgB);

} // namespace tesk::bridge

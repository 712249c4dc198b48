#pragma once
// Image files the host places: PNG, JPEG and WebP decoded into the pixel rows raster art keeps.

#include <cstdint>
#include <string>
#include <vector>

namespace tesk::sim {

struct DecodedImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int16_t bytes = 4; // channels per pixel
    std::int16_t colorSpace =
        1; // the Raster suite's: 0 gray (1 byte), 1 RGB (A, R, G, B straight alpha), 2 CMYK
    std::vector<std::uint8_t> pixels; // rows from the top
};

// Decodes a PNG, JPEG or WebP file (told by its first bytes, not its name). False, with `error`
// telling why, for a file that is missing, truncated, corrupt or of another kind.
bool decodeImageFile(const std::string& hostPath, DecodedImage& out, std::string* error);

} // namespace tesk::sim

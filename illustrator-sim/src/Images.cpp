// Placed and raster images read from real PNG, JPEG and WebP files.
#include <algorithm>

#include "tesk/sim/Document.h"
#include "tesk/sim/ImageFiles.h"

namespace tesk::sim {

namespace at = sdk::art_type;
namespace err = sdk::err;

namespace {

// One pixel is one point: the host's 72 pixels per inch.
void takePixels(ArtNode& n, DecodedImage&& img) {
    // The order is left, top, right, bottom with y growing upward: a picture of 200 by 100 pixels
    // gets left 0, top 100, right 200, bottom 0.
    n.baseRect = {0, static_cast<double>(img.height), static_cast<double>(img.width), 0};
    n.pixelWidth = img.width;
    n.pixelHeight = img.height;
    n.pixelBytes = img.bytes;
    n.pixelColorSpace = img.colorSpace;
    // Shared and constant, so embedPlaced can give the same buffer to a second object without
    // copying it.
    n.pixels = std::make_shared<const std::vector<std::uint8_t>>(std::move(img.pixels));
}

} // namespace

// Pixels are read from hostPath, while path is what a linked object records as its file.
Err Document::placeImageFile(const std::string& hostPath, const std::string& path, bool linked, Id* out,
                             std::string* error) {
    if (!out) return err::bad_parameter;
    *out = 0;
    DecodedImage img;
    // Decoding comes before newArt, so an unreadable file leaves the document without a new
    // object.
    if (!decodeImageFile(hostPath, img, error)) return err::bad_parameter;
    Id id = 0;
    if (Err e = newArt(linked ? at::placed : at::raster, sdk::paint_order::above_all, 0, &id)) return e;
    ArtNode& n = editArt(id);
    const double w = img.width, h = img.height;
    takePixels(n, std::move(img));
    if (linked) n.placedFile = path;
    // Used only when the document has no artboards.
    RealRect board{0, 841.89, 595.28, 0};
    if (!state_.artboards.empty())
        board = normalised(
            state_
                .artboards[static_cast<std::size_t>(std::clamp<std::int32_t>(
                    state_.activeArtboard, 0, static_cast<std::int32_t>(state_.artboards.size()) - 1))]
                .rect);
    // Moves the centre of the picture to the centre of the board without scaling: 200 points on a
    // board from 0 to 595.28 start at 197.64.
    n.matrix = {1, 0, 0, 1, (board.left + board.right - w) / 2, (board.top + board.bottom - h) / 2};
    *out = id;
    return err::none;
}

Err Document::setPlacedFile(Id id, const std::string& hostPath, const std::string& path, std::string* error) {
    const ArtNode* n = findArt(id);
    if (!n || !isValidArt(id, false)) return err::bad_art;
    if (n->type != at::placed) return err::bad_parameter;
    DecodedImage img;
    if (!decodeImageFile(hostPath, img, error)) return err::bad_parameter;
    ArtNode& e = editArt(id);
    // The matrix is left alone, so the object keeps its origin and scale, while a file with other
    // pixel dimensions changes its extent.
    takePixels(e, std::move(img));
    e.placedFile = path;
    return err::none;
}

Err Document::embedPlaced(Id id, Id* out) {
    const ArtNode* n = findArt(id);
    if (!out) return err::bad_parameter;
    *out = 0;
    if (!n || !isValidArt(id, false)) return err::bad_art;
    if (n->type != at::placed || !n->pixels) return err::bad_parameter;
    Id raster = 0;
    if (Err e = newArt(at::raster, sdk::paint_order::above, id, &raster)) return e;
    // Looked up again after newArt and copied whole, because the selection and lock flags are
    // still needed once the placed object is gone.
    const ArtNode source = *findArt(id);
    ArtNode& r = editArt(raster);
    r.baseRect = source.baseRect;
    r.matrix = source.matrix;
    r.pixels = source.pixels;
    r.pixelWidth = source.pixelWidth;
    r.pixelHeight = source.pixelHeight;
    r.pixelBytes = source.pixelBytes;
    r.pixelColorSpace = source.pixelColorSpace;
    r.name = source.name;
    r.hidden = source.hidden;
    r.opacity = source.opacity;
    // If the placed object cannot be removed, the new raster is taken out again, so the picture
    // does not appear twice.
    if (Err e = dispose(id)) {
        dispose(raster);
        return e;
    }
    if (source.selected) setSelected(raster, true);
    if (source.locked) editArt(raster).locked = true;
    *out = raster;
    return err::none;
}

} // namespace tesk::sim

/*
 * Turns a PNG, JPEG or WebP file into the raw pixels that raster art uses. decodeImageFile picks
 * the decoder from the first bytes of the file, not from its extension, and the decoder fills in
 * the size, the bytes per pixel, the colour space and the rows from the top without padding.
 * Colour pictures get four bytes per pixel in the order A, R, G, B, grey JPEGs one byte, and CMYK
 * JPEGs their four channels. On failure the picture is left empty and the reason goes to error, if
 * the caller passed one.
 */
#include "tesk/sim/ImageFiles.h"

#include <cairo.h>
#include <jpeglib.h>
#include <webp/decode.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace tesk::sim {

namespace {

bool decodePng(const std::string& path, DecodedImage& out, std::string* error) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    // Cairo reports failure through an error surface and not a null pointer, so the surface is
    // destroyed on this path as well.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        if (error) *error = std::string("PNG: ") + cairo_status_to_string(cairo_surface_status(s));
        cairo_surface_destroy(s);
        return false;
    }
    // Cairo asks for a flush before the pixel memory is read directly.
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    // Rows can be padded, so each one is found by the stride and not by four times the width.
    const int stride = cairo_image_surface_get_stride(s);
    const cairo_format_t format = cairo_image_surface_get_format(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    out.width = w;
    out.height = h;
    out.bytes = 4;
    out.colorSpace = 1;
    out.pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        const auto* row =
            reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            // Cairo stores a pixel as one native-endian 32-bit word, so shifts give the right
            // channel on any byte order.
            const std::uint32_t p = row[x];
            // Without an alpha channel the top byte means nothing, so the pixel counts as opaque.
            const std::uint32_t a = format == CAIRO_FORMAT_ARGB32 ? (p >> 24) & 0xFF : 255;
            // Cairo keeps premultiplied colours; raster art keeps straight ones.
            auto straight = [a](std::uint32_t c) {
                // Divides by alpha with rounding: a stored 64 at alpha 128 gives (64 * 255 + 64) /
                // 128 = 128. Alpha 0 would divide by zero and gives 0; a colour larger than its
                // alpha is cut to 255.
                return a ? std::min<std::uint32_t>(255, (c * 255 + a / 2) / a) : 0;
            };
            std::uint8_t* d = &out.pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                           static_cast<std::size_t>(x)) *
                                          4];
            d[0] = static_cast<std::uint8_t>(a);
            d[1] = static_cast<std::uint8_t>(straight((p >> 16) & 0xFF));
            d[2] = static_cast<std::uint8_t>(straight((p >> 8) & 0xFF));
            d[3] = static_cast<std::uint8_t>(straight(p & 0xFF));
        }
    }
    cairo_surface_destroy(s);
    return true;
}

struct JpegErrors {
    // Must stay the first member: jpegFail casts the pointer to this manager to a pointer to the
    // whole struct.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that this handler does not return, and its default one ends the process. The
// text is formatted first, then control jumps back to the setjmp in decodeJpegInto.
void jpegFail(j_common_ptr c) {
    auto* e = reinterpret_cast<JpegErrors*>(c->err);
    c->err->format_message(c, e->message);
    std::longjmp(e->jump, 1);
}

// Warnings (a file that ends early, corrupt data) fail the decode too: the host would show
// grey where the data is missing, and a placed image must be the file as it is.
void jpegMessage(j_common_ptr c, int level) {
    // Levels of 0 and above are trace messages and are ignored.
    if (level < 0) jpegFail(c);
}

// Decodes into buffers owned by the caller, so nothing with a destructor lives across setjmp.
bool decodeJpegInto(FILE* f, jpeg_decompress_struct& c, JpegErrors& e, DecodedImage& out,
                    std::vector<JSAMPLE>& rowBuf) {
    // jpeg_std_error fills in every handler, so the two replacements have to follow it. All this
    // precedes jpeg_create_decompress, which can already report an error.
    c.err = jpeg_std_error(&e.mgr);
    e.mgr.error_exit = &jpegFail;
    e.mgr.emit_message = &jpegMessage;
    // Returns zero at first and non-zero when jpegFail jumps here. The caller zeroes c, so
    // destroying it works even if creation never finished.
    if (setjmp(e.jump)) {
        jpeg_destroy_decompress(&c);
        return false;
    }
    jpeg_create_decompress(&c);
    jpeg_stdio_src(&c, f);
    jpeg_read_header(&c, TRUE);
    // libjpeg turns YCCK into CMYK but has no conversion from CMYK to RGB, so four-channel files
    // keep their four channels.
    if (c.jpeg_color_space == JCS_GRAYSCALE) {
        c.out_color_space = JCS_GRAYSCALE;
        out.bytes = 1;
        out.colorSpace = 0;
    } else if (c.jpeg_color_space == JCS_CMYK || c.jpeg_color_space == JCS_YCCK) {
        c.out_color_space = JCS_CMYK;
        out.bytes = 4;
        out.colorSpace = 2;
    } else {
        c.out_color_space = JCS_RGB;
        out.bytes = 4;
        out.colorSpace = 1;
    }
    jpeg_start_decompress(&c);
    out.width = static_cast<std::int32_t>(c.output_width);
    out.height = static_cast<std::int32_t>(c.output_height);
    // Channels in the decoded row, which can differ from the bytes stored per pixel: an RGB row 10
    // pixels wide has 30 bytes and becomes 40 with alpha.
    const std::size_t channels = static_cast<std::size_t>(c.output_components);
    out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height) *
                          static_cast<std::size_t>(out.bytes),
                      0);
    rowBuf.assign(static_cast<std::size_t>(out.width) * channels, 0);
    while (c.output_scanline < c.output_height) {
        // Taken before the read, which advances output_scanline.
        const std::size_t y = c.output_scanline;
        JSAMPROW r = rowBuf.data();
        jpeg_read_scanlines(&c, &r, 1);
        for (std::size_t x = 0; x < static_cast<std::size_t>(out.width); ++x) {
            std::uint8_t* d = &out.pixels[(y * static_cast<std::size_t>(out.width) + x) *
                                          static_cast<std::size_t>(out.bytes)];
            const JSAMPLE* s = &rowBuf[x * channels];
            if (out.colorSpace == 1) {
                d[0] = 255;
                d[1] = s[0];
                d[2] = s[1];
                d[3] = s[2];
            } else {
                // Grey and CMYK have as many channels as stored bytes, so they are copied
                // unchanged.
                for (std::size_t k = 0; k < static_cast<std::size_t>(out.bytes); ++k)
                    d[k] = s[k];
            }
        }
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return true;
}

// WebP (lossy or lossless, with or without alpha) comes out as straight RGBA.
bool decodeWebp(const std::string& path, DecodedImage& out, std::string* error) {
    // A file that cannot be read gives an empty buffer, which WebPGetInfo rejects.
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    int w = 0, h = 0;
    if (!WebPGetInfo(file.data(), file.size(), &w, &h) || w <= 0 || h <= 0) {
        if (error) *error = "WebP: not a valid WebP file: " + path;
        return false;
    }
    out.width = w;
    out.height = h;
    out.bytes = 4;
    out.colorSpace = 1;
    const std::size_t stride = static_cast<std::size_t>(w) * 4;
    out.pixels.resize(stride * static_cast<std::size_t>(h));
    if (!WebPDecodeRGBAInto(file.data(), file.size(), out.pixels.data(), out.pixels.size(),
                            static_cast<int>(stride))) {
        if (error) *error = "WebP: cannot decode " + path;
        out = {};
        return false;
    }
    // Raster art keeps A, R, G, B.
    for (std::size_t i = 0; i < out.pixels.size(); i += 4)
        std::rotate(out.pixels.begin() + static_cast<std::ptrdiff_t>(i),
                    out.pixels.begin() + static_cast<std::ptrdiff_t>(i + 3),
                    out.pixels.begin() + static_cast<std::ptrdiff_t>(i + 4));
    return true;
}

} // namespace

bool decodeImageFile(const std::string& path, DecodedImage& out, std::string* error) {
    out = {};
    // Twelve bytes reach the end of the longest signature, the WebP one. The zeros keep a shorter
    // file from matching by leftover memory.
    unsigned char magic[12] = {};
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            if (error) *error = "cannot open " + path;
            return false;
        }
        in.read(reinterpret_cast<char*>(magic), sizeof magic);
        // Three bytes are the shortest signature tested, that of JPEG.
        if (in.gcount() < 3) {
            if (error) *error = "not an image: " + path;
            return false;
        }
    }
    if (magic[0] == 0x89 && magic[1] == 'P' && magic[2] == 'N' && magic[3] == 'G')
        return decodePng(path, out, error);
    if (magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF) {
        FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) {
            if (error) *error = "cannot open " + path;
            return false;
        }
        // These live here and not in decodeJpegInto, so a longjmp skips no destructor, the message
        // outlives the failure and the file is closed on both paths.
        jpeg_decompress_struct c{};
        JpegErrors e{};
        std::vector<JSAMPLE> rowBuf;
        const bool ok = decodeJpegInto(f, c, e, out, rowBuf);
        std::fclose(f);
        if (!ok) {
            if (error) *error = std::string("JPEG: ") + e.message;
            // A decode that fails midway has already set the size and some of the rows.
            out = {};
        }
        return ok;
    }
    // Bytes 4 to 7 hold the RIFF length, which varies from file to file, so they are not compared.
    if (std::equal(magic, magic + 4, "RIFF") && std::equal(magic + 8, magic + 12, "WEBP"))
        return decodeWebp(path, out, error);
    if (error) *error = "not a PNG, JPEG or WebP image: " + path;
    return false;
}

} // namespace tesk::sim

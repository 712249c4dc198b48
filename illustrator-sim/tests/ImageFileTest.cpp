// Placing real WebP files: lossless with alpha and lossy, decoded into the same A, R, G, B rows
// as PNG and JPEG, and a file that only claims to be WebP refused without a change.
#include <webp/encode.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "SimTestSupport.h"
#include "tesk/sim/ImageFiles.h"

namespace tesk::sim::test {
namespace {

namespace fs = std::filesystem;

// Encodes a known two-colour picture with libwebp, writes it to a temporary directory named after
// the process id, and reads it back through the simulator's image code. The first test places the
// file as artwork and compares single pixels with the values that went in; the second feeds in
// damaged files and checks that the document's art count stays the same. The directory is made
// before a test and removed after it, so paths returned by the writing helper hold only within one
// test.
class WebpFiles : public SimTest {
protected:
    fs::path dir = fs::temp_directory_path() / ("tesk-sim-webp-" + std::to_string(getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    // A 40 × 20 picture: left half opaque red, right half half-transparent blue.
    std::string write(const char* name, bool lossless) {
        std::vector<std::uint8_t> rgba(40 * 20 * 4);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 40; ++x) {
                // Rows are stored top to bottom at four bytes a pixel, so x = 30, y = 5 starts at
                // byte (5 * 40 + 30) * 4 = 920.
                std::uint8_t* p = &rgba[(y * 40 + x) * 4];
                if (x < 20) {
                    p[0] = 220, p[1] = 20, p[2] = 20, p[3] = 255;
                } else {
                    p[0] = 20, p[1] = 40, p[2] = 220, p[3] = 128;
                }
            }
        std::uint8_t* out = nullptr;
        // The stride of 160 is 40 pixels times 4 bytes, and 90 is the lossy quality factor. Either
        // encoder allocates the output itself and returns 0 on failure.
        const std::size_t size = lossless ? WebPEncodeLosslessRGBA(rgba.data(), 40, 20, 160, &out)
                                          : WebPEncodeRGBA(rgba.data(), 40, 20, 160, 90, &out);
        EXPECT_GT(size, 0u);
        const std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(out), std::streamsize(size));
        // libwebp allocated the buffer, so its own free function must release it, and only after
        // the bytes are written.
        WebPFree(out);
        return path;
    }
};

TEST_F(WebpFiles, LosslessAndLossyFilesArePlacedWithTheirPixels) {
    for (const bool lossless : {true, false}) {
        const std::string path = write(lossless ? "art.webp" : "photo.webp", lossless);
        Id id = 0;
        std::string error;
        {
            Scope s(app);
            ASSERT_EQ(doc().placeImageFile(path, path, false, &id, &error), 0) << error;
        }
        const ArtNode* n = doc().findArt(id);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->type, sdk::art_type::raster);
        EXPECT_EQ(n->pixelWidth, 40);
        EXPECT_EQ(n->pixelHeight, 20);
        EXPECT_EQ(n->pixelBytes, 4);
        const auto& px = *n->pixels;
        // Columns 5 and 30 lie well away from the colour edge at x = 20, where lossy coding may
        // blend the two halves.
        const std::uint8_t* red = &px[(5 * 40 + 5) * 4];
        const std::uint8_t* blue = &px[(5 * 40 + 30) * 4];
        const int tolerance = lossless ? 0 : 12;
        EXPECT_EQ(red[0], 255); // alpha first
        EXPECT_NEAR(red[1], 220, tolerance);
        EXPECT_NEAR(red[3], 20, tolerance);
        // Colour is not multiplied by alpha: at alpha 128 the blue byte is still about 220, not
        // about 110.
        EXPECT_NEAR(blue[0], 128, lossless ? 0 : 4);
        EXPECT_NEAR(blue[3], 220, tolerance);
    }
}

TEST_F(WebpFiles, AFileThatOnlyClaimsToBeWebpIsRefused) {
    const std::string path = (dir / "fake.webp").string();
    {
        std::ofstream f(path, std::ios::binary);
        f << "RIFF\x20\x00\x00\x00WEBPVP8 garbage garbage garbage";
    }
    const std::size_t before = doc().state().art.size();
    Id id = 0;
    std::string error;
    {
        Scope s(app);
        EXPECT_NE(doc().placeImageFile(path, path, false, &id, &error), 0);
    }
    EXPECT_NE(error.find("WebP"), std::string::npos) << error;
    EXPECT_EQ(doc().state().art.size(), before);
    // Cut in half, a real file is refused as well.
    const std::string real = write("real.webp", true);
    // The RIFF header now promises more bytes than the file holds.
    fs::resize_file(real, fs::file_size(real) / 2);
    DecodedImage img;
    EXPECT_FALSE(decodeImageFile(real, img, &error));
}

} // namespace
} // namespace tesk::sim::test

// PNG and TIFF round trips, clear errors, and outputs that never replace a
// file with a partial one.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <png.h>
#define TIFF_DISABLE_DEPRECATED  // its int16/int32 would clash with the host interface's
#include <tiffio.h>

#include <vector>

#include "refhost/image_io.h"
#include "refhost/scratch_dir.h"

namespace {

using refhost::Document;
using refhost::ImageIoError;

using ImageIo = refhost_test::ScratchDir;

// A TIFF opened for writing with its size and samples set; null when it
// cannot be created.
TIFF* newTiff(const std::string& file, uint32_t width, uint32_t height, uint16_t samples, uint16_t bits,
              uint16_t photometric) {
    // TIFFOpen with "w" creates or truncates the file; the caller owns the handle and must
    // TIFFClose it, which also flushes what was written.
    TIFF* t = TIFFOpen(file.c_str(), "w");
    if (!t) return nullptr;
    // libtiff needs these fields set before the first scanline or tile is written, so callers add
    // any further tags (planar layout, strips, tiles, compression) right after this returns and
    // before writing.
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
    return t;
}

// mode goes straight to the Document constructor; extension selects the format by file name, and
// the upper-case "PNG" case checks that the match ignores case.
struct RoundTrip {
    int16 mode;
    const char* extension;
};

class ImageIoRoundTrip : public ImageIo, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(ImageIoRoundTrip, ReadsBackWhatItWrote) {
    Document doc(GetParam().mode, 7, 5);
    doc.fillPattern(3);
    // Pixel (0,0) plane 0 is set to the top of the host scale for the depth: 255 at 8 bits, 32768
    // at 16 bits, and 1.0 for 32-bit float modes, so the extreme value must survive the trip as
    // well as the pattern.
    doc.set(0, 0, 0, doc.depth() == 8 ? 255 : doc.depth() == 16 ? 32768 : 1.0);  // the top of the scale
    const std::string file = path(std::string("img.") + GetParam().extension);
    refhost::writeImage(doc, file);
    const Document back = refhost::readImage(file);
    EXPECT_EQ(back.imageMode(), doc.imageMode());
    EXPECT_TRUE(back == doc) << "samples changed in the round trip";
    // Writing must leave only the target in the scratch directory, so any intermediate file used
    // during the write has to be gone afterwards.
    EXPECT_EQ(filesIn(), 1) << "no temporary file is left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ImageIoRoundTrip,
    ::testing::Values(RoundTrip{plugInModeGrayScale, "png"}, RoundTrip{plugInModeRGBColor, "png"},
                      RoundTrip{plugInModeGray16, "png"}, RoundTrip{plugInModeRGB48, "PNG"},
                      RoundTrip{plugInModeGrayScale, "tif"}, RoundTrip{plugInModeRGBColor, "tiff"},
                      RoundTrip{plugInModeRGB48, "tif"}, RoundTrip{plugInModeGray32, "tif"},
                      RoundTrip{plugInModeRGB96, "tif"}, RoundTrip{plugInModeCMYKColor, "tif"},
                      RoundTrip{plugInModeCMYK64, "tif"}, RoundTrip{plugInModeLabColor, "tif"},
                      RoundTrip{plugInModeLab48, "tif"}),
    [](const ::testing::TestParamInfo<RoundTrip>& i) {
        // Names are the mode plus "png" for an extension starting with p or P and "tiff"
        // otherwise, so "tif" and "tiff" share a suffix; each mode appears once per format in the
        // list, which keeps the generated names unique as gtest requires.
        return refhost::modeName(i.param.mode) + "_" + (i.param.extension[0] == 'p' || i.param.extension[0] == 'P' ? "png" : "tiff");
    });

TEST_F(ImageIo, SixteenBitFileSamplesMapToTheHostScale) {
    Document doc(plugInModeGray16, 3, 1);
    doc.set(0, 0, 0, 0);
    doc.set(1, 0, 0, 16384);
    doc.set(2, 0, 0, 32768);
    refhost::writeImage(doc, path("g.png"));
    const std::string bytes = slurp(path("g.png"));
    // The file must be longer than the 8-byte PNG signature, a first check that real image data
    // was written.
    ASSERT_GT(bytes.size(), 8u);
    const Document back = refhost::readImage(path("g.png"));
    // 16384 and 32768 on the host scale must come back unchanged after the trip through 16-bit
    // file samples.
    EXPECT_EQ(back.get(1, 0, 0), 16384);
    EXPECT_EQ(back.get(2, 0, 0), 32768);
}

TEST_F(ImageIo, ErrorsNameTheFileAndTheReason) {
    // Returns the error text, or "no error" when nothing throws, so a missing exception fails the
    // find checks below instead of escaping.
    auto message = [](const std::string& p) {
        try {
            refhost::readImage(p);
        } catch (const ImageIoError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    const std::string missing = path("missing.png");
    EXPECT_NE(message(missing).find("missing.png"), std::string::npos);
    EXPECT_NE(message(missing).find("cannot open"), std::string::npos);

    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // it is read.
    std::ofstream(path("text.png")) << "hello, not an image";
    EXPECT_NE(message(path("text.png")).find("neither a PNG, TIFF, PPM nor PGM"), std::string::npos);

    ASSERT_EQ(mkdir(path("folder.png").c_str(), 0755), 0);
    // A directory named like a PNG opens but fails on read, and the message must end with the
    // system's EISDIR text.
    EXPECT_EQ(message(path("folder.png")), "'" + path("folder.png") + "': cannot read: " + std::strerror(EISDIR));

    // A PNG cut short after its header.
    Document doc(plugInModeRGBColor, 64, 64);
    doc.fillPattern();
    refhost::writeImage(doc, path("whole.png"));
    const std::string whole = slurp(path("whole.png"));
    // Only the first half of the 64x64 RGB file is kept: the header survives but the image data
    // ends early.
    std::ofstream(path("cut.png"), std::ios::binary) << whole.substr(0, whole.size() / 2);
    EXPECT_EQ(message(path("cut.png")),
              "'" + path("cut.png") + "': cannot read the PNG file: the file ends before the image does");
}

TEST_F(ImageIo, AFailedWriteLeavesTheOldFileAlone) {
    Document rgb(plugInModeRGBColor, 4, 4);
    rgb.fillPattern();
    const std::string file = path("out.png");
    refhost::writeImage(rgb, file);
    const std::string before = slurp(file);
    Document deep(plugInModeRGB96, 4, 4);
    // Each of these three writes must fail (float samples and CMYK into PNG, and an unknown
    // extension) without touching the file written earlier.
    EXPECT_THROW(refhost::writeImage(deep, file), ImageIoError) << "PNG cannot hold float samples";
    Document cmyk(plugInModeCMYKColor, 4, 4);
    EXPECT_THROW(refhost::writeImage(cmyk, file), ImageIoError);
    EXPECT_THROW(refhost::writeImage(rgb, path("out.bmp")), ImageIoError);
    EXPECT_EQ(slurp(file), before);
    EXPECT_EQ(filesIn(), 1);
}

// Layouts other programs write that the host's own writer does not.
TEST_F(ImageIo, PngWithAlphaOrPaletteReadsAsRgb) {
    // The first pixel has alpha 0, yet its blue 30 must be read as is, showing that alpha is
    // dropped rather than mixed in.
    const uint8_t rgba[2 * 4] = {10, 20, 30, 0, 40, 50, 60, 255};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 2;
    image.height = 1;
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 lets libpng work it out from the width and format; no colour map is needed
    // for RGBA.
    ASSERT_TRUE(png_image_write_to_file(&image, path("rgba.png").c_str(), 0, rgba, 0, nullptr));
    const Document a = refhost::readImage(path("rgba.png"));
    EXPECT_EQ(a.imageMode(), plugInModeRGBColor);
    EXPECT_EQ(a.get(0, 0, 2), 30) << "alpha is dropped, not mixed in";
    EXPECT_EQ(a.get(1, 0, 0), 40);

    // Indices 1,0,1 map pixel 0 to palette entry 1 (200,100,50), so its red is 200, and pixel 1 to
    // entry 0 (1,2,3), so its blue is 3.
    const uint8_t indices[3] = {1, 0, 1};
    const png_color palette[2] = {{1, 2, 3}, {200, 100, 50}};
    png_image pal{};
    pal.version = PNG_IMAGE_VERSION;
    pal.width = 3;
    pal.height = 1;
    pal.format = PNG_FORMAT_RGB_COLORMAP;
    pal.colormap_entries = 2;
    ASSERT_TRUE(png_image_write_to_file(&pal, path("pal.png").c_str(), 0, indices, 0, palette));
    const Document b = refhost::readImage(path("pal.png"));
    EXPECT_EQ(b.imageMode(), plugInModeRGBColor);
    EXPECT_EQ(b.get(0, 0, 0), 200);
    EXPECT_EQ(b.get(1, 0, 2), 3);
}

TEST_F(ImageIo, TiffWithSeparatePlanesOrTiles) {
    // 20x18 is not a multiple of 16, so the right and bottom tiles are partial and the edge
    // handling is exercised.
    const uint32_t w = 20, h = 18;
    {
        TIFF* t = newTiff(path("planes.tif"), w, h, 3, 8, PHOTOMETRIC_RGB);
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
        // 4 rows per strip leaves a last strip of 2 rows, since 18 = 4*4 + 2.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 4);
        std::vector<uint8_t> line(w);
        for (uint16_t s = 0; s < 3; ++s)
            for (uint32_t y = 0; y < h; ++y) {
                // Sample s of pixel (x,y) is x + 20y + 100s, wrapped to 8 bits: at (3,5) plane 2
                // that is 3+100+200 = 303, stored as 47.
                for (uint32_t x = 0; x < w; ++x) line[x] = uint8_t(x + 20 * y + 100 * s);
                ASSERT_GE(TIFFWriteScanline(t, line.data(), y, s), 0);
            }
        TIFFClose(t);
    }
    const Document planes = refhost::readImage(path("planes.tif"));
    EXPECT_EQ(planes.get(3, 5, 0), 3 + 100);
    EXPECT_EQ(planes.get(3, 5, 2), uint8_t(3 + 100 + 200));

    {
        TIFF* t = newTiff(path("tiles.tif"), w, h, 1, 16, PHOTOMETRIC_MINISBLACK);
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        std::vector<uint16_t> tile(16 * 16);
        for (uint32_t ty = 0; ty < h; ty += 16)
            for (uint32_t tx = 0; tx < w; tx += 16) {
                for (uint32_t y = 0; y < 16; ++y)
                    for (uint32_t x = 0; x < 16; ++x) tile[y * 16 + x] = uint16_t(((tx + x) + 100 * (ty + y)) * 2);
                ASSERT_GE(TIFFWriteTile(t, tile.data(), tx, ty, 0, 0), 0);
            }
        TIFFClose(t);
    }
    const Document tiles = refhost::readImage(path("tiles.tif"));
    EXPECT_EQ(tiles.imageMode(), plugInModeGray16);
    // 65535 in the file is 32768 in the host: a sample s reads as s * 32768 / 65535, rounded.
    EXPECT_EQ(tiles.get(17, 17, 0), std::round((17 + 1700) * 2 * 32768.0 / 65535.0));
    // (2 + 100) * 2 = 204 reads as about 102.0016, rounded to 102.
    EXPECT_EQ(tiles.get(2, 1, 0), std::round((2 + 100) * 2 * 32768.0 / 65535.0));
}

// A flat image packs as tightly as its compression can: what each one read
// can hold is read back.
TEST_F(ImageIo, AFlatTiffIsReadInEveryCompressionRead) {
    // 1500x1000 samples all equal to 128, written as a single strip of every row (see below), so
    // each codec compresses one large flat block.
    const uint32_t w = 1500, h = 1000;
    for (const uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_PACKBITS,
                                       COMPRESSION_ADOBE_DEFLATE, COMPRESSION_JPEG, COMPRESSION_ZSTD,
                                       COMPRESSION_LZMA}) {
        SCOPED_TRACE(compression);
        // The codec must be built into the linked libtiff; otherwise the test fails here rather
        // than on the read.
        ASSERT_TRUE(TIFFIsCODECConfigured(compression));
        const std::string file = path("flat" + std::to_string(compression) + ".tif");
        TIFF* t = newTiff(file, w, h, 1, 8, PHOTOMETRIC_MINISBLACK);
        ASSERT_NE(t, nullptr);
        TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
        std::vector<uint8_t> line(w, 128);
        for (uint32_t y = 0; y < h; ++y) ASSERT_GE(TIFFWriteScanline(t, line.data(), y, 0), 0);
        TIFFClose(t);
        const Document d = refhost::readImage(file);
        // Size is checked as well as the corner samples, so a read that stops early is caught.
        ASSERT_EQ(d.width(), int32(w));
        ASSERT_EQ(d.height(), int32(h));
        EXPECT_EQ(d.get(0, 0, 0), 128);
        EXPECT_EQ(d.get(int32(w) - 1, int32(h) - 1, 0), 128);
    }
}

TEST_F(ImageIo, UnsupportedTiffSaysWhat) {
    // One plane of 32-bit unsigned integers, a layout the reader is expected to refuse with a
    // message naming the sample size.
    TIFF* t = newTiff(path("twelve.tif"), 2, 1, 1, 32, PHOTOMETRIC_MINISBLACK);
    ASSERT_NE(t, nullptr);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
    uint32_t line[2] = {1, 2};
    TIFFWriteScanline(t, line, 0, 0);
    TIFFClose(t);
    try {
        refhost::readImage(path("twelve.tif"));
        // FAIL returns from the test, so reaching it means the read accepted the file.
        FAIL() << "32-bit integer samples were accepted";
    } catch (const ImageIoError& e) {
        EXPECT_NE(std::string(e.what()).find("32-bit samples"), std::string::npos) << e.what();
    }
}

}  // namespace

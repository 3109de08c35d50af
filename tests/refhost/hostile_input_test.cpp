// Hostile input: files that declare far more than they hold or whose data
// libtiff finds damaged, host procedures asked for more memory than there
// is, and a pass whose finish fails.  Those that could take much memory run
// under a memory limit, so a regression fails fast.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#define TIFF_DISABLE_DEPRECATED  // its int16/int32 would clash with the host interface's
#include <tiffio.h>

#include "refhost/image_io.h"
#include "refhost/refhost.h"
#include "refhost/memory_limit.h"
#include "refhost/png_chunks.h"
#include "refhost/scratch_dir.h"

namespace {

using refhost::Document;
using refhost_test::be32;
using refhost_test::passesWithMemoryLimit;
using refhost_test::pngChunk;

const int64_t kLimit = int64_t(256) << 20;

using TempDir = refhost_test::ScratchDir;

// ---------------------------------------------------------------------------
// Files whose headers declare more than they hold.

// An 8-bit grey PNG of the given size whose only data is a few deflated rows.
std::string tinyPng(uint32_t width, uint32_t height) {
    std::string ihdr = be32(width) + be32(height) + std::string{8, 0, 0, 0, 0};
    std::vector<Bytef> rows(64, 0), packed(128);
    uLongf n = packed.size();
    compress(packed.data(), &n, rows.data(), uLong(rows.size()));
    return "\x89PNG\r\n\x1a\n" + pngChunk("IHDR", ihdr) +
           pngChunk("IDAT", std::string(reinterpret_cast<const char*>(packed.data()), n)) + pngChunk("IEND", "");
}

struct TiffTag {
    uint16_t id, type;  // type 3 SHORT, 4 LONG
    uint32_t value;
};

std::string le16(uint16_t v) { return std::string{char(v), char(v >> 8)}; }
std::string le32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// A little-endian TIFF with one directory of single-valued tags and the
// data after it (where the strip or tile offsets point).
std::string tinyTiff(std::vector<TiffTag> tags, const std::string& data = std::string(16, '\0')) {
    const uint32_t dataOffset = 8 + 2 + 12 * uint32_t(tags.size()) + 4;
    std::string out = "II" + le16(42) + le32(8) + le16(uint16_t(tags.size()));
    for (TiffTag& t : tags) {
        if (t.value == 0xFFFFFFFF) t.value = dataOffset;  // an offset
        out += le16(t.id) + le16(t.type) + le32(1) + (t.type == 3 ? le16(uint16_t(t.value)) + le16(0) : le32(t.value));
    }
    return out + le32(0) + data;
}

std::string tiledTiff(uint32_t width, uint32_t height, uint32_t tile, uint16_t compression) {
    return tinyTiff({{256, 4, width}, {257, 4, height}, {258, 3, 8}, {259, 3, compression}, {262, 3, 2},
                     {277, 3, 3}, {284, 3, 1}, {322, 4, tile}, {323, 4, tile}, {324, 4, 0xFFFFFFFF},
                     {325, 4, 16}});
}

// Grey in one strip of `stored` bytes, the first of `data`.
std::string strippedTiff(uint32_t width, uint32_t height, uint16_t compression, uint32_t stored = 16,
                         const std::string& data = std::string(16, '\0')) {
    return tinyTiff({{256, 4, width}, {257, 4, height}, {258, 3, 8}, {259, 3, compression}, {262, 3, 1},
                     {273, 4, 0xFFFFFFFF}, {277, 3, 1}, {278, 4, height}, {279, 4, stored}},
                    data);
}

struct HostileFile {
    const char* name;
    std::function<std::string()> bytes;
    const char* message;
};

class HostileFiles : public TempDir, public ::testing::WithParamInterface<HostileFile> {};

TEST_P(HostileFiles, AreRefusedBeforeAnythingIsAllocated) {
    const std::string file = put(GetParam().name, GetParam().bytes());
    const std::string expected = std::string("'") + file + "': " + GetParam().message;
    EXPECT_TRUE(passesWithMemoryLimit(kLimit, [&] {
        try {
            refhost::readImage(file);
        } catch (const refhost::ImageIoError& e) {
            if (std::string(e.what()).find(expected) == 0) return true;
            std::fprintf(stderr, "message: %s\nwanted:  %s...\n", e.what(), expected.c_str());
        }
        return false;
    })) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Declarations, HostileFiles,
    ::testing::Values(
        HostileFile{"wide.pgm", [] { return std::string("P5\n2147483647 2\n255\n"); },
                    "PGM file ends after 0 of its 4294967294 sample bytes"},
        HostileFile{"square.pgm", [] { return std::string("P5\n65536 65536\n255\n"); },
                    "PGM file ends after 0 of its 4294967296 sample bytes"},
        HostileFile{"square.ppm", [] { return std::string("P6\n30000 30000\n65535\n") + std::string(100, '\0'); },
                    "PPM file ends after 100 of its 5400000000 sample bytes"},
        HostileFile{"square.png", [] { return tinyPng(65536, 65536); }, "PNG of 65536 x 65536 pixels needs"},
        HostileFile{"tall.png", [] { return tinyPng(1, 1000000); }, "PNG of 1 x 1000000 pixels needs"},
        HostileFile{"hugeTiles.tif", [] { return tiledTiff(4, 4, 65536, 1); },
                    "TIFF tile of 65536 x 65536 pixels needs 12884901888 bytes of file data"},
        HostileFile{"hugeDeflatedTiles.tif", [] { return tiledTiff(16, 16, 65536, 8); },
                    "TIFF tile of 65536 x 65536 pixels needs"},
        // One strip of 16 bytes for all the rows: libtiff would reckon it
        // from the rows' size.
        HostileFile{"hugeImage.tif", [] { return strippedTiff(65536, 65536, 1); },
                    "cannot read the TIFF file: the data is damaged: TIFFReadDirectory: Bogus \"StripByteCounts\""},
        HostileFile{"hugeLzwImage.tif", [] { return strippedTiff(65536, 65536, 5); },
                    "TIFF of 65536 x 65536 pixels needs"},
        // 40 KB of a compression no codec reads, for 2 GB of pixels.
        HostileFile{"unknownCompression.tif",
                    [] { return strippedTiff(45000, 45000, 12345, 40000, std::string(40000, '\0')); },
                    "TIFF compression 12345 is not supported"},
        // 70 KB said to be JPEG, for 4 GB of pixels: a bit at least for
        // each 64 samples is 35 MB.
        HostileFile{"jpegImage.tif",
                    [] { return strippedTiff(60000, 66000, 7, 70000, "\xFF\xD8" + std::string(69998, '\0')); },
                    "TIFF of 60000 x 66000 pixels needs 3960000000 bytes of file data, more than the file's"},
        // WebP codes a flat image in a few bytes, whatever its size.
        HostileFile{"webpImage.tif", [] { return strippedTiff(16000, 16000, 50001, 40000, std::string(40000, '\0')); },
                    "TIFF compression WEBP is not supported"}),
    [](const ::testing::TestParamInfo<HostileFile>& i) {
        std::string n = i.param.name;
        return n.substr(0, n.find('.')) + "_" + n.substr(n.find('.') + 1);
    });

TEST_F(TempDir, AnImageBeyondTheBudgetIsRefusedWithTheLimit) {
    Document doc(plugInModeGrayScale, 20, 10);
    doc.fillPattern();
    for (const char* name : {"img.pgm", "img.png", "img.tif"}) {
        refhost::writeImage(doc, path(name));
        EXPECT_NO_THROW(refhost::readImage(path(name), 200));
        try {
            refhost::readImage(path(name), 199);
            ADD_FAILURE() << name << " read beyond its budget";
        } catch (const refhost::ImageIoError& e) {
            EXPECT_NE(std::string(e.what()).find("needs 200 bytes, more than the limit of 199 bytes"),
                      std::string::npos)
                << e.what();
        }
    }
}

// Samples the file holds, for which there is no memory: said so, with the file.
TEST_F(TempDir, AnImageThereIsNoMemoryForIsRefusedWithTheFile) {
    if (!refhost_test::kCanLimitMemory) GTEST_SKIP() << "no address-space limit under the sanitizers";
    const uint32_t width = 20000, height = 15000;  // 300 MB of grey
    const std::string heads[] = {"P5\n20000 15000\n255\n", strippedTiff(width, height, 1, width * height, "")};
    for (const char* name : {"big.pgm", "big.tif"}) {
        const std::string& head = heads[name == std::string("big.pgm") ? 0 : 1];
        const std::string file = put(name, head);
        ASSERT_EQ(truncate(file.c_str(), off_t(head.size()) + off_t(width) * height), 0);  // the disk keeps no samples
        EXPECT_TRUE(passesWithMemoryLimit(kLimit, [&] {
            try {
                refhost::readImage(file);
            } catch (const refhost::ImageIoError& e) {
                if (std::string(e.what()) == "'" + file + "': not enough memory for the image") return true;
                std::fprintf(stderr, "message: %s\n", e.what());
            }
            return false;
        })) << name;
    }
}

// Data that libtiff reads only by making up or dropping bytes is refused;
// what its other warnings are about leaves the samples as they are.
struct TiffData {
    const char* name;
    std::function<std::string()> bytes;
    const char* damage;  // null: the file reads as 1, 2, 3, ...
};

// Grey JPEG TIFFs 64 pixels wide, each strip a whole JPEG stream, as
// libtiff writes them.
const uint32_t kJpegWidth = 64;

TIFF* newJpegTiff(const std::string& file, uint32_t height, uint32_t rowsPerStrip) {
    TIFF* t = TIFFOpen(file.c_str(), "w");
    if (!t) return nullptr;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kJpegWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(t, TIFFTAG_JPEGTABLESMODE, 0);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    return t;
}

// The stored strips of a pattern written as a JPEG TIFF (kept in file).
std::vector<std::string> jpegStrips(const std::string& file, uint32_t height, uint32_t rowsPerStrip) {
    std::vector<std::string> strips;
    TIFF* t = newJpegTiff(file, height, rowsPerStrip);
    if (!t) return strips;
    std::vector<uint8_t> row(kJpegWidth);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < kJpegWidth; ++x) row[x] = uint8_t(x * 4 + y);
        TIFFWriteScanline(t, row.data(), y, 0);
    }
    TIFFClose(t);
    t = TIFFOpen(file.c_str(), "r");
    for (uint32_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
        strips.emplace_back(size_t(TIFFRawStripSize(t, s)), '\0');
        TIFFReadRawStrip(t, s, &strips.back()[0], tmsize_t(strips.back().size()));
    }
    TIFFClose(t);
    return strips;
}

// A JPEG TIFF of the given stored strips, in file.
void writeJpegStrips(const std::string& file, uint32_t height, uint32_t rowsPerStrip,
                     const std::vector<std::string>& strips) {
    TIFF* t = newJpegTiff(file, height, rowsPerStrip);
    for (size_t s = 0; s < strips.size(); ++s)
        TIFFWriteRawStrip(t, uint32_t(s), const_cast<char*>(strips[s].data()), tmsize_t(strips[s].size()));
    TIFFClose(t);
}

// Its one strip cut to half its bytes.
std::string cutJpegTiff() {
    char name[] = "/tmp/refhost-jpeg-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return std::string();
    close(fd);
    std::vector<std::string> strips = jpegStrips(name, 64, 64);
    strips.at(0).resize(strips[0].size() / 2);
    writeJpegStrips(name, 64, 64, strips);
    std::ifstream f(name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    unlink(name);
    return bytes;
}

class TiffWarnings : public TempDir, public ::testing::WithParamInterface<TiffData> {};

TEST_P(TiffWarnings, RefuseDamagedSamplesOnly) {
    const std::string file = put(GetParam().name, GetParam().bytes());
    if (GetParam().damage) {
        try {
            refhost::readImage(file);
            ADD_FAILURE() << "read";
        } catch (const refhost::ImageIoError& e) {
            const std::string damaged = "'" + file + "': cannot read the TIFF file: the data is damaged: ";
            EXPECT_EQ(std::string(e.what()).find(damaged), 0u) << e.what();
            EXPECT_NE(std::string(e.what()).find(GetParam().damage), std::string::npos) << e.what();
        }
        return;
    }
    const Document d = refhost::readImage(file);
    ASSERT_EQ(d.width(), 4);
    ASSERT_EQ(d.height(), 2);
    for (int32 i = 0; i < 8; ++i) EXPECT_EQ(d.get(i % 4, i / 4, 0), i + 1) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Files, TiffWarnings,
    ::testing::Values(
        // A strip of 16 bytes for rows of 64, and other bytes after it.
        TiffData{"shortStrip.tif",
                 [] { return strippedTiff(8, 8, 1, 16, std::string(16, '\x01') + std::string(48, '\xEE')); },
                 "StripByteCounts"},
        // PackBits: a run of 8 for the first row's 4 samples, then the second row.
        TiffData{"runPastTheRow.tif", [] { return strippedTiff(4, 2, 32773, 7, "\xF9\x55\x03\x01\x02\x03\x04"); },
                 "Discarding"},
        // libjpeg fills in what a cut stream lacks.
        TiffData{"cutJpeg.tif", cutJpegTiff, "JPEGLib: Premature end of JPEG file"},
        // A tag libtiff does not know, out of the tags' order.
        TiffData{"unknownTag.tif",
                 [] {
                     return tinyTiff({{65000, 3, 7}, {256, 4, 4}, {257, 4, 2}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                                      {273, 4, 0xFFFFFFFF}, {277, 3, 1}, {278, 4, 2}, {279, 4, 8}},
                                     "\x01\x02\x03\x04\x05\x06\x07\x08");
                 },
                 nullptr}),
    [](const ::testing::TestParamInfo<TiffData>& i) {
        std::string n = i.param.name;
        return n.substr(0, n.find('.'));
    });

// A warning while the samples are decoded that leaves them as stored: a
// last strip whose JPEG stream has the full strip's rows (some writers do
// that) gives the rows the image has.
TEST_F(TempDir, AJpegTiffsLastStripCodedAtTheFullStripHeightIsRead) {
    const std::vector<std::string> strips = jpegStrips(path("whole.tif"), 64, 32);
    ASSERT_EQ(strips.size(), 2u);
    writeJpegStrips(path("short.tif"), 40, 32, strips);
    const Document whole = refhost::readImage(path("whole.tif"));
    const Document cut = refhost::readImage(path("short.tif"));
    ASSERT_EQ(cut.height(), 40);
    for (int32 y = 0; y < 40; ++y)
        for (int32 x = 0; x < int32(kJpegWidth); ++x) ASSERT_EQ(cut.get(x, y, 0), whole.get(x, y, 0)) << x << ", " << y;
}

// ---------------------------------------------------------------------------
// Host procedures asked for more memory than there is answer as a host does.

TEST(HostProcedures, AnswerOutOfMemoryInsteadOfThrowing) {
    if (!refhost_test::kCanLimitMemory) GTEST_SKIP() << "no address-space limit under the sanitizers";
    EXPECT_TRUE(passesWithMemoryLimit(kLimit, [] {
        refhost::Host host(Document(plugInModeRGBColor, 8, 8));
        FilterRecord& r = host.record();
        const int32 huge = 0x7FFFFF00;
        BufferID id = reinterpret_cast<BufferID>(&r);
        Handle small = r.handleProcs->newProc(16);
        const bool handleRefused = r.handleProcs->newProc(huge) == nullptr;
        const bool resizeRefused = r.handleProcs->setSizeProc(small, huge) == memFullErr;
        const bool bufferRefused = r.bufferProcs->allocateProc(huge, &id) == memFullErr && id == nullptr;
        r.handleProcs->disposeProc(small);
        return handleRefused && resizeRefused && bufferRefused;
    }));
}

// ---------------------------------------------------------------------------
// Output files.

TEST_F(TempDir, AReplacedFileKeepsItsModeAndALinkIsWrittenThrough) {
    Document doc(plugInModeGrayScale, 4, 3);
    doc.fillPattern();
    const std::string real = put("real.pgm", "old");
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    ASSERT_EQ(symlink("real.pgm", path("link.pgm").c_str()), 0);
    refhost::writeImage(doc, path("link.pgm"));
    struct stat st;
    ASSERT_EQ(lstat(path("link.pgm").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link became a plain file";
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_TRUE(refhost::readImage(real) == doc);
}

}  // namespace

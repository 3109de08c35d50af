// Image files in a build without libpng and libtiff: PPM and PGM only.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "refhost/image_io.h"
#include "refhost/image_io_pnm.h"

namespace refhost {

// Three bytes tell a PNM header apart. readPnmAndClose rewinds, so reading them here loses
// nothing, and an empty file gets its own message.
Document readImage(const std::string& path, int64_t maxImageBytes, FileColours* colours) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) imageio::fail(path, std::string("cannot open: ") + std::strerror(errno));
    unsigned char magic[3] = {0, 0, 0};
    const size_t n = std::fread(magic, 1, sizeof magic, f);
    if (!imageio::isPnmMagic(magic, n)) {
        std::fclose(f);
        imageio::fail(path, n == 0 ? "the file is empty"
                                   : "neither a PPM nor a PGM file (this pihost was built without PNG and TIFF "
                                     "support)");
    }
    return imageio::readPnmAndClose(f, path, maxImageBytes, colours);
}

namespace imageio {

// The colours go unused: PPM and PGM embed no profile.
void checkFormat(const Document& doc, const std::string& path, const std::string& lowerExt, const FileColours&) {
    if (!isPnmExtension(lowerExt))
        fail(path, "unknown output format; this pihost, built without PNG and TIFF support, writes .ppm and .pgm");
    checkPnm(doc, path);
}

}  // namespace imageio

// Checking first refuses a bad target or document before any temporary file exists. A Lab document
// comes back through this function converted into its device colours, where it is grey or RGB and
// is written directly.
void writeImage(const Document& doc, const std::string& path, const FileColours& colours) {
    checkImageWritable(doc, path, colours);
    if (const std::optional<FileColours> device = imageio::labWrittenIn(doc, imageio::lowerExtension(path), colours))
        return writeImage(imageio::labInto(doc, path, *device), path, *device);
    imageio::writePnmFile(doc, path);
}

}  // namespace refhost

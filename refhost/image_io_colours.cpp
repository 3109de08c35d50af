// The colours of image files: Lab documents in the formats without Lab, and
// the ICC profiles that files embed.
#include "refhost/convert.h"
#include "refhost/image_io_pnm.h"
#include "refhost/platform.h"

namespace refhost {
namespace imageio {

// Only a Lab document gets colours here. A PNG keeps the input's colours when they are grey or
// RGB. A PNG with CMYK colours, which it cannot hold, and a PPM get the default FileColours: RGB
// with no profile, that is sRGB. TIFF and any other extension give nullopt, so the document is
// checked and written as it stands.
std::optional<FileColours> labWrittenIn(const Document& doc, const std::string& lowerExt, const FileColours& colours) {
    if (baseModeOf(doc.imageMode()) != plugInModeLabColor) return std::nullopt;
    if (lowerExt == "png" && (colours.baseMode == plugInModeGrayScale || colours.baseMode == plugInModeRGBColor))
        return colours;
    if (lowerExt == "png" || lowerExt == "ppm") return FileColours{};
    if (lowerExt == "pgm") return FileColours{plugInModeGrayScale, {}};
    return std::nullopt;
}

// Keeps the document's depth and converts through the device's profile. convertDocument's
// invalid_argument is rethrown by fail as an ImageIoError, and fail never returns.
Document labInto(const Document& doc, const std::string& path, const FileColours& device) {
    try {
        return convertDocument(doc, device.baseMode, doc.depth(), device.iccProfile);
    } catch (const std::invalid_argument& e) {
        fail(path, std::string("the Lab document does not go into the file's colours: ") + e.what());
    }
}

void checkEmbeddedProfile(const std::string& path, const std::vector<uint8_t>& iccProfile, int16 baseMode) {
    try {
        checkIccProfile(iccProfile, baseMode);
    } catch (const std::invalid_argument& e) {
        fail(path, e.what());
    }
}

// For example, a 16-bit RGB document with RGB colours and a profile embeds it; at 32 bits it does
// not, as those samples are linear sRGB.
bool embedsProfile(const Document& doc, const FileColours& colours) {
    return !colours.iccProfile.empty() && baseModeOf(doc.imageMode()) == colours.baseMode && doc.depth() != 32;
}

}  // namespace imageio

// A Lab document is checked as a 1 x 1 document of its mode converted into the device colours. The
// format and depth checks then see what the file will hold without every pixel being converted.
// The converted document is grey or RGB, so the recursion stops after one step.
void checkImageWritable(const Document& doc, const std::string& path, const FileColours& colours) {
    if (doc.width() <= 0 || doc.height() <= 0) imageio::fail(path, "the document is empty");
    const std::string ext = imageio::lowerExtension(path);
    if (const std::optional<FileColours> device = imageio::labWrittenIn(doc, ext, colours))
        return checkImageWritable(imageio::labInto(Document(doc.imageMode(), 1, 1), path, *device), path, *device);
    imageio::checkFormat(doc, path, ext, colours);
    const std::string why = platform::whyNotReplaceable(path);
    if (!why.empty()) imageio::fail(path, why);
}

}  // namespace refhost

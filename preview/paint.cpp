// Paint composition: plain byte copies with integer division by the zoom
// factor; nothing is filtered here.
#include "preview/paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/globals.h"
#include "host/host_services.h"
#include "host/colorspace.h"
#include "image/colorspace_luts.h"
#include "preview/overview.h"
#include "preview/proxy.h"

namespace {

// Zoom factor 1: the source on the left, the map's picture on the right.
void composeSideBySide(unsigned char* picture, const unsigned char* source, const PSPixelMap& map, int32 W,
                       int32 H) {
    // The picture is planar: each of the three planes holds H rows of 2W bytes, with the source
    // row in the left half and the map's row in the right. The source is planar with packed W-byte
    // rows, while the map's rows and planes follow its own rowBytes and planeBytes. For example,
    // with W=4 and H=2, plane 1 row 1 starts at picture byte 16+8=24 and reads source byte
    // 4*2*1+4=12.
    const unsigned char* filtered = static_cast<const unsigned char*>(map.baseAddr);
    const int64_t planeSize = int64_t(W) * H;
    for (int p = 0; p < 3; ++p)
        for (int32 y = 0; y < H; ++y) {
            unsigned char* row = picture + 2 * planeSize * p + int64_t(y) * 2 * W;
            std::memcpy(row, source + planeSize * p + int64_t(y) * W, size_t(W));
            std::memcpy(row + W, filtered + int64_t(map.planeBytes) * p + int64_t(y) * map.rowBytes, size_t(W));
        }
}

// Every proxy pixel as Z x Z picture pixels, in both halves.
void composeZoomed(unsigned char* picture, const unsigned char* source, const PSPixelMap& map, int32 W, int32 H,
                   int32 Z) {
    const unsigned char* filtered = static_cast<const unsigned char*>(map.baseAddr);
    // Each picture row is 2ZW bytes and each plane holds ZH rows. Picture row r and column c read
    // proxy row r/Z and column c/Z, so with Z=2, picture row 5, column 4 copies proxy row 2,
    // column 2.
    const int64_t rowBytes = 2 * int64_t(Z) * W, planeBytes = rowBytes * Z * H;
    for (int p = 0; p < 3; ++p)
        for (int32 r = 0; r < Z * H; ++r) {
            unsigned char* left = picture + planeBytes * p + r * rowBytes;
            unsigned char* right = left + int64_t(Z) * W;
            const unsigned char* s = source + int64_t(W) * H * p + int64_t(r / Z) * W;
            const unsigned char* f = filtered + int64_t(map.planeBytes) * p + int64_t(r / Z) * map.rowBytes;
            for (int32 c = 0; c < Z * W; ++c) {
                left[c] = s[c / Z];
                right[c] = f[c / Z];
            }
        }
}

// The red tint of one pixel whose channels lie channelOffset bytes apart.
void tintRed(unsigned char* p, int32 channelOffset) {
    // The first channel is halved and raised by 127, so it stays within 127..254, and the other
    // two are halved. For example, (200, 100, 50) becomes (227, 50, 25).
    p[0] = uint8(p[0] / 2 + 127);
    p[channelOffset] = uint8(p[channelOffset] / 2);
    p[2 * channelOffset] = uint8(p[2 * channelOffset] / 2);
}

// Every pixel of [left, right) x [top, bottom) through tint.
template <typename Tint>
void tintRectangle(void* data, int32 rowBytes, int32 columnBytes, int32 left, int32 right, int32 top, int32 bottom,
                   Tint tint) {
    // The rectangle is half-open, so left >= right or top >= bottom tints nothing. Pixel (x, y)
    // sits at y*rowBytes + x*columnBytes, which serves both interleaved and planar layouts.
    unsigned char* base = static_cast<unsigned char*>(data);
    for (int32 y = top; y < bottom; ++y)
        for (int32 x = left; x < right; ++x) tint(base + int64_t(y) * rowBytes + int64_t(x) * columnBytes);
}

// 8-bit Lab (D50: L x 2.55, 128 + a, 128 + b) and the sRGB a screen shows
// for it, through sRGB's primaries adapted to D50 (as in its ICC profile)
// and its tone curve; colours beyond sRGB are clipped, as a display does.
const double kD50[3] = {0.9642, 1.0, 0.8249};
// The forward matrix is used by rgbToLab and the reverse one by labToRgb; both work relative to
// the D50 white in kD50.
const double kRgbToXyz[3][3] = {{0.4360747, 0.3850649, 0.1430804},
                                {0.2225045, 0.7168786, 0.0606169},
                                {0.0139322, 0.0971045, 0.7141733}};
const double kXyzToRgb[3][3] = {{3.1338561, -1.6168667, -0.4906146},
                                {-0.9787684, 1.9161415, 0.0334540},
                                {0.0719453, -0.2289914, 1.4052427}};

// labF is the cube root above 216/24389 and a straight line below it. labFInverse switches at
// 6/29, the f where the two pieces meet. toByte rounds by adding 0.5 and truncating, after
// clamping to 0..255.
double labF(double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; }
double labFInverse(double f) { return f > 6.0 / 29.0 ? f * f * f : (116.0 * f - 16.0) * 27.0 / 24389.0; }
uint8 toByte(double v) { return uint8(std::clamp(v + 0.5, 0.0, 255.0)); }

// The sRGB colour of a Lab sample on the 0..255 scale, not rounded.
void labToRgb(const int lab[3], double rgb[3]) {
    // The L byte is divided by 2.55 to get 0..100. For example, Lab bytes (128,128,128) give
    // L≈50.2 with a=b=0, so fy≈0.571 and all three f values are equal, which gives a neutral grey.
    const double fy = (lab[0] / 2.55 + 16.0) / 116.0;
    const double f[3] = {fy + (lab[1] - 128.0) / 500.0, fy, fy - (lab[2] - 128.0) / 200.0};
    double xyz[3];
    for (int i = 0; i < 3; ++i) xyz[i] = kD50[i] * labFInverse(f[i]);
    for (int i = 0; i < 3; ++i) {
        // Linear values are clamped to 0..1 before linToGam, which changes v in place; this
        // clipping is the display clipping described above.
        float v = float(std::clamp(kXyzToRgb[i][0] * xyz[0] + kXyzToRgb[i][1] * xyz[1] + kXyzToRgb[i][2] * xyz[2],
                                   0.0, 1.0));
        linToGam(v);
        rgb[i] = v;
    }
}

void rgbToLab(const unsigned char rgb[3], int lab[3]) {
    double linear[3];
    for (int i = 0; i < 3; ++i) {
        float v = rgb[i];
        gamToLin(v);
        linear[i] = v;
    }
    double f[3];
    for (int i = 0; i < 3; ++i)
        f[i] = labF((kRgbToXyz[i][0] * linear[0] + kRgbToXyz[i][1] * linear[1] + kRgbToXyz[i][2] * linear[2]) /
                    kD50[i]);
    // L comes back from 116*fy-16 scaled by 2.55, and a and b are offset by 128. All three are
    // rounded and clamped by toByte, so white (255,255,255) gives L near 255.
    lab[0] = toByte((116.0 * f[1] - 16.0) * 2.55);
    lab[1] = toByte(128.0 + 500.0 * (f[0] - f[1]));
    lab[2] = toByte(128.0 + 200.0 * (f[1] - f[2]));
}

// A Lab pixel tinted as the screen shows it: the screen's colour tinted as
// an RGB pixel is, and of the Lab samples next to the tinted colour's the
// one the screen shows nearest to it (near black and in saturated reds one
// step of a or b moves an sRGB level by several).  Tinting L, a and b as if
// they were R, G and B would turn the box cyan.
void tintLabAsShown(unsigned char* p) {
    // The shown colour is rounded to bytes before tinting, so the target matches what tintRed does
    // to an RGB pixel. The round trip through rgbToLab only gives a starting point; the 27
    // neighbours around it are then compared in unrounded sRGB. Each pixel costs 28 labToRgb
    // calls.
    const int lab[3] = {p[0], p[1], p[2]};
    double shown[3];
    labToRgb(lab, shown);
    unsigned char target[3];
    for (int i = 0; i < 3; ++i) target[i] = toByte(shown[i]);
    tintRed(target, 1);
    int nearest[3];
    rgbToLab(target, nearest);
    // The value -1 marks that nothing has been chosen yet, so the first candidate is always taken.
    // Because the test uses a strict <, ties keep the earlier candidate, and clamped duplicates at
    // 0 or 255 change nothing.
    double best = -1;
    int candidate[3];
    for (int dl = -1; dl <= 1; ++dl)
        for (int da = -1; da <= 1; ++da)
            for (int db = -1; db <= 1; ++db) {
                candidate[0] = std::clamp(nearest[0] + dl, 0, 255);
                candidate[1] = std::clamp(nearest[1] + da, 0, 255);
                candidate[2] = std::clamp(nearest[2] + db, 0, 255);
                double rgb[3];
                labToRgb(candidate, rgb);
                double distance = 0;
                for (int i = 0; i < 3; ++i) distance += (rgb[i] - target[i]) * (rgb[i] - target[i]);
                if (best < 0 || distance < best) {
                    best = distance;
                    for (int i = 0; i < 3; ++i) p[i] = uint8(candidate[i]);
                }
            }
}

// One rectangle of the box on the interleaved overview picture.
void tintOverview(uint8_image& picture, bool lab, int32 left, int32 right, int32 top, int32 bottom) {
    // The overview picture is interleaved, so pixels are 3 bytes apart and channels 1 byte apart.
    // Non-Lab modes go through overviewDrawRectangleBorder, which tints every pixel of the band it
    // is given.
    const int32 rowBytes = picture.width * 3;
    if (lab)
        tintRectangle(picture.data, rowBytes, 3, left, right, top, bottom, tintLabAsShown);
    else
        overviewDrawRectangleBorder(picture.data, rowBytes, 3, 1, left, right, top, bottom);
}

void tintBox(uint8_image& picture, VRect box, bool lab) {
    // The box is clamped to the picture first, so every band stays inside it. When both sides are
    // at least 7, a 3-pixel frame is drawn: full-width top and bottom bands, plus side bands
    // limited to the rows between them, so no pixel is tinted twice. For example, an 8-row box
    // tints rows 0..2 and 5..7 across its width, and rows 3..4 only at the sides. A smaller box is
    // filled whole.
    box.left = std::clamp(box.left, 0, picture.width);
    box.right = std::clamp(box.right, 0, picture.width);
    box.top = std::clamp(box.top, 0, picture.height);
    box.bottom = std::clamp(box.bottom, 0, picture.height);
    if (box.bottom - box.top >= 7 && box.right - box.left >= 7) {
        tintOverview(picture, lab, box.left, box.right, box.top, box.top + 3);
        tintOverview(picture, lab, box.left, box.right, box.bottom - 3, box.bottom);
        tintOverview(picture, lab, box.left, box.left + 3, box.top + 3, box.bottom - 3);
        tintOverview(picture, lab, box.right - 3, box.right, box.top + 3, box.bottom - 3);
    } else {
        tintOverview(picture, lab, box.left, box.right, box.top, box.bottom);
    }
}

// The overview into the picture and its red box, both only inside the picture.
void composeOverview(spatialFilterProxyStruct& s) {
    // The map is reset before any early return, so a missing picture leaves empty bounds and a
    // null baseAddr, which spatialFilterDisplayPixels skips. Only the overlap of the overview
    // proxy and the picture is copied, row by row, using each one's own width.
    uint8_image* picture = s.overviewPicture;
    PSPixelMap& map = s.overviewMap;
    map = PSPixelMap{};
    map.version = 1;
    if (!picture || !picture->data || picture->width <= 0 || picture->height <= 0) return;
    const overviewProxyClass& ov = overviewProxyClassObject;
    if (ov.data) {
        const int32 rows = std::min(ov.height, picture->height), columns = std::min(ov.width, picture->width);
        for (int32 y = 0; y < rows; ++y)
            std::memcpy(picture->data + int64_t(y) * picture->width * 3, ov.data + int64_t(y) * ov.width * 3,
                        size_t(columns) * 3);
    }
    const int16 mode = int16(gFilterRecord->imageMode);
    tintBox(*picture, getRedBoxVRect(), DisplayPixelsMode(mode) == plugInModeLabColor);

    map.bounds = VRect{0, 0, picture->height, picture->width};
    // A one-plane mode is shown as RGB because the picture always carries three interleaved
    // channels. planeBytes is 1 because the channels are adjacent bytes.
    map.imageMode = CSPlanesFromMode(uint16(mode), 0) == 1 ? int16(plugInModeRGBColor) : DisplayPixelsMode(mode);
    map.rowBytes = picture->width * 3;
    map.colBytes = 3;
    map.planeBytes = 1;
    map.baseAddr = picture->data;
    if (s.previewMap) map.colorManagementOptions = s.previewMap->colorManagementOptions;
}

}  // namespace

void preparePreviewPixelMap(PSPixelMap& map, bool showOriginal) {
    map = PSPixelMap{};
    map.version = 1;
    // The bounds already span both zoomed halves, but rowBytes and planeBytes describe the
    // unzoomed proxy. spatialFilterPaintBuffer requires exactly those values and later replaces
    // them. showOriginal chooses whether the source or the output feeds the map.
    map.bounds = VRect{0, 0, pData.scHeight * pData.zoomFactor, 2 * pData.scWidth * pData.zoomFactor};
    map.imageMode = DisplayPixelsMode(int16(gFilterRecord->imageMode));
    map.rowBytes = pData.scWidth;
    map.colBytes = 1;
    map.planeBytes = pData.scWidth * pData.scHeight;
    map.baseAddr = showOriginal ? pData.sourcePtr : pData.outputPtr;
}

OSErr spatialFilterPaintBuffer(spatialFilterProxyStruct& s) {
    // The IDs and pointers are cleared first, so spatialFilterPaintCleanup only sees buffers
    // allocated by this call. The cleared overviewMap keeps a failed call from displaying an
    // overview.
    s.linearBufferID = s.sideBySideBufferID = s.zoomedBufferID = nullptr;
    s.linearPtr = s.sideBySidePtr = s.zoomedPtr = nullptr;
    s.overviewMap = PSPixelMap{};
    if (!proxyBuffersFitDimensions() || !s.previewMap) return paramErr;
    PSPixelMap& map = *s.previewMap;
    const int32 W = pData.scWidth, H = pData.scHeight, Z = std::max(1, pData.zoomFactor);
    // The map must still be the planar, unzoomed layout that preparePreviewPixelMap sets up.
    if (!map.baseAddr || map.rowBytes != W || map.planeBytes != W * H || map.colBytes != 1) return paramErr;
    const int32 depth = getFilterDepth();
    if (depth == 32 && handleMissingColorspaceLUTs()) return memFullErr;

    unsigned char* picture = nullptr;
    int64_t pictureBytes = 0;
    if (Z == 1) {
        pictureBytes = 2 * 3 * int64_t(W) * H;
        picture = memoryAllocate(pictureBytes, s.sideBySideBufferID, s.sideBySidePtr);
        if (!picture) {
            reportOutOfMemory();
            return memFullErr;
        }
        composeSideBySide(picture, pData.sourcePtr, map, W, H);
    } else {
        pictureBytes = int64_t(proxyPlanesToMakeMemoryFor()) * (2 * int64_t(Z) * W) * (int64_t(Z) * H);
        picture = memoryAllocate(pictureBytes, s.zoomedBufferID, s.zoomedPtr);
        if (!picture) {
            reportOutOfMemory();
            return memFullErr;
        }
        composeZoomed(picture, pData.sourcePtr, map, W, H, Z);
    }
    // For example, with W=100, H=80 and Z=2, the map becomes rowBytes 400, planeBytes 64000 and
    // bounds 400 by 160.
    map.baseAddr = picture;
    map.rowBytes = 2 * Z * W;
    map.planeBytes = 2 * Z * W * Z * H;
    map.bounds.right = map.bounds.left + 2 * Z * W;
    map.bounds.bottom = map.bounds.top + Z * H;

    // At 32-bit depth the composed bytes are copied through a 256-entry table, taken from every
    // 16th entry of cspacePtrLUT2, scaled by 255 and truncated. The map then points at that copy,
    // and the composed buffer stays allocated until cleanup.
    if (depth == 32) {
        unsigned char* linear = memoryAllocate(pictureBytes, s.linearBufferID, s.linearPtr);
        if (!linear) {
            reportOutOfMemory();
            return memFullErr;
        }
        uint8 toLinear[256];
        for (int b = 0; b < 256; ++b) toLinear[b] = uint8(cspacePtrLUT2[16 * b] * 255.0f);
        const int64_t bytes = 3 * int64_t(map.planeBytes);
        for (int64_t i = 0; i < bytes; ++i) linear[i] = toLinear[picture[i]];
        map.baseAddr = linear;
    }
    // The overview is composed at every depth and has no error path, so noErr follows.
    composeOverview(s);
    return noErr;
}

void spatialFilterPaintCleanup(spatialFilterProxyStruct& s) {
    memoryRelease(0, s.linearBufferID, s.linearPtr);
    memoryRelease(0, s.sideBySideBufferID, s.sideBySidePtr);
    memoryRelease(0, s.zoomedBufferID, s.zoomedPtr);
}

// The composition buffers and the overview picture allocated in compose are released together
// here.
paintBuffers::~paintBuffers() {
    spatialFilterPaintCleanup(composition);
    memoryRelease(0, overview.bufferID, overview.data);
}

OSErr paintBuffers::compose(bool showOriginal, VRect overviewRect) {
    preparePreviewPixelMap(previewMap, showOriginal);
    // The overview picture is attached only when both overview sizes are positive and the
    // allocation succeeds. Otherwise composeOverview finds no picture and leaves the overview map
    // empty.
    if (pData.overviewWidth > 0 && pData.overviewHeight > 0 &&
        memoryAllocate(int64_t(pData.overviewWidth) * pData.overviewHeight * 3, overview.bufferID, overview.data)) {
        overview.width = pData.overviewWidth;
        overview.height = pData.overviewHeight;
        composition.overviewPicture = &overview;
    }
    composition.overviewRect = overviewRect;
    return spatialFilterPaintBuffer(composition);
}

OSErr spatialFilterDisplayPixels(spatialFilterProxyStruct& s, int32 previewRow, int32 previewColumn,
                                 void* platformContext) {
    // The preview is drawn at the given row and column, and the overview at overviewRect's
    // top-left corner. The overview is skipped if the preview draw failed or its map has empty
    // bounds.
    DisplayPixelsProc display = gFilterRecord->displayPixels;
    if (!display) return errPlugInHostInsufficient;
    OSErr err = noErr;
    if (s.previewMap && s.previewMap->baseAddr)
        err = display(s.previewMap, &s.previewMap->bounds, previewRow, previewColumn, platformContext);
    const PSPixelMap& ov = s.overviewMap;
    if (err == noErr && ov.baseAddr && ov.bounds.bottom > ov.bounds.top && ov.bounds.right > ov.bounds.left)
        err = display(&ov, &ov.bounds, s.overviewRect.top, s.overviewRect.left, platformContext);
    return err;
}

void overviewDrawRectangleBorder(void* data, int32 rowBytes, int32 columnBytes, int32 channelOffset, int32 left,
                                 int32 right, int32 top, int32 bottom) {
    // channelOffset sets how far apart a pixel's channels lie, so the same red tint serves
    // interleaved data (offset 1) and data with channels further apart.
    tintRectangle(data, rowBytes, columnBytes, left, right, top, bottom,
                  [channelOffset](unsigned char* p) { tintRed(p, channelOffset); });
}

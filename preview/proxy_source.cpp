// The set-up and the zoom changes, which read the proxies anew, the source
// proxy read plane by plane from the host, and the pans.
#include "preview/proxy_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/engine_params.h"
#include "host/globals.h"
#include "host/host_services.h"
#include "host/big_document.h"
#include "host/colorspace.h"
#include "image/colorspace_luts.h"
#include "preview/nearest_sample.h"
#include "preview/overview.h"
#include "preview/preview_dialog.h"
#include "preview/proxy.h"

namespace {

const VRect kEmptyRect = {0, 0, 0, 0};

// 8-bit samples pass through unchanged; the conversion and Lab flags only matter for the other
// depths.
uint8 sampleTo8Bit(uint8 v, bool, bool) { return v; }

// 0..32768 to 0..255 by v / 128.5 rounded down; a value above the host's
// range counts as white.  Lab's a and b by their own scale, so that neutral
// stays neutral.
uint8 sampleTo8Bit(uint16 v, bool, bool labChroma) {
    // The clamp to 32768 keeps the result at most 255: 32768 gives 327680 / 1285 = 255 (remainder
    // 5), and 16384 gives 163840 / 1285 = 127.
    return labChroma ? labChroma16To8(v) : uint8((10 * std::min<uint32>(v, 32768)) / 1285);
}

// Linear light, clamped to 0..1 (NaN as 0), gamma-encoded through the table
// when asked.
uint8 sampleTo8Bit(float f, bool convert, bool) {
    // A NaN fails the `f > 0` test and so falls to 0.
    f = f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f;
    // Multiplying by 1/255 reads the table's result on a 0..255 scale and brings it back to 0..1
    // before the final scaling.
    if (convert) f = linearToGammaLUT3(f) * 0.003921569f;
    // The min keeps float rounding from producing a value past 255.
    return uint8(std::min(255.0f, 255.0f * f));
}

// Nearest-neighbour resampling of the host's current input plane (ih by iw) to a packed width by
// height byte plane. Rows step by inRowBytes, and columns step by one sample because only one
// plane is requested. `all2` is true only when both sizes are at least 2 in both directions.
template <typename Sample>
void convertPlane(unsigned char* out, int32 width, int32 height, int32 iw, int32 ih, bool convert,
                  bool labChroma) {
    const char* in = static_cast<const char*>(gFilterRecord->inData);
    const int64_t rowBytes = gFilterRecord->inRowBytes;
    const bool all2 = ih >= 2 && iw >= 2 && height >= 2 && width >= 2;
    const nearestSample row(ih, height, all2), column(iw, width, all2);
    for (int32 r = 0; r < height; ++r) {
        const Sample* src = reinterpret_cast<const Sample*>(in + row(r) * rowBytes);
        for (int32 c = 0; c < width; ++c) out[int64_t(r) * width + c] = sampleTo8Bit(src[column(c)], convert, labChroma);
    }
}

// `out` must hold width * height bytes. Input and output both name the single plane, so the host
// serves exactly one plane, and errors from the host are also stored in *gResult.
OSErr readPlane(int16 plane, unsigned char* out, int32 width, int32 height, int32 depth, bool convert) {
    gFilterRecord->inLoPlane = gFilterRecord->inHiPlane = plane;
    gFilterRecord->outLoPlane = gFilterRecord->outHiPlane = plane;
    // ih and iw are the size of the input rectangle as set before advancing. They drive the
    // resampling below.
    const VRect in = GetInRect();
    const int32 ih = in.bottom - in.top, iw = in.right - in.left;
    updateInputRate();
    // The preview never writes the image: no output buffer is asked for.
    SetOutRect(kEmptyRect);
    const OSErr err = advanceFilterState();
    if (err != noErr) {
        *gResult = err;
        return err;
    }
    // An empty input rectangle yields a black plane rather than an error.
    if (ih <= 0 || iw <= 0) {
        std::memset(out, 0, size_t(int64_t(width) * height));
        return noErr;
    }
    // Same size at 8 bits needs no resampling: rows are copied one by one so any row padding in
    // inRowBytes is dropped.
    if (ih == height && iw == width && depth == 8) {
        const char* src = static_cast<const char*>(gFilterRecord->inData);
        for (int32 r = 0; r < height; ++r)
            std::memcpy(out + int64_t(r) * width, src + int64_t(r) * gFilterRecord->inRowBytes, size_t(width));
        return noErr;
    }
    // The flag is passed at every depth, but only the 16-bit overload uses it.
    const bool labChroma = isLab16ChromaPlane(uint16(gFilterRecord->imageMode), plane);
    // Any depth other than 16 or 32 is read as 8-bit samples.
    switch (depth) {
        case 16: convertPlane<uint16>(out, width, height, iw, ih, convert, labChroma); break;
        case 32: convertPlane<float>(out, width, height, iw, ih, convert, labChroma); break;
        default: convertPlane<uint8>(out, width, height, iw, ih, convert, labChroma); break;
    }
    return noErr;
}

// A shift beyond the proxy size means no overlap. Clamping to ±size keeps the overlap arithmetic
// small, e.g. size 400 and shift 1000 become 400, leaving zero rows to move.
int32 clampShift(int32 shift, int32 size) { return std::clamp(shift, -size, size); }

// The part of the old output that stays visible after a shift by (sh, sv):
// it moves up by sv rows and left by sh columns.
void moveOverlap(const unsigned char* from, unsigned char* to, int32 sh, int32 sv, int16 planes) {
    const int32 W = pData.scWidth, H = pData.scHeight;
    const int32 rows = H - std::abs(sv), columns = W - std::abs(sh);
    // When the shift covers the whole proxy, nothing is copied and the new buffer is left to
    // bufferToBufferEnhance.
    if (rows <= 0 || columns <= 0) return;
    // For sv = 10, old row 10 lands in new row 0 and H - 10 rows move. For sv = -10, old row 0
    // lands in new row 10.
    const int32 fromRow = std::max(sv, 0), toRow = std::max(-sv, 0);
    const int32 fromColumn = std::max(sh, 0), toColumn = std::max(-sh, 0);
    const int64_t planeSize = int64_t(W) * H;
    for (int16 p = 0; p < planes; ++p)
        for (int32 r = 0; r < rows; ++r)
            std::memcpy(to + p * planeSize + int64_t(toRow + r) * W + toColumn,
                        from + p * planeSize + int64_t(fromRow + r) * W + fromColumn, size_t(columns));
}

// The sum is taken in 64 bits so it cannot overflow, then clamped, e.g. INT32_MAX + 1 stays
// INT32_MAX.
int32 addSaturated(int32 a, int32 b) {
    return int32(std::clamp<int64_t>(int64_t(a) + b, std::numeric_limits<int32>::min(),
                                     std::numeric_limits<int32>::max()));
}

// Runs the set-up at a new zoom factor; the old factor comes back when the
// set-up fails.  True when the proxy was set up.
bool setupProxyAtZoom(int32 factor) {
    // SetupProxy's own rollback restores pData as it was at its call, which already holds the new
    // factor, so the old factor has to be put back here.
    const int32 old = pData.zoomFactor;
    pData.zoomFactor = factor;
    clampZoom();
    if (SetupProxy() == noErr) return true;
    pData.zoomFactor = old;
    return false;
}

}  // namespace

// `before` and `beforeMemSize` capture the current proxy so any failure can return to it.
// `restore` frees whatever new buffers pData then holds before reinstating the snapshot.
OSErr SetupProxy(unsigned char) {
    const previewProxyData before = pData;
    const int64_t beforeMemSize = proxyMemSize;
    auto restore = [&] {
        releaseProxyBuffers(pData);
        pData = before;
        proxyMemSize = beforeMemSize;
        clampZoomedProxyOffsets();
    };

    // Set-up always leaves zoomMode at 1, which proxySlide requires to be nonzero before it pans.
    pData.zoomMode = 1;
    setInputRate(1);
    SetInRect(GetFilterRect());
    calcZoomedProxyDimensions();

    // The old proxies stay until the new ones are read, so that a refused
    // buffer or a failed read leaves the preview as it was: `before` holds
    // them, and the new ones are made beside them.
    pData.sourceBufferID = pData.outputBufferID = nullptr;
    pData.sourcePtr = pData.outputPtr = nullptr;
    createProxyBuffers();
    // Either buffer missing is a failure, and restore frees the one that was made.
    if (!pData.sourcePtr || !pData.outputPtr) {
        restore();
        reportOutOfMemory();
        return memFullErr;
    }
    const OSErr err = resampleToScProxy(pData.sourcePtr, pData.scWidth, pData.scHeight, true);
    if (err != noErr) {
        restore();
        return err;
    }
    // Until the first recompute the preview shows the image unfiltered,
    // never uninitialised memory.
    std::memcpy(pData.outputPtr, pData.sourcePtr, size_t(proxyMemSize));

    // A local copy of `before` is released so that pData, which now holds the new buffers, is
    // untouched.
    previewProxyData old = before;
    releaseProxyBuffers(old);
    // renderingProxy is set only after a successful read; unSetupProxy clears it.
    renderingProxy = true;
    setupOverviewProxy();
    return noErr;
}

void unSetupProxy() {
    deleteProxyBuffers();
    releaseOverviewProxy();
    renderingProxy = false;
}

// The result is ignored; on failure the previous factor and proxy stay.
void changeZoom(int32 factor) { setupProxyAtZoom(factor); }

// `force` re-reads the proxy even at the current factor. The comparison is made against the
// clamped factor.
bool changeZoomLevel(int32 factor, unsigned char force) {
    clampZoom();
    if (factor == pData.zoomFactor && !force) return false;
    return setupProxyAtZoom(factor);
}

// A positive step lowers the factor, and factor 3 is skipped in both directions. For example, 4
// with step 1 gives 3, then 2; 2 with step -1 gives 3, then 4. A zero step does nothing.
bool changeRelativeZoomLevel(VRect, int32 step) {
    clampZoom();
    const int32 factor = pData.zoomFactor;
    int32 next = factor - step;
    if (next == 3) next = step < 0 ? factor - (step - 1) : factor - (step + 1);
    if (next == factor) return false;
    return setupProxyAtZoom(next);
}

// The proxy is three slices of width * height bytes, one per plane. The buffer must hold at least
// that many, and more when the mode has more planes. A null sourcePtr or buffer returns noErr
// without reading anything.
OSErr resampleToScProxy(unsigned char* buffer, int32 width, int32 height, bool convert) {
    if (!pData.sourcePtr || !buffer) return noErr;
    const int16 planes = CSPlanesFromMode(uint16(gFilterRecord->imageMode), 0);
    pData.scPlaneSize = width * height;
    if (planes < 1) return noErr;
    const int32 depth = getFilterDepth();
    // A true result from handleMissingColorspaceLUTs ends the read with memFullErr before any
    // plane is read.
    if (depth == 32 && handleMissingColorspaceLUTs()) return memFullErr;
    const int64_t planeSize = int64_t(width) * height;
    // A failed plane stops the read with earlier slices already overwritten, so callers read into
    // buffers they can discard.
    for (int16 p = 0; p < planes; ++p) {
        const OSErr err = readPlane(p, buffer + p * planeSize, width, height, depth, convert);
        if (err != noErr) return err;
    }
    // A grey image fills all three slices with the same plane.
    if (planes == 1) {
        std::memcpy(buffer + planeSize, buffer, size_t(planeSize));
        std::memcpy(buffer + 2 * planeSize, buffer, size_t(planeSize));
    }
    return noErr;
}

// Offsets are moved with saturation and clamped, and the actual shift is the clamped difference. A
// pan at an edge is therefore shortened, or dropped when nothing moves.
OSErr proxySlide(int32 dh, int32 dv, proxyEnhanceCallback enhance) {
    if (pData.zoomMode == 0 || !proxyBuffersFitDimensions()) return noErr;
    const int32 oldH = pData.offsetH, oldV = pData.offsetV;
    pData.offsetH = addSaturated(oldH, dh);
    pData.offsetV = addSaturated(oldV, dv);
    clampZoomedProxyOffsets();
    const int32 sh = clampShift(pData.offsetH - oldH, pData.scWidth);
    const int32 sv = clampShift(pData.offsetV - oldV, pData.scHeight);
    if (sh == 0 && sv == 0) return noErr;
    auto restoreOffsets = [&] {
        pData.offsetH = oldH;
        pData.offsetV = oldV;
        clampZoomedProxyOffsets();
    };

    BufferID outputID = nullptr, sourceID = nullptr;
    unsigned char *output = nullptr, *source = nullptr;
    // Both new buffers are made before the old ones are touched. Either missing releases both,
    // restores the offsets and returns memFullErr.
    memoryAllocate(proxyMemSize, outputID, output);
    memoryAllocate(proxyMemSize, sourceID, source);
    auto releaseNew = [&] {
        memoryRelease(proxyMemSize, outputID, output);
        memoryRelease(proxyMemSize, sourceID, source);
    };
    if (!output || !source) {
        releaseNew();
        restoreOffsets();
        reportOutOfMemory();
        return memFullErr;
    }
    // The still-visible part of the old output is moved into place; only the newly uncovered strip
    // is filled below.
    moveOverlap(pData.outputPtr, output, sh, sv, 3);
    // The new rectangle goes into a buffer of its own, so that a failed read
    // leaves the old source intact.
    const OSErr err = resampleToScProxy(source, pData.scWidth, pData.scHeight, true);
    if (err != noErr) {
        releaseNew();
        restoreOffsets();
        return err;
    }
    // Fresh pixels reach the new output only outside the moved overlap.
    bufferToBufferEnhance(source, output, sh, sv, enhance);

    // The old buffers are freed and the new ones adopted only once the read has succeeded.
    memoryRelease(proxyMemSize, pData.outputBufferID, pData.outputPtr);
    memoryRelease(proxyMemSize, pData.sourceBufferID, pData.sourcePtr);
    pData.outputBufferID = outputID;
    pData.outputPtr = output;
    pData.sourceBufferID = sourceID;
    pData.sourcePtr = source;
    VPoint focal;
    // The focal point is derived from the offsets as they stand after clamping.
    translatePointForZoom(pData.zoomMode, 1, makeVPoint(pData.offsetV, pData.offsetH), focal);
    pData.focalV = focal.v;
    pData.focalH = focal.h;
    return noErr;
}

void bufferToBufferEnhance(const unsigned char* source, unsigned char* destination, int32 sh, int32 sv,
                           proxyEnhanceCallback enhance) {
    if (!source || !destination) return;
    const int16 planes = CSPlanesFromMode(uint16(gFilterRecord->imageMode), 0);
    // Only single-plane modes and modes of three or more planes are handled; others leave
    // destination untouched.
    if (planes != 1 && planes < 3) return;
    const int32 W = pData.scWidth, H = pData.scHeight;
    const int64_t planeSize = int64_t(W) * H;
    for (int32 y = 0; y < H; ++y) {
        const bool wholeRow = y < -sv || y >= H - sv;
        for (int32 x = 0; x < W; ++x) {
            if (!wholeRow && x >= -sh && x < W - sh) continue;
            const int64_t i = int64_t(y) * W + x;
            // Every proxy holds three planes (a grey one repeated).
            for (int p = 0; p < 3; ++p) destination[p * planeSize + i] = source[p * planeSize + i];
            // The enhance callback runs only on colour modes, on the three destination samples of
            // each newly copied pixel.
            if (planes >= 3 && enhance) enhance(destination[i], destination[planeSize + i], destination[2 * planeSize + i]);
        }
    }
}

// The offset moves opposite to the pointer (last - current), so the proxy content follows the
// drag. `last` is updated even when the slide fails.
void processProxyDrag(VPoint current, VPoint& last, proxyEnhanceCallback enhance) {
    proxySlide(addSaturated(last.h, -current.h), addSaturated(last.v, -current.v), enhance);
    last = current;
}

// On the overview the delta is current - last, so the offset follows the pointer.
void processOverviewDrag(VPoint current, VPoint& last, proxyEnhanceCallback enhance) {
    overviewSlide(addSaturated(current.h, -last.h), addSaturated(current.v, -last.v), enhance);
    last = current;
}

void overviewSlide(int32 dh, int32 dv, proxyEnhanceCallback enhance) {
    if (pData.overviewWidth <= 0 || pData.overviewHeight <= 0) return;
    const VRect F = getScaledFilterRect();
    // Overview pixels become image units: with a filter 4000 wide and an overview 200 wide, one
    // overview pixel moves 20.
    const float dhImage = float(F.right - F.left) * (1.0f / float(pData.overviewWidth)) * float(dh);
    const float dvImage = float(F.bottom - F.top) / float(pData.overviewHeight) * float(dv);
    // Clamping to ±2e9 keeps the float within int32 range before conversion.
    proxySlide(int32(std::clamp(dhImage, -2.0e9f, 2.0e9f)), int32(std::clamp(dvImage, -2.0e9f, 2.0e9f)), enhance);
}

bool overviewHandleFirstClick(int32 h, int32 v, VRect used) {
    if (pData.overviewWidth <= 0 || pData.overviewHeight <= 0) return false;
    const int32 x = addSaturated(h, -used.left), y = addSaturated(v, -used.top);
    // A click inside the red box returns true and leaves the offsets alone.
    const VRect box = getRedBoxVRect();
    if (x >= box.left && x < box.right && y >= box.top && y < box.bottom) return true;
    const VRect F = getScaledFilterRect();
    // The offset is measured from the image centre: x = 150 on a 200-wide overview of a 4000-wide
    // filter gives (0.75 - 0.5) * 4000 = 1000.
    const float oh = (float(x) / float(pData.overviewWidth) - 0.5f) * float(F.right - F.left);
    const float ov = (float(y) / float(pData.overviewHeight) - 0.5f) * float(F.bottom - F.top);
    const int32 oldH = pData.offsetH, oldV = pData.offsetV;
    pData.offsetH = int32(std::clamp(oh, -2.0e9f, 2.0e9f));
    pData.offsetV = int32(std::clamp(ov, -2.0e9f, 2.0e9f));
    if (SetupProxy() == noErr) {
        crossPlatformUpdateProxy();
    } else {
        // SetupProxy's rollback keeps the offsets set here, so the old ones are restored
        // explicitly.
        pData.offsetH = oldH;
        pData.offsetV = oldV;
        clampZoomedProxyOffsets();
    }
    return false;
}

// The timer hooks do nothing here.
void startTimerOne() {}
void showTimerOne() {}

// Mode tables and colour-services requests.
#include "host/colorspace.h"

#include <algorithm>

namespace {
// Indexed by mode, 0 to 17; each reader checks the mode against 17 before indexing.
const int16 planesPerMode[18] = {1, 1, 3, 3, 4, 3, 3, 0, 1, 3, 1, 3, 3, 4, 0, 1, 3, 1};
// Also indexed by mode; its -1 entries are returned to the caller unchanged.
const int16 modePerSpace[18] = {-1, 4, -1, 0, 2, 5, 1, -1, 4, 3, 4, 0, 3, 2, -1, 4, 0, 4};

// Sets every field of the request, so nothing left in an uninitialised info reaches the host; a
// null colour sends four zeros.
void fillRequest(ColorServicesInfo& info, int16 selector, int16 sourceSpace, int16 resultSpace,
                 const int16* color) {
    info.infoSize = kColorServicesInfoSize;
    info.selector = selector;
    info.sourceSpace = sourceSpace;
    info.resultSpace = resultSpace;
    info.reservedSourceSpaceInfo = nullptr;
    info.reservedResultSpaceInfo = nullptr;
    for (int i = 0; i < 4; ++i) info.colorComponents[i] = color ? color[i] : 0;
    info.reserved = nullptr;
    info.selectorParameter.pickerPrompt = nullptr;
}
}  // namespace

int16 CSPlanesFromMode(uint16 mode, int16 defaultPlanes) {
    // Modes past the table and both multichannel modes take the caller's default instead of a
    // table entry.
    if (mode > 17 || mode == plugInModeMultichannel || mode == plugInModeDeepMultichannel) return defaultPlanes;
    return planesPerMode[mode];
}

int16 CSModeToSpace(uint16 mode) { return mode > 17 ? int16(-1) : modePerSpace[mode]; }

bool isLab16ChromaPlane(uint16 mode, int16 plane) { return mode == plugInModeLab48 && (plane == 1 || plane == 2); }

// Rounds to nearest by adding half of 128 before dividing: 16384 gives (16384 + 64) >> 7 = 128,
// and 32768 gives 256, which is capped to 255.
uint8 labChroma16To8(uint16 v) { return uint8(std::min<uint32>((uint32(v) + 64) >> 7, 255)); }

// Plain repeated multiplication in double: an exponent of 0 gives 1.0, and power(2, 10) gives
// 1024.0.
double power(uint32 base, uint16 exponent) {
    double result = 1.0;
    for (uint16 i = 0; i < exponent; ++i) result *= double(base);
    return result;
}

OSErr CSSetColor(int16* color, int16 c0, int16 c1, int16 c2, int16 c3) {
    if (!color) return errMissingParameter;
    color[0] = c0;
    color[1] = c1;
    color[2] = c2;
    color[3] = c3;
    return noErr;
}

OSErr CSCopyColor(int16* dst, const int16* src) {
    if (!dst || !src) return errMissingParameter;
    for (int i = 0; i < 4; ++i) dst[i] = src[i];
    return noErr;
}

OSErr CSToPicker(int16* dst, const int16* src) {
    if (!dst || !src) return errMissingParameter;
    // Each 8-bit component is multiplied by 256 into the high byte of an unsigned 16-bit value
    // kept in an int16: 255 becomes 65280, which CSFromPicker turns back into 255.
    for (int i = 0; i < 4; ++i) dst[i] = int16(uint16(uint32(int32(src[i])) * 256u));
    return noErr;
}

OSErr CSFromPicker(int16* dst, const int16* src) {
    if (!dst || !src) return errMissingParameter;
    // The picker's components are unsigned 16-bit values: each one's high byte.
    for (int i = 0; i < 4; ++i) dst[i] = int16(uint16(src[i]) >> 8);
    return noErr;
}

OSErr CSInitInfo(ColorServicesInfo* info) {
    if (!info) return errMissingParameter;
    // A conversion request from RGB to the chosen space, with an all-zero colour.
    fillRequest(*info, plugIncolorServicesConvertColor, plugIncolorServicesRGBSpace,
                plugIncolorServicesChosenSpace, nullptr);
    return noErr;
}

OSErr HostCSConvertColor(ColorServicesProc proc, int16 sourceSpace, int16 resultSpace, int16* color) {
    if (!proc) return errPlugInHostInsufficient;
    if (!color) return errMissingParameter;
    ColorServicesInfo info;
    fillRequest(info, plugIncolorServicesConvertColor, sourceSpace, resultSpace, color);
    OSErr err = proc(&info);
    // The caller's colour changes only when the host succeeded.
    if (err == noErr) CSCopyColor(color, info.colorComponents);
    return err;
}

OSErr HostCSPickColor(ColorServicesProc proc, Str255* prompt, int16* space, int16* color) {
    if (!proc) return errPlugInHostInsufficient;
    if (!space || !color) return errMissingParameter;
    ColorServicesInfo info;
    fillRequest(info, plugIncolorServicesChooseColor, *space, plugIncolorServicesChosenSpace, color);
    // Set after fillRequest, which clears the prompt.
    info.selectorParameter.pickerPrompt = prompt;
    OSErr err = proc(&info);
    // On success the caller gets both the picked colour and the space the host reports it in.
    if (err == noErr) {
        CSCopyColor(color, info.colorComponents);
        *space = info.resultSpace;
    }
    return err;
}

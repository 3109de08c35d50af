// Image modes, their plane counts and colour spaces, and the colour-services
// requests.
#pragma once

#include "PIGeneral.h"

int16 CSPlanesFromMode(uint16 mode, int16 defaultPlanes);
int16 CSModeToSpace(uint16 mode);
// Whether plane p of the mode holds 16-bit Lab's a or b, which are 128 x the
// 8-bit sample (the neutral 16384 is 8-bit's 128), where L's 0..32768 stands
// for 8-bit's 0..255.
bool isLab16ChromaPlane(uint16 mode, int16 plane);
// A 16-bit a or b sample to the nearest 8-bit one; above the host's range
// it counts as the highest.
uint8 labChroma16To8(uint16 v);
double power(uint32 base, uint16 exponent);

typedef int16 CSColor[4];
OSErr CSSetColor(int16* color, int16 c0, int16 c1, int16 c2, int16 c3);
OSErr CSCopyColor(int16* dst, const int16* src);
OSErr CSToPicker(int16* dst, const int16* src);
OSErr CSFromPicker(int16* dst, const int16* src);
OSErr CSInitInfo(ColorServicesInfo* info);
OSErr HostCSConvertColor(ColorServicesProc proc, int16 sourceSpace, int16 resultSpace, int16* color);
OSErr HostCSPickColor(ColorServicesProc proc, Str255* prompt, int16* space, int16* color);

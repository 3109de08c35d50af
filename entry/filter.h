// The full-image pass: the image cut into the pieces that memory allows,
// each converted into a float image, run through the product's lifting
// structure and written back at the image's depth.
#pragma once

#include "PIFilter.h"
#include "engine/spatial_pass.h"
#include "image/fl_image.h"

// Apron around a megatile and overlap of the quarters, in pixels: beyond a
// pixel's reach through Halvane's structure, so that no pixel a piece
// writes sees the piece's edge.  Each of its four levels reads 5 of its own
// pixels around (noise reduction 3, sharpening 2), 5 + 10 + 20 + 40 at full
// size, and each rebuild one more, 1 + 2 + 4: 82 in all (a changed pixel
// was seen to move outputs 76 away).  At 64 the last bits of 32-bit outputs
// followed the host's tile.  Every piece also starts on the lifting grid
// (filter.cpp).
enum { kPieceOverlap = 96 };

// The final pass over `area` of the host's image, fetched through advance
// state and written into the host's output buffer at `depth` bits.  Returns
// noErr, paramErr (too small, after its alert), memFullErr, userCanceledErr
// or the host's advance-state error; no rectangle is left requested.
OSErr doSpatialEffect(VRect area, int32 depth);

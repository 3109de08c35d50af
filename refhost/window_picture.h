// A schematic picture of a stand-in window for looking at a dialog: each
// shown control as a box coloured by its kind, with its state drawn in (a
// check box's mark, a slider's thumb, an edit box's text length), on the
// window's content, the default button ringed in blue, and over them the
// pictures a host displayed on the window's port and the areas erased
// there.  RGB, 8 bits, one pixel per point.
#pragma once

#include <Carbon.h>

#include "refhost/refhost.h"

namespace refhost {
Document pictureOfWindow(WindowRef window);
// The main screen with what the windows shown on it show: the menu bar, and
// each window's frame (its title bar, with the close box and the title's
// length as a bar) above its content as pictureOfWindow draws it.  A border
// of 40 points around the screen, dimmed, shows what lies off the screen,
// where no one sees it.
Document pictureOfScreen();
}

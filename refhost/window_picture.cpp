#include "refhost/window_picture.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace refhost {
namespace {
struct Colour {
    uint8_t r, g, b;
};

// Fills the half-open span of rows top to bottom and columns left to right, writing the first
// three bytes of each pixel; after clipping, a span with bottom <= top or right <= left draws
// nothing.
void fill(Document& d, long top, long left, long bottom, long right, Colour c) {
    top = std::max<long>(top, 0);
    left = std::max<long>(left, 0);
    bottom = std::min<long>(bottom, d.height());
    right = std::min<long>(right, d.width());
    for (long y = top; y < bottom; ++y)
        for (long x = left; x < right; ++x) {
            uint8_t* p = d.pixel(int32(x), int32(y));
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        }
}

// Draws four one-pixel strips just inside r: for top 10, left 10, bottom 20, right 30 these are
// row 10, row 19, column 10 and column 29.
void frame(Document& d, const Rect& r, Colour c) {
    fill(d, r.top, r.left, r.top + 1, r.right, c);
    fill(d, r.bottom - 1, r.left, r.bottom, r.right, c);
    fill(d, r.top, r.left, r.bottom, r.left + 1, c);
    fill(d, r.top, r.right - 1, r.bottom, r.right, c);
}

// Any kind not listed gets a neutral grey.
Colour colourOf(const std::string& kind) {
    if (kind == "button") return {180, 200, 235};
    if (kind == "checkbox" || kind == "radio") return {235, 235, 235};
    if (kind == "slider") return {215, 215, 215};
    if (kind == "edit") return {255, 255, 255};
    if (kind == "static") return {228, 224, 200};
    if (kind == "pane") return {120, 120, 120};
    return {200, 200, 200};
}
}  // namespace

Document pictureOfWindow(WindowRef window) {
    Rect content{0, 0, 0, 0};
    GetWindowBounds(window, kWindowContentRgn, &content);
    // Width and height are at least 1 even when the content bounds are empty or inverted.
    Document d(plugInModeRGBColor, std::max(1, content.right - content.left), std::max(1, content.bottom - content.top));
    fill(d, 0, 0, d.height(), d.width(), {236, 236, 236});
    // Controls are drawn in index order, so a later control covers an earlier one where they
    // overlap.
    for (int i = 0; i < CarbonStandInControlCount(window); ++i) {
        CarbonControlInfo c;
        if (!CarbonStandInControlAt(window, i, &c) || !c.visible) continue;
        const std::string kind = c.kind;
        const Rect& r = c.bounds;
        fill(d, r.top, r.left, r.bottom, r.right, colourOf(kind));
        if (kind == "checkbox" || kind == "radio") {
            // The box side is the control's height capped at 12; for a 20-pixel-high checkbox it
            // is a 12-by-12 box, and a nonzero value fills the 6-by-6 square inset 3 pixels from
            // each edge. The label bar that follows starts 4 pixels right of the box, is 4 pixels
            // per character and is cut at the control's right edge.
            const long side = std::min(r.bottom - r.top, 12);
            frame(d, Rect{r.top, r.left, int16_t(r.top + side), int16_t(r.left + side)}, {60, 60, 60});
            if (c.value) fill(d, r.top + 3, r.left + 3, r.top + side - 3, r.left + side - 3, {30, 30, 30});
            // The label's length as a grey bar.
            fill(d, r.top + side / 2 - 1, r.left + side + 4,
                 r.top + side / 2 + 1, std::min<long>(r.right, r.left + side + 4 + 4 * long(std::strlen(c.text))),
                 {150, 150, 150});
        } else if (kind == "slider") {
            fill(d, (r.top + r.bottom) / 2 - 1, r.left, (r.top + r.bottom) / 2 + 1, r.right, {90, 90, 90});
            // A span of at least 1 keeps the division defined when maximum equals minimum. For
            // left 0, right 106, minimum 0, maximum 100 and value 50 the thumb starts at 100 * 50
            // / 100 = 50 and covers columns 50 to 55.
            const long span = std::max(1, c.maximum - c.minimum);
            const long x = r.left + (r.right - r.left - 6) * long(c.value - c.minimum) / span;
            fill(d, r.top, x, r.bottom, x + 6, {40, 90, 200});
        } else if (kind == "edit" || kind == "static") {
            fill(d, (r.top + r.bottom) / 2 - 1, r.left + 3, (r.top + r.bottom) / 2 + 1,
                 std::min<long>(r.right - 3, r.left + 3 + 4 * long(std::strlen(c.text))), {60, 60, 60});
        }
        // A hilite of 255 gives the frame a lighter grey.
        frame(d, r, c.hilite == 255 ? Colour{170, 170, 170} : Colour{70, 70, 70});
    }
    // The default button, which Return presses, ringed in blue as the
    // system marks it.
    ControlRef defaultButton = nullptr;
    if (GetWindowDefaultButton(window, &defaultButton) == 0 && defaultButton && IsControlVisible(defaultButton)) {
        Rect r;
        GetControlBounds(defaultButton, &r);
        // Each pass frames r and moves it in by one pixel, giving a ring two pixels thick inside
        // the button's bounds.
        for (int ring = 0; ring < 2; ++ring) {
            frame(d, r, {40, 90, 200});
            InsetRect(&r, 1, 1);
        }
    }
    // What was displayed or erased on the window's port lies over them.
    for (int32 y = 0; y < d.height(); ++y)
        for (int32 x = 0; x < d.width(); ++x) {
            uint8_t rgb[3];
            // Only pixels the port reports are replaced; the rest keep the drawn controls.
            if (CarbonStandInPortPixel(window, x, y, rgb)) std::memcpy(d.pixel(x, y), rgb, 3);
        }
    return d;
}

Document pictureOfScreen() {
    const int16_t border = 40;
    Rect screen{0, 0, 0, 0};
    GetMainScreenBounds(&screen);
    // Global coordinates, shifted by the border.
    auto shifted = [&](Rect r) {
        // The screen's top-left maps to (40, 40): a screen of top 0, left 0, bottom 768, right
        // 1024 is shown at 40, 40, 808, 1064 in a picture 1104 wide and 848 high.
        return Rect{int16_t(r.top - screen.top + border), int16_t(r.left - screen.left + border),
                    int16_t(r.bottom - screen.top + border), int16_t(r.right - screen.left + border)};
    };
    const Rect shown = shifted(screen);
    Document d(plugInModeRGBColor, shown.right + border, shown.bottom + border);
    fill(d, 0, 0, d.height(), d.width(), {40, 40, 40});
    fill(d, shown.top, shown.left, shown.bottom, shown.right, {95, 125, 165});
    // The menu bar is GetMBarHeight rows tall, its last row redrawn darker as a dividing line.
    fill(d, shown.top, shown.left, shown.top + GetMBarHeight(), shown.right, {245, 245, 245});
    fill(d, shown.top + GetMBarHeight() - 1, shown.left, shown.top + GetMBarHeight(), shown.right, {150, 150, 150});
    for (int i = 0; i < CarbonStandInWindowCount(); ++i) {
        WindowRef window = CarbonStandInWindowAt(i);
        if (!CarbonStandInWindowVisible(window)) continue;
        Rect outer, content;
        GetWindowBounds(window, kWindowStructureRgn, &outer);
        GetWindowBounds(window, kWindowContentRgn, &content);
        outer = shifted(outer);
        content = shifted(content);
        // The title bar is the band between the structure's top and the content's top; bar is its
        // middle row, where the close box and the title line are centred.
        fill(d, outer.top, outer.left, content.top, outer.right, {214, 214, 214});
        const long bar = (outer.top + content.top) / 2;
        fill(d, bar - 6, outer.left + 8, bar + 6, outer.left + 20, {220, 80, 70});  // the close box
        const long title = 7 * long(std::strlen(CarbonStandInWindowTitle(window)));
        const long middle = (outer.left + outer.right) / 2;
        fill(d, bar - 1, middle - title / 2, bar + 1, middle + title / 2, {60, 60, 60});
        const Document inside = pictureOfWindow(window);
        for (int32 y = 0; y < inside.height(); ++y)
            for (int32 x = 0; x < inside.width(); ++x) {
                const long px = content.left + x, py = content.top + y;
                // Copied pixel by pixel rather than through fill, so each pixel is checked against
                // the picture's bounds here.
                if (px >= 0 && py >= 0 && px < d.width() && py < d.height())
                    std::memcpy(d.pixel(int32(px), int32(py)), inside.pixel(x, y), 3);
            }
        // The size box at the content's bottom right.
        for (int line = 0; line < 3; ++line)
            for (int k = 0; k < 12 - 4 * line; ++k)
                fill(d, content.bottom - 3 - k, content.right - 14 + 4 * line + k, content.bottom - 2 - k,
                     content.right - 13 + 4 * line + k, {90, 90, 90});
        // The frame is drawn last, over the title bar, the content's edges and the size box.
        frame(d, outer, {70, 70, 70});
    }
    // Off the screen nothing shows: dimmed.
    for (int32 y = 0; y < d.height(); ++y)
        for (int32 x = 0; x < d.width(); ++x)
            if (y < shown.top || y >= shown.bottom || x < shown.left || x >= shown.right)
                for (int c = 0; c < 3; ++c) d.pixel(x, y)[c] = uint8_t(d.pixel(x, y)[c] / 3);
    return d;
}
}  // namespace refhost

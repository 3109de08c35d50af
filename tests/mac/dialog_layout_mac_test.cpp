// The Mac dialog as DoUI opens it on the photograph, in the simple and the
// advanced controls, at the nib's size, at 1920 x 1080, and at a remembered
// size larger than the screen: no two visible controls overlap, the window
// lies wholly on the screen, its title bar included, and a picture of each
// window and of the screen is written to look at
// (mac-doui-<product>-<controls>-<size>.png and mac-screen-...png, in
// VEXLOR_PICTURE_DIR or here).
#include <Carbon.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mac/mac_dialog_support.h"
#include "refhost/image_io.h"
#include "refhost/window_picture.h"
#include "support/product_under_test.h"

namespace {
using namespace mac_dialog_test;

struct LayoutCase {
    const char* name;
    bool advanced;
    int32 width, height;  // the remembered window size; 0: the nib's, 846 x 809
    int screenWidth, screenHeight;
    int32 shownWidth, shownHeight;  // the content's size as the window opens
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

std::string pictureDir() {
    const char* dir = std::getenv("VEXLOR_PICTURE_DIR");
    return dir ? dir : ".";
}

bool overlap(const Rect& a, const Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

std::string described(const CarbonControlInfo& c) {
    return std::to_string(c.id) + " (" + c.kind + " \"" + c.text + "\" " + std::to_string(c.bounds.left) + "," +
           std::to_string(c.bounds.top) + " to " + std::to_string(c.bounds.right) + "," +
           std::to_string(c.bounds.bottom) + ")";
}

class MacDialogLayout : public MacDialogTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(MacDialogLayout, NoTwoVisibleControlsOverlap) {
    const LayoutCase& c = GetParam();
    makeHost(refhost::readImage(std::string(VEXLOR_SAMPLES_DIR) + "/astronaut.png"));
    gParams = &block;
    CarbonStandInSetMainScreen(c.screenWidth, c.screenHeight);
    pData.showAdvanced = c.advanced;
    pData.windowWidth = c.width;
    pData.windowHeight = c.height;
    Session s;
    s.look = [&](WindowRef window) {
        Rect content;
        GetWindowBounds(window, kWindowContentRgn, &content);
        EXPECT_EQ(content.right - content.left, c.shownWidth);
        EXPECT_EQ(content.bottom - content.top, c.shownHeight);
        // Below the menu bar of 20, the frame too.
        Rect frame;
        GetWindowBounds(window, kWindowStructureRgn, &frame);
        EXPECT_GE(frame.top, 20);
        EXPECT_GE(frame.left, 0);
        EXPECT_LE(frame.bottom, c.screenHeight);
        EXPECT_LE(frame.right, c.screenWidth);
        std::vector<CarbonControlInfo> shown;
        for (int i = 0; i < CarbonStandInControlCount(window); ++i) {
            CarbonControlInfo info;
            if (CarbonStandInControlAt(window, i, &info) && info.visible) shown.push_back(info);
        }
        for (size_t a = 0; a < shown.size(); ++a)
            for (size_t b = a + 1; b < shown.size(); ++b)
                EXPECT_FALSE(overlap(shown[a].bounds, shown[b].bounds))
                    << described(shown[a]) << " overlaps " << described(shown[b]);
        const std::string product = productIsHalvane() ? "halvane" : "glimra";
        const std::string size = c.width ? std::to_string(c.width) + "x" + std::to_string(c.height) : "nib";
        const std::string name = product + "-" + (c.advanced ? "advanced" : "simple") + "-" + size +
                                 (c.width > c.screenWidth ? "-on-" + std::to_string(c.screenWidth) + "x" +
                                                                std::to_string(c.screenHeight)
                                                          : "");
        refhost::writeImage(refhost::pictureOfWindow(window), pictureDir() + "/mac-doui-" + name + ".png");
        refhost::writeImage(refhost::pictureOfScreen(), pictureDir() + "/mac-screen-" + name + ".png");
    };
    EXPECT_TRUE(run(s));
    CarbonStandInSetMainScreen(1024, 768);
}

INSTANTIATE_TEST_SUITE_P(Windows, MacDialogLayout,
                         // Room for a full-HD window below the menu bar and its title bar on
                         // 2560 x 1600; on 1920 x 1080, 1080 - 20 - 22 = 1038 for the content.
                         ::testing::Values(LayoutCase{"SimpleAtTheNibsSize", false, 0, 0, 2560, 1600, 846, 809},
                                           LayoutCase{"AdvancedAtTheNibsSize", true, 0, 0, 2560, 1600, 846, 809},
                                           LayoutCase{"SimpleAt1920x1080", false, 1920, 1080, 2560, 1600, 1920, 1080},
                                           LayoutCase{"AdvancedAt1920x1080", true, 1920, 1080, 2560, 1600, 1920, 1080},
                                           LayoutCase{"SimpleLargerThanTheScreen", false, 2560, 1600, 1920, 1080,
                                                      1920, 1038},
                                           LayoutCase{"AdvancedLargerThanTheScreen", true, 2560, 1600, 1920, 1080,
                                                      1920, 1038}),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });
}  // namespace

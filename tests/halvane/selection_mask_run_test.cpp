// The host's selection, as a host sees it: Halvane's module, run through
// its entry point on an image wider than the rows its writers take at one
// time, leaves every pixel outside the selection exactly as it was and
// filters the pixels inside it.
#include <gtest/gtest.h>

#include <string>

#include "plugin/plugin_support.h"
#include "refhost/refhost.h"

namespace {

// Stripes of 50 columns, selected and not in turn; no multiple of 50 is a
// multiple of 256, so a writer that reads the mask from the wrong column
// meets the other kind of stripe somewhere.
bool selected(int32 x) { return (x / 50) % 2 == 0; }

TEST(SelectionMaskRun, UnselectedPixelsKeepTheirInputAcrossTheWholeWidth) {
    const int32 w = 700, h = 40;
    refhost::Document doc(plugInModeRGBColor, w, h);
    doc.fillPattern(7);
    const refhost::Document input = doc;

    refhost::Plugin plugin(modulePath("halvane"), true);
    refhost::HostOptions options;
    options.haveMask = true;
    refhost::Host host(doc, options);
    for (int32 y = 0; y < h; ++y)
        for (int32 x = 0; x < w; ++x) host.mask()[size_t(y) * w + x] = selected(x) ? 255 : 0;
    // Without automatic profiling, which would alert on a pattern.
    playSilently(host, {refhost::DescriptorEntry::Boolean(refhost::keyFromName("Blad"), false)});
    const refhost::RunResult run = refhost::runFilter(plugin, host);
    ASSERT_EQ(run.result, noErr);
    ASSERT_TRUE(host.alerts().empty()) << host.alerts()[0];

    // A mask byte of 0 gives the input pixel; inside the selection the noise
    // reduction changes pixels in every stripe.
    const refhost::Document& out = host.document();
    int changedStripes = 0;
    for (int32 x0 = 0; x0 < w; x0 += 50) {
        int changed = 0;
        for (int32 y = 0; y < h; ++y)
            for (int32 x = x0; x < x0 + 50; ++x)
                for (int16 p = 0; p < 3; ++p) {
                    if (!selected(x))
                        ASSERT_EQ(out.get(x, y, p), input.get(x, y, p)) << x << "," << y << " plane " << p;
                    else if (out.get(x, y, p) != input.get(x, y, p))
                        ++changed;
                }
        if (selected(x0) && changed > 0) ++changedStripes;
    }
    EXPECT_EQ(changedStripes, 7);
}

}  // namespace

// A level's noise level below the floor of 1e-5, run through Halvane's
// module as a host runs it: the core works with the floor, so 0 and any
// level under it give one output.
#include <gtest/gtest.h>

#include <string>

#include "plugin/plugin_support.h"
#include "refhost/refhost.h"

namespace {

refhost::DescriptorEntry number(const char* key, double v) {
    return refhost::DescriptorEntry::Float(refhost::keyFromName(key), v);
}

// A step between two flat areas, so that pixels near it have neighbours of
// exactly their own value and others far from it: with the floor their
// blend strength is above 0, and the strong sharpening shows it.
refhost::Document runWithVeryFineNoise(double veryFineNoise) {
    refhost::Document doc(plugInModeRGBColor, 64, 48);
    doc.fill([](int32 x, int32 y, int16 p) { return double(x < 29 ? 60 + 10 * p : 160 + (y > 30 ? 20 : 0)); });
    refhost::Plugin plugin(modulePath("halvane"), true);
    refhost::Host host(doc);
    playSilently(host, {refhost::DescriptorEntry::Boolean(refhost::keyFromName("Blad"), false),
                        number("bAdj", veryFineNoise), number("Dbam", 40)});
    const refhost::RunResult run = refhost::runFilter(plugin, host);
    EXPECT_EQ(run.result, noErr);
    EXPECT_TRUE(host.alerts().empty());
    return host.document();
}

TEST(LevelNoiseRun, ZeroAndATinyLevelBothWorkAtTheFloor) {
    // Value 2 x the rolloff (40 x 1.5) x 1.5: 0, and 5e-8 x 90 = 4.5e-6.
    const refhost::Document zero = runWithVeryFineNoise(0.0);
    const refhost::Document tiny = runWithVeryFineNoise(5e-8);
    int32 differing = 0;
    for (int32 y = 0; y < zero.height(); ++y)
        for (int32 x = 0; x < zero.width(); ++x)
            for (int16 p = 0; p < 3; ++p) differing += zero.get(x, y, p) != tiny.get(x, y, p);
    EXPECT_EQ(differing, 0);
}

}  // namespace

// pihost as a program: what it reports, its exit codes and its messages.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "refhost/convert.h"
#include "refhost/icc_profiles.h"
#include "refhost/image_io.h"
#include "refhost/memory_limit.h"

#if defined(REFHOST_PIHOST) && defined(REFHOST_TEST_MODULE)

namespace {

struct Outcome {
    int status;
    std::string output;  // standard output and standard error
};

// Runs the built pihost through the shell and gathers everything it prints. The program path is
// quoted here, but args goes in as given, so callers quote any path inside it themselves. prefix
// goes before the whole command; the memory tests use it to put an address-space limit on the run.
Outcome pihost(const std::string& args, const std::string& prefix = std::string()) {
    const std::string command = prefix + "'" + REFHOST_PIHOST + "' " + args + " 2>&1";
    // The status starts at -1, so a popen failure returns -1 with no output, which no test takes
    // for 0, 1 or 2.
    Outcome o{-1, std::string()};
    // Mode "r" reads the command's combined output. The loop drains the pipe until fread returns 0
    // before pclose waits for the child, so a run that prints a lot cannot block on a full pipe.
    FILE* p = popen(command.c_str(), "r");
    if (!p) return o;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) o.output.append(buf, n);
    const int raw = pclose(p);
    // pclose returns a wait status, not an exit code. WEXITSTATUS is read only when WIFEXITED
    // holds, so a run ended by a signal shows as -1.
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return o;
}

// The test module path, quoted once so each command line can splice it in as the plug-in argument.
const std::string kModule = std::string("'") + REFHOST_TEST_MODULE + "'";
// Halvane's module lies beside Glimra's.
const std::string kHalvane = [] {
    // Keeps everything up to and including the last slash. For example, "/a/b/x.so" becomes
    // "/a/b/halvane.plugin.so". With no slash, find_last_of gives npos, npos + 1 wraps to 0, and
    // the bare file name is used.
    std::string m = REFHOST_TEST_MODULE;
    return "'" + m.substr(0, m.find_last_of('/') + 1) + "halvane.plugin.so'";
}();

TEST(Pihost, ReportsEverySelectorAndTheBalance) {
    // A generated 40x30 document with no input or output file. Each fragment is looked up anywhere
    // in the output, so the order of the report lines is not checked, only that each is there. The
    // last two fragments require that no buffer is left live and that nothing leaked at the end.
    const Outcome o = pihost(kModule + " --selectors --size 40x30");
    EXPECT_EQ(o.status, 0) << o.output;
    for (const char* line : {"selector 1 parameters: result 0", "selector 2 prepare: result 0", "  maxSpace ",
                             "selector 3 start: result 0", "selector 5 finish: result 0", "parameter block: ",
                             "brgH ", "handles: ", "buffers: 0 live", "leaks and faults: none"})
        EXPECT_NE(o.output.find(line), std::string::npos) << "missing \"" << line << "\" in\n" << o.output;
}

// name becomes the gtest case name, so it must be a valid identifier. message is a substring
// looked for in the combined output, not the whole of it.
struct BadCall {
    const char* name;
    std::string args;
    const char* message;
};

class PihostBadCall : public ::testing::TestWithParam<BadCall> {};

// Status 2 marks a call refused before or instead of a run. Other tests expect 1 for a run that
// fails, so the two codes must stay apart.
TEST_P(PihostBadCall, ExitsWithTwoAndSaysWhy) {
    const Outcome o = pihost(GetParam().args);
    EXPECT_EQ(o.status, 2) << o.output;
    EXPECT_NE(o.output.find(GetParam().message), std::string::npos) << o.output;
}

// The cases include an extra third positional argument (the first two are input and output), a
// rectangle whose second corner lies before its first, a rectangle with a zero extent, and sizes
// just past 32767 without --no-big-document's record. For example, 32768 tall is one more than the
// 16-bit maximum.
INSTANTIATE_TEST_SUITE_P(
    Cases, PihostBadCall,
    ::testing::Values(BadCall{"noPlugin", "", "no plug-in given"},
                      BadCall{"missingModule", "/nonexistent/x.plugin.so", "cannot load plug-in /nonexistent/x.plugin.so"},
                      BadCall{"badDepth", kModule + " --depth 12", "--depth is 8, 16 or 32"},
                      BadCall{"badKey", kModule + " --set toolong=1", "does not have 4 characters"},
                      BadCall{"unknownOption", kModule + " --frobnicate", "unknown option --frobnicate"},
                      // The record's tile sizes are 16-bit: a larger one would wrap.
                      BadCall{"tileTooLarge", kModule + " --tile 40000x64", "each at most 32767"},
                      BadCall{"unreadableInput", kModule + " --in /nonexistent/in.png", "/nonexistent/in.png"},
                      BadCall{"unknownParameter", kModule + " --set Zzzz=1", "the plug-in has no parameter 'Zzzz'"},
                      BadCall{"extraArgument", kModule + " a.png b.png c.png", "unexpected argument 'c.png'"},
                      BadCall{"invertedRect", kModule + " --rect 50,50,10,10", "--rect 50,50,10,10 is empty or inverted"},
                      BadCall{"emptyRect", kModule + " --rect 5,5,5,20", "--rect 5,5,5,20 is empty or inverted"},
                      BadCall{"wideWithoutBigDocument", kModule + " --size 70000x30 --no-big-document",
                              "a 70000 x 30 image needs the big-document record"},
                      BadCall{"tallWithoutBigDocument", kModule + " --size 30x32768 --no-big-document",
                              "a 30 x 32768 image needs the big-document record"}),
    [](const ::testing::TestParamInfo<BadCall>& i) { return std::string(i.param.name); });

TEST(Pihost, AFailedRunDoesNotTouchTheOutputFile) {
    // mkdtemp rewrites the XXXXXX in place, so dir must be a writable array, not a pointer to a
    // literal. Each test cleans up with rm -rf at its end; after this ASSERT only EXPECTs follow,
    // so a failing check still reaches the cleanup.
    char dir[] = "/tmp/pihost-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string out = std::string(dir) + "/out.tif";
    // The file is filled with known bytes first. The run must fail with status 1 and leave exactly
    // these bytes, so pihost may not open or truncate the output until the filter has succeeded.
    std::ofstream(out) << "keep me";
    // A CMYK image is refused by the plug-in (and held by a TIFF).
    const Outcome o = pihost(kModule + " --mode cmyk --out '" + out + "'");
    EXPECT_EQ(o.status, 1) << o.output;
    EXPECT_NE(o.output.find("was not written"), std::string::npos) << o.output;
    std::ifstream f(out);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()), "keep me");
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

TEST(Pihost, FiltersAnImageFileNamedByPosition) {
    char dir[] = "/tmp/pihost-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string in = std::string(dir) + "/in.pgm", out = std::string(dir) + "/out.pgm";
    // pihost's --convert mode makes the PGM input from the sample PNG. The ASSERT stops the test
    // if that fails, since every later check would then be about a missing input.
    ASSERT_EQ(pihost("--convert '" + std::string(VEXLOR_SAMPLES_DIR) + "/camera.png' '" + in + "'").status, 0);
    // Input and output are given by position, not by --in and --out. Dbat=5000 is printed as 2550,
    // so --print-params shows the value the run ended with, not the one set. The trailing newline
    // in the expected text keeps a value such as 25500 from matching.
    const Outcome o = pihost(kModule + " '" + in + "' '" + out + "' --set Dbat=5000 --print-params");
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_NE(o.output.find("Dbat 2550\n"), std::string::npos) << o.output;
    EXPECT_TRUE(std::ifstream(out).good());
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

// The sample photograph carries the HP sRGB profile that libpng reads with a
// warning as "known incorrect" and refuses to write unless told: the file's
// own profile goes back with the output, in RGB and through Lab.
TEST(Pihost, APhotographsOwnProfileGoesBackWithIt) {
    char dir[] = "/tmp/pihost-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d(dir), in = std::string(VEXLOR_SAMPLES_DIR) + "/astronaut.png";
    refhost::FileColours original;
    // The ASSERT checks that the sample really has a profile; otherwise two empty profiles would
    // compare equal and both modes would pass without proving anything.
    refhost::readImage(in, refhost::kMaxImageBytes, &original);
    ASSERT_FALSE(original.iccProfile.empty());
    for (const char* mode : {"rgb", "lab"}) {
        const std::string out = d + "/out-" + mode + ".png";
        const Outcome o = pihost(kModule + " '" + in + "' '" + out + "' --mode " + mode);
        EXPECT_EQ(o.status, 0) << mode << ": " << o.output;
        refhost::FileColours written;
        refhost::readImage(out, refhost::kMaxImageBytes, &written);
        EXPECT_EQ(written.iccProfile, original.iccProfile) << mode;
    }
    std::system(("rm -rf '" + d + "'").c_str());
}

// An ordinary image filtered in Lab goes back the way it came: into the
// input's profile as a PNG, sRGB as a PPM, grey as a PGM, Lab as a TIFF.
TEST(Pihost, FiltersAnImageInLab) {
    char dir[] = "/tmp/pihost-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d(dir);
    // A profile that is not sRGB, so that comparing colours.iccProfile with it tells the PNG
    // output, which must carry the input's profile, from the outputs that must not.
    const std::vector<uint8_t> wide = refhost_test::wideGamutProfile();
    refhost::Document rgb(plugInModeRGBColor, 64, 64);
    rgb.fillPattern();
    refhost::writeImage(rgb, d + "/in.png", refhost::FileColours{plugInModeRGBColor, wide});
    ASSERT_EQ(pihost("--convert '" + std::string(VEXLOR_SAMPLES_DIR) + "/camera.png' '" + d + "/in.pgm'").status, 0);
    // One run. extra is appended to the command, mode is the image mode the written file must read
    // back as, and profile says whether it must carry the wide profile.
    struct Run {
        const char *in, *out, *extra;
        int16 mode;
        bool profile;
    };
    for (const Run& r : {Run{"in.png", "out.png", "", plugInModeRGBColor, true},
                         Run{"in.png", "out.ppm", "", plugInModeRGBColor, false},
                         Run{"in.png", "out.tif", " --depth 16", plugInModeLab48, false},
                         Run{"in.pgm", "out.pgm", "", plugInModeGrayScale, false}}) {
        SCOPED_TRACE(r.out);
        const Outcome o = pihost(kModule + " '" + d + "/" + r.in + "' '" + d + "/" + r.out + "' --mode lab" + r.extra);
        EXPECT_EQ(o.status, 0) << o.output;
        // Only the TIFF run has a non-empty extra (--depth 16), and only it checks the full
        // "Lab48, 64 x 64" line. The PGM comes from the camera sample, whose size differs from 64
        // x 64, so the other runs match only "Lab, ".
        EXPECT_NE(o.output.find(r.extra[0] ? "document: Lab48, 64 x 64" : "document: Lab, "), std::string::npos)
            << o.output;
        refhost::FileColours colours;
        EXPECT_EQ(refhost::readImage(d + "/" + r.out, refhost::kMaxImageBytes, &colours).imageMode(), r.mode);
        EXPECT_EQ(colours.iccProfile == wide, r.profile);
    }
    // Below the filter rectangle the image comes back through a 16-bit Lab
    // document as it went in, in the input's colours.
    const Outcome kept =
        pihost(kModule + " '" + d + "/in.png' '" + d + "/kept.png' --mode lab --depth 16 --rect 0,0,32,64");
    EXPECT_EQ(kept.status, 0) << kept.output;
    const refhost::Document back =
        refhost::convertDocument(refhost::readImage(d + "/kept.png"), plugInModeRGBColor, 8);
    int worst = 0;
    for (int32 y = 32; y < rgb.height(); ++y)
        for (int32 x = 0; x < rgb.width(); ++x)
            for (int16 p = 0; p < 3; ++p) worst = std::max(worst, int(std::abs(back.get(x, y, p) - rgb.get(x, y, p))));
    EXPECT_LE(worst, 1);
    // A profile that cannot take Lab back is refused before the run, when
    // the output needs it.
    refhost::writeImage(rgb, d + "/one-way.png", refhost::FileColours{plugInModeRGBColor, refhost_test::inputOnlyProfile()});
    // An input-only profile with a PNG output must be refused with status 2 before any plug-in
    // call: no "selector" text appears and no output file is made.
    Outcome o = pihost(kModule + " '" + d + "/one-way.png' '" + d + "/one-way-out.png' --mode lab");
    EXPECT_EQ(o.status, 2) << o.output;
    EXPECT_NE(o.output.find("does not go into the file's colours"), std::string::npos) << o.output;
    EXPECT_EQ(o.output.find("selector"), std::string::npos) << o.output;
    EXPECT_FALSE(std::ifstream(d + "/one-way-out.png").good());
    // The same input written as a TIFF succeeds, since the Lab result does not have to go back
    // into the file's profile.
    o = pihost(kModule + " '" + d + "/one-way.png' '" + d + "/one-way-out.tif' --mode lab");
    EXPECT_EQ(o.status, 0) << o.output;
    std::system(("rm -rf '" + d + "'").c_str());
}

TEST(Pihost, TheCheckingHostGivesTheSameOutput) {
    char dir[] = "/tmp/pihost-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string d(dir), in = d + "/in.ppm";
    ASSERT_EQ(pihost("--convert '" + std::string(VEXLOR_SAMPLES_DIR) + "/astronaut.png' '" + in + "'").status, 0);
    for (const char* extra : {"", " --check"}) {
        // *extra is non-zero only for " --check", which picks the out-check.ppm name, so the two
        // runs write separate files that are then compared byte for byte.
        const Outcome o = pihost(kModule + " '" + in + "' '" + d + "/out" + (*extra ? "-check" : "") + ".ppm'" + extra);
        EXPECT_EQ(o.status, 0) << o.output;
    }
    std::ifstream a(d + "/out.ppm", std::ios::binary), b(d + "/out-check.ppm", std::ios::binary);
    const std::string tool((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    const std::string checked((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(tool.empty());
    // EXPECT_TRUE is used instead of EXPECT_EQ so that a failure does not print two whole images.
    EXPECT_TRUE(tool == checked) << "pihost --check wrote another image";
    std::system(("rm -rf '" + d + "'").c_str());
}

// A --set value of the wrong type fails the plug-in's whole scripting read.
struct WrongType {
    const char* name;
    const char* setting;
    const char* message;
};

class PihostWrongType : public ::testing::TestWithParam<WrongType> {};

TEST_P(PihostWrongType, IsReportedAndNothingIsWritten) {
    char dir[] = "/tmp/pihost-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string out = std::string(dir) + "/out.png";
    // brgH=12 is a valid setting placed before the wrong-typed one, so the failure must not depend
    // on the bad key coming first.
    const std::string run = kModule + " --out '" + out + "' --set brgH=12 --set " + GetParam().setting;
    // Without --keep-going the run ends with status 1 and writes no file. The same path is reused
    // below, so this first run must leave it absent.
    const Outcome o = pihost(run);
    EXPECT_EQ(o.status, 1) << o.output;
    EXPECT_NE(o.output.find(GetParam().message), std::string::npos) << o.output;
    EXPECT_FALSE(std::ifstream(out).good()) << "written after a failed scripting read";
    // With --keep-going the same command succeeds and writes the file, but still reports the wrong
    // type.
    const Outcome going = pihost(run + " --keep-going");
    EXPECT_EQ(going.status, 0) << going.output;
    EXPECT_NE(going.output.find(GetParam().message), std::string::npos) << going.output;
    EXPECT_TRUE(std::ifstream(out).good());
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PihostWrongType,
    ::testing::Values(WrongType{"numberForFlag", "Blah=1", "--set Blah=1: the plug-in reads Blah as true or false, not a number"},
                      WrongType{"flagForNumber", "Dbam=true", "--set Dbam=true: the plug-in reads Dbam as a number, not true or false"}),
    [](const ::testing::TestParamInfo<WrongType>& i) { return std::string(i.param.name); });

TEST(Pihost, SaysWhichSettingsTheRunDidNotEndWith) {
    // Three outcomes are expected. brgH=60 is replaced because automatic profiling sets brgH from
    // the image. Dbam=nan is not finite, so the plug-in keeps 4. Dbat=12 is taken as given, so it
    // must not appear in the output at all.
    const Outcome o = pihost(kModule + " --set brgH=60 --set Dbam=nan --set Dbat=12");
    EXPECT_EQ(o.status, 0) << o.output;
    EXPECT_NE(o.output.find("the run did not end with --set brgH=60: brgH is "), std::string::npos) << o.output;
    EXPECT_NE(o.output.find("(automatic profiling is on, Blah true, and sets it from the image)"), std::string::npos)
        << o.output;
    EXPECT_NE(o.output.find("the run did not end with --set Dbam=nan: Dbam is 4 (the plug-in takes finite numbers only)"),
              std::string::npos)
        << o.output;
    EXPECT_EQ(o.output.find("--set Dbat=12"), std::string::npos) << "a value the run ended with is no news\n" << o.output;
}

// Halvane's detail mixes beyond the dialog's 0 .. 1 act as their end of it.
TEST(Pihost, HalvanesMixesOutsideTheirRangeActAsTheirEnds) {
    char dir[] = "/tmp/pihost-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    // Runs Halvane on a generated 80x60 image and returns the output's bytes. Each file is named
    // after its two values, so no run reads another run's file.
    auto filtered = [&](const std::string& gcoe, const std::string& bcoe) {
        const std::string out = std::string(dir) + "/" + gcoe + "_" + bcoe + ".ppm";
        const Outcome o = pihost(kHalvane + " --size 80x60 --out '" + out + "' --set Gcoe=" + gcoe + " --set Bcoe=" + bcoe);
        EXPECT_EQ(o.status, 0) << o.output;
        std::ifstream f(out, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    };
    const std::string top = filtered("1", "1"), bottom = filtered("0", "0");
    ASSERT_FALSE(top.empty());
    // The two ends must give different images, or the checks below would pass however out-of-range
    // values were treated.
    EXPECT_NE(top, bottom);
    // Values far above 1, including 2^32 and near the largest double, must give exactly the image
    // for 1. Likewise -1e308 must give the image for 0.
    for (const char* big : {"1e6", "4294967296", "1e308"}) EXPECT_EQ(filtered(big, big), top) << big;
    EXPECT_EQ(filtered("-1e308", "-1e308"), bottom);
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

// Tiny host tiles: Halvane filters in megatiles of at least 256 pixels, not
// in hundreds of pieces of little more than their apron.
TEST(Pihost, TinyHostTilesMakeFewMegatiles) {
    // 7x7 host tiles on 600x400 would be 240000 / 49, about 4898 pieces. At most 20 advance states
    // shows that Halvane gathers them into much larger megatiles.
    const Outcome o = pihost(kHalvane + " --size 600x400 --tile 7x7");
    EXPECT_EQ(o.status, 0) << o.output;
    const size_t at = o.output.find("advance states: ");
    ASSERT_NE(at, std::string::npos) << o.output;
    // 16 is the length of "advance states: ", so atoi starts at the count and stops at the first
    // character that is not a digit.
    EXPECT_LE(std::atoi(o.output.c_str() + at + 16), 20) << o.output;
}

// Both plug-ins under an address-space limit: the host's procedures answer
// out-of-memory, the plug-in reports it, nothing throws through it.
class PihostShortOfMemory : public ::testing::TestWithParam<int> {};

TEST_P(PihostShortOfMemory, EndsWithTheInterfacesOutOfMemoryAnswer) {
    // Without an address-space limit the run would not be short of memory, so the test is skipped
    // rather than passed.
    if (!refhost_test::kCanLimitMemory) GTEST_SKIP() << "no address-space limit under the sanitizers";
    for (const std::string& module : {kModule, kHalvane}) {
        const Outcome o = pihost(module + " --size 3000x2500",
                                 refhost_test::memoryLimitPrefix(int64_t(GetParam()) << 20));
        EXPECT_EQ(o.status, 1) << module << "\n" << o.output;
        EXPECT_EQ(o.output.find("bad_alloc"), std::string::npos) << module << "\n" << o.output;
        EXPECT_EQ(o.output.find("exception"), std::string::npos) << module << "\n" << o.output;
        // The plug-in may report the shortage either as the numeric code or as its own message;
        // either is accepted, but a C++ exception's text is not.
        EXPECT_TRUE(o.output.find("-108") != std::string::npos ||
                    o.output.find("Not enough memory to run this plugin.") != std::string::npos)
            << module << "\n" << o.output;
    }
}

// An input there is no memory for, or no memory to convert: the message
// names the file and the reason, as for any other input it cannot take.
TEST(Pihost, AnInputThereIsNoMemoryForSaysSo) {
    if (!refhost_test::kCanLimitMemory) GTEST_SKIP() << "no address-space limit under the sanitizers";
    char dir[] = "/tmp/pihost-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string in = std::string(dir) + "/in.pgm", out = std::string(dir) + "/out.png";
    const std::string head = "P5\n20000 15000\n255\n";  // 300 MB of grey, which the disk does not keep
    std::ofstream(in, std::ios::binary) << head;
    // The header declares 20000 x 15000 8-bit grey, 300000000 bytes. truncate extends the file to
    // the header plus that many bytes without writing them.
    ASSERT_EQ(truncate(in.c_str(), off_t(head.size()) + off_t(20000) * 15000), 0);
    struct Case {
        const char* options;
        int megabytes;
        std::string message;
    };
    // The three limits fail at successive steps. At 200 MB the image itself cannot be held. At 600
    // MB with --mode rgb the grey image fits but its conversion does not. At 400 MB the image is
    // read, but the host cannot keep a copy of it for the module. Each case is an input refusal,
    // so the status is 2.
    for (const Case& c : {Case{"", 200, "pihost: '" + in + "': not enough memory for the image\n"},
                          Case{"--mode rgb", 600, "pihost: '" + in + "': not enough memory to convert the image\n"},
                          Case{"", 400,
                               "pihost: not enough memory for the host to hold '" + in + "' for " + REFHOST_TEST_MODULE + "\n"}}) {
        const Outcome o = pihost(kModule + " '" + in + "' '" + out + "' " + c.options,
                                 refhost_test::memoryLimitPrefix(int64_t(c.megabytes) << 20));
        EXPECT_EQ(o.status, 2) << c.options << "\n" << o.output;
        EXPECT_NE(o.output.find(c.message), std::string::npos) << c.options << "\n" << o.output;
    }
    std::system(("rm -rf '" + std::string(dir) + "'").c_str());
}

// Limits below what either pass needs: Glimra's, without a strength map,
// fits in about 115 MB.
INSTANTIATE_TEST_SUITE_P(Megabytes, PihostShortOfMemory, ::testing::Values(60, 80, 100));

}  // namespace

#endif

// Settings files: the product's defaults byte for byte, values whose bytes
// look like line ends, a table of bad files that must change nothing, and
// saves that fail at every step without harming the file already there.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/product.h"
#include "entry/settings_file.h"
#include "persistence/persistence_support.h"
#include "persistence/settings_files_support.h"
#include "support/product_under_test.h"

namespace {

using persistence_test::BoundHost;
using persistence_test::distinctBlock;
using persistence_test::sameBlock;
using settings_test::put;
using settings_test::slurp;

std::string golden(const std::string& product) { return settings_test::goldenFile(product); }

// The product under test decides which golden file is its own; the other product's golden file is
// the one the bad-file table expects a load to refuse.
std::string ourProduct() { return productIsHalvane() ? "halvane" : "glimra"; }
std::string otherProduct() { return productIsHalvane() ? "glimra" : "halvane"; }

// Copies the first kParamValueCount values and kParamFlagCount flags, so both vectors must hold at
// least that many entries; the round-trip test pads its values to the count and passes nine flags.
ParamBlock blockOf(const std::vector<double>& values, const std::vector<uint8>& flags) {
    ParamBlock p;
    for (int i = 0; i < kParamValueCount; ++i) p.values[i] = values[size_t(i)];
    for (int j = 0; j < kParamFlagCount; ++j) p.flags[j] = flags[size_t(j)];
    return p;
}

// memcpy gives the double with exactly these 64 bits without breaking aliasing rules, so every
// byte the writer sees is chosen by the test.
double fromBits(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The product's defaults as built: profiling tests that run earlier in the
// same program make their results the defaults of a later reset.
const ParamBlock kBuiltDefaults = [] {
    ParamBlock p;
    p.flags = BooleanDefault;
    p.values = DefaultGUI;
    return p;
}();

// Each test starts from the built defaults in the bound block and in a fresh temporary folder that
// is removed afterwards.
class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override {
        bound.block = kBuiltDefaults;
        // TempFolder leaves dir empty when mkdtemp fails, and every path would then start at the
        // root of the file system.
        ASSERT_FALSE(folder.dir().empty());
    }
    std::string path(const std::string& name) const { return folder.path(name); }
    std::vector<std::string> filesIn() const { return folder.files(); }

    BoundHost bound{refhost::Document(plugInModeRGBColor, 8, 8)};
    settings_test::TempFolder folder;
};

TEST_F(SettingsFiles, DefaultsAreTheGoldenFileByteForByte) {
    const std::string expected = golden(ourProduct());
    // The golden file is the magic plus 221 bytes, so these sizes put Halvane's magic at 12 bytes
    // and Glimra's at 11.
    ASSERT_EQ(expected.size(), productIsHalvane() ? 233u : 232u);
    ASSERT_TRUE(writeParamsToFile(makeParamStructure(), path("defaults"), kSettingsMagic));
    EXPECT_EQ(slurp(path("defaults")), expected);

    // The defaults are kept before the block is scrambled, so the load below has to restore every
    // field itself.
    const ParamBlock defaults = bound.block;
    bound.block = distinctBlock();
    put(path("golden"), expected);
    EXPECT_TRUE(loadParamsFromFile(makeParamStructure(), path("golden"), kSettingsMagic));
    EXPECT_TRUE(sameBlock(bound.block, defaults));
    EXPECT_TRUE(bound.host.alerts().empty());
}

// Doubles whose bytes hold line feeds, carriage returns and the old end-of-file
// byte, next to ordinary and extreme values: a text-mode stream on any
// platform would change them.
TEST_F(SettingsFiles, EveryValueAndFlagComesBackBitForBit) {
    std::vector<double> values = {
        fromBits(0x0A0D1A0A0D1A0A0Dull), fromBits(0x3FF00D0A1A0D0A1Aull), fromBits(0x400A0A0A0A0A0A0Aull),
        fromBits(0x401A1A1A1A1A1A1Aull), fromBits(0x0D0D0D0D0D0D0D0Dull), -0.0, 0.2, -1e300, 1e-310,
        std::numeric_limits<double>::max(), std::numeric_limits<double>::denorm_min(), 255};
    while (values.size() < size_t(kParamValueCount)) values.push_back(values.size() * -0.375);
    // Only 0 and 1 are used, because the bad-file table shows that flag bytes 2 and 255 are
    // refused.
    bound.block = blockOf(values, {1, 0, 1, 1, 0, 0, 1, 0, 1});
    const ParamBlock written = bound.block;
    ASSERT_TRUE(writeParamsToFile(makeParamStructure(), path("tricky"), kSettingsMagic));
    const std::string bytes = slurp(path("tricky"));
    // After the magic come 208 bytes of eight-byte values, two unread bytes, nine flag bytes and a
    // final two-byte line end: 208 + 2 + 9 + 2 = 221.
    EXPECT_EQ(bytes.size(), std::strlen(kSettingsMagic) + 221);
    // At least one end-of-file byte from the values must reach the file unchanged.
    EXPECT_NE(bytes.find('\x1A'), std::string::npos);

    bound.block = distinctBlock();
    ASSERT_TRUE(loadParamsFromFile(makeParamStructure(), path("tricky"), kSettingsMagic));
    EXPECT_TRUE(sameBlock(bound.block, written));
}

TEST_F(SettingsFiles, TheTwoBytesAfterTheValuesAndTheLastLineEndAreNotRead) {
    std::string bytes = golden(ourProduct());
    const size_t afterValues = std::strlen(kSettingsMagic) + 208;
    bytes[afterValues] = 'x';
    bytes[afterValues + 1] = 'y';
    // The file is tried whole, without its last byte and without both bytes of its last line end.
    for (std::string file : {bytes, bytes.substr(0, bytes.size() - 1), bytes.substr(0, bytes.size() - 2)}) {
        bound.block = distinctBlock();
        put(path("loose"), file);
        EXPECT_TRUE(loadParamsFromFile(makeParamStructure(), path("loose"), kSettingsMagic)) << file.size();
        EXPECT_EQ(bound.block.values[19], kBuiltDefaults.values[19]);
    }
}

// The reader's step over a line end: two bytes, whatever they hold.
TEST(SettingsLineEnds, ReadEOLStepsOverTwoBytesWhateverTheyHold) {
    // Each row holds two bytes that readEOL must step over and a third byte that it must land on.
    const unsigned char bytes[][3] = {{0x0D, 0x0D, 'a'}, {'x', 'y', 'b'}, {0x00, 0xFF, 'c'}, {0x0A, 0x1A, 'd'}};
    for (const auto& b : bytes) {
        const unsigned char* p = b;
        EXPECT_TRUE(readEOL(p));
        EXPECT_EQ(p, b + 2);
        EXPECT_EQ(*p, b[2]);
    }
}

// One bad file: its bytes, and the alert the reader shows for it.
struct BadFile {
    std::string name;
    std::string bytes;
    bool notValidAlert;
};

std::vector<BadFile> badFiles() {
    std::vector<BadFile> files;
    const std::string good = golden(ourProduct());
    // Cuts that end inside the magic draw the not-valid alert; longer cuts that still lack bytes
    // the reader needs are refused silently.
    const size_t m = std::strlen(kSettingsMagic);
    // Every cut short of what the reader needs (it never reads the last line end).
    for (size_t n = 0; n < settingsBytesNeeded(kSettingsMagic); ++n)
        files.push_back({"cut to " + std::to_string(n) + " bytes", good.substr(0, n), n < m});
    // Byte 3 lies inside the magic, which the golden sizes show is at least 11 bytes long.
    std::string wrong = good;
    wrong[3] ^= 0x20;
    files.push_back({"wrong magic", wrong, true});
    files.push_back({"the other product's file", golden(otherProduct()), true});
    struct Poison {
        const char* name;
        uint64_t bits;
    };
    for (Poison p : {Poison{"NaN", 0x7FF8000000000000ull}, Poison{"plus infinity", 0x7FF0000000000000ull},
                     Poison{"minus infinity", 0xFFF0000000000000ull}, Poison{"signalling NaN", 0x7FF0000000000001ull}}) {
        // Index 0 is the first value, and index 25 covers bytes m+200 to m+207, the last eight
        // before the two unread bytes.
        for (size_t index : {size_t(0), size_t(25)}) {
            std::string bytes = good;
            // The most significant byte is written first, so for the NaN pattern the first byte is
            // 0x7F and the second 0xF8.
            for (int k = 0; k < 8; ++k) bytes[m + 8 * index + k] = char((p.bits >> (56 - 8 * k)) & 0xFF);
            files.push_back({std::string(p.name) + " as value " + std::to_string(index), bytes, true});
        }
    }
    for (int flagByte : {2, 255}) {
        for (size_t index : {size_t(0), size_t(8)}) {
            std::string bytes = good;
            // The flags start after the 208 value bytes and the two unread bytes, so flag 8 is
            // byte m+218, the last flag.
            bytes[m + 210 + index] = char(flagByte);
            files.push_back({"flag " + std::to_string(index) + " holds " + std::to_string(flagByte), bytes, true});
        }
    }
    return files;
}

class BadSettingsFiles : public SettingsFiles, public ::testing::WithParamInterface<BadFile> {};

// A refused file must leave the scrambled block untouched and must show either exactly the
// not-valid alert or nothing.
TEST_P(BadSettingsFiles, ChangeNothingAndSayWhy) {
    const BadFile& f = GetParam();
    bound.block = distinctBlock();
    const ParamBlock before = bound.block;
    put(path("bad"), f.bytes);
    EXPECT_FALSE(loadParamsFromFile(makeParamStructure(), path("bad"), kSettingsMagic));
    EXPECT_TRUE(sameBlock(bound.block, before)) << "the parameters changed";
    std::vector<std::string> expected;
    if (f.notValidAlert) expected.push_back("Not a valid settings file.  No settings or parameters will be loaded.");
    EXPECT_EQ(bound.host.alerts(), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, BadSettingsFiles, ::testing::ValuesIn(badFiles()),
                         [](const ::testing::TestParamInfo<BadFile>& info) {
                             // Test names accept only letters, digits and underscores, so "cut to
                             // 12 bytes" becomes cut_to_12_bytes.
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

TEST_F(SettingsFiles, AFileThatCannotBeOpenedChangesNothingAndShowsNothing) {
    const ParamBlock before = bound.block;
    EXPECT_FALSE(loadParamsFromFile(makeParamStructure(), path("missing"), kSettingsMagic));
    EXPECT_TRUE(sameBlock(bound.block, before));
    EXPECT_TRUE(bound.host.alerts().empty());
}

// Saves that fail.  CI runs as root, so permission bits prove nothing: the
// steps fail through the file operations' seam, or through a file-size limit.
enum class FailAt { create, write, close, replace };

// Each hook passes through to the saved real operation except at the chosen step, so the save
// fails partway with the earlier steps really done.
struct FailingOps {
    // These are static members so the hooks can replace the real operations in gSettingsFileOps;
    // at and real are the state the hooks share.
    static FailAt at;
    static SettingsFileOps real;
    static void* create(const std::string& t, std::string& temp, SettingsFileFailure& why) {
        // Failing here creates no temporary file and reports notWritten.
        if (at != FailAt::create) return real.createBeside(t, temp, why);
        why = SettingsFileFailure::notWritten;
        return nullptr;
    }
    static bool write(void* f, const void* b, size_t n) {
        // Half the bytes reach the file before the disk is full.
        if (at == FailAt::write) return real.write(f, b, n / 2) && false;
        return real.write(f, b, n);
    }
    // The real close runs first so the handle is released even when failure is reported.
    static bool close(void* f) { return real.close(f) && at != FailAt::close; }
    static bool replace(const std::string& temp, const std::string& t) {
        // At this step the real replace never runs, so the temporary is still there for the writer
        // to clear away.
        return at != FailAt::replace && real.replace(temp, t);
    }
};
FailAt FailingOps::at = FailAt::create;
SettingsFileOps FailingOps::real;

class FailingSaves : public SettingsFiles, public ::testing::WithParamInterface<FailAt> {
protected:
    void SetUp() override {
        SettingsFiles::SetUp();
        // The real operations are saved before the swap, so the hooks can forward to them and
        // TearDown can put them back.
        FailingOps::real = gSettingsFileOps;
        FailingOps::at = GetParam();
        gSettingsFileOps.createBeside = FailingOps::create;
        gSettingsFileOps.write = FailingOps::write;
        gSettingsFileOps.close = FailingOps::close;
        gSettingsFileOps.replace = FailingOps::replace;
    }
    void TearDown() override {
        gSettingsFileOps = FailingOps::real;
        SettingsFiles::TearDown();
    }
};

TEST_P(FailingSaves, KeepTheOldFileAndLeaveNoTemporary) {
    put(path("kept.set"), "the old settings");
    bound.block = distinctBlock();
    EXPECT_FALSE(writeParamsToFile(makeParamStructure(), path("kept.set"), kSettingsMagic));
    EXPECT_EQ(slurp(path("kept.set")), "the old settings");
    // A folder holding only the old file shows that no temporary was left behind.
    EXPECT_EQ(filesIn(), std::vector<std::string>{"kept.set"});
    EXPECT_TRUE(bound.host.alerts().empty()) << "the Mac writer shows nothing; its caller does";
}

std::string stepName(const ::testing::TestParamInfo<FailAt>& info) {
    // The array is indexed by the enumerator's value, so its order must follow the order of
    // FailAt.
    const char* names[] = {"create", "write", "close", "replace"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Steps, FailingSaves,
                         ::testing::Values(FailAt::create, FailAt::write, FailAt::close, FailAt::replace), stepName);

// A real write that fails: the file-size limit stops the new file short,
// the way a full disk does.
TEST_F(SettingsFiles, AWriteStoppedByTheFileSizeLimitKeepsTheOldFile) {
    put(path("kept.set"), golden(ourProduct()));
    bound.block = distinctBlock();
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored so that passing the limit makes the write return an error instead of
    // ending the process.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // 100 bytes is less than the 232 or 233 bytes of a settings file, so the temporary stops
    // partway through.
    small.rlim_cur = 100;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = writeParamsToFile(makeParamStructure(), path("kept.set"), kSettingsMagic);
    // The limit and the handler are restored before the checks run, so later tests write without
    // the limit.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_EQ(slurp(path("kept.set")), golden(ourProduct()));
    EXPECT_EQ(filesIn(), std::vector<std::string>{"kept.set"});
}

TEST_F(SettingsFiles, ReadOnlyFoldersAndMissingFoldersAreRefused) {
    put(path("locked.set"), "locked");
    ASSERT_EQ(chmod(path("locked.set").c_str(), 0444), 0);
    ASSERT_EQ(mkdir(path("folder.set").c_str(), 0755), 0);
    // The targets are a read-only file, a folder named like a settings file, and a file in a
    // folder that does not exist.
    for (const char* name : {"locked.set", "folder.set", "no-such-folder/new.set"})
        EXPECT_FALSE(writeParamsToFile(makeParamStructure(), path(name), kSettingsMagic)) << name;
    EXPECT_EQ(slurp(path("locked.set")), "locked");
    // Only locked.set and folder.set remain: no new.set and no temporary was made.
    EXPECT_EQ(filesIn().size(), 2u);
}

TEST_F(SettingsFiles, ASaveOverAnOldFileKeepsItsPermissions) {
    put(path("shared.set"), "old");
    // 0640 differs from a typical new file's mode, so the check shows the save copied the old
    // file's mode.
    ASSERT_EQ(chmod(path("shared.set").c_str(), 0640), 0);
    ASSERT_TRUE(writeParamsToFile(makeParamStructure(), path("shared.set"), kSettingsMagic));
    struct stat st;
    ASSERT_EQ(stat(path("shared.set").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(slurp(path("shared.set")), golden(ourProduct()));
}

}  // namespace

namespace {

// The Windows file dialogs' filter: the product's files first, then all
// files; pairs of texts, the last followed by a second zero byte.
TEST(SettingsFileDialogs, TheFilterListsTheProductsFilesThenAllFiles) {
    // The lengths are given because the texts contain zero bytes; Halvane's is 7 + 14 + 6 + 16 + 4
    // + 1 = 48 + 1 = 49, and Glimra's name is one letter shorter, giving 48.
    const std::string expected = productIsHalvane()
                                     ? std::string("Halvane Files (*.hlv)\0*.hlv\0All Files (*.*)\0*.*\0\0", 49)
                                     : std::string("Glimra Files (*.glm)\0*.glm\0All Files (*.*)\0*.*\0\0", 48);
    EXPECT_EQ(std::string(kSettingsFileFilter, kSettingsFileFilterSize), expected);
    // The trailing space fills the code out to four characters.
    EXPECT_EQ(kSettingsFileType, productIsHalvane() ? FourCC("HLV ") : FourCC("GLM "));
}

}  // namespace

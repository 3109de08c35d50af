// Capability tests on tables as hosts give them (null, short, with a null
// entry, accepted, newer), their warnings' texts through the alert sink, and
// the identification of the host application.  The warnings show the alert
// and the messages of the product's bundle, as its Rez source gives them.
#include <gtest/gtest.h>

#include <Carbon.h>

#include <cctype>
#include <cstring>
#include <functional>

#include "engine/product.h"
#include "host/capabilities_mac.h"
#include "host/dialog_utils_mac.h"
#include "support/host_fixture.h"
#include "tests/resources/rez_reader.h"

namespace {

using refhost::ProcTable;

// The warnings' messages (Mac Roman: 0xA8 is the registered sign).
const char kTooOld[] = "This plug-in requires Adobe Photoshop\xA8 ^1 or later functionality.";
// Shown instead of kTooOld only when the table reports a newer version and its case has
// newerMessage set.
const char kIncompatible[] = "This plug-in is incompatible with this version of the host program.";
const int16_t kPluginFile = 2, kApplicationFile = 1;

// Packs the first four characters big-endian, so "vers" gives 0x76657273, the code installed
// directly below; the string must hold at least four characters.
uint32_t fourCharCode(const std::string& type) {
    return uint32_t(uint8_t(type[0])) << 24 | uint32_t(uint8_t(type[1])) << 16 | uint32_t(uint8_t(type[2])) << 8 |
           uint8_t(type[3]);
}

// Each test starts from the resources of the product's Rez source installed in the plug-in file,
// with that file current.
class Capabilities : public HostFixture {
protected:
    // The plug-in's resource file: every resource of the product's Rez
    // source, as the bundle's resource file holds them.
    void SetUp() override {
        // Clears resources a previous test installed, so one test's 'vers' or 'BNDL' resources
        // cannot change another's result.
        CarbonStandInClearResources();
        CarbonStandInSetApplicationFile(kApplicationFile);
        std::string product = kProductName;
        // The Rez source's file name is the product name in lower case.
        for (char& c : product) c = char(std::tolower(static_cast<unsigned char>(c)));
        // Each parsed resource is installed under its four-character type and its id.
        for (const rez::Resource& r : rez::readFile(std::string(VEXLOR_SOURCE_DIR) + "/resources/mac/" + product + ".r"))
            CarbonStandInInstallResource(kPluginFile, fourCharCode(r.type), int16_t(r.id), r.data.data(),
                                         long(r.data.size()));
        UseResFile(kPluginFile);
    }
    // Resources are cleared before the base fixture tears down, the reverse of SetUp's order.
    void TearDown() override {
        CarbonStandInClearResources();
        HostFixture::TearDown();
    }
};

struct TableCase {
    const char* name;
    ProcTable table;
    int16 accepted, count;  // the version accepted and the procedures it needs
    // Negative Shape::nullEntry values count back from this: -2 gives needed + 1 - 2 = needed - 1,
    // the last procedure that must be present (index 5 for the handle table, whose needed is 6).
    int needed;             // the first procedures that must be there
    std::function<bool(const FilterRecord&, Boolean*)> test;
    std::function<bool(const FilterRecord&)> warn;
    const char* minimum;
    bool newerMessage;
};

// Built once on first call and shared by every test; the descriptor cases ignore the newer flag,
// and newerMessage is false for them.
const std::vector<TableCase>& tableCases() {
    static const std::vector<TableCase> cases = {
        {"buffer", ProcTable::buffer, 2, 5, 5,
         [](const FilterRecord& r, Boolean* n) { return HostBufferProcsAvailable(r.bufferProcs, n); },
         [](const FilterRecord& r) { return WarnHostBufferProcsAvailable(r.bufferProcs); }, "2.5", true},
        {"resource", ProcTable::resource, 3, 4, 4,
         [](const FilterRecord& r, Boolean* n) { return HostResourceProcsAvailable(r.resourceProcs, n); },
         [](const FilterRecord& r) { return WarnHostResourceProcsAvailable(r.resourceProcs); }, "3.0", true},
        {"handle", ProcTable::handle, 1, 8, 6,
         [](const FilterRecord& r, Boolean* n) { return HostHandleProcsAvailable(r.handleProcs, n); },
         [](const FilterRecord& r) { return WarnHostHandleProcsAvailable(r.handleProcs); }, "3.0", true},
        {"property", ProcTable::property, 1, 2, 2,
         [](const FilterRecord& r, Boolean* n) { return HostPropertyAvailable(r.propertyProcs, n); },
         [](const FilterRecord& r) { return WarnHostPropertyAvailable(r.propertyProcs); }, "2.5", true},
        {"channel port", ProcTable::channelPort, 1, 3, 3,
         [](const FilterRecord& r, Boolean* n) { return HostChannelPortAvailable(r.channelPortProcs, n); },
         [](const FilterRecord& r) { return WarnHostChannelPortAvailable(r.channelPortProcs); }, "4.0", true},
        {"read descriptor", ProcTable::readDescriptor, 0, 18, 18,
         [](const FilterRecord& r, Boolean*) { return HostDescriptorAvailable(r.descriptorParameters); },
         [](const FilterRecord& r) { return WarnHostDescriptorAvailable(r.descriptorParameters); }, "4.0", false},
        {"write descriptor", ProcTable::writeDescriptor, 0, 16, 16,
         [](const FilterRecord& r, Boolean*) { return HostDescriptorAvailable(r.descriptorParameters); },
         [](const FilterRecord& r) { return WarnHostDescriptorAvailable(r.descriptorParameters); }, "4.0", false},
    };
    return cases;
}

struct Shape {
    const char* name;
    int16 versionOffset;  // from the accepted version
    int16 countOffset;    // from the count needed
    int nullEntry;        // -1: none
    bool available;
    bool newer;
};

// Each table as a host may give it; a short table is exactly as long as it
// says, so that AddressSanitizer sees a read past it.
TEST_F(Capabilities, EachTestOnEachShapeOfItsTable) {
    const std::vector<Shape> shapes = {
        {"accepted", 0, 0, -1, true, false},      {"longer", 0, 2, -1, true, false},
        {"one short", 0, -1, -1, false, false},   {"empty", 0, -100, -1, false, false},
        {"first entry null", 0, 0, 0, false, false}, {"last needed null", 0, 0, -2, false, false},
        {"newer", 1, 0, -1, false, true},         {"older", -1, 0, -1, false, false},
    };
    for (const TableCase& t : tableCases()) {
        for (const Shape& s : shapes) {
            SCOPED_TRACE(std::string(t.name) + ", " + s.name);
            makeHost();
            // Clamped at zero, so the "empty" shape's -100 gives a table of count 0 rather than a
            // negative count.
            const int16 count = int16(std::max(0, t.count + s.countOffset));
            std::vector<int> nulls;
            if (s.nullEntry != -1) nulls.push_back(s.nullEntry >= 0 ? s.nullEntry : t.needed + 1 + s.nullEntry);
            host().shapeTable(t.table, int16(t.accepted + s.versionOffset), count, nulls);
            const FilterRecord& r = host().record();
            // Preset to a value neither 0 nor 1, so the check below proves the test function wrote
            // the flag.
            Boolean newer = 7;
            EXPECT_EQ(t.test(r, &newer), s.available);
            // The descriptor tests take no newer flag, so neither the flag nor the nullptr call
            // applies to them.
            if (t.table != ProcTable::readDescriptor && t.table != ProcTable::writeDescriptor) {
                EXPECT_EQ(newer, Boolean(s.newer));
                // Passing nullptr for the flag must not change the answer.
                EXPECT_EQ(t.test(r, nullptr), s.available);
            }
            host().clearAlerts();
            EXPECT_EQ(t.warn(r), s.available);
            if (s.available) {
                EXPECT_TRUE(host().alerts().empty());
                continue;
            }
            ASSERT_EQ(host().alerts().size(), 1u);
            // A newer descriptor table still gets the too-old message, because its case has
            // newerMessage false.
            std::string expected = s.newer && t.newerMessage ? kIncompatible : kTooOld;
            // The ^1 marker becomes the case's minimum version, e.g. "This plug-in requires Adobe
            // Photoshop\xA8 2.5 or later functionality." for the buffer table.
            if (expected == kTooOld) expected.replace(expected.find("^1"), 2, t.minimum);
            EXPECT_EQ(host().alerts()[0], expected);
            EXPECT_EQ(CarbonStandInLastAlertType(), kAlertCautionAlert);
        }
    }
}

// A null table is unavailable and the newer flag is written as 0, not left at its preset 7.
TEST_F(Capabilities, NullTablesAreUnavailableAndClearTheNewerFlag) {
    Boolean newer = 7;
    EXPECT_FALSE(HostBufferProcsAvailable(nullptr, &newer));
    EXPECT_EQ(newer, 0);
    newer = 7;
    EXPECT_FALSE(HostResourceProcsAvailable(nullptr, &newer));
    EXPECT_EQ(newer, 0);
    newer = 7;
    EXPECT_FALSE(HostHandleProcsAvailable(nullptr, &newer));
    EXPECT_EQ(newer, 0);
    newer = 7;
    EXPECT_FALSE(HostPropertyAvailable(nullptr, &newer));
    EXPECT_EQ(newer, 0);
    newer = 7;
    EXPECT_FALSE(HostChannelPortAvailable(nullptr, &newer));
    EXPECT_EQ(newer, 0);
    EXPECT_FALSE(HostDescriptorAvailable(nullptr));
}

struct ProcedureCase {
    const char* name;
    std::function<bool()> test;
    std::function<bool()> warn;
    const char* minimum;
};

// A null procedure is unavailable and raises one too-old alert with its own minimum version; the
// procedures of a host's record pass the warning check with no alert.
TEST_F(Capabilities, SingleProceduresAndTheirWarnings) {
    makeHost();
    const FilterRecord& r = host().record();
    const std::vector<ProcedureCase> cases = {
        {"display pixels", [] { return HostDisplayPixelsAvailable(nullptr); },
         [] { return WarnHostDisplayPixelsAvailable(nullptr); }, "2.502"},
        {"advance state", [] { return HostAdvanceStateAvailable(nullptr); },
         [] { return WarnHostAdvanceStateAvailable(nullptr); }, "3.0"},
        {"colour services", [] { return HostColorServicesAvailable(nullptr); },
         [] { return WarnHostColorServicesAvailable(nullptr); }, "2.5"},
    };
    for (const ProcedureCase& c : cases) {
        SCOPED_TRACE(c.name);
        host().clearAlerts();
        EXPECT_FALSE(c.test());
        EXPECT_FALSE(c.warn());
        ASSERT_EQ(host().alerts().size(), 1u);
        std::string expected = kTooOld;
        expected.replace(expected.find("^1"), 2, c.minimum);
        EXPECT_EQ(host().alerts()[0], expected);
    }
    host().clearAlerts();
    EXPECT_TRUE(WarnHostDisplayPixelsAvailable(r.displayPixels));
    EXPECT_TRUE(WarnHostAdvanceStateAvailable(r.advanceState));
    EXPECT_TRUE(WarnHostColorServicesAvailable(r.colorServices));
    EXPECT_TRUE(host().alerts().empty());
}

TEST_F(Capabilities, AlertsWithParameterText) {
    makeHost();
    // With alert id 0 nothing is shown and the call returns 0.
    EXPECT_EQ(ShowVersionAlert(nullptr, 0, kHostTooOldStringID, nullptr, nullptr), 0);
    EXPECT_TRUE(host().alerts().empty());
    // A Pascal string: the length byte 3 followed by "1.0", which fills the ^1 marker.
    const unsigned char one[] = "\x03" "1.0";
    EXPECT_EQ(ShowAlertType(nullptr, kVersionAlertID, kHostTooOldStringID, one, nullptr, kStopAlertType), 1);
    EXPECT_EQ(CarbonStandInLastAlertType(), kAlertStopAlert);
    ASSERT_EQ(host().alerts().size(), 1u);
    EXPECT_EQ(host().alerts()[0], "This plug-in requires Adobe Photoshop\xA8 1.0 or later functionality.");
}

struct ParamTextCase {
    const char* name;
    std::string text, p0, p1, p2;
    std::string expected;
};

TEST_F(Capabilities, ParamTextReplacesMarkersInPlaceWithinTheString) {
    // Only ^0, ^1 and ^2 are markers; other carets, and a caret at the end, are kept as written.
    // The result is cut at 255 characters: two copies of 200 would give 400.
    const std::vector<ParamTextCase> cases = {
        {"each marker", "^0 and ^1 or ^2", "a", "bb", "ccc", "a and bb or ccc"},
        {"repeated", "^1^1", "", "xy", "", "xyxy"},
        {"other carets", "^3 ^ ^", "a", "b", "c", "^3 ^ ^"},
        {"marker at the end", "end^", "a", "b", "c", "end^"},
        {"cut at 255", "^0^0", std::string(200, 'p'), "", "", std::string(255, 'p')},
    };
    for (const ParamTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto pstring = [](const std::string& s) {
            // 256 bytes hold the length byte and up to 255 characters, since PIParamText writes
            // its result back into the text buffer.
            std::vector<unsigned char> p(256, 0);
            p[0] = uint8_t(s.size());
            std::memcpy(p.data() + 1, s.data(), s.size());
            return p;
        };
        std::vector<unsigned char> text = pstring(c.text), p0 = pstring(c.p0), p1 = pstring(c.p1),
                                   p2 = pstring(c.p2);
        PIParamText(text.data(), p0.data(), p1.data(), p2.data());
        EXPECT_EQ(std::string(reinterpret_cast<char*>(text.data()) + 1, text[0]), c.expected);
    }
}

TEST_F(Capabilities, OSInfoFromTheApplicationsResources) {
    // As the checks below require: 0x21 splits into minor 2 (high nibble) and fix 1 (low nibble),
    // and stage byte 0x60 maps to stage 2, as StagesAndSystems also shows.
    const uint8_t version[] = {11, 0x21, 0x60, 7, 0, 0};  // 11.2.1 beta, build 7
    CarbonStandInInstallResource(kApplicationFile, 0x76657273 /* 'vers' */, 1, version, sizeof version);
    // The application's bundle signature, which GetOSInfo reports as kPhotoshopSignature.
    CarbonStandInInstallResource(kApplicationFile, 0x424e444c /* 'BNDL' */, 128, "8BIM", 4);
    // Major system version 10 maps to system 2, the value MapSystem(10) gives below.
    CarbonStandInSetSystemVersion(10, 4, 11);
    OSInfo info;
    // Filling with 0xEE shows any field GetOSInfo leaves unwritten.
    std::memset(&info, 0xEE, sizeof info);
    EXPECT_EQ(GetOSInfo(nullptr, info), noErr);
    EXPECT_EQ(info.signature, kPhotoshopSignature);
    EXPECT_EQ(info.majorVersion, 11);
    EXPECT_EQ(info.minorVersion, 2);
    EXPECT_EQ(info.fixVersion, 1);
    EXPECT_EQ(info.stage, 2);
    EXPECT_EQ(info.build, 7);
    EXPECT_EQ(info.system, 2);
    EXPECT_TRUE(IsMacOS(info.system));
    EXPECT_EQ(CurResFile(), kPluginFile);
    const uint32 signatures[] = {FourCC("XXXX"), kPhotoshopSignature, 0};
    // With the list matching, the result packs the version as major << 24 | minor << 20 | fix <<
    // 16, here 0x0B210000.
    EXPECT_EQ(AppMatch(nullptr, signatures), 11u << 24 | 2u << 20 | 1u << 16);
}

TEST_F(Capabilities, OSInfoWithoutAVersionResourceStaysClear) {
    CarbonStandInInstallResource(kApplicationFile, 0x424e444c /* 'BNDL' */, 128, "8BIM", 4);
    OSInfo info;
    std::memset(&info, 0xEE, sizeof info);
    EXPECT_EQ(GetOSInfo(nullptr, info), resNotFound);
    // Without a 'vers' resource every byte of info must be zero, not only the version fields.
    const OSInfo clear{};
    EXPECT_EQ(std::memcmp(&info, &clear, sizeof info), 0);
    EXPECT_EQ(CurResFile(), kPluginFile);
}

TEST_F(Capabilities, StagesAndSystems) {
    // Bytes 0x20 to 0x80 give stages 0 to 3, and a byte outside them, such as 0, also gives 3.
    const std::vector<std::pair<uint8, uint8>> stages = {{0x20, 0}, {0x40, 1}, {0x60, 2}, {0x80, 3}, {0, 3}};
    for (auto [byte, stage] : stages) EXPECT_EQ(MapStage(nullptr, byte), stage) << int(byte);
    EXPECT_EQ(MapSystem(6), 1);
    EXPECT_EQ(MapSystem(8), 3);
    EXPECT_EQ(MapSystem(10), 2);
    EXPECT_TRUE(IsWindows(11));
    EXPECT_FALSE(IsWindows(3));
    EXPECT_FALSE(IsValidHost(0));
    // A name that matches no known signature gives 0.
    EXPECT_EQ(MapSignature("Photoshop"), 0u);
}

}  // namespace

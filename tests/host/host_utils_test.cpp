// The handle, buffer and resource wrappers on the host's tables and on the
// system's memory, and the string helpers at the edges of their buffers
// (each string buffer is exactly 256 bytes on the heap, so that a byte past
// it shows under AddressSanitizer).
#include <gtest/gtest.h>

#include <Carbon.h>

#include <cstring>
#include <memory>

#include "host/host_utils_mac.h"
#include "support/host_fixture.h"

namespace {

using refhost::ProcTable;

// A Str255 of its own on the heap.
struct PString {
    // 256 bytes: a length byte and up to 255 characters.
    std::unique_ptr<unsigned char[]> bytes{new unsigned char[256]};
    // s must have at most 255 characters, because its size is stored in the single length byte.
    explicit PString(const std::string& s = "") {
        // The 0xEE fill marks bytes nothing has written, so a zero found after the text was put
        // there by the call under test.
        std::memset(bytes.get(), 0xEE, 256);
        bytes[0] = uint8_t(s.size());
        std::memcpy(bytes.get() + 1, s.data(), s.size());
    }
    unsigned char* get() { return bytes.get(); }
    // Reads the characters that the length byte covers.
    std::string text() const { return std::string(reinterpret_cast<const char*>(bytes.get()) + 1, bytes[0]); }
    // The zero byte after the last character, where there is room.
    bool terminated() const { return bytes[0] == 255 || bytes[bytes[0] + 1] == 0; }
};

// Each test makes its own host. TearDown checks that no handle on the system's memory outlives the
// test.
class HostUtils : public HostFixture {
protected:
    void TearDown() override {
        // Every handle a test makes on the system's memory must be disposed before it ends.
        EXPECT_EQ(CarbonStandInLiveHandles(), liveSystemHandles_);
        CarbonStandInClearResources();
        HostFixture::TearDown();
    }
    // Initialised when the fixture is built, before SetUp and the test body, so it is the count
    // from before the test.
    long liveSystemHandles_ = CarbonStandInLiveHandles();
};

// A handle table shaped by the version and count it claims and the entries nulled, and whether the
// host's handles should be used.
struct HandleTableCase {
    const char* name;
    int16 version, count;
    std::vector<int> nullEntries;
    bool host;  // the host's handles are used
};

// A table the wrappers cannot use in full sends every call to the system.
TEST_F(HostUtils, HandlesComeFromTheHostOnlyWithItsWholeTable) {
    // Version 2, a count of 7, or no lock or unlock entry each send the calls to the system. A
    // missing recover-space entry, entry 6, still leaves the host's table in use.
    const std::vector<HandleTableCase> cases = {
        {"the host's table", 1, 8, {}, true},
        {"newer", 2, 8, {}, false},
        {"short", 1, 7, {}, false},
        {"no lock", 1, 8, {4}, false},
        {"no unlock", 1, 8, {5}, false},
        {"no recover space", 1, 8, {6}, true},
    };
    for (const HandleTableCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case, so the previous case's shaped table does not carry over.
        makeHost();
        host().shapeTable(ProcTable::handle, c.version, c.count, c.nullEntries);
        const HandleProcs* procs = host().record().handleProcs;
        // Both live counts are taken before the allocation. Exactly one of them should rise by
        // one, depending on c.host.
        const int64_t hostHandles = host().handles().live();
        const long systemHandles = CarbonStandInLiveHandles();
        Handle h = HostNewHandle(procs, 4);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(host().handles().live() - hostHandles, c.host ? 1 : 0);
        EXPECT_EQ(CarbonStandInLiveHandles() - systemHandles, c.host ? 0 : 1);
        EXPECT_EQ(HostSetHandleSize(procs, h, 6), noErr);
        EXPECT_EQ(HostGetHandleSize(procs, h), 6);
        // The lock must give a pointer whichever memory holds the handle.
        Ptr p = HostLockHandle(procs, h, true);
        ASSERT_NE(p, nullptr);
        std::memcpy(p, "abcdef", 6);
        HostUnlockHandle(procs, h);
        // 8 bytes: the 6 characters, a zero, and one spare.
        char text[8];
        HostHandle2CString(procs, h, text, sizeof text);
        EXPECT_STREQ(text, "abcdef");
        HostDisposeHandle(procs, h);
        // Disposing through the same table brings both counts back.
        EXPECT_EQ(host().handles().live(), hostHandles);
        EXPECT_EQ(CarbonStandInLiveHandles(), systemHandles);
    }
}

struct StripCase {
    const char* name;
    int32 space, rowBytes, divisor;
    int16 minHeight, maxHeight;
    // Field comment: refuseAbove of -1 means no size limit; 0 means every request is refused.
    int64_t refuseAbove;  // bytes; -1: none
    OSErr result;
    int16 height;
};

TEST_F(HostUtils, StripBuffers) {
    // Worked: 1000 bytes in rows of 10 with a divisor of 2 gives 50 rows, under the maximum of 80.
    // Refusing above 270 bytes turns down 30, 29 and 28 rows (300, 290 and 280 bytes) and takes
    // 27. In the last case 32767 rows of 65536 bytes are refused down to 16, exactly 1 MB.
    const std::vector<StripCase> cases = {
        {"divisor 0", 1000, 10, 0, 1, 50, -1, paramErr, 0},
        {"row bytes 0", 1000, 0, 1, 1, 50, -1, paramErr, 0},
        {"negative divisor", 1000, 10, -2, 1, 50, -1, paramErr, 0},
        {"space allows 50", 1000, 10, 2, 1, 80, -1, noErr, 50},
        {"maximum below the space is tried first", 1000, 10, 1, 1, 30, -1, noErr, 30},
        {"minimum = maximum", 1000, 10, 1, 30, 30, -1, noErr, 30},
        {"minimum = maximum, refused", 1000, 10, 1, 30, 30, 290, memFullErr, 0},
        {"three refusals", 1000, 10, 1, 1, 30, 270, noErr, 27},
        {"down to the minimum inclusive", 1000, 10, 1, 27, 30, 270, noErr, 27},
        {"nothing at all", 1000, 10, 1, 1, 30, 0, memFullErr, 0},
        {"no space", 0, 10, 1, 1, 30, -1, memFullErr, 0},
        {"the whole 32-bit space, refused down to 1 MB", INT32_MAX, 1 << 16, 1, 1, 32767, 1 << 20, noErr, 16},
    };
    for (const StripCase& c : cases) {
        SCOPED_TRACE(c.name);
        makeHost();
        host().buffers().spaceAvailable = c.space;
        host().buffers().plan.refuseAbove = c.refuseAbove;
        // Refusing the first request and all later ones makes every allocation fail.
        if (c.refuseAbove == 0) host().buffers().plan.refuseNth = 1, host().buffers().plan.andAllLater = true;
        int16 height = -1;
        // The height starts at -1 and the ID at a non-null 1, so the check shows failure writes 0
        // and null.
        BufferID id = reinterpret_cast<BufferID>(1);
        EXPECT_EQ(HostAllocateStripBuffer(host().record().bufferProcs, c.rowBytes, c.minHeight, c.maxHeight,
                                          c.divisor, height, id),
                  c.result);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(id != nullptr, c.result == noErr);
        // Only a successful allocation has a buffer to free.
        if (id) HostFreeBuffer(host().record().bufferProcs, id);
    }
}

TEST_F(HostUtils, BuffersAndResourcesWithoutAUsableTable) {
    makeHost();
    // A buffer table with version 2 and a resource table with version 4, counts of 4 both, which
    // the wrappers treat as not usable.
    host().shapeTable(ProcTable::buffer, 2, 4);
    host().shapeTable(ProcTable::resource, 4, 4);
    const FilterRecord& r = host().record();
    // A non-null starting ID shows that the failed allocation writes null.
    BufferID id = reinterpret_cast<BufferID>(1);
    EXPECT_EQ(HostBufferSpace(r.bufferProcs), 0);
    EXPECT_EQ(HostAllocateBuffer(r.bufferProcs, 10, id), memFullErr);
    // A refused allocation leaves the ID null, and locking that null ID gives a null pointer.
    EXPECT_EQ(id, nullptr);
    EXPECT_EQ(HostLockBuffer(r.bufferProcs, id, false), nullptr);
    // Counting, getting and adding all answer as if no resources existed.
    EXPECT_EQ(HostCountPIResources(r.resourceProcs, FourCC("abcd")), 0);
    EXPECT_EQ(HostGetPIResource(r.resourceProcs, FourCC("abcd"), 1), nullptr);
    EXPECT_EQ(HostAddPIResource(r.resourceProcs, FourCC("abcd"), nullptr), memFullErr);
}

TEST_F(HostUtils, BuffersAndResourcesOnTheHostsTables) {
    makeHost();
    const FilterRecord& r = host().record();
    BufferID id = nullptr;
    EXPECT_EQ(HostAllocateBuffer(r.bufferProcs, 10, id), noErr);
    Ptr p = HostLockBuffer(r.bufferProcs, id, false);
    ASSERT_NE(p, nullptr);
    HostUnlockBuffer(r.bufferProcs, id);
    HostFreeBuffer(r.bufferProcs, id);
    Handle h = nullptr;
    // The handle holds the 4 characters of "data", with no zero after them.
    ASSERT_EQ(HostCString2Handle(r.handleProcs, "data", h), noErr);
    EXPECT_EQ(HostAddPIResource(r.resourceProcs, FourCC("abcd"), h), noErr);
    EXPECT_EQ(HostCountPIResources(r.resourceProcs, FourCC("abcd")), 1);
    // Resource indexes start at 1.
    Handle got = HostGetPIResource(r.resourceProcs, FourCC("abcd"), 1);
    EXPECT_EQ(host().handles().contents(got), std::vector<uint8_t>({'d', 'a', 't', 'a'}));
    // After the delete, the count of that type is back to 0.
    HostDeletePIResource(r.resourceProcs, FourCC("abcd"), 1);
    EXPECT_EQ(HostCountPIResources(r.resourceProcs, FourCC("abcd")), 0);
    HostDisposeHandle(r.handleProcs, h);
}

// Concatenation and copies on the host's handles and on the system's.
TEST_F(HostUtils, HandleCatAndCopyLeakNothing) {
    // Runs once on the host's handles and once with a null table, which sends each call to the
    // system's memory.
    for (bool hostTable : {true, false}) {
        SCOPED_TRACE(hostTable ? "host" : "system");
        makeHost();
        const HandleProcs* procs = hostTable ? host().record().handleProcs : nullptr;
        Handle source = nullptr, target = nullptr;
        ASSERT_EQ(HostCString2Handle(procs, "abc", source), noErr);
        // A null pointer to the target is refused with paramErr.
        EXPECT_EQ(HostHandleCat(procs, nullptr, source), paramErr);
        // The first cat makes a target from the null one, "abc". The second gives "abcabc".
        // Catting the target onto itself doubles it to 12 characters.
        EXPECT_EQ(HostHandleCat(procs, &target, source), noErr);
        EXPECT_EQ(HostHandleCat(procs, &target, source), noErr);
        EXPECT_EQ(HostHandleCat(procs, &target, target), noErr);
        char text[16];
        HostHandle2CString(procs, target, text, sizeof text);
        EXPECT_STREQ(text, "abcabcabcabc");
        Handle copy = nullptr;
        // The copy holds just the source, "abc".
        EXPECT_EQ(HostHandleCopy(procs, &copy, source), noErr);
        HostHandle2CString(procs, copy, text, sizeof text);
        EXPECT_STREQ(text, "abc");
        // Disposes all three, so both live-handle counts end where they began.
        for (Handle h : {source, target, copy}) HostDisposeHandle(procs, h);
    }
}

TEST_F(HostUtils, AFailedCatDisposesTheTargetItMade) {
    makeHost();
    const HandleProcs* procs = host().record().handleProcs;
    Handle source = nullptr;
    ASSERT_EQ(HostCString2Handle(procs, "abc", source), noErr);
    Handle target = nullptr;
    // The first lock of a host handle is refused, so the cat fails after making its target. That
    // target is disposed and the pointer left null.
    host().handles().refuseLockNth(1);
    EXPECT_EQ(HostHandleCat(procs, &target, source), memFullErr);
    EXPECT_EQ(target, nullptr);
    Handle copy = nullptr;
    // Refusing anything above 2 bytes makes a copy of the 3-byte source fail, and the copy is left
    // null.
    host().handles().plan.refuseAbove = 2;
    EXPECT_EQ(HostHandleCopy(procs, &copy, source), memFullErr);
    EXPECT_EQ(copy, nullptr);
    // Lifts the limit so the source can be disposed.
    host().handles().plan.refuseAbove = -1;
    HostDisposeHandle(procs, source);

    // On the system's handles: a target that cannot grow keeps its size, and
    // one that cannot be made is left null.
    ASSERT_EQ(HostCString2Handle(nullptr, "abc", source), noErr);
    // Counted after the source exists, so the final check covers only the handles the two failed
    // cats might leave behind.
    const long live = CarbonStandInLiveHandles();
    Handle grown = NewHandle(0);
    // The next system handle operation fails, so the empty target cannot grow and keeps its size
    // of 0.
    CarbonStandInFailHandles(1);
    EXPECT_EQ(HostHandleCat(nullptr, &grown, source), memFullErr);
    EXPECT_EQ(GetHandleSize(grown), 0);
    DisposeHandle(grown);
    target = nullptr;
    // With no target yet, the cat's attempt to make one fails, and the pointer stays null.
    CarbonStandInFailHandles(1);
    EXPECT_EQ(HostHandleCat(nullptr, &target, source), memFullErr);
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(CarbonStandInLiveHandles(), live);
    // Turns the failures off again before the source is disposed.
    CarbonStandInFailHandles(0);
    HostDisposeHandle(nullptr, source);
}

// A table whose handles claim sizes near the 32-bit limit.
int32 MACPASCAL hugeSize(Handle) { return INT32_MAX - 2; }

TEST_F(HostUtils, ACatBeyond32BitsIsRefused) {
    makeHost();
    // A copy of the host's table, so one entry can be swapped without changing the host's own.
    HandleProcs procs = *host().record().handleProcs;
    Handle target = nullptr, source = nullptr;
    ASSERT_EQ(HostCString2Handle(&procs, "abcd", target), noErr);
    ASSERT_EQ(HostCString2Handle(&procs, "efgh", source), noErr);
    HandleProcs huge = procs;
    huge.getSizeProc = hugeSize;
    // Both handles claim INT32_MAX - 2 bytes, so their sum does not fit in 32 bits. The cat is
    // refused and the target keeps its 4 bytes.
    EXPECT_EQ(HostHandleCat(&huge, &target, source), memFullErr);
    EXPECT_EQ(host().handles().contents(target), std::vector<uint8_t>({'a', 'b', 'c', 'd'}));
    HostDisposeHandle(&procs, target);
    HostDisposeHandle(&procs, source);
}

TEST_F(HostUtils, VersionsInHandles) {
    makeHost();
    const HandleProcs* procs = host().record().handleProcs;
    // 11 in the top 16 bits, 2 in the next byte and 1 in the low byte read back as "11.2.1". The
    // bytes are copied in host order.
    const int32 version = 11 << 16 | 2 << 8 | 1;
    Handle h = host().handles().createWith(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&version),
                                                                reinterpret_cast<const uint8_t*>(&version) + 4));
    PString text;
    EXPECT_EQ(HostHandle2VersionString(procs, h, text.get()), noErr);
    EXPECT_EQ(text.text(), "11.2.1");
    HostDisposeHandle(procs, h);
    // Two bytes are too few for a 4-byte version, so the read answers paramErr.
    Handle shortHandle = host().handles().createWith({1, 2});
    int32 v = 0;
    EXPECT_EQ(HostHandle2Version(procs, shortHandle, v), paramErr);
    HostDisposeHandle(procs, shortHandle);
}

struct AppendCase {
    const char* name;
    size_t length;          // of the string appended to
    std::string source;
    int16 first, count;
    size_t expected;        // length afterwards
};

// 250 + 10 stops at 254, and a full 255 comes back down to 254. Starting at 2 for 50 on "abc"
// takes only "bc". A start of 4, past the end, or of 0 adds nothing.
TEST_F(HostUtils, AppendStringStopsAt254AndReadsOnlyTheSource) {
    const std::vector<AppendCase> cases = {
        {"250 + 10", 250, std::string(10, 's'), 1, 10, 254},
        {"253 + 1", 253, "s", 1, 1, 254},
        {"254 + 1", 254, "s", 1, 1, 254},
        {"255 + 1", 255, "s", 1, 1, 254},
        {"count beyond the source", 0, "abc", 2, 50, 2},
        {"first beyond the source", 5, "abc", 4, 1, 5},
        {"first 0", 5, "abc", 0, 1, 5},
    };
    for (const AppendCase& c : cases) {
        SCOPED_TRACE(c.name);
        PString s(std::string(c.length, 'd')), source(c.source);
        AppendString(s.get(), source.get(), c.first, c.count);
        // The new length, and then a zero byte right after the text.
        EXPECT_EQ(s.get()[0], c.expected);
        EXPECT_TRUE(s.terminated());
    }
}

struct AppendCharCase {
    size_t length;       // of the string appended to
    std::string text;    // afterwards; the zero byte follows it
};

// One character keeps the limits of AppendString: never beyond 254, and a
// full string of 255 comes back to 254 with its zero byte.
TEST_F(HostUtils, AppendCharStopsAt254) {
    const std::vector<AppendCharCase> cases = {
        {0, "c"},
        {253, std::string(253, 'd') + "c"},
        {254, std::string(254, 'd')},
        {255, std::string(254, 'd')},
    };
    for (const AppendCharCase& c : cases) {
        SCOPED_TRACE(c.length);
        PString s(std::string(c.length, 'd'));
        AppendCharToString(s.get(), 'c');
        EXPECT_EQ(s.text(), c.text);
        // The zero byte sits just after the last character. For 254 characters that is byte 255,
        // the buffer's last.
        EXPECT_EQ(s.get()[c.text.size() + 1], 0);
    }
}

struct CatCase {
    const char* name;
    size_t a, b;
    size_t expected;
};

TEST_F(HostUtils, CatAndInsertCutAt255) {
    // Unlike AppendString, the cut here is at 255. A full 255 leaves no room for a zero, and
    // terminated() accepts that.
    const std::vector<CatCase> cases = {
        {"254 + 0", 254, 0, 254}, {"254 + 1", 254, 1, 255}, {"255 + 1", 255, 1, 255},
        {"200 + 100", 200, 100, 255}, {"0 + 255", 0, 255, 255},
    };
    for (const CatCase& c : cases) {
        SCOPED_TRACE(c.name);
        PString s(std::string(c.a, 'a')), t(std::string(c.b, 'b'));
        PStrCat(s.get(), t.get());
        // The first string keeps all its 'a's, followed by as many 'b's as fit.
        EXPECT_EQ(s.text(), std::string(c.a, 'a') + std::string(c.expected - c.a, 'b'));
        EXPECT_TRUE(s.terminated());
        PString i(std::string(c.a, 'a'));
        PStrInsert(i.get(), t.get());
        // The insert puts t in front, and the joined text is then cut to the expected length.
        EXPECT_EQ(i.text(), (std::string(c.b, 'b') + std::string(c.a, 'a')).substr(0, c.expected));
        EXPECT_TRUE(i.terminated());
    }
}

TEST_F(HostUtils, ConversionsBetweenStringFormsAt254To256) {
    // Sizes either side of 255. Each C buffer is exactly n + 1 bytes, so a read past its zero
    // would leave the buffer.
    for (size_t n : {254u, 255u, 256u, 300u}) {
        SCOPED_TRACE(n);
        const std::string text(n, 'c');
        std::unique_ptr<char[]> c(new char[n + 1]);
        std::memcpy(c.get(), text.c_str(), n + 1);
        PString p;
        // The C string is cut to 255 characters to fit the length byte.
        CToPStr(c.get(), p.get());
        EXPECT_EQ(p.text(), text.substr(0, 255));
        std::unique_ptr<char[]> back(new char[256]);
        // 256 bytes hold the 255 characters and the zero.
        PToCStr(p.get(), back.get());
        EXPECT_EQ(std::string(back.get()), text.substr(0, 255));

        // The handle's bytes into 256 bytes.
        makeHost();
        const HandleProcs* procs = host().record().handleProcs;
        // The handle holds the n characters, with no zero after them.
        Handle h = host().handles().createWith(std::vector<uint8_t>(text.begin(), text.end()));
        PString fromHandle;
        HostHandle2PString(procs, h, fromHandle.get());
        EXPECT_EQ(fromHandle.text(), text.substr(0, 255));
        std::unique_ptr<char[]> cFromHandle(new char[256]);
        // A size of 256 allows 255 characters plus the zero, whatever the handle's length.
        HostHandle2CString(procs, h, cFromHandle.get(), 256);
        EXPECT_EQ(std::string(cFromHandle.get()), text.substr(0, 255));
        HostDisposeHandle(procs, h);
    }
}

TEST_F(HostUtils, StringCatTakesTheDestinationsSize) {
    // Up to 255 characters already used: the most a 256-byte buffer holds with its zero. Adding 10
    // 't's never goes past 255.
    for (size_t used : {0u, 250u, 254u, 255u}) {
        SCOPED_TRACE(used);
        std::unique_ptr<char[]> s(new char[256]);
        std::memset(s.get(), 'u', used);
        s[used] = 0;
        HostStringCat(s.get(), 256, std::string(10, 't').c_str());
        EXPECT_EQ(std::strlen(s.get()), std::min<size_t>(used + 10, 255));
    }
}

TEST_F(HostUtils, PluginStringsAreReadNoFurtherThanTheResource) {
    // A length byte that promises more than the resource holds.
    const unsigned char claims[] = {200, 'a', 'b', 'c'};
    CarbonStandInInstallResource(1, 0x53545220 /* 'STR ' */, 300, claims, sizeof claims);
    PString s;
    EXPECT_EQ(HostGetString(300, s.get()), noErr);
    EXPECT_EQ(s.text(), "abc");
    // A missing ID answers resNotFound and also empties the string, which held "abc" before.
    EXPECT_EQ(HostGetString(301, s.get()), resNotFound);
    EXPECT_EQ(s.text(), "");
}

TEST_F(HostUtils, SmallHelpers) {
    // Only the ASCII capitals are lowered; 0xC4 comes back as it went in.
    EXPECT_EQ(UpperToLower('A'), 'a');
    EXPECT_EQ(UpperToLower('z'), 'z');
    EXPECT_EQ(UpperToLower(0xC4), 0xC4);
    EXPECT_EQ(PIstrlen("abc"), 3);
    EXPECT_EQ(PIstrlen(nullptr), 0);
    // With true, case is ignored and the match answers 0. With false, the same words answer -1.
    EXPECT_EQ(HostMatch("Photoshop", "PHOTOSHOP", true), 0);
    EXPECT_EQ(HostMatch("Photoshop", "PHOTOSHOP", false), -1);
    PString a("abc"), b("ABC");
    EXPECT_EQ(HostStringMatch(a.get(), b.get(), true), 0);
    EXPECT_EQ(HostStringMatch(a.get(), b.get(), false), -1);
    char to[4] = "xyz";
    // Only 2 bytes are copied: the 'z' and the zero after it stay.
    HostBlockMove(to, "ab", 2);
    EXPECT_STREQ(to, "abz");
    // A null destination is accepted by the call.
    HostCopy(nullptr, "ab", 2);
    makeHost();
    PIDescriptorParameters* params = host().record().descriptorParameters;
    // Display mode asks for the dialog, and silent mode does not. Null parameters also answer
    // false.
    params->playInfo = plugInDialogDisplay;
    EXPECT_TRUE(HostPlayDialog(params));
    params->playInfo = plugInDialogSilent;
    EXPECT_FALSE(HostPlayDialog(params));
    EXPECT_FALSE(HostPlayDialog(nullptr));
    PString message("went wrong");
    // The message is put in the error-string handle, and the call answers errReportString. With a
    // null handle the answer is the same.
    EXPECT_EQ(HostReportError(host().record().errorString, message.get()), errReportString);
    // Reads the 10 characters after the handle's length byte.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(*host().record().errorString) + 1, 10), "went wrong");
    EXPECT_EQ(HostReportError(nullptr, message.get()), errReportString);
    EXPECT_EQ(HostGetPlatformWindowPtr(), nullptr);
}

// Writes 4 known bytes, so the test can see the initialiser ran on the new globals.
void initialiseGlobals(Ptr globals) { std::memcpy(globals, "init", 4); }

TEST_F(HostUtils, GlobalsInANewLockedHandle) {
    makeHost();
    const HandleProcs* procs = host().record().handleProcs;
    intptr_t data = 0;
    // 8 bytes in a new handle, locked. The handle comes back through data, and the initialiser has
    // run on the pointer returned.
    Ptr globals = AllocateGlobals(procs, 8, &data, initialiseGlobals);
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(std::string(globals, 4), "init");
    Handle h = reinterpret_cast<Handle>(data);
    // The handle is unlocked before it is disposed.
    HostUnlockHandle(procs, h);
    HostDisposeHandle(procs, h);
    // Anything above 4 bytes is refused, so the 8-byte request fails: the result is null and data
    // stays 0.
    host().handles().plan.refuseAbove = 4;
    data = 0;
    EXPECT_EQ(AllocateGlobals(procs, 8, &data, initialiseGlobals), nullptr);
    EXPECT_EQ(data, 0);
}

}  // namespace

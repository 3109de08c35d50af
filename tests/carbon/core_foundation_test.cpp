// The stand-in's Core Foundation strings keep the system's contract where
// the plug-ins rely on it: no C string pointer into a string that was not
// made from a C string of that encoding (a control's text among them), no
// copy into a buffer too small or an encoding that cannot hold the text,
// numbers read as the system reads them, and a NULL object or control is a
// fault.
#include <Carbon.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {
// The same character takes two bytes in UTF-8 and one in Mac Roman, which is what the copy cases
// size their buffers against: three bytes hold the UTF-8 form with its zero, two do not, and two
// hold the Mac Roman form.
const char kEAcute[] = "\xc3\xa9";  // UTF-8; 0x8E in Mac Roman

// The ways a caller comes to hold a string.
enum class Made { asciiCString, utf8CString, macRomanCString, format, controlText };

// A copy of an edit box's text as the control hands it back.
CFStringRef controlText(const char* utf8) {
    const int16_t kDialogID = 400;
    const Rect bounds{0, 0, 100, 200};
    const CarbonDialogItemSpec edit{kEditTextDialogItem, {10, 10, 30, 100}, utf8};
    CarbonStandInDefineDialog(kDialogID, &bounds, &edit, 1);
    // A behind-window of -1 asks for the dialog in front of all windows, the usual Carbon idiom.
    DialogRef dialog = GetNewDialog(kDialogID, nullptr, reinterpret_cast<WindowRef>(-1));
    ControlRef control = nullptr;
    // Item 1 is the edit box, the only item the definition above gives the dialog.
    GetDialogItemAsControl(dialog, 1, &control);
    CFStringRef text = nullptr;
    // The string comes back owned by the caller: each test that uses this helper releases it, and
    // the fixture's live-object count would fail the test otherwise.
    EXPECT_EQ(GetControlData(control, kControlEntireControl, kControlEditTextCFStringTag, sizeof text, &text,
                             nullptr),
              0);
    // The dialog is disposed before the string is returned, so every use of the text in the tests
    // happens after its control is gone.
    DisposeDialog(dialog);
    return text;
}

// Each way ends in a string the caller owns. The format way goes through "%@", so its result was
// not made from a C string, and that is why its pointer case expects no pointer.
CFStringRef make(Made how, const char* text) {
    switch (how) {
        case Made::asciiCString: return CFStringCreateWithCString(nullptr, text, kCFStringEncodingASCII);
        case Made::utf8CString: return CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
        case Made::macRomanCString: return CFStringCreateWithCString(nullptr, text, kCFStringEncodingMacRoman);
        case Made::format: {
            CFStringRef format = CFStringCreateWithCString(nullptr, "%@", kCFStringEncodingASCII);
            CFStringRef arg = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
            CFStringRef s = CFStringCreateWithFormat(nullptr, nullptr, format, arg);
            // Both the format and the argument are released at once, so the formatted string must
            // stand on its own and the live-object count stays balanced.
            CFRelease(format);
            CFRelease(arg);
            return s;
        }
        case Made::controlText: return controlText(text);
    }
    // Reached only for a value outside the enum; the callers' ASSERT_NE then stops the test.
    return nullptr;
}

// SetUp clears faults and notes how many objects are live; TearDown requires no faults and the
// same count. A test must therefore release every string it makes and clear any fault it provokes
// on purpose.
class CoreFoundation : public ::testing::Test {
protected:
    void SetUp() override {
        CarbonStandInClearFaults();
        // The baseline is taken after the faults are cleared, so objects left by earlier tests do
        // not count against this one.
        live_ = CarbonStandInLiveObjects();
    }
    void TearDown() override {
        // The first fault's message goes into the failure so the call at fault can be named.
        EXPECT_EQ(CarbonStandInFaults(), 0) << CarbonStandInFirstFault();
        EXPECT_EQ(CarbonStandInLiveObjects(), live_) << "strings not released";
    }
    long live_ = 0;
};

struct PointerCase {
    const char* name;
    Made made;
    const char* text;  // in the encoding it is made from
    CFStringEncoding asked;
    const char* pointer;  // null: no pointer
};

void PrintTo(const PointerCase& c, std::ostream* os) { *os << c.name; }

class CStringPointer : public CoreFoundation, public ::testing::WithParamInterface<PointerCase> {};

// Only the pointer's contents are compared, not its address, so a pointer to a copy of the right
// bytes also passes.
TEST_P(CStringPointer, OnlyIntoAStringMadeFromACStringOfThatEncoding) {
    const PointerCase& c = GetParam();
    CFStringRef s = make(c.made, c.text);
    ASSERT_NE(s, nullptr);
    const char* p = CFStringGetCStringPtr(s, c.asked);
    if (c.pointer)
        EXPECT_STREQ(p, c.pointer);
    else
        EXPECT_EQ(p, nullptr) << p;
    CFRelease(s);
}

// The encoding asked for must be the one the string was made from, not merely one that would give
// the same bytes: "12.5" made from ASCII gives no UTF-8 pointer. A control's text gives none in
// either encoding.
INSTANTIATE_TEST_SUITE_P(
    Strings, CStringPointer,
    ::testing::Values(PointerCase{"AsciiAskedAscii", Made::asciiCString, "12.5", kCFStringEncodingASCII, "12.5"},
                      PointerCase{"AsciiAskedUtf8", Made::asciiCString, "12.5", kCFStringEncodingUTF8, nullptr},
                      PointerCase{"Utf8AskedUtf8", Made::utf8CString, kEAcute, kCFStringEncodingUTF8, kEAcute},
                      PointerCase{"Utf8AskedMacRoman", Made::utf8CString, kEAcute, kCFStringEncodingMacRoman, nullptr},
                      PointerCase{"MacRomanAskedMacRoman", Made::macRomanCString, "\x8e", kCFStringEncodingMacRoman,
                                  "\x8e"},
                      PointerCase{"Formatted", Made::format, "12.5", kCFStringEncodingUTF8, nullptr},
                      PointerCase{"ControlTextAskedUtf8", Made::controlText, "12.5", kCFStringEncodingUTF8, nullptr},
                      PointerCase{"ControlTextAskedAscii", Made::controlText, "12.5", kCFStringEncodingASCII,
                                  nullptr}),
    [](const ::testing::TestParamInfo<PointerCase>& info) { return std::string(info.param.name); });

// bufferSize counts the terminating zero, as the size passed to CFStringGetCString does.
struct CopyCase {
    const char* name;
    const char* utf8;
    CFStringEncoding encoding;
    long bufferSize;
    const char* copied;  // null: the copy fails
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

class CStringCopy : public CoreFoundation, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(CStringCopy, NeedsRoomForTheTextAndItsZeroAndAnEncodingThatHoldsIt) {
    const CopyCase& c = GetParam();
    // A string made from a C string and one taken from a control must copy the same way.
    for (Made made : {Made::utf8CString, Made::controlText}) {
        CFStringRef s = make(made, c.utf8);
        ASSERT_NE(s, nullptr);
        // The buffer has one more byte than the size passed, filled with 'x'. Any write past the
        // size changes buffer[bufferSize]. For example, NoRoomForTheZero passes 4 for "12.5",
        // leaving the 'x' at index 4 to catch a zero written there.
        std::vector<char> buffer(size_t(c.bufferSize) + 1, 'x');
        const bool ok = CFStringGetCString(s, buffer.data(), c.bufferSize, c.encoding);
        EXPECT_EQ(ok, c.copied != nullptr);
        // Contents are compared only after a successful copy, because a failed copy need not leave
        // a terminated string.
        if (c.copied && ok) {
            EXPECT_STREQ(buffer.data(), c.copied);
        }
        EXPECT_EQ(buffer[size_t(c.bufferSize)], 'x') << "written past the buffer";
        CFRelease(s);
    }
}

// "Fits" needs 5 bytes: four characters plus the zero. "AsciiCannotHoldIt" fails however large the
// buffer is, because the character has no ASCII form.
INSTANTIATE_TEST_SUITE_P(
    Strings, CStringCopy,
    ::testing::Values(CopyCase{"Fits", "12.5", kCFStringEncodingUTF8, 5, "12.5"},
                      CopyCase{"NoRoomForTheZero", "12.5", kCFStringEncodingUTF8, 4, nullptr},
                      CopyCase{"EmptyInOneByte", "", kCFStringEncodingUTF8, 1, ""},
                      CopyCase{"TwoBytesOfUtf8", kEAcute, kCFStringEncodingUTF8, 3, kEAcute},
                      CopyCase{"TwoBytesOfUtf8InTwo", kEAcute, kCFStringEncodingUTF8, 2, nullptr},
                      CopyCase{"OneByteOfMacRoman", kEAcute, kCFStringEncodingMacRoman, 2, "\x8e"},
                      CopyCase{"AsciiCannotHoldIt", kEAcute, kCFStringEncodingASCII, 16, nullptr}),
    [](const ::testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

TEST_F(CoreFoundation, TheLargestSizeOfALengthHoldsEveryText) {
    // Lengths count UTF-16 units: the face beyond the basic plane is two.
    for (const char* text : {"12.5", kEAcute, "\xe2\x82\xac", "\xf0\x9f\x98\x80", "a\xc3\xa9\xe2\x82\xac"}) {
        CFStringRef s = make(Made::controlText, text);
        // The length counts UTF-16 units, and the bound for that length plus one for the zero must
        // reach each sample's byte count plus its zero. Otherwise a buffer sized this way could
        // not receive the text.
        const long size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1;
        EXPECT_GE(size, long(std::strlen(text)) + 1) << text;
        // The buffer is exactly the computed size, so the copy below also checks that the bound is
        // enough and not merely large.
        std::vector<char> buffer(static_cast<size_t>(size));
        EXPECT_TRUE(CFStringGetCString(s, buffer.data(), size, kCFStringEncodingUTF8)) << text;
        EXPECT_STREQ(buffer.data(), text);
        CFRelease(s);
    }
}

struct NumberCase {
    const char* text;
    double value;  // NaN: not a number
};

class DoubleValue : public CoreFoundation, public ::testing::WithParamInterface<NumberCase> {};

// The number the text begins with after white space, 0 without one; the
// full stop is the decimal point whatever the locale, and only decimal
// digits count.
TEST_P(DoubleValue, IsTheNumberTheTextBeginsWith) {
    const NumberCase& c = GetParam();
    // The test always runs in the C locale, and also in the first of these decimal-comma locales
    // the system has, if any.
    std::vector<std::string> locales{"C"};
    for (const char* decimalComma : {"de_DE.UTF-8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, decimalComma)) {
            locales.push_back(decimalComma);
            break;
        }
    for (const std::string& locale : locales) {
        // The locale is set before the string is read, so CFStringGetDoubleValue runs under it.
        std::setlocale(LC_NUMERIC, locale.c_str());
        CFStringRef s = make(Made::controlText, c.text);
        const double v = CFStringGetDoubleValue(s);
        // NaN never compares equal to itself, so a NaN expectation is checked with isnan.
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(v)) << v << " in " << locale;
        else
            EXPECT_EQ(v, c.value) << "in " << locale;
        CFRelease(s);
    }
    // The numeric locale is put back to C so later tests in the process do not run under a decimal
    // comma.
    std::setlocale(LC_NUMERIC, "C");
}

// Each case is the longest decimal prefix. "12,5" gives 12 even under a decimal-comma locale; "1e"
// and "1e+" give 1 because an exponent needs digits; "0x10" gives 0 because only decimal digits
// count; "1e999" overflows to HUGE_VAL.
INSTANTIATE_TEST_SUITE_P(Texts, DoubleValue,
                         ::testing::Values(NumberCase{"12.5", 12.5}, NumberCase{"1e3", 1000}, NumberCase{"-3", -3},
                                           NumberCase{"  +7", 7}, NumberCase{".5", 0.5}, NumberCase{"5.", 5},
                                           NumberCase{"12,5", 12}, NumberCase{"1e", 1}, NumberCase{"1e+", 1},
                                           NumberCase{"2E-2", 0.02}, NumberCase{"0x10", 0}, NumberCase{"-", 0},
                                           NumberCase{".", 0}, NumberCase{"", 0}, NumberCase{"abc", 0},
                                           NumberCase{"\xc3\xa9", 0}, NumberCase{"12\xc3\xa9", 12},
                                           NumberCase{"1e999", HUGE_VAL}, NumberCase{"-inf", -HUGE_VAL},
                                           NumberCase{"nan", NAN}));

struct FormatCase {
    const char* name;
    const char* format;
    // The field is a std::function so that each case can pass arguments of its own types.
    std::function<CFStringRef(CFStringRef)> make;  // formats with the arguments of the case
    const char* text;  // null: a fault, and no string
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class Format : public CoreFoundation, public ::testing::WithParamInterface<FormatCase> {};

// Core Foundation reads an argument for every conversion: the stand-in
// formats the ones the plug-ins use and takes any other for a fault, so
// that no text with a % can pass for a format.
TEST_P(Format, ReadsAnArgumentForEveryConversion) {
    const FormatCase& c = GetParam();
    CFStringRef format = CFStringCreateWithCString(nullptr, c.format, kCFStringEncodingASCII);
    CFStringRef s = c.make(format);
    // The format is released before the result is checked, so the result must not depend on it.
    CFRelease(format);
    if (!c.text) {
        EXPECT_EQ(s, nullptr);
        // A bad format gives exactly one fault, whose text names CFStringCreateWithFormat. The
        // fault is cleared so TearDown still passes.
        ASSERT_EQ(CarbonStandInFaults(), 1);
        EXPECT_NE(std::string(CarbonStandInFirstFault()).find("CFStringCreateWithFormat"), std::string::npos);
        CarbonStandInClearFaults();
        return;
    }
    ASSERT_NE(s, nullptr);
    char text[64];
    // 64 bytes hold every expected text in the cases below.
    EXPECT_TRUE(CFStringGetCString(s, text, sizeof text, kCFStringEncodingUTF8));
    EXPECT_STREQ(text, c.text);
    CFRelease(s);
}

// The argument itself contains a %, so the Object and Percent cases show that an argument's text
// is copied as it is and not read as a format.
CFStringRef withString(CFStringRef format) {
    CFStringRef arg = CFStringCreateWithCString(nullptr, "50% off", kCFStringEncodingASCII);
    CFStringRef s = CFStringCreateWithFormat(nullptr, nullptr, format, arg);
    CFRelease(arg);
    return s;
}

// "disk 100% full" reads as a conversion with a space flag and fails like any unsupported one. So
// do the width in "%5d", "%x", "%s" and a % with nothing after it.
INSTANTIATE_TEST_SUITE_P(
    Conversions, Format,
    ::testing::Values(
        FormatCase{"Object", "[%@]", withString, "[50% off]"},
        FormatCase{"NullObject", "%@", [](CFStringRef f) { return CFStringCreateWithFormat(nullptr, nullptr, f, nullptr); },
                   "(null)"},
        FormatCase{"Int", "%d.", [](CFStringRef f) { return CFStringCreateWithFormat(nullptr, nullptr, f, -12); }, "-12."},
        FormatCase{"Long", "n=%ld", [](CFStringRef f) { return CFStringCreateWithFormat(nullptr, nullptr, f, 8999L); },
                   "n=8999"},
        FormatCase{"Percent", "100%% %@", withString, "100% 50% off"},
        FormatCase{"NoConversion", "plain", [](CFStringRef f) { return CFStringCreateWithFormat(nullptr, nullptr, f); },
                   "plain"},
        FormatCase{"SpaceFlag", "disk 100% full", withString, nullptr},
        FormatCase{"CString", "%s", withString, nullptr},
        FormatCase{"Width", "%5d", [](CFStringRef f) { return CFStringCreateWithFormat(nullptr, nullptr, f, 1); },
                   nullptr},
        FormatCase{"Hexadecimal", "%x", [](CFStringRef f) { return CFStringCreateWithFormat(nullptr, nullptr, f, 1); },
                   nullptr},
        FormatCase{"ALonePercentAtTheEnd", "50%", [](CFStringRef f) { return CFStringCreateWithFormat(nullptr, nullptr, f); },
                   nullptr}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

// An object that a Get function gives belongs to its giver, and a string
// released once is gone: releasing either is an over-release, which crashes
// the system later.
TEST_F(CoreFoundation, ReleasingWhatTheCallerDoesNotOwnIsAFault) {
    // Registering a bundle under this identifier lets the lookup below return an object instead of
    // null.
    CarbonStandInAddBundle("test-bundle", "/tmp");
    CFStringRef id = CFStringCreateWithCString(nullptr, "test-bundle", kCFStringEncodingASCII);
    // Both objects come from Get functions, so the caller owns neither; the fault text must say
    // so.
    const std::vector<std::pair<const char*, CFTypeRef>> notOwned = {
        {"does not own", CFBundleGetMainBundle()}, {"does not own", CFBundleGetBundleWithIdentifier(id)}};
    for (const auto& o : notOwned) {
        ASSERT_NE(o.second, nullptr);
        CFRelease(o.second);
        ASSERT_EQ(CarbonStandInFaults(), 1);
        EXPECT_NE(std::string(CarbonStandInFirstFault()).find(o.first), std::string::npos) << CarbonStandInFirstFault();
        CarbonStandInClearFaults();
    }
    // The identifier came from a Create function, so its first release is the caller's own and
    // raises no fault. The second release finds it gone.
    CFRelease(id);
    EXPECT_EQ(CarbonStandInFaults(), 0);
    CFRelease(id);
    ASSERT_EQ(CarbonStandInFaults(), 1);
    EXPECT_NE(std::string(CarbonStandInFirstFault()).find("released already"), std::string::npos);
    CarbonStandInClearFaults();
    // The bundle is removed so later tests do not find it.
    CarbonStandInRemoveBundles();
}

struct NullCase {
    const char* name;
    std::function<void()> call;
};

void PrintTo(const NullCase& c, std::ostream* os) { *os << c.name; }

// This fixture does not derive from CoreFoundation, so there is no TearDown check. The test clears
// faults itself, before the call and after.
class NullObject : public ::testing::TestWithParam<NullCase> {};

// Where the system would crash, the stand-in writes a fault down, which
// fails the test that caused it.
TEST_P(NullObject, IsAFault) {
    CarbonStandInClearFaults();
    GetParam().call();
    // The case's name doubles as the text searched for in the fault, so it must be exactly the
    // function's name.
    ASSERT_EQ(CarbonStandInFaults(), 1);
    EXPECT_NE(std::string(CarbonStandInFirstFault()).find(GetParam().name), std::string::npos)
        << CarbonStandInFirstFault();
    CarbonStandInClearFaults();
}

INSTANTIATE_TEST_SUITE_P(
    Functions, NullObject,
    ::testing::Values(
        NullCase{"CFRelease", [] { CFRelease(nullptr); }},
        NullCase{"CFStringCreateWithCString",
                 [] { CFStringCreateWithCString(nullptr, nullptr, kCFStringEncodingASCII); }},
        NullCase{"CFStringCreateWithFormat", [] { CFStringCreateWithFormat(nullptr, nullptr, nullptr, 1); }},
        NullCase{"CFStringGetCStringPtr", [] { CFStringGetCStringPtr(nullptr, kCFStringEncodingUTF8); }},
        NullCase{"CFStringGetCString",
                 [] {
                     // The buffer is valid, so the only bad argument is the null string.
                     char buffer[8];
                     CFStringGetCString(nullptr, buffer, sizeof buffer, kCFStringEncodingUTF8);
                 }},
        NullCase{"CFStringGetLength", [] { CFStringGetLength(nullptr); }},
        NullCase{"CFStringGetDoubleValue", [] { CFStringGetDoubleValue(nullptr); }},
        NullCase{"CFBundleCopyLocalizedString",
                 [] { CFBundleCopyLocalizedString(CFBundleGetMainBundle(), nullptr, nullptr, nullptr); }},
        NullCase{"CFBundleGetBundleWithIdentifier", [] { CFBundleGetBundleWithIdentifier(nullptr); }}),
    [](const ::testing::TestParamInfo<NullCase>& info) { return std::string(info.param.name); });

// And so on a NULL ControlRef.
const ControlRef kNoControl = nullptr;
// Each call passes the null control. Where another argument is a pointer to a local, that pointer
// is valid, so the fault comes from the control.
INSTANTIATE_TEST_SUITE_P(
    Controls, NullObject,
    ::testing::Values(
        NullCase{"GetControl32BitValue", [] { GetControl32BitValue(kNoControl); }},
        NullCase{"SetControl32BitValue", [] { SetControl32BitValue(kNoControl, 1); }},
        NullCase{"GetControl32BitMinimum", [] { GetControl32BitMinimum(kNoControl); }},
        NullCase{"SetControl32BitMinimum", [] { SetControl32BitMinimum(kNoControl, 1); }},
        NullCase{"GetControl32BitMaximum", [] { GetControl32BitMaximum(kNoControl); }},
        NullCase{"SetControl32BitMaximum", [] { SetControl32BitMaximum(kNoControl, 1); }},
        NullCase{"GetControlBounds",
                 [] {
                     // The rectangle is left unset, because the call only writes to it.
                     Rect r;
                     GetControlBounds(kNoControl, &r);
                 }},
        NullCase{"SetControlBounds",
                 [] {
                     const Rect r{0, 0, 1, 1};
                     SetControlBounds(kNoControl, &r);
                 }},
        NullCase{"HideControl", [] { HideControl(kNoControl); }},
        NullCase{"ShowControl", [] { ShowControl(kNoControl); }},
        NullCase{"IsControlVisible", [] { IsControlVisible(kNoControl); }},
        NullCase{"GetControlOwner", [] { GetControlOwner(kNoControl); }},
        NullCase{"GetControlCommandID",
                 [] {
                     // The command is only written by the call, never read.
                     uint32_t command;
                     GetControlCommandID(kNoControl, &command);
                 }},
        NullCase{"HiliteControl", [] { HiliteControl(kNoControl, 0); }},
        NullCase{"SetControlData",
                 [] { SetControlData(kNoControl, 0, kControlEditTextCFStringTag, sizeof(CFStringRef), nullptr); }},
        NullCase{"GetControlData",
                 [] { GetControlData(kNoControl, 0, kControlEditTextCFStringTag, sizeof(CFStringRef), nullptr, nullptr); }},
        NullCase{"SetControlAction", [] { SetControlAction(kNoControl, nullptr); }},
        NullCase{"InstallControlEventHandler",
                 [] { InstallControlEventHandler(kNoControl, nullptr, 0, nullptr, nullptr, nullptr); }}),
    [](const ::testing::TestParamInfo<NullCase>& info) { return std::string(info.param.name); });
}  // namespace

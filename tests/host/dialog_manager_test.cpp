// Dialog Manager helpers of the Mac form on the stand-in's dialogs: case
// tables for centring, parameter text, fetching numbers, radio groups and
// check boxes, the moveable modal loop and its filter, and the outlines.
#include <gtest/gtest.h>

#include <Carbon.h>

#include <optional>
#include <string>
#include <vector>

#include "host/dialog_manager_mac.h"
#include "host/dialog_utils_mac.h"
#include "support/host_fixture.h"

namespace {

// What the fetches answer: 0 in range, 1 out of range, 2 not a number.
constexpr int16 kInRange = 0, kOutOfRange = 1, kNotANumber = 2;
// kDialogID names the template the fixture defines and opens; kAlertID names both the alert and
// its item list, so ShowAlertType, AlertNumber and AlertDouble find the pair under one number.
const int16 kDialogID = 300, kAlertID = 301;
// The resource file number under which SetUp installs the alert, its item list and the two range
// strings, and which it then makes current with UseResFile.
const int16_t kPluginFile = 2;

// Builds a Pascal string: one length byte, then the characters. For example, "^0" becomes the
// bytes 2, '^', '0'. Callers here pass at most 255 characters.
std::string pascal(const std::string& text) { return std::string(1, char(text.size())) + text; }

// Packs each value as a 16-bit big-endian word, the byte order the resource data is read in. For
// example, 300 gives 0x01 then 0x2C.
std::string bigEndian(std::initializer_list<int> words) {
    std::string bytes;
    // The high byte is shifted from the uint16_t form, so a negative value shifts as unsigned. The
    // low byte is the value masked to 8 bits.
    for (int w : words) bytes += {char(uint16_t(w) >> 8), char(w & 0xFF)};
    return bytes;
}

// As the resource file holds them: the alert, 360 x 120 where its template
// puts it, and its item list of one static text, the message ^0.
const std::string kAlert = bigEndian({40, 40, 160, 400, kAlertID, 0});
// Seven words of item header come first. Then one type byte that ORs the disable bit into the
// static-text type. Then the Pascal text ^0, which ParamText fills with the alert's message.
const std::string kAlertItems =
    bigEndian({0, 0, 0, 10, 70, 110, 350}) + char(kStaticTextDialogItem | kItemDisableBit) + pascal("^0");

// Reads a Pascal string back: p[0] gives the length, and the characters start at p + 1.
std::string fromPascal(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// OK, Cancel, an edit box, a check box, three radio buttons, a static text,
// a radio button after it, a pop-up and a user item.
const CarbonDialogItemSpec kItems[] = {
    {kButtonDialogItem, {100, 200, 120, 260}, "OK"},
    {kButtonDialogItem, {100, 120, 120, 180}, "Cancel"},
    {kEditTextDialogItem, {10, 10, 26, 80}, ""},
    {kCheckBoxDialogItem, {30, 10, 46, 120}, "Box"},
    {kRadioButtonDialogItem, {50, 10, 66, 120}, "A"},
    {kRadioButtonDialogItem, {50, 130, 66, 240}, "B"},
    {kRadioButtonDialogItem, {50, 250, 66, 360}, "C"},
    {kStaticTextDialogItem, {70, 10, 86, 120}, "label"},
    {kRadioButtonDialogItem, {70, 130, 86, 240}, "D"},
    {kResourceControlDialogItem, {90, 10, 106, 120}, ""},
    {kUserDialogItem, {5, 5, 95, 370}, ""},
};
// Eleven items. Dialog item numbers start at 1, so OK is 1, Cancel 2, the edit box 3, the check
// box 4, the pop-up 10 and the user item 11.
const int kItemCount = int(sizeof kItems / sizeof kItems[0]);

// Every test gets a new host, this dialog open and in front, a 1024 x 768 main screen, and the
// alert and range strings in the current resource file.
class DialogManager : public HostFixture {
protected:
    void SetUp() override {
        makeHost();
        // The Rect fields are top, left, bottom and right, so the dialog is 130 tall and 380 wide.
        const Rect bounds{100, 100, 230, 480};
        CarbonStandInDefineDialog(kDialogID, &bounds, kItems, kItemCount);
        CarbonStandInSetMainScreen(1024, 768);
        // Clearing the faults here means TearDown's fault check counts only what this test raised.
        CarbonStandInClearFaults();
        // Clearing before installing keeps resources left by an earlier test out of this test's
        // lookups.
        CarbonStandInClearResources();
        CarbonStandInInstallResource(kPluginFile, 0x414c5254 /* 'ALRT' */, kAlertID, kAlert.data(),
                                     long(kAlert.size()));
        CarbonStandInInstallResource(kPluginFile, 0x4449544c /* 'DITL' */, kAlertID, kAlertItems.data(),
                                     long(kAlertItems.size()));
        // These are the messages AlertNumber and AlertDouble show, with ^1 and ^2 replaced by the
        // range's bounds.
        for (auto [id, text] : {std::pair<int16, std::string>{kIntegerRangeStringID, "An integer is required between ^1 and ^2."},
                                {kDecimalRangeStringID, "A decimal number is required between ^1 and ^2."}}) {
            std::string p = pascal(text);
            CarbonStandInInstallResource(kPluginFile, 0x53545220 /* 'STR ' */, id, p.data(), long(p.size()));
        }
        // Makes the plugin file current, so GetNewDialog and the alert calls search it.
        UseResFile(kPluginFile);
        // A null storage pointer and a window pointer of -1: by the Dialog Manager's convention,
        // the new window goes in front of all others.
        dialog_ = GetNewDialog(kDialogID, nullptr, reinterpret_cast<WindowRef>(-1));
        // An ASSERT in SetUp ends the test before its body if the template could not be opened.
        ASSERT_NE(dialog_, nullptr);
    }
    void TearDown() override {
        // The dialog is disposed first, so the live-dialog count that follows can reach 0; any
        // other dialog a test left open makes that check fail.
        DisposeDialog(dialog_);
        EXPECT_EQ(CarbonStandInLiveDialogs(), 0);
        // When the count is not zero, the first fault's text is streamed into the failure message.
        EXPECT_EQ(CarbonStandInFaults(), 0) << CarbonStandInFirstFault();
        CarbonStandInClearResources();
        HostFixture::TearDown();
    }
    // The temporary Pascal string lives until the end of the full expression, so StuffText reads
    // valid bytes.
    void setText(int16 item, const std::string& text) { StuffText(dialog_, item, reinterpret_cast<const unsigned char*>(pascal(text).c_str())); }
    // Reads an item's text through FetchText into a Str255 and returns it as a std::string.
    std::string text(int16 item) {
        Str255 t;
        FetchText(dialog_, item, t);
        return fromPascal(t);
    }
    // Opened in SetUp and disposed in TearDown. Every test on this fixture works on this one
    // dialog.
    DialogRef dialog_ = nullptr;
};

// A screen size, the template rectangle given, and the rectangle expected after CenterDialog.
struct CenterCase {
    int screenWidth, screenHeight;
    Rect in;
    Rect out;
};

class CenterDialogCases : public ::testing::TestWithParam<CenterCase> {};

// The main screen is set globally, with no fixture. The last line puts back the 1024 x 768 that
// the other tests assume; an EXPECT failure does not skip it.
TEST_P(CenterDialogCases, CentresAcrossAndAThirdDownNeverUnderTheMenuBar) {
    const CenterCase& c = GetParam();
    CarbonStandInSetMainScreen(c.screenWidth, c.screenHeight);
    // A zeroed template: CenterDialog reads and writes only boundsRect here.
    DialogTemplate t{};
    t.boundsRect = c.in;
    CenterDialog(&t);
    EXPECT_EQ(t.boundsRect.top, c.out.top);
    EXPECT_EQ(t.boundsRect.left, c.out.left);
    EXPECT_EQ(t.boundsRect.bottom, c.out.bottom);
    EXPECT_EQ(t.boundsRect.right, c.out.right);
    CarbonStandInSetMainScreen(1024, 768);
}

// Worked: 200 tall on 768 gives a top of 20 + 548 / 3 = 202 and a left of (1024 - 300) / 2 = 362.
// A 1000-tall box on 480 would reach 20 - 540 / 3 = -160, but it is held at 20. Its left, (640 -
// 800) / 2 = -80, may still go negative.
INSTANTIATE_TEST_SUITE_P(
    Screens, CenterDialogCases,
    ::testing::Values(CenterCase{1024, 768, {0, 0, 200, 300}, {20 + (768 - 200 - 20) / 3, 362, 20 + (768 - 200 - 20) / 3 + 200, 662}},
                      CenterCase{640, 480, {50, 60, 510, 260}, {20, 220, 480, 420}},      // taller than the screen
                      CenterCase{640, 480, {0, 0, 1000, 800}, {20, -80, 1020, 720}}));  // larger both ways

struct AlertPlaceCase {
    int screenWidth, screenHeight;
    Rect shownAt;
};

// Joins the dialog fixture with a parameter, so each screen size runs with the alert resources
// installed.
class AlertPlaces : public DialogManager, public ::testing::WithParamInterface<AlertPlaceCase> {};

// The 360 x 120 alert centred across the main screen, a third of the way
// down below the menu bar, each time it is shown.
TEST_P(AlertPlaces, ShowAlertTypeCentresItsAlertOnTheMainScreen) {
    const AlertPlaceCase& c = GetParam();
    CarbonStandInSetMainScreen(c.screenWidth, c.screenHeight);
    // The hex escape and the digits are split into adjacent literals, so \x01 cannot swallow the
    // 1. This gives length-prefixed strings of 1 and 2 characters.
    const unsigned char low[] = "\x01" "1", high[] = "\x02" "10";
    for (int16 type : {kStopAlertType, kCautionAlertType}) {
        // Both alert types show the same template and must land in the same place. The call
        // returns 1.
        EXPECT_EQ(ShowAlertType(dialog_, kAlertID, kIntegerRangeStringID, low, high, type), 1);
        Rect shown;
        CarbonStandInLastAlertBounds(&shown);
        EXPECT_EQ(shown.top, c.shownAt.top);
        EXPECT_EQ(shown.left, c.shownAt.left);
        EXPECT_EQ(shown.bottom, c.shownAt.bottom);
        EXPECT_EQ(shown.right, c.shownAt.right);
    }
    // One alert text per call. The first is the integer range string with ^1 and ^2 replaced by 1
    // and 10.
    ASSERT_EQ(alerts().size(), 2u);
    EXPECT_EQ(alerts()[0], "An integer is required between 1 and 10.");
    host().clearAlerts();
    // Restores the main screen size the fixture set, for the tests that follow.
    CarbonStandInSetMainScreen(1024, 768);
}

// Across: (screen width - 360) / 2; down: 20 + (screen height - 120 - 20) / 3.
INSTANTIATE_TEST_SUITE_P(Screens, AlertPlaces,
                         ::testing::Values(AlertPlaceCase{1024, 768, {20 + 628 / 3, 332, 20 + 628 / 3 + 120, 692}},
                                           AlertPlaceCase{640, 480, {20 + 340 / 3, 140, 20 + 340 / 3 + 120, 500}},
                                           AlertPlaceCase{2560, 1600,
                                                          {20 + 1460 / 3, 1100, 20 + 1460 / 3 + 120, 1460}}));

// The test's name, the template text, the values for ^0, ^1 and ^2 in order, and the text expected
// after replacement.
struct ParamTextCase {
    const char* name;
    std::string text;
    std::vector<std::optional<std::string>> params;  // none: a null string
    std::string expected;
};

class ParamTextCases : public ::testing::TestWithParam<ParamTextCase> {};

TEST_P(ParamTextCases, ReplacesInOnePass) {
    const ParamTextCase& c = GetParam();
    Str255 text;
    std::string p = pascal(c.text);
    // Copies the length byte and the characters into the Str255. The bytes after them are left as
    // they were.
    std::copy(p.begin(), p.end(), text);
    std::vector<std::string> params;
    std::vector<const unsigned char*> ptrs;
    // A nullopt still takes a slot, as an empty string, so that indexes match c.params; its
    // pointer below is null.
    for (const auto& s : c.params) params.push_back(s ? pascal(*s) : std::string());
    // Always three pointers, for ^0 to ^2. Slots past the case's list are null, just as nullopt
    // slots are.
    for (size_t i = 0; i < 3; ++i)
        ptrs.push_back(i < c.params.size() && c.params[i] ? reinterpret_cast<const unsigned char*>(params[i].c_str())
                                                         : nullptr);
    PIParamText(text, ptrs[0], ptrs[1], ptrs[2]);
    EXPECT_EQ(fromPascal(text), c.expected);
}

// 255 'x's, the most a Pascal string holds, so the first replacement alone fills the result.
const std::string k255(255, 'x');

// The cases trace one pass: a ^2 that arrives inside a replacement is not scanned again. In "^1^1"
// with 200 'y's, the second copy is cut after 55 characters, giving 255. Only ^0 to ^2 count, so
// "^3" is copied as it stands.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParamTextCases,
    ::testing::Values(ParamTextCase{"plain", "between ^1 and ^2.", {"", "1", "10"}, "between 1 and 10."},
                      ParamTextCase{"marker in a replacement stays", "^1 and ^2", {"", "^2", "two"}, "^2 and two"},
                      ParamTextCase{"null strings are empty", "[^0|^1|^2]", {std::nullopt, std::nullopt, std::nullopt}, "[||]"},
                      ParamTextCase{"255 characters cut the rest", "^1 and more", {"", k255, ""}, k255},
                      ParamTextCase{"every marker up to the cut", "^1^1", {"", std::string(200, 'y'), ""},
                                    std::string(255, 'y')},
                      ParamTextCase{"a caret at the end", "cost ^", {}, "cost ^"},
                      ParamTextCase{"^3 is no marker", "^3^0", {"zero"}, "^3zero"}),
    [](const ::testing::TestParamInfo<ParamTextCase>& info) {
        // gtest accepts only letters, digits and underscores in parameter names, so every other
        // character becomes '_'. For example, "a caret at the end" becomes "a_caret_at_the_end".
        std::string n = info.param.name;
        for (char& ch : n)
            if (!isalnum(uint8_t(ch))) ch = '_';
        return n;
    });

// The item's text, the range, the code expected from FetchNumber, and the value it should write.
struct FetchCase {
    const char* text;
    int32 min, max;
    int16 result;
    int32 value;
};

class FetchNumberCases : public DialogManager, public ::testing::WithParamInterface<FetchCase> {};

TEST_P(FetchNumberCases, AnswersInRangeOutOfRangeOrNotANumber) {
    const FetchCase& c = GetParam();
    // Item 3 is the edit box.
    setText(3, c.text);
    // Starting at -1 shows that the fetch writes the value on every path: 0 when the text is not a
    // number.
    int32 value = -1;
    EXPECT_EQ(FetchNumber(dialog_, 3, c.min, c.max, &value), c.result);
    EXPECT_EQ(value, c.value);
}

// An out-of-range text such as "12" still yields its number. "abc" and an empty text both answer
// not-a-number with a value of 0.
INSTANTIATE_TEST_SUITE_P(Texts, FetchNumberCases,
                         ::testing::Values(FetchCase{"5", 1, 10, kInRange, 5}, FetchCase{"12", 1, 10, kOutOfRange, 12},
                                           FetchCase{"abc", 1, 10, kNotANumber, 0},
                                           FetchCase{"-3", -5, 0, kInRange, -3},
                                           FetchCase{"", 1, 10, kNotANumber, 0}));

TEST_F(DialogManager, FetchDoubleAndStuffDoubleRoundTrip) {
    // Three places are asked for, yet the text reads "2.5": the trailing zeros of 2.500 are not
    // kept.
    StuffDouble(dialog_, 3, 2.5, 3);
    EXPECT_EQ(text(3), "2.5");
    double value = 0;
    // 2.5 is above the maximum of 2.0, so the fetch reports out of range and still writes the
    // parsed value.
    EXPECT_EQ(FetchDouble(dialog_, 3, 0.0, 2.0, &value), kOutOfRange);
    EXPECT_EQ(value, 2.5);
    setText(3, "x1");
    // "x1" does not parse, and the fetch resets the value to 0.
    EXPECT_EQ(FetchDouble(dialog_, 3, 0.0, 2.0, &value), kNotANumber);
    EXPECT_EQ(value, 0.0);
}

TEST_F(DialogManager, RangeAlertsShowTheirTextRestoreTheValueAndSelectIt) {
    int32 number = 12;
    // Text that differs from the number, so the restore below is visible.
    setText(3, "12x");
    // The number held in the variable, 12, is written back as the item's text in place of "12x".
    AlertNumber(dialog_, 3, 1, 10, &number, kAlertID);
    EXPECT_EQ(text(3), "12");
    double decimal = 3.25;
    // The value comes back with two places as "3.25". The message, however, shows the bounds as
    // 0.5 and 2.0.
    AlertDouble(dialog_, 3, 0.5, 2.0, &decimal, 2, kAlertID);
    EXPECT_EQ(text(3), "3.25");
    ASSERT_EQ(host().alerts().size(), 2u);
    EXPECT_EQ(host().alerts()[0], "An integer is required between 1 and 10.");
    EXPECT_EQ(host().alerts()[1], "A decimal number is required between 0.5 and 2.0.");
    int16_t item, start, end;
    // After the alerts, the edit box is the current item, and 0 to 32767 selects its whole text.
    CarbonStandInDialogSelection(dialog_, &item, &start, &end);
    EXPECT_EQ(item, 3);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 32767);
    // Clears the two recorded alert texts at the end of the test.
    host().clearAlerts();
}

struct ClickCase {
    int16 item;
    // Field comment: Each vector has 7 entries, indexed by item number - 4.
    std::vector<int32> before, after;  // items 4 to 9 and the pop-up, 10
};

// Each case sets the values of items 4 to 10, clicks one item, and compares all seven values
// after.
class ChecksAndRadios : public DialogManager, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(ChecksAndRadios, ClickChangesOnlyItsBoxOrItsGroup) {
    const ClickCase& c = GetParam();
    for (int16 i = 4; i <= 10; ++i) {
        ControlRef control;
        GetDialogItemAsControl(dialog_, i, &control);
        // The maximum is raised to 10 before the value is set, so the pop-up's 3 is not clipped to
        // the control's range.
        SetControl32BitMaximum(control, 10);
        SetControl32BitValue(control, c.before[size_t(i - 4)]);
    }
    // The click handler should change only the clicked box, or the radio group the clicked button
    // belongs to.
    ProcessChecksAndRadios(dialog_, c.item);
    for (int16 i = 4; i <= 10; ++i) {
        ControlRef control;
        GetDialogItemAsControl(dialog_, i, &control);
        EXPECT_EQ(GetControl32BitValue(control), c.after[size_t(i - 4)]) << "item " << i;
    }
}

// The radio buttons 5 to 7 form one group, closed by the static text at 8, so clicking 6 clears 5
// and leaves 9 alone. Item 9 stands alone. A click on the static text, on item 0 or on 12 changes
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Clicks, ChecksAndRadios,
    ::testing::Values(ClickCase{4, {0, 1, 0, 0, 0, 1, 3}, {1, 1, 0, 0, 0, 1, 3}},  // the box turns over
                      ClickCase{6, {1, 1, 0, 0, 0, 1, 3}, {1, 0, 1, 0, 0, 1, 3}},  // its group is 5..7 only
                      ClickCase{9, {0, 1, 0, 0, 0, 0, 3}, {0, 1, 0, 0, 0, 1, 3}},  // a group of one after a text
                      ClickCase{8, {0, 1, 0, 0, 0, 0, 3}, {0, 1, 0, 0, 0, 0, 3}},  // a static text: nothing
                      ClickCase{0, {0, 1, 0, 0, 0, 0, 3}, {0, 1, 0, 0, 0, 0, 3}},  // no item 0
                      ClickCase{12, {0, 1, 0, 0, 0, 0, 3}, {0, 1, 0, 0, 0, 0, 3}}));  // past the last

// The filter a caller passes, recording that it ran and what refCon it saw.
std::vector<long> seenRefCons;
// When set, the filter's 'n' key runs a second loop on this dialog from inside the first.
DialogRef innerDialog = nullptr;
Boolean callerFilter(DialogRef dialog, EventRecord* event, int16* item) {
    // Records the refCon on every call, so the test can tell whether a loop ever left a different
    // value in place.
    seenRefCons.push_back(GetMoveableWRefCon(dialog));
    if (event->what == keyDown && char(event->message) == 'n' && innerDialog) {
        // A nested loop on the same dialog (it reads the return queued next)
        // keeps the caller's value too.
        int16 inner = 0;
        // The nested loop has no filter, so it takes the queued return as OK and ends. Its item is
        // not checked.
        MoveableModalDialog(innerDialog, nullptr, &inner);
        // A second record, made after the inner loop has returned, shows the caller's value was
        // put back.
        seenRefCons.push_back(GetMoveableWRefCon(dialog));
    }
    if (event->what == keyDown && char(event->message) == 'x') {
        *item = 9;
        return true;
    }
    // False passes the event on to the loop's own handling.
    return false;
}

TEST_F(DialogManager, MoveableModalDialogKeepsTheCallersRefConAndSkipsANullFilter) {
    WindowRef window = GetDialogWindow(dialog_);
    // The caller's own refCon. The loop must keep it intact and hand it back through
    // GetMoveableWRefCon.
    SetWRefCon(window, 4242);
    // The vector and the pointer are globals, so they are reset before use.
    seenRefCons.clear();
    innerDialog = dialog_;
    // 'n' starts the inner loop, which takes the '\r'. Then 'x' ends the outer loop with item 9.
    const EventRecord events[] = {
        {keyDown, 'n', 0, {0, 0}, 0}, {keyDown, '\r', 0, {0, 0}, 0}, {keyDown, 'x', 0, {0, 0}, 0}};
    CarbonStandInQueueDialogEvents(events, 3);
    int16 item = 0;
    MoveableModalDialog(dialog_, callerFilter, &item);
    innerDialog = nullptr;
    EXPECT_EQ(item, 9);
    // Three records: 'n', after the inner loop, then 'x'. The inner loop has no filter, so it adds
    // none.
    EXPECT_EQ(seenRefCons, (std::vector<long>{4242, 4242, 4242}));
    EXPECT_EQ(GetWRefCon(window), 4242);
    // No caller filter: the standard one answers escape with Cancel.
    const EventRecord escape{keyDown, 27, 0, {0, 0}, 0};
    // With a null filter, the standard handling maps escape to Cancel, item 2.
    CarbonStandInQueueDialogEvents(&escape, 1);
    MoveableModalDialog(dialog_, nullptr, &item);
    EXPECT_EQ(item, 2);
    EXPECT_EQ(GetMoveableWRefCon(dialog_), 4242);
}

TEST_F(DialogManager, TitleBarDragMovesTheWindowWithinTheGreyRegion) {
    WindowRef window = GetDialogWindow(dialog_);
    // A drag of -500 both ways would carry the window off the screen, so the result shows where
    // the drag is stopped.
    CarbonStandInSetDragDistance(-500, -500);
    // A press on the title bar, then OK by its button.
    const EventRecord events[] = {{mouseDown, 0, 0, {90, 150}, 0}, {mouseDown, 0, 0, {0, 0}, 0}};
    // Only the first event is queued, a press at v 90, above the content top of 100, so on the
    // title bar. Item 1 below shows how the loop ended after it.
    CarbonStandInQueueDialogEvents(events, 1);
    int16 item = 0;
    MoveableModalDialog(dialog_, nullptr, &item);
    Rect r;
    GetWindowBounds(window, kWindowContentRgn, &r);
    // The content is stopped at left 0, and at a top of 20 + 22 rather than higher.
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 20 + 22);
    EXPECT_EQ(item, 1);  // nothing more: the user pressed return
    // Restores a zero drag for the tests that follow.
    CarbonStandInSetDragDistance(0, 0);
}

TEST_F(DialogManager, OutlinesDrawWithTheirPenAndRestoreIt) {
    // Both setters name item 11, the user item. Judging by the recording below, the first draw
    // gives the OK outline and the second gives only the group lines.
    SetOutlineOK(dialog_, 11);
    SetPortWindowPort(GetDialogWindow(dialog_));
    // A 2 x 2 pen before drawing. The check after shows each outline put the caller's pen back.
    PenSize(2, 2);
    DrawDialog(dialog_);
    SetOutlineGroup(dialog_, 11);
    DrawDialog(dialog_);
    PenState pen;
    GetPenState(&pen);
    EXPECT_EQ(pen.pnSize.h, 2);
    WindowRef window = GetDialogWindow(dialog_);
    std::vector<std::string> drawn;
    for (int i = 0; i < CarbonStandInDrawingCount(window); ++i) drawn.push_back(CarbonStandInDrawingAt(window, i));
    // The OK button's rect, 100 200 120 260, is outset by 4 with a 3 x 3 pen. The group lines run
    // along the user item 5 5 95 370, with the right and bottom moved in by 1 (369, 94) and a 1 x
    // 1 pen.
    EXPECT_EQ(drawn, (std::vector<std::string>{"roundrect 96 196 124 264 oval 16 16 pen 3 3", "line 5 5 369 5 pen 1 1",
                                               "line 369 5 369 94 pen 1 1", "line 369 94 5 94 pen 1 1",
                                               "line 5 94 5 5 pen 1 1"}));
}

TEST_F(DialogManager, ItemsShowHideDimFlashAndPopUpsRaiseTheirMaximum) {
    ShowHideItem(dialog_, 4, false);
    ControlRef box, popup, ok;
    GetDialogItemAsControl(dialog_, 4, &box);
    GetDialogItemAsControl(dialog_, 10, &popup);
    GetDialogItemAsControl(dialog_, 1, &ok);
    EXPECT_FALSE(IsControlVisible(box));
    ShowHideItem(dialog_, 4, true);
    EXPECT_TRUE(IsControlVisible(box));
    // Disabling shows as hilite 255, and enabling as 0. Index 3 is the window's fourth control,
    // the check box, item 4.
    EnableDisableControl(dialog_, 4, false);
    CarbonControlInfo info;
    CarbonStandInControlAt(GetDialogWindow(dialog_), 3, &info);
    EXPECT_EQ(info.hilite, 255);
    EnableDisableControl(dialog_, 4, true);
    CarbonStandInControlAt(GetDialogWindow(dialog_), 3, &info);
    EXPECT_EQ(info.hilite, 0);
    // A value of 7 is kept, and the pop-up's maximum is raised to 7 to hold it.
    SetPopUpMenuValue(dialog_, 10, 7);
    EXPECT_EQ(GetPopUpMenuValue(dialog_, 10), 7);
    EXPECT_EQ(GetControl32BitMaximum(popup), 7);
    const uint32_t before = TickCount();
    // The flash takes 5 ticks and leaves the button's value at 0.
    FlashDialogButton(dialog_, 1);
    EXPECT_EQ(TickCount() - before, 5u);
    EXPECT_EQ(GetControl32BitValue(ok), 0);
    SetCheckBoxState(dialog_, 4, true);
    // Set on, then toggled, reads off.
    ToggleCheckBoxState(dialog_, 4);
    EXPECT_FALSE(GetCheckBoxState(dialog_, 4));
    // The group state is the number of the chosen item, 7, not its place in the group.
    SetRadioGroupState(dialog_, 5, 7, 7);
    EXPECT_EQ(GetRadioGroupState(dialog_, 5, 7), 7);
    // Negative numbers keep their sign in the text.
    StuffNumber(dialog_, 3, -17);
    EXPECT_EQ(text(3), "-17");
}

TEST_F(DialogManager, ShowAboutRunsCentredAndDisposesTheDialog) {
    // ShowAbout must close what it opens: the live window count ends where it began, and an
    // unknown ID opens nothing.
    const long before = CarbonStandInLiveWindows();
    ShowAbout(kDialogID);
    EXPECT_EQ(CarbonStandInLiveWindows(), before);
    ShowAbout(999);  // no such dialog: nothing
    EXPECT_EQ(CarbonStandInLiveWindows(), before);
}
}  // namespace

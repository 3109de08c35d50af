// The Carbon stand-in's windows, controls, events and modal loop.
#include <Carbon.h>

#include "PITypes.h"
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {
// Signature of every control in the test nib; GetControlByID matches it together with the numeric
// id, so a lookup under another signature finds none of them.
const OSType kSig = 0x5176747a;  // 'Qvtz'
// Shared by all the handlers below and emptied in SetUp; tests compare the whole sequence, so an
// extra line or a line out of order fails them.
std::vector<std::string> eventLog;

// Owns one CFString made from ASCII text and releases it when the scope ends, so the bundle, nib
// and window names need no manual release.
struct CF {
    CFStringRef s;
    explicit CF(const char* t) : s(CFStringCreateWithCString(nullptr, t, kCFStringEncodingASCII)) {}
    ~CF() { CFRelease(s); }
};

// GetControlData hands back a CFString, which this function releases after copying it as UTF-8
// into a 64-byte buffer; text of 64 bytes or more makes CFStringGetCString fail and the EXPECT
// report it.
std::string controlText(ControlRef c) {
    CFStringRef s = nullptr;
    EXPECT_EQ(GetControlData(c, 0, kControlEditTextCFStringTag, sizeof s, &s, nullptr), 0);
    char t[64];
    EXPECT_TRUE(CFStringGetCString(s, t, sizeof t, kCFStringEncodingUTF8));
    CFRelease(s);
    return t;
}

class CarbonWindows : public ::testing::Test {
protected:
    // Writes a one-file nib into a folder named by the process id, so test processes running at
    // the same time do not share it. A window line gives name, left, top, width, height and title;
    // a control line gives signature, id, kind, then left, top, right and bottom in content
    // coordinates, then further words such as the edit box's starting text 0.5.
    void SetUp() override {
        folder_ = "/tmp/carbon_nib_" + std::to_string(getpid());
        mkdir(folder_.c_str(), 0700);
        std::ofstream(folder_ + "/Test.nib.txt") << "# a test nib\n"
                                                    "window main 100 200 300 200 Test window\n"
                                                    "control Qvtz 900 pane 10 10 110 90 -\n"
                                                    "control Qvtz 5 slider 10 100 200 116 -\n"
                                                    "control Qvtz 6 edit 210 100 260 116 - 0.5\n"
                                                    "control Qvtz 7 checkbox 10 130 100 146 Chk Check\n"
                                                    "control Qvtz 8 button 200 160 280 180 ok OK\n"
                                                    "control Qvtz 9 button 110 160 190 180 not! Cancel\n"
                                                    "window other 0 0 10 10\n";
        // Registers the folder under the identifier that open() later finds with
        // CFBundleGetBundleWithIdentifier.
        CarbonStandInAddBundle("test-bundle", folder_.c_str());
        CarbonStandInSetMainScreen(1024, 768);
        // Faults left over from an earlier test would otherwise fail this test's TearDown check.
        CarbonStandInClearFaults();
        eventLog.clear();
    }
    // Checks that the test left no window alive and raised no fault, so each test must dispose of
    // every window it still holds and clear any fault it caused on purpose.
    void TearDown() override {
        std::remove((folder_ + "/Test.nib.txt").c_str());
        rmdir(folder_.c_str());
        CarbonStandInClearScript();
        CarbonStandInRemoveBundles();
        EXPECT_EQ(CarbonStandInLiveWindows(), 0);
        EXPECT_EQ(CarbonStandInFaults(), 0) << CarbonStandInFirstFault();
    }
    // Opens a window of the test nib and drops the nib reference at once; the window stays usable
    // afterwards. Failures are EXPECTs, so a failed open yields nullptr and the test goes on.
    WindowRef open(const char* name = "main") {
        CF id("test-bundle"), nib("Test"), win(name);
        IBNibRef ref = nullptr;
        EXPECT_EQ(CreateNibReferenceWithCFBundle(CFBundleGetBundleWithIdentifier(id.s), nib.s, &ref), 0);
        WindowRef w = nullptr;
        EXPECT_EQ(CreateWindowFromNib(ref, win.s, &w), 0);
        DisposeNibReference(ref);
        return w;
    }
    // Finds a control of w by kSig and id; a failed lookup is reported and leaves nullptr.
    ControlRef control(WindowRef w, int32_t id) {
        ControlID cid{kSig, id};
        ControlRef c = nullptr;
        EXPECT_EQ(GetControlByID(w, &cid, &c), 0);
        return c;
    }
    std::string folder_;
};

TEST_F(CarbonWindows, NibGivesWindowBoundsAndControlsAndAMissingIdFails) {
    WindowRef w = open();
    Rect r;
    // The nib line for main places the content at left 100 and top 200, 300 wide and 200 high.
    ASSERT_EQ(GetWindowBounds(w, kWindowContentRgn, &r), 0);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 200);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_EQ(r.bottom - r.top, 200);
    EXPECT_STREQ(CarbonStandInWindowTitle(w), "Test window");
    ControlRef edit = control(w, 6);
    EXPECT_EQ(controlText(edit), "0.5");
    ControlID missing{kSig, 4};
    // Preset to a non-null value so that the test sees a failed lookup clear the result.
    ControlRef c = reinterpret_cast<ControlRef>(1);
    EXPECT_EQ(GetControlByID(w, &missing, &c), errUnknownControl);
    EXPECT_EQ(c, nullptr);
    ControlRef slider = control(w, 5);
    // Once the maximum is 50, a value of 80 is clamped and reads back as 50.
    SetControl32BitMaximum(slider, 50);
    SetControl32BitValue(slider, 80);
    EXPECT_EQ(GetControl32BitValue(slider), 50);
    DisposeWindow(w);
}

TEST_F(CarbonWindows, MissingBundleNibAndWindowFail) {
    CF none("no-such-bundle"), nib("Test"), gone("Gone"), win("nowhere");
    EXPECT_EQ(CFBundleGetBundleWithIdentifier(none.s), nullptr);
    CF id("test-bundle");
    CFBundleRef bundle = CFBundleGetBundleWithIdentifier(id.s);
    IBNibRef ref = nullptr;
    // A nib the bundle does not have fails and leaves the reference null.
    EXPECT_NE(CreateNibReferenceWithCFBundle(bundle, gone.s, &ref), 0);
    EXPECT_EQ(ref, nullptr);
    ASSERT_EQ(CreateNibReferenceWithCFBundle(bundle, nib.s, &ref), 0);
    WindowRef w = nullptr;
    EXPECT_NE(CreateWindowFromNib(ref, win.s, &w), 0);
    // Makes window creation fail, so even main, which the nib does have, is refused and w stays
    // null.
    CarbonStandInFailWindows(1);
    CF main("main");
    EXPECT_NE(CreateWindowFromNib(ref, main.s, &w), 0);
    EXPECT_EQ(w, nullptr);
    DisposeNibReference(ref);
}

// On 'clos' each logs its name: "passes" answers eventNotHandledErr, "asks"
// calls the next handler and answers what it got, "takes" answers noErr.
// The Cancel that ends a loop the close did not end passes them by.
bool isClose(EventRef event) {
    // Zeroed first, so if the command cannot be read, no leftover bytes can compare equal to
    // kHICommandClose.
    HICommand command{};
    GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
    return command.commandID == kHICommandClose;
}
OSStatus passes(EventHandlerCallRef, EventRef event, void* name) {
    if (isClose(event)) eventLog.push_back(static_cast<const char*>(name));
    return eventNotHandledErr;
}
OSStatus asks(EventHandlerCallRef call, EventRef event, void* name) {
    if (!isClose(event)) return eventNotHandledErr;
    eventLog.push_back(static_cast<const char*>(name));
    // The "got" line is logged only after every earlier handler and the standard handling have
    // run, so it follows their names in eventLog.
    const OSStatus r = CallNextEventHandler(call, event);
    eventLog.push_back(std::string(static_cast<const char*>(name)) + " got " + std::to_string(r));
    return r;
}
OSStatus takes(EventHandlerCallRef, EventRef event, void* name) {
    if (!isClose(event)) return eventNotHandledErr;
    eventLog.push_back(static_cast<const char*>(name));
    return noErr;
}

// Narrows no window below 250 points wide and logs each completed change; the two event kinds
// share the one handler.
OSStatus clampingHandler(EventHandlerCallRef, EventRef event, void*) {
    Rect r;
    GetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, nullptr, sizeof r, nullptr, &r);
    uint32_t attributes = 0;
    GetEventParameter(event, kEventParamAttributes, typeUInt32, nullptr, sizeof attributes, nullptr, &attributes);
    // Writing the widened bounds back and answering noErr makes them the bounds used: a proposed
    // content 100 wide gets right = left + 250, which the later changed event logs as "changed
    // 250x150 size".
    if (GetEventKind(event) == kEventWindowBoundsChanging) {
        if (r.right - r.left < 250) r.right = int16_t(r.left + 250);
        SetEventParameter(event, kEventParamCurrentBounds, typeQDRectangle, sizeof r, &r);
        return noErr;
    }
    // " size" is added only when the attributes flag a size change, not for a move alone.
    eventLog.push_back("changed " + std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) +
                       ((attributes & kWindowBoundsChangeSizeChanged) ? " size" : ""));
    return noErr;
}

// Logs the kind, the global location and each optional parameter only when GetEventParameter finds
// it; answering eventNotHandledErr lets standard handling, such as a click toggling the check box,
// still run.
OSStatus mouseHandler(EventHandlerCallRef, EventRef event, void*) {
    Point p{0, 0};
    GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof p, nullptr, &p);
    std::string line = "mouse " + std::to_string(GetEventKind(event)) + " at " + std::to_string(p.h) + "," +
                       std::to_string(p.v);
    int32_t delta = 0;
    if (GetEventParameter(event, kEventParamMouseWheelDelta, typeSInt32, nullptr, sizeof delta, nullptr, &delta) == 0)
        line += " delta " + std::to_string(delta);
    // The starting value is never printed; an axis read back that is neither X nor Y shows as
    // "axis?".
    EventMouseWheelAxis axis = 9;
    if (GetEventParameter(event, kEventParamMouseWheelAxis, typeMouseWheelAxis, nullptr, sizeof axis, nullptr,
                          &axis) == 0)
        line += axis == kEventMouseWheelAxisX ? " sideways" : axis == kEventMouseWheelAxisY ? " vertical" : " axis?";
    uint32_t clicks = 0;
    if (GetEventParameter(event, kEventParamClickCount, typeUInt32, nullptr, sizeof clicks, nullptr, &clicks) == 0)
        line += " clicks " + std::to_string(clicks);
    eventLog.push_back(line);
    return eventNotHandledErr;
}

// Calls the next handler first so that the edit box's own text handling has run; std::to_string of
// a char prints its code, so a key event logs "107 <status>" and a text-field event "112
// <status>".
OSStatus textHandler(EventHandlerCallRef call, EventRef event, void*) {
    OSStatus r = CallNextEventHandler(call, event);
    eventLog.push_back(std::to_string(GetEventClass(event) == kEventClassTextField ? 'p' : 'k') + std::string(" ") +
                       std::to_string(r));
    return r;
}

OSStatus commandHandler(EventHandlerCallRef, EventRef event, void* userData) {
    HICommand command;
    GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command);
    eventLog.push_back("command " + std::to_string(command.commandID));
    // Only OK ends the modal loop, through the window passed as user data; every command is logged
    // and passed on.
    if (command.commandID == kHICommandOK) QuitAppModalLoopForWindow(static_cast<WindowRef>(userData));
    return eventNotHandledErr;
}

// Runs while the slider is tracked and logs its value then and the part code.
void sliderAction(ControlRef c, ControlPartCode part) {
    eventLog.push_back("slider " + std::to_string(GetControl32BitValue(c)) + " part " + std::to_string(part));
}
}  // namespace

struct ChainCase {
    const char* name;
    std::vector<EventHandlerProcPtr> installed;  // in install order, named a, b, c, ...
    // The whole eventLog expected after the close.
    std::vector<std::string> log;
    bool closed;  // the standard handler ran and disposed of the window on 'clos'
};

// Lets gtest name a case by its name field rather than its bytes.
void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class HandlerChains : public CarbonWindows, public ::testing::WithParamInterface<ChainCase> {};

// As Carbon runs a target's handlers: the one installed last first, each
// handing on to the one installed before it, and the standard handler last.
TEST_P(HandlerChains, RunTheLastInstalledFirstAndPassOnToTheEarlierOnes) {
    const ChainCase& c = GetParam();
    WindowRef w = open();
    const EventTypeSpec commands[] = {{kEventClassCommand, kEventCommandProcess}};
    static const char* const names[] = {"a", "b", "c", "d"};
    // Names become user data; the const_cast is needed because that parameter is void*, and the
    // handlers only read it.
    for (size_t i = 0; i < c.installed.size(); ++i)
        InstallWindowEventHandler(w, c.installed[i], 1, commands, const_cast<char*>(names[i]), nullptr);
    CarbonScriptEvent script[] = {{kScriptCommand, kHICommandClose, 0, 0, 0, 0, nullptr}};
    CarbonStandInQueueScript(script, 1);
    RunAppModalLoopForWindow(w);
    EXPECT_EQ(eventLog, c.log);
    EXPECT_EQ(CarbonStandInLiveWindows(), c.closed ? 0 : 1);
    EXPECT_EQ(CarbonStandInFaults(), 0);
    // A window the standard handling did not dispose of is disposed here, so TearDown finds none
    // live.
    if (!c.closed) DisposeWindow(w);
}

// In NextStopsWhereOneTakesIt, c asks, logs c and calls on; b passes and logs b; a takes, logs a
// and answers noErr; c then logs "c got 0", and the standard handling never runs, so the window
// stays live.
INSTANTIATE_TEST_SUITE_P(
    Chains, HandlerChains,
    ::testing::Values(ChainCase{"AllPass", {passes, passes, passes}, {"c", "b", "a"}, true},
                      ChainCase{"TheLastTakesIt", {passes, passes, takes}, {"c"}, false},
                      ChainCase{"AMiddleOneTakesIt", {passes, takes, passes}, {"c", "b"}, false},
                      ChainCase{"NextReachesTheEarlierOnesAndTheSystem",
                                {passes, asks, passes},
                                {"c", "b", "a", "b got 0"},
                                true},
                      ChainCase{"NextStopsWhereOneTakesIt", {takes, passes, asks}, {"c", "b", "a", "c got 0"}, false}),
    [](const ::testing::TestParamInfo<ChainCase>& info) { return std::string(info.param.name); });

TEST_F(CarbonWindows, AWindowDisposedTwiceIsAFaultNotACrash) {
    WindowRef w = open();
    DisposeWindow(w);
    EXPECT_EQ(CarbonStandInFaults(), 0);
    // The second call is counted as a fault; the fault is cleared afterwards so TearDown's check
    // passes.
    DisposeWindow(w);
    EXPECT_EQ(CarbonStandInFaults(), 1);
    CarbonStandInClearFaults();
}

TEST_F(CarbonWindows, ScriptDrivesMouseWheelKeysPasteSliderAndResize) {
    WindowRef w = open();
    const EventTypeSpec mouse[] = {{kEventClassMouse, kEventMouseDown},
                                   {kEventClassMouse, kEventMouseUp},
                                   {kEventClassMouse, kEventMouseDragged},
                                   {kEventClassMouse, kEventMouseWheelMoved}};
    const EventTypeSpec window[] = {{kEventClassWindow, kEventWindowBoundsChanging},
                                    {kEventClassWindow, kEventWindowBoundsChanged}};
    const EventTypeSpec text[] = {{kEventClassTextInput, kEventTextInputUnicodeForKeyEvent},
                                  {kEventClassTextField, kEventTextDidChange}};
    const EventTypeSpec commands[] = {{kEventClassCommand, kEventCommandProcess}};
    InstallWindowEventHandler(w, mouseHandler, 4, mouse, nullptr, nullptr);
    InstallWindowEventHandler(w, clampingHandler, 2, window, nullptr, nullptr);
    InstallWindowEventHandler(w, commandHandler, 1, commands, w, nullptr);
    ControlRef edit = control(w, 6);
    InstallControlEventHandler(edit, textHandler, 2, text, nullptr, nullptr);
    SetControlAction(control(w, 5), sliderAction);
    // Each entry gives a kind, a command, a control id, a point in content coordinates, a number
    // (click count, wheel delta or slider value) and text. The content starts at 100, 200, so the
    // click at 15, 20 is logged at 115, 220.
    CarbonScriptEvent script[] = {
        {kScriptMouseDown, 0, 0, 15, 20, 2, nullptr},   {kScriptMouseDrag, 0, 0, 25, 30, 0, nullptr},
        {kScriptMouseUp, 0, 0, 25, 30, 0, nullptr},     {kScriptWheel, 0, 0, 5, 5, -3, nullptr},
        {kScriptSidewaysWheel, 0, 0, 6, 7, 2, nullptr},
        {kScriptKeys, 0, 6, 0, 0, 0, "1\t\b"},          {kScriptPaste, 0, 6, 0, 0, 0, "e3"},
        {kScriptSliderTrack, 0, 5, 0, 0, 500, nullptr}, {kScriptResize, 0, 0, 100, 150, 0, nullptr},
        {kScriptMouseDown, 0, 0, 20, 135, 1, nullptr},  {kScriptCommand, kHICommandOK, 0, 0, 0, 0, nullptr},
    };
    // The count comes from the array's size, so adding an entry needs no other change.
    CarbonStandInQueueScript(script, int(sizeof script / sizeof script[0]));
    RunAppModalLoopForWindow(w);
    // The final OK command ends the loop, and only after every entry has been played.
    EXPECT_EQ(CarbonStandInScriptLeft(), 0);
    // The keys 1, tab and backspace make three key events, each handled with 0; the paste makes
    // one text-field event that no handler takes (-9874 is eventNotHandledErr). The click at 20,
    // 135 lies in the check box's 10..100 by 130..146.
    const std::vector<std::string> expected{
        "mouse 1 at 115,220 clicks 2", "mouse 6 at 125,230 clicks 1", "mouse 2 at 125,230 clicks 1",
        "mouse 10 at 105,205 delta -3 vertical", "mouse 10 at 106,207 delta 2 sideways", "107 0", "107 0", "107 0", "112 -9874",  // a paste is only told
        "slider 100 part 129",  // pinned to the slider's maximum
        "changed 250x150 size", "mouse 1 at 120,335 clicks 1",
        "command " + std::to_string(0x43686b20),  // the check box's own command
        "command " + std::to_string(kHICommandOK)};
    EXPECT_EQ(eventLog, expected);
    // Tab leaves the text alone, backspace takes the typed 1 back, the paste is appended.
    EXPECT_EQ(controlText(edit), "0.5e3");
    // The scripted click toggled the check box on.
    EXPECT_EQ(GetControl32BitValue(control(w, 7)), 1);
    DisposeWindow(w);
}

namespace {
// The UTF-16 units a key event carries, in hexadecimal.
OSStatus unitsHandler(EventHandlerCallRef call, EventRef event, void*) {
    // A first call with a null buffer returns only the size in bytes; the second reads size / 2
    // sixteen-bit units.
    unsigned long size = 0;
    GetEventParameter(event, kEventParamTextInputSendText, typeUnicodeText, nullptr, 0, &size, nullptr);
    std::vector<uint16_t> units(size / 2);
    GetEventParameter(event, kEventParamTextInputSendText, typeUnicodeText, nullptr, size, nullptr, units.data());
    std::string line;
    for (uint16_t u : units) {
        char hex[8];
        // Eight bytes hold a space, up to four hex digits and the terminator.
        std::snprintf(hex, sizeof hex, "%s%x", line.empty() ? "" : " ", u);
        line += hex;
    }
    eventLog.push_back(line);
    // Passing the event on lets the edit box still insert the text.
    return CallNextEventHandler(call, event);
}

// Answers OK to whatever the loop asks, so the loop also ends in cases where the keys send no OK.
uint32_t answerOK(const char*, void*) { return kHICommandOK; }

struct KeyCase {
    const char* name;
    int32_t focus;  // 0: no control has the focus
    const char* keys;
    // Whether buttons 8 and 9 are made the default and cancel buttons, and whether button 8 is
    // then hidden.
    bool withDefault, withCancel, defaultHidden;
    std::vector<uint32_t> commands;  // what the keys sent; the responder's OK ends the loop otherwise
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class WindowKeys : public CarbonWindows, public ::testing::WithParamInterface<KeyCase> {
protected:
    // Clears the responder before the base TearDown so it cannot end a later test's modal loop.
    void TearDown() override {
        CarbonStandInSetModalResponder(nullptr, nullptr);
        CarbonWindows::TearDown();
    }
};

// Return and Enter press the window's default button and Escape its cancel
// button, from an edit box too, which keeps its text; without such a
// button, or with it hidden, nothing happens.
TEST_P(WindowKeys, PressTheDefaultAndCancelButtons) {
    const KeyCase& c = GetParam();
    WindowRef w = open();
    const EventTypeSpec commands[] = {{kEventClassCommand, kEventCommandProcess}};
    InstallWindowEventHandler(w, commandHandler, 1, commands, w, nullptr);
    // Passing nullptr leaves the window without such a button; the call still succeeds.
    EXPECT_EQ(SetWindowDefaultButton(w, c.withDefault ? control(w, 8) : nullptr), 0);
    EXPECT_EQ(SetWindowCancelButton(w, c.withCancel ? control(w, 9) : nullptr), 0);
    if (c.defaultHidden) HideControl(control(w, 8));
    ControlRef button = nullptr;
    // A hidden default button is still reported; only the key press passes it by.
    EXPECT_EQ(GetWindowDefaultButton(w, &button), 0);
    EXPECT_EQ(button, c.withDefault ? control(w, 8) : nullptr);
    CarbonScriptEvent script[] = {{kScriptKeys, 0, c.focus, 0, 0, 0, c.keys}};
    CarbonStandInQueueScript(script, 1);
    CarbonStandInSetModalResponder(answerOK, nullptr);
    RunAppModalLoopForWindow(w);
    std::vector<std::string> expected;
    // The commands the keys sent, then the responder's OK unless the keys ended with OK:
    // EscapeThenReturn expects Cancel then OK, ReturnWithoutDefaultButton only the responder's OK.
    for (uint32_t command : c.commands) expected.push_back("command " + std::to_string(command));
    if (c.commands.empty() || c.commands.back() != kHICommandOK)
        expected.push_back("command " + std::to_string(kHICommandOK));
    EXPECT_EQ(eventLog, expected);
    // Return, Enter and Escape never change the edit box's text.
    EXPECT_EQ(controlText(control(w, 6)), "0.5");
    DisposeWindow(w);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, WindowKeys,
    ::testing::Values(KeyCase{"ReturnInAnEditBox", 6, "\r", true, true, false, {kHICommandOK}},
                      KeyCase{"EnterInAnEditBox", 6, "\x03", true, true, false, {kHICommandOK}},
                      KeyCase{"EscapeInAnEditBox", 6, "\x1b", true, true, false, {kHICommandCancel}},
                      KeyCase{"ReturnWithoutFocus", 0, "\r", true, true, false, {kHICommandOK}},
                      KeyCase{"EscapeThenReturn", 0, "\x1b\r", true, true, false, {kHICommandCancel, kHICommandOK}},
                      KeyCase{"ReturnWithoutDefaultButton", 6, "\r", false, true, false, {}},
                      KeyCase{"ReturnWithTheDefaultButtonHidden", 6, "\r", true, true, true, {}},
                      KeyCase{"EscapeWithoutCancelButton", 6, "\x1b", true, false, false, {}}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST_F(CarbonWindows, KeysCarryUnicodeAndBackspaceTakesAWholeCharacter) {
    WindowRef w = open();
    // A second main window, whose control 8 belongs to a window other than w.
    WindowRef other = open();
    // A window's buttons are its own.
    EXPECT_EQ(SetWindowDefaultButton(w, control(other, 8)), paramErr);
    DisposeWindow(other);
    const EventTypeSpec text[] = {{kEventClassTextInput, kEventTextInputUnicodeForKeyEvent}};
    InstallControlEventHandler(control(w, 6), unitsHandler, 1, text, nullptr, nullptr);
    // e acute, the euro sign, a face beyond the basic plane, backspace.
    CarbonScriptEvent script[] = {{kScriptKeys, 0, 6, 0, 0, 0, "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\b"},
                                  {kScriptCommand, kHICommandOK, 0, 0, 0, 0, nullptr}};
    CarbonStandInQueueScript(script, 2);
    RunAppModalLoopForWindow(w);
    // Each character comes as one key event: e acute as e9, the euro sign as 20ac, the face as the
    // surrogate pair d83d de00 in a single event, backspace as 8.
    EXPECT_EQ(eventLog, (std::vector<std::string>{"e9", "20ac", "d83d de00", "8"}));
    // Backspace removes both units of the face, leaving the e acute and the euro sign after 0.5.
    EXPECT_EQ(controlText(control(w, 6)), "0.5\xc3\xa9\xe2\x82\xac");
    DisposeWindow(w);
}
}  // namespace

TEST_F(CarbonWindows, PortsDrawingCursorAndPlacementOnTheMainScreen) {
    WindowRef w = open();
    GrafPtr before;
    GetPort(&before);
    // Erasing on the window's port is recorded for the window; after SetPort(before) the same
    // erase goes to the earlier port, so the window holds exactly one entry.
    SetPortWindowPort(w);
    Rect r{1, 2, 3, 4};
    EraseRect(&r);
    SetPort(before);
    EraseRect(&r);  // on the screen: not the window's
    ASSERT_EQ(CarbonStandInDrawingCount(w), 1);
    EXPECT_STREQ(CarbonStandInDrawingAt(w, 0), "erase 1 2 3 4");
    SetThemeCursor(kThemeCrossCursor);
    EXPECT_EQ(CarbonStandInCursor(), kThemeCrossCursor);
    // InitCursor returns the cursor to the arrow.
    InitCursor();
    EXPECT_EQ(CarbonStandInCursor(), kThemeArrowCursor);
    // On 640 x 480, centring gives left (640 - 300) / 2 = 170 and top 20 + (480 - 20 - 200) / 3 =
    // 20 + 86 = 106 in integer division, below the 20-point menu bar.
    CarbonStandInSetMainScreen(640, 480);
    RepositionWindow(w, nullptr, kWindowCenterOnMainScreen);
    Rect b;
    GetWindowBounds(w, kWindowContentRgn, &b);
    EXPECT_EQ(b.left, (640 - 300) / 2);
    EXPECT_EQ(b.top, 20 + (480 - 20 - 200) / 3);
    DisposeWindow(w);
}

// The structure is the content with the 22-pixel title bar above it; bounds
// are set for the content or the whole window.
TEST_F(CarbonWindows, RegionsOfAWindow) {
    WindowRef w = open();
    Rect r;
    // The content's top is 200, so the structure starts 22 higher at 178 and shares the content's
    // left, bottom and right.
    ASSERT_EQ(GetWindowBounds(w, kWindowStructureRgn, &r), 0);
    EXPECT_EQ(std::vector<int>({r.top, r.left, r.bottom, r.right}), std::vector<int>({178, 100, 400, 400}));
    ASSERT_EQ(GetWindowBounds(w, kWindowTitleBarRgn, &r), 0);
    EXPECT_EQ(std::vector<int>({r.top, r.left, r.bottom, r.right}), std::vector<int>({178, 100, 200, 400}));
    r = Rect{50, 60, 250, 300};
    // Setting the structure's top to 50 leaves the content's top at 50 + 22 = 72.
    ASSERT_EQ(SetWindowBounds(w, kWindowStructureRgn, &r), 0);
    ASSERT_EQ(GetWindowBounds(w, kWindowContentRgn, &r), 0);
    EXPECT_EQ(std::vector<int>({r.top, r.left, r.bottom, r.right}), std::vector<int>({72, 60, 250, 300}));
    // Region code 7 is refused; the title bar can be read but not set.
    EXPECT_EQ(GetWindowBounds(w, 7, &r), errWindowRegionCodeInvalid);
    EXPECT_EQ(SetWindowBounds(w, kWindowTitleBarRgn, &r), errWindowRegionCodeInvalid);
    DisposeWindow(w);
}

// One row of the constraint table; every Rect is top, left, bottom, right.
struct ConstrainCase {
    const char* name;
    Rect content;  // before
    uint16_t region;
    // A bitmask of kWindowConstrain options.
    uint32_t options;
    bool withScreenRect;  // {100, 100, 400, 500} instead of the screen below the menu bar
    Rect expected;        // the content after
    Rect structure;       // what the call gives back
};

void PrintTo(const ConstrainCase& c, std::ostream* os) { *os << c.name; }

class Constrain : public CarbonWindows, public ::testing::WithParamInterface<ConstrainCase> {};

// On a 640 x 480 screen with its 20-pixel menu bar: the standard options
// move a window but never resize it; only kWindowConstrainMayResize does.
// A window that does not fit is moved to the top left of the screen, so
// that its title bar can be reached; without kWindowConstrainMoveRegardlessOfFit
// it is left where it is.
TEST_P(Constrain, MovesOrResizesAsItsOptionsSay) {
    const ConstrainCase& c = GetParam();
    CarbonStandInSetMainScreen(640, 480);
    WindowRef w = open();
    ASSERT_EQ(SetWindowBounds(w, kWindowContentRgn, &c.content), 0);
    const Rect screen{100, 100, 400, 500};
    Rect structure{0, 0, 0, 0};
    // A null rectangle means the main screen below its menu bar.
    EXPECT_EQ(ConstrainWindowToScreen(w, c.region, c.options, c.withScreenRect ? &screen : nullptr, &structure), 0);
    Rect r;
    GetWindowBounds(w, kWindowContentRgn, &r);
    auto v = [](const Rect& x) { return std::vector<int>({x.top, x.left, x.bottom, x.right}); };
    EXPECT_EQ(v(r), v(c.expected));
    EXPECT_EQ(v(structure), v(c.structure));
    EXPECT_EQ(CarbonStandInFaults(), 0);
    DisposeWindow(w);
}

// Short names for the option bits, used in the table rows.
const uint32_t kResize = kWindowConstrainMayResize, kMove = kWindowConstrainMoveRegardlessOfFit;
// FitsAndMovesIn: the content is 300 x 200, so the structure is 222 high; moved to end at 480 and
// 640, the structure becomes 258, 340, 480, 640 and the content's top 280. The 900 x 1000 window
// gets a structure 922 high: standard options place it at 20, 0 at full size; kResize cuts it to
// 480 x 640.
INSTANTIATE_TEST_SUITE_P(
    Options, Constrain,
    ::testing::Values(
        ConstrainCase{"FitsAndStays", {200, 100, 400, 400}, kWindowStructureRgn, kWindowConstrainStandardOptions,
                      false, {200, 100, 400, 400}, {178, 100, 400, 400}},
        ConstrainCase{"FitsAndMovesIn", {500, 500, 700, 800}, kWindowStructureRgn, kWindowConstrainStandardOptions,
                      false, {280, 340, 480, 640}, {258, 340, 480, 640}},
        ConstrainCase{"TooLargeMovesToTheTopLeftAtItsSize", {0, 50, 900, 1050}, kWindowStructureRgn,
                      kWindowConstrainStandardOptions, false, {42, 0, 942, 1000}, {20, 0, 942, 1000}},
        ConstrainCase{"TooLargeIsResizedOnlyWhenAllowed", {0, 50, 900, 1050}, kWindowStructureRgn, kResize, false,
                      {42, 0, 480, 640}, {20, 0, 480, 640}},
        ConstrainCase{"ResizedAndMoved", {0, 50, 900, 1050}, kWindowStructureRgn, kResize | kMove, false,
                      {42, 0, 480, 640}, {20, 0, 480, 640}},
        ConstrainCase{"TooLargeWithoutOptionsStays", {0, 50, 900, 1050}, kWindowStructureRgn, 0, false,
                      {0, 50, 900, 1050}, {-22, 50, 900, 1050}},
        ConstrainCase{"CalculatedOnly", {0, 50, 900, 1050}, kWindowStructureRgn, kResize | kWindowConstrainCalcOnly,
                      false, {0, 50, 900, 1050}, {20, 0, 480, 640}},
        // The content kept on the screen leaves its title bar under the menu bar.
        ConstrainCase{"TheContentAlone", {5, 10, 205, 310}, kWindowContentRgn, kWindowConstrainStandardOptions, false,
                      {20, 10, 220, 310}, {-2, 10, 220, 310}},
        ConstrainCase{"WithinTheRectangleGiven", {200, 300, 400, 600}, kWindowStructureRgn,
                      kWindowConstrainStandardOptions, true, {200, 200, 400, 500}, {178, 200, 400, 500}}),
    [](const ::testing::TestParamInfo<ConstrainCase>& info) { return std::string(info.param.name); });

TEST_F(CarbonWindows, AConstraintOptionNotModelledIsAFault) {
    WindowRef w = open();
    // An option bit not handled makes the call answer paramErr and count one fault, which is then
    // cleared so TearDown passes.
    EXPECT_EQ(ConstrainWindowToScreen(w, kWindowStructureRgn, 1u << 2, nullptr, nullptr), paramErr);
    EXPECT_EQ(CarbonStandInFaults(), 1);
    CarbonStandInClearFaults();
    DisposeWindow(w);
}

struct CloseCase {
    const char* name;
    // The single scripted action the user takes.
    CarbonScriptEvent user;
    bool handled;  // a handler of the window takes kEventWindowClose
    std::vector<std::string> log;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

// Logs 1 when the event is of the window class, then its kind (72 for kEventWindowClose); it quits
// the loop and answers noErr, so the standard disposal never runs.
OSStatus closeHandler(EventHandlerCallRef, EventRef event, void* userData) {
    eventLog.push_back("close " + std::to_string(GetEventClass(event) == kEventClassWindow) + " " +
                       std::to_string(GetEventKind(event)));
    QuitAppModalLoopForWindow(static_cast<WindowRef>(userData));
    return noErr;
}

class CloseBox : public CarbonWindows, public ::testing::WithParamInterface<CloseCase> {};

// The close box and the command 'clos' send kEventWindowClose, whose
// standard handling disposes of the window: a window whose handler takes it
// lives on.
TEST_P(CloseBox, SendsWindowCloseWhoseStandardHandlingDisposes) {
    const CloseCase& c = GetParam();
    WindowRef w = open();
    const EventTypeSpec close[] = {{kEventClassWindow, kEventWindowClose}};
    // Without the handler, the standard handling disposes of the window, which also ends the loop.
    if (c.handled) InstallWindowEventHandler(w, closeHandler, 1, close, w, nullptr);
    CarbonStandInQueueScript(&c.user, 1);
    RunAppModalLoopForWindow(w);
    EXPECT_EQ(eventLog, c.log);
    // One live window when the close was taken, none when the standard handling disposed of it.
    EXPECT_EQ(CarbonStandInLiveWindows(), c.handled ? 1 : 0);
    EXPECT_EQ(CarbonStandInFaults(), 0);
    if (c.handled) DisposeWindow(w);
}

// The close box and the 'clos' command both reach the handler as kEventWindowClose, so both log
// "close 1 72".
INSTANTIATE_TEST_SUITE_P(
    Windows, CloseBox,
    ::testing::Values(CloseCase{"CloseBoxDisposes", {kScriptCloseBox, 0, 0, 0, 0, 0, nullptr}, false, {}},
                      CloseCase{"CloseBoxTaken", {kScriptCloseBox, 0, 0, 0, 0, 0, nullptr}, true, {"close 1 72"}},
                      CloseCase{"CloseCommandDisposes", {kScriptCommand, kHICommandClose, 0, 0, 0, 0, nullptr}, false,
                                {}},
                      CloseCase{"CloseCommandTakenAsWindowClose",
                                {kScriptCommand, kHICommandClose, 0, 0, 0, 0, nullptr},
                                true,
                                {"close 1 72"}}),
    [](const ::testing::TestParamInfo<CloseCase>& info) { return std::string(info.param.name); });


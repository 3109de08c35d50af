// Windows, controls, events, ports and the modal loop of the headless
// Carbon stand-in.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <fstream>
#include <memory>
#include <sstream>

#include "standin_internal.h"

// Models a headless subset of the Carbon window toolbox for tests: windows built from text nib
// tables, their controls, handler chains per window and per control, ports with pen state and
// recorded drawing, and an app-modal loop driven by a queued script or a responder callback. All
// state sits in one function-local State plus a map of pixel canvases. Windows are listed in
// `live`, and disposal moves their storage to a graveyard, so later calls on them report a fault
// instead of touching freed memory. Events are parameter maps dispatched to a control's or a
// window's chain, newest handler first, falling through to standardHandler for typing, button
// keys, closing and clicks. The CarbonStandIn functions queue scripts, inject failures and read
// back windows, controls, drawing and pixels.
struct OpaqueIBNibRef {
    std::string name;
    const __CFBundle* bundle;  // null: the main bundle, which makes empty windows
};

// Each parameter is stored by name as its type tag plus a raw byte copy; GetEventParameter only
// returns it when asked for exactly that type.
struct OpaqueEventRef {
    uint32_t eventClass, kind;
    std::map<uint32_t, std::pair<uint32_t, std::vector<uint8_t>>> params;
};

// Where a handler stands in its chain, for CallNextEventHandler.
struct OpaqueEventHandlerCallRef {
    // A copy of the window's or control's handler list taken at dispatch, so a handler installed
    // while the event runs does not shift this walk; records marked removed meanwhile are skipped
    // by matches.
    std::vector<HandlerRecord*> chain;
    // Index into chain of the next record to try; runChain advances it before calling a handler,
    // so a copy taken inside the call resumes after that handler.
    size_t next;
    WindowRef window;
    ControlRef control;
    // Set by CallNextEventHandler on the handler's own copy; runChain then keeps the handler's
    // result even when it is eventNotHandledErr, because the rest of the chain has already run.
    bool calledNext;
};

// Carries no data: GetRegionBounds only compares a region's address with the gray region's.
struct OpaqueRgnHandle {};

namespace {
// Subtracted from the screen's top for the usable area, and counted in RepositionWindow's
// placement.
const int16_t kMenuBarHeight = 20;
// The structure and title-bar regions reach this far above the content's top; SetWindowBounds adds
// it back when given a structure rectangle.
const int16_t kTitleBarHeight = 22;
const int kModalTurnLimit = 10000;  // a responder that never ends the loop cannot hang a test

// Owns a copy of the event's text; CarbonStandInQueueScript nulls event.text, so this string is
// the only one runScriptEvent reads.
struct ScriptEvent {
    CarbonScriptEvent event;
    std::string text;
};

struct State {
    // Fields are top, left, bottom, right, so the default screen is 768 high and 1024 wide.
    Rect screen{0, 0, 768, 1024};
    std::map<std::string, std::unique_ptr<__CFBundle>> bundles;
    // Undisposed windows in creation order; isLive tests membership here and CarbonStandInWindowAt
    // indexes it.
    std::vector<WindowRef> live;
    // Disposed windows stay allocated, so that a late use is seen, not a crash.
    std::vector<std::unique_ptr<OpaqueWindowPtr>> graveyard;
    // Owns the storage of undisposed windows; DisposeWindow moves an entry from here to the
    // graveyard.
    std::vector<std::unique_ptr<OpaqueWindowPtr>> windows;
    // Port used whenever no current port is set; carbonStandInDraw keeps lines only for a port
    // that has a window.
    OpaqueGrafPtr screenPort;
    GrafPtr currentPort = nullptr;
    ThemeCursor cursor = kThemeArrowCursor;
    // Messages about misuse, appended by carbonStandInFault and read back by CarbonStandInFaults
    // and CarbonStandInFirstFault.
    std::vector<std::string> faults;
    // First in, first out; RunAppModalLoopForWindow takes one entry per turn before consulting the
    // responder.
    std::deque<ScriptEvent> script;
    // Asked for a command with the window's name once the script is empty; a zero answer ends the
    // modal loop.
    CarbonModalResponder responder = nullptr;
    void* responderContext = nullptr;
    // A nib of this name makes CreateNibReferenceWithCFBundle return -43 whatever the bundle.
    std::string failingNib;
    // Number of coming CreateWindowFromNib calls that fail with memFullErr, one consumed per call.
    int windowFailures = 0;
    // A virtual clock that only Delay advances; no real time is measured.
    uint32_t ticks = 0;
    OpaqueRgnHandle grayRegion;
};

// Built on first use and shared by every function in this file.
State& state() {
    static State s;
    return s;
}

// Incremented in carbonStandInNewWindow and decremented in DisposeWindow; CarbonStandInLiveWindows
// reads it.
std::atomic<long> liveWindowCount{0};

// Strips spaces, tabs and carriage returns from both ends; a line of only those gives an empty
// string.
std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

// Packs the first four characters big-endian, padding short tokens with spaces: "ok" becomes
// 'o','k',' ',' ' with 'o' in the top byte; "-" means none and gives 0.
OSType fourChars(const std::string& token) {
    if (token == "-") return 0;
    std::string t = token.substr(0, 4);
    t.resize(4, ' ');
    return OSType(uint8_t(t[0])) << 24 | OSType(uint8_t(t[1])) << 16 | OSType(uint8_t(t[2])) << 8 | uint8_t(t[3]);
}

// Saturates instead of wrapping: 40000 gives 32767 and -40000 gives -32768.
int16_t clamp16(long v) { return int16_t(std::clamp<long>(v, INT16_MIN, INT16_MAX)); }

// Prints in the Rect's field order: top, left, bottom, right.
std::string rectText(const Rect& r) {
    return std::to_string(r.top) + " " + std::to_string(r.left) + " " + std::to_string(r.bottom) + " " +
           std::to_string(r.right);
}

// Reads the window's lines of a nib table; false when the window is not in it.
bool buildFromNib(const std::string& path, const std::string& windowName, WindowRef* out) {
    // The table is read afresh on every call; an unreadable file counts as the window being
    // absent.
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    WindowRef window = nullptr;
    while (std::getline(in, line)) {
        line = trimmed(line);
        // Blank lines and lines starting with '#' are skipped.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string what;
        words >> what;
        if (what == "window") {
            // A second window line after the matched one ends the read, so only control lines
            // listed under the matched window are added to it.
            if (window) break;
            std::string name;
            long left, top, width, height;
            // A malformed window line aborts with false; window is still null here, since a match
            // would have broken out above.
            if (!(words >> name >> left >> top >> width >> height)) return false;
            // Control lines under other windows are then ignored, because window stays null until
            // the name matches.
            if (name != windowName) continue;
            std::string title;
            std::getline(words, title);
            // The nib gives left, top, width, height while Rect is top, left, bottom, right:
            // "window main 20 44 300 200" gives {44, 20, 244, 320}.
            Rect content{clamp16(top), clamp16(left), clamp16(top + height), clamp16(left + width)};
            // The window goes live at once, before its controls are read.
            window = carbonStandInNewWindow(name, content);
            window->title = trimmed(title);
        } else if (what == "control" && window) {
            std::string signature, kind, command;
            long id, l, t, r, b;
            // A control line is signature, id, kind, left, top, right, bottom, command, then free
            // text; unlike window lines it gives the far edges, not a size. Malformed control
            // lines are skipped silently.
            if (!(words >> signature >> id >> kind >> l >> t >> r >> b >> command)) continue;
            std::string text;
            std::getline(words, text);
            carbonStandInAddControl(window, fourChars(signature), int32_t(id), kind,
                                    Rect{clamp16(t), clamp16(l), clamp16(b), clamp16(r)}, fourChars(command),
                                    trimmed(text));
        }
    }
    *out = window;
    // False also when no window line carries the requested name.
    return window != nullptr;
}

OpaqueEventRef makeEvent(uint32_t eventClass, uint32_t kind) { return OpaqueEventRef{eventClass, kind, {}}; }

template <typename T>
void setParam(OpaqueEventRef& e, uint32_t name, uint32_t type, const T& value) {
    SetEventParameter(&e, name, type, sizeof value, &value);
}

// A record matches when it is not removed and any of its type specs names the event's class and
// kind.
bool matches(const HandlerRecord* h, const OpaqueEventRef* e) {
    if (h->removed) return false;
    for (const EventTypeSpec& t : h->types)
        if (t.eventClass == e->eventClass && t.eventKind == e->kind) return true;
    return false;
}

// local is relative to the content's top-left; bounds are half-open, controls are tried in list
// order, and hidden controls and the pane, picture and static kinds never take a click.
ControlRef hitControl(WindowRef window, Point local) {
    for (ControlRef c : window->controls)
        if (c->visible && local.v >= c->bounds.top && local.v < c->bounds.bottom && local.h >= c->bounds.left &&
            local.h < c->bounds.right && c->kind != "pane" && c->kind != "picture" && c->kind != "static")
            return c;
    return nullptr;
}

// Declared ahead because standardHandler sends commands and closes, which dispatch back through
// the chains.
OSStatus sendCommand(WindowRef window, uint32_t command);
OSStatus sendClose(WindowRef window);

const char kReturnKey = '\r', kEnterKey = '\x03', kEscapeKey = '\x1b';
const uint32_t kTypeChar = 0x54455854;  // 'TEXT'

// A key event carries its character as UTF-16, as the system's do.
std::vector<uint16_t> utf16Of(const std::string& utf8Character) {
    const unsigned char lead = uint8_t(utf8Character[0]);
    const size_t more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    uint32_t c = more ? lead & (0x3F >> more) : lead;
    // Stops at the string's end, so a truncated sequence decodes from the bytes present.
    for (size_t i = 1; i <= more && i < utf8Character.size(); ++i) c = c << 6 | (uint8_t(utf8Character[i]) & 0x3F);
    if (c < 0x10000) return {uint16_t(c)};
    c -= 0x10000;
    return {uint16_t(0xD800 + (c >> 10)), uint16_t(0xDC00 + (c & 0x3FF))};
}

// Encodes units to UTF-8 in one to four bytes; a high surrogate joins the unit after it, and one
// at the very end is encoded on its own.
std::string utf8Of(const std::vector<uint16_t>& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The text's characters, each with its continuation bytes.
std::vector<std::string> charactersOf(const std::string& utf8) {
    std::vector<std::string> out;
    for (unsigned char b : utf8) {
        if ((b & 0xC0) != 0x80 || out.empty()) out.emplace_back();
        out.back() += char(b);
    }
    return out;
}

// A single-line edit box takes a typed key; Return, Enter and Escape are
// the window's.
OSStatus typeIntoEditBox(ControlRef control, EventRef event) {
    // Asked first with no buffer, to learn the text's size; text shorter than one UTF-16 unit is
    // left unhandled.
    unsigned long size = 0;
    if (GetEventParameter(event, kEventParamTextInputSendText, typeUnicodeText, nullptr, 0, &size, nullptr) != 0 ||
        size < sizeof(uint16_t))
        return eventNotHandledErr;
    std::vector<uint16_t> units(size / sizeof(uint16_t));
    GetEventParameter(event, kEventParamTextInputSendText, typeUnicodeText, nullptr, size, nullptr, units.data());
    // Only the first unit decides the key; a surrogate pair is appended whole below.
    const uint16_t key = units[0];
    // Left unhandled so the caller goes on to send a raw key-down to the window, which may press
    // its default or cancel button.
    if (key == kReturnKey || key == kEnterKey || key == kEscapeKey) return eventNotHandledErr;
    // Backspace removes the last whole UTF-8 character, so a multi-byte character is never cut in
    // half; on empty text it does nothing.
    if (key == '\b') {
        std::vector<std::string> characters = charactersOf(control->text);
        if (!characters.empty()) control->text.resize(control->text.size() - characters.back().size());
    } else if (key != '\t' && (key < 0x1c || key > 0x1f)) {
        control->text += utf8Of(units);
    }
    return noErr;
}

// The window's default or cancel button, pressed by its key: shown, it
// sends its command.
OSStatus pressButtonOfKey(WindowRef window, EventRef event) {
    // Reads a single byte of the key's character codes; an event without that parameter is left
    // unhandled.
    char key = 0;
    if (GetEventParameter(event, kEventParamKeyMacCharCodes, kTypeChar, nullptr, 1, nullptr, &key) != 0)
        return eventNotHandledErr;
    ControlRef button = key == kReturnKey || key == kEnterKey ? window->defaultButton
                        : key == kEscapeKey                   ? window->cancelButton
                                                              : nullptr;
    // With no such button, or a hidden one, the key is left unhandled; a shown button without a
    // command is still reported handled.
    if (!button || !button->visible) return eventNotHandledErr;
    if (button->command) sendCommand(window, button->command);
    return noErr;
}

// What the toolbox does when no handler took the event.
OSStatus standardHandler(WindowRef window, ControlRef control, EventRef event) {
    if (control && event->eventClass == kEventClassTextInput && event->kind == kEventTextInputUnicodeForKeyEvent)
        return control->kind == "edit" ? typeIntoEditBox(control, event) : eventNotHandledErr;
    if (!window) return eventNotHandledErr;
    if (!control && event->eventClass == kEventClassKeyboard && event->kind == kEventRawKeyDown)
        return pressButtonOfKey(window, event);
    // Only the close command has a default action; any other command is left unhandled.
    if (event->eventClass == kEventClassCommand) {
        HICommand command;
        if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr,
                              &command) == 0 &&
            command.commandID == kHICommandClose) {
            // The close goes back through the window's chain, so a close handler can take it and
            // keep the window; otherwise the branch below disposes it.
            sendClose(window);
            return noErr;
        }
        return eventNotHandledErr;
    }
    if (event->eventClass == kEventClassWindow && event->kind == kEventWindowClose) {
        // After this the window is no longer live, which callers check with isLive before touching
        // it again.
        DisposeWindow(window);
        return noErr;
    }
    if (event->eventClass == kEventClassMouse && event->kind == kEventMouseDown) {
        Point where;
        GetEventParameter(event, kEventParamMouseLocation, typeQDPoint, nullptr, sizeof where, nullptr, &where);
        // Global to local: content at top 44, left 20 and a click at v 100, h 50 gives v 56, h 30.
        Point local{int16_t(where.v - window->content.top), int16_t(where.h - window->content.left)};
        ControlRef c = hitControl(window, local);
        if (!c) return eventNotHandledErr;
        // A checkbox flips between 0 and 1 and a radio button is set to 1, each clamped to the
        // control's range; other radio buttons are left as they are.
        if (c->kind == "checkbox") SetControl32BitValue(c, GetControl32BitValue(c) ? 0 : 1);
        if (c->kind == "radio") SetControl32BitValue(c, 1);
        if (c->command) sendCommand(window, c->command);
        return noErr;
    }
    return eventNotHandledErr;
}

// Walks from at.next; a handler that returns eventNotHandledErr without calling the next one lets
// the walk continue, and any other result, or any call to CallNextEventHandler, ends it with that
// handler's result.
OSStatus runChain(OpaqueEventHandlerCallRef& at, EventRef event) {
    while (at.next < at.chain.size()) {
        HandlerRecord* h = at.chain[at.next++];
        if (!matches(h, event)) continue;
        // Each handler gets its own copy, taken after next was advanced, so its
        // CallNextEventHandler resumes after it without moving this walk.
        OpaqueEventHandlerCallRef inner = at;
        inner.calledNext = false;
        OSStatus result = h->proc(&inner, event, h->userData);
        if (inner.calledNext || result != eventNotHandledErr) return result;
    }
    // Reached when no handler took the event, including through CallNextEventHandler at the
    // chain's end.
    return standardHandler(at.window, at.control, event);
}

OSStatus dispatch(WindowRef window, ControlRef control, EventRef event) {
    // A control's event only runs that control's chain, never the window's handlers;
    // standardHandler still sees both the window and the control.
    OpaqueEventHandlerCallRef at{control ? control->handlers : window->handlers, 0, window, control, false};
    return runChain(at, event);
}

OSStatus sendCommand(WindowRef window, uint32_t command) {
    OpaqueEventRef e = makeEvent(kEventClassCommand, kEventCommandProcess);
    // A command event always goes to the window's chain, even when it comes from a control.
    setParam(e, kEventParamDirectObject, typeHICommand, HICommand{0, command});
    return dispatch(window, nullptr, &e);
}

OSStatus sendClose(WindowRef window) {
    OpaqueEventRef e = makeEvent(kEventClassWindow, kEventWindowClose);
    setParam(e, kEventParamDirectObject, typeWindowRef, window);
    return dispatch(window, nullptr, &e);
}

// Null is never live; otherwise a linear search of the live list.
bool isLive(WindowRef window) {
    auto& live = state().live;
    return window && std::find(live.begin(), live.end(), window) != live.end();
}

// Matches by id alone, ignoring the signature, and takes the first; a missing id is recorded as a
// fault and gives null.
ControlRef scriptControl(WindowRef window, int32_t id) {
    for (ControlRef c : window->controls)
        if (c->id == id) return c;
    carbonStandInFault("the script names control " + std::to_string(id) + ", which window \"" + window->name +
                       "\" does not have");
    return nullptr;
}

// Script coordinates are relative to the content and become global here: content at top 44, left
// 20 and a script point of v 10, h 5 gives v 54, h 25.
void sendMouse(WindowRef window, uint32_t kind, const CarbonScriptEvent& s) {
    OpaqueEventRef e = makeEvent(kEventClassMouse, kind);
    setParam(e, kEventParamMouseLocation, typeQDPoint,
             Point{clamp16(window->content.top + long(s.v)), clamp16(window->content.left + long(s.h))});
    if (kind == kEventMouseWheelMoved) {
        setParam(e, kEventParamMouseWheelDelta, typeSInt32, int32_t(s.value));
        setParam(e, kEventParamMouseWheelAxis, typeMouseWheelAxis,
                 s.kind == kScriptSidewaysWheel ? kEventMouseWheelAxisX : kEventMouseWheelAxisY);
    } else {
        // For a mouse-down a positive value is the click count, so 2 makes a double click; drags
        // and releases always carry 1.
        setParam(e, kEventParamClickCount, typeUInt32, uint32_t(kind == kEventMouseDown && s.value > 0 ? s.value : 1));
    }
    dispatch(window, nullptr, &e);
}

void runScriptEvent(WindowRef window, const ScriptEvent& item) {
    const CarbonScriptEvent& s = item.event;
    switch (s.kind) {
        case kScriptCommand: sendCommand(window, s.command); break;
        case kScriptMouseDown: sendMouse(window, kEventMouseDown, s); break;
        case kScriptMouseDrag: sendMouse(window, kEventMouseDragged, s); break;
        case kScriptMouseUp: sendMouse(window, kEventMouseUp, s); break;
        case kScriptWheel:
        case kScriptSidewaysWheel: sendMouse(window, kEventMouseWheelMoved, s); break;
        case kScriptCloseBox: sendClose(window); break;
        case kScriptKeys: {
            // The focused control has the key first; what it leaves goes to the window.
            ControlRef c = s.controlID ? scriptControl(window, s.controlID) : nullptr;
            // A script naming a control the window lacks drops the whole step.
            if (s.controlID && !c) break;
            for (const std::string& key : charactersOf(item.text)) {
                OSStatus taken = eventNotHandledErr;
                if (c) {
                    OpaqueEventRef e = makeEvent(kEventClassTextInput, kEventTextInputUnicodeForKeyEvent);
                    const std::vector<uint16_t> units = utf16Of(key);
                    SetEventParameter(&e, kEventParamTextInputSendText, typeUnicodeText,
                                      units.size() * sizeof units[0], units.data());
                    taken = dispatch(window, c, &e);
                }
                // A raw key-down is only sent for single-byte characters, and only while the
                // window is still live, since the control's handlers may have disposed it.
                if (taken == eventNotHandledErr && isLive(window) && key.size() == 1) {
                    OpaqueEventRef e = makeEvent(kEventClassKeyboard, kEventRawKeyDown);
                    SetEventParameter(&e, kEventParamKeyMacCharCodes, kTypeChar, 1, key.data());
                    dispatch(window, nullptr, &e);
                }
                // Once the window is gone or its modal loop quit, the remaining characters are
                // dropped.
                if (!isLive(window) || !window->inModalLoop) return;
            }
            break;
        }
        case kScriptPaste:
            if (ControlRef c = scriptControl(window, s.controlID)) {
                // Pasting appends straight to the text with no key events, then tells the
                // control's chain the text changed.
                c->text += item.text;
                OpaqueEventRef e = makeEvent(kEventClassTextField, kEventTextDidChange);
                dispatch(window, c, &e);
            }
            break;
        case kScriptSliderTrack:
            if (ControlRef c = scriptControl(window, s.controlID)) {
                // The value is clamped to the control's range before its action proc, if any, sees
                // it.
                SetControl32BitValue(c, s.value);
                if (c->action) c->action(c, kControlIndicatorPart);
            }
            break;
        case kScriptResize: {
            // Keeps the content's origin and makes it s.h wide and s.v high; going through
            // SetWindowBounds sends the bounds events.
            Rect r = window->content;
            r.right = clamp16(r.left + long(s.h));
            r.bottom = clamp16(r.top + long(s.v));
            SetWindowBounds(window, kWindowContentRgn, &r);
            break;
        }
    }
}
}  // namespace

void carbonStandInFault(const std::string& text) { state().faults.push_back(text); }

// Lines go to the current port, or to the screen port when none is set, and are kept only when
// that port has a window.
void carbonStandInDraw(const std::string& line) {
    GrafPtr port = state().currentPort ? state().currentPort : &state().screenPort;
    if (port->window) port->drawing.push_back(line);
}

// Returns the window when live; otherwise records a fault naming the caller and returns null,
// which every window call here tests before going on.
WindowRef carbonStandInLiveWindow(WindowRef window, const char* caller) {
    if (isLive(window)) return window;
    carbonStandInFault(std::string(caller) + ": " + (window ? "a disposed or unknown window" : "no window"));
    return nullptr;
}

WindowRef carbonStandInNewWindow(const std::string& name, const Rect& content) {
    auto w = std::make_unique<OpaqueWindowPtr>();
    w->name = name;
    w->content = content;
    // The port points back to its window, which lets SetPort, the canvases and GetWindowFromPort
    // find the window from a port.
    w->port.window = w.get();
    WindowRef window = w.get();
    state().windows.push_back(std::move(w));
    state().live.push_back(window);
    ++liveWindowCount;
    return window;
}

OpaqueControlRef* carbonStandInAddControl(WindowRef window, OSType signature, int32_t id, const std::string& kind,
                                          const Rect& bounds, uint32_t command, const std::string& text) {
    // The window's controls list owns the control; DisposeWindow deletes it along with its handler
    // records.
    auto* c = new OpaqueControlRef;
    c->owner = window;
    c->signature = signature;
    c->id = id;
    c->kind = kind;
    c->bounds = bounds;
    c->command = command;
    c->text = text;
    // Sliders get a range up to 100; other kinds keep the type's default maximum.
    if (kind == "slider") c->maximum = 100;
    window->controls.push_back(c);
    return c;
}

// Compares addresses with the registered bundles, so only pointers handed out by this file pass.
bool carbonStandInIsBundle(const void* cf) {
    for (auto& b : state().bundles)
        if (b.second.get() == cf) return true;
    return false;
}

// Bundles and nibs ----------------------------------------------------------

CFBundleRef CFBundleGetBundleWithIdentifier(CFStringRef bundleID) {
    if (carbonStandInNullObject(bundleID, "CFBundleGetBundleWithIdentifier")) return nullptr;
    // Looks up by identifier text; an unregistered identifier gives null.
    auto it = state().bundles.find(bundleID->text);
    return it == state().bundles.end() ? nullptr : it->second.get();
}

OSStatus CreateNibReferenceWithCFBundle(CFBundleRef inBundle, CFStringRef inNibName, IBNibRef* outNibRef) {
    // The output is cleared first, so it is null on every failure after these argument checks.
    if (!inNibName || !outNibRef) return paramErr;
    *outNibRef = nullptr;
    // Checked before the bundle checks, so the named nib fails even for the main bundle.
    if (inNibName->text == state().failingNib) return -43;  // fnfErr
    if (inBundle && !carbonStandInIsBundle(inBundle)) return paramErr;
    // A registered bundle needs a readable <folder>/<nib>.nib.txt; the main bundle, null here,
    // needs no file.
    if (inBundle && !std::ifstream(inBundle->folder + "/" + inNibName->text + ".nib.txt")) return -43;
    *outNibRef = new OpaqueIBNibRef{inNibName->text, inBundle};
    return noErr;
}

OSStatus CreateNibReference(CFStringRef inNibName, IBNibRef* outNibRef) {
    return CreateNibReferenceWithCFBundle(nullptr, inNibName, outNibRef);
}

OSStatus CreateWindowFromNib(IBNibRef inNibRef, CFStringRef inName, WindowRef* outWindow) {
    if (!inNibRef || !inName || !outWindow) return paramErr;
    *outWindow = nullptr;
    // Injected failures are used up first, before any other check on the nib.
    if (state().windowFailures > 0) {
        --state().windowFailures;
        return memFullErr;
    }
    if (!inNibRef->bundle) {
        *outWindow = carbonStandInNewWindow(inName->text, Rect{44, 20, 44, 20});
        return noErr;
    }
    // The nib file is read again for each window, so edits between calls are seen.
    if (!buildFromNib(inNibRef->bundle->folder + "/" + inNibRef->name + ".nib.txt", inName->text, outWindow))
        return -43;
    return noErr;
}

void DisposeNibReference(IBNibRef inNibRef) { delete inNibRef; }

// Windows ---------------------------------------------------------------------

void ShowWindow(WindowRef window) {
    if (carbonStandInLiveWindow(window, "ShowWindow")) window->visible = true;
}

void DisposeWindow(WindowRef window) {
    if (!carbonStandInLiveWindow(window, "DisposeWindow")) return;
    State& s = state();
    // Leaving the live list first makes every later call on this window report a fault.
    s.live.erase(std::find(s.live.begin(), s.live.end(), window));
    // Clearing the flag ends a modal loop running on this window.
    window->inModalLoop = false;
    // A current port that was this window's falls back to the screen port, so drawing never
    // reaches a disposed window.
    if (s.currentPort == &window->port) s.currentPort = &s.screenPort;
    for (ControlRef c : window->controls) {
        for (HandlerRecord* h : c->handlers) delete h;
        delete c;
    }
    window->controls.clear();
    // Cleared because the controls they point to were just deleted.
    window->defaultButton = window->cancelButton = nullptr;
    for (HandlerRecord* h : window->handlers) delete h;
    window->handlers.clear();
    for (auto& w : s.windows)
        if (w.get() == window) {
            // The window's storage stays allocated in the graveyard, so its address is never
            // reused by a new window and stale pointers are still caught by isLive.
            s.graveyard.push_back(std::move(w));
            // After the move the slot holds null, and searching for nullptr finds and erases
            // exactly that slot.
            s.windows.erase(std::find(s.windows.begin(), s.windows.end(), nullptr));
            break;
        }
    --liveWindowCount;
}

namespace {
// A region's bounds from the content's; false for a region not modelled.
bool regionBounds(const Rect& content, uint16_t regionCode, Rect& bounds) {
    const int16_t titleTop = clamp16(long(content.top) - kTitleBarHeight);
    switch (regionCode) {
        case kWindowContentRgn: bounds = content; return true;
        case kWindowStructureRgn: bounds = Rect{titleTop, content.left, content.bottom, content.right}; return true;
        case kWindowTitleBarRgn: bounds = Rect{titleTop, content.left, content.top, content.right}; return true;
        default: return false;
    }
}
}  // namespace

OSStatus GetWindowBounds(WindowRef window, uint16_t regionCode, Rect* globalBounds) {
    if (!carbonStandInLiveWindow(window, "GetWindowBounds")) return errInvalidWindowRef;
    if (!globalBounds) return paramErr;
    // Only the content, structure and title-bar regions are modelled; any other code gives
    // errWindowRegionCodeInvalid.
    return regionBounds(window->content, regionCode, *globalBounds) ? OSStatus(noErr) : errWindowRegionCodeInvalid;
}

// Bounds are set for the content or the whole window.
OSStatus SetWindowBounds(WindowRef window, uint16_t regionCode, const Rect* globalBounds) {
    if (!carbonStandInLiveWindow(window, "SetWindowBounds")) return errInvalidWindowRef;
    if (!globalBounds) return paramErr;
    if (regionCode != kWindowContentRgn && regionCode != kWindowStructureRgn) return errWindowRegionCodeInvalid;
    const Rect previous = window->content;
    Rect proposed = *globalBounds;
    // A structure rectangle becomes the content by lowering its top by the title bar; the bottom
    // and sides are kept.
    if (regionCode == kWindowStructureRgn) proposed.top = clamp16(long(proposed.top) + kTitleBarHeight);
    auto attributes = [&](const Rect& r) {
        uint32_t a = 0;
        // Previous {44, 20, 244, 320} to {44, 20, 300, 320} sets only the size bit; a move without
        // a resize sets only the origin bit.
        if (r.right - r.left != previous.right - previous.left || r.bottom - r.top != previous.bottom - previous.top)
            a |= kWindowBoundsChangeSizeChanged;
        if (r.left != previous.left || r.top != previous.top) a |= kWindowBoundsChangeOriginChanged;
        return a;
    };
    auto boundsEvent = [&](uint32_t kind, const Rect& bounds) {
        OpaqueEventRef e = makeEvent(kEventClassWindow, kind);
        setParam(e, kEventParamDirectObject, typeWindowRef, window);
        setParam(e, kEventParamCurrentBounds, typeQDRectangle, bounds);
        setParam(e, kEventParamPreviousBounds, typeQDRectangle, previous);
        setParam(e, kEventParamAttributes, typeUInt32, attributes(bounds));
        dispatch(window, nullptr, &e);
        // Returned so the caller can read back a bounds a handler rewrote in the event.
        return e;
    };
    OpaqueEventRef changing = boundsEvent(kEventWindowBoundsChanging, proposed);
    // A handler may have disposed the window while it was changing; then nothing more is done and
    // noErr is still returned.
    if (!isLive(window)) return noErr;
    GetEventParameter(&changing, kEventParamCurrentBounds, typeQDRectangle, nullptr, sizeof proposed, nullptr,
                      &proposed);
    // The content takes whatever CurrentBounds the changing handlers left, then the changed event
    // reports it.
    window->content = proposed;
    boundsEvent(kEventWindowBoundsChanged, proposed);
    return noErr;
}

// The parent window and method are ignored. The content is centred across the screen and put a
// third of the way down the free space below the menu bar, never above the menu bar plus a title
// bar.
OSStatus RepositionWindow(WindowRef window, WindowRef, uint32_t) {
    if (!carbonStandInLiveWindow(window, "RepositionWindow")) return errInvalidWindowRef;
    const Rect& s = state().screen;
    Rect r = window->content;
    const long width = r.right - r.left, height = r.bottom - r.top;
    const long left = s.left + (s.right - s.left - width) / 2;
    const long top = std::max<long>(s.top + kMenuBarHeight + kTitleBarHeight,
                                    s.top + kMenuBarHeight + (s.bottom - s.top - kMenuBarHeight - height) / 3);
    r = Rect{clamp16(top), clamp16(left), clamp16(top + height), clamp16(left + width)};
    return SetWindowBounds(window, kWindowContentRgn, &r);
}

OSStatus ConstrainWindowToScreen(WindowRef window, uint16_t regionCode, uint32_t options, const Rect* screenRect,
                                 Rect* structure) {
    if (!carbonStandInLiveWindow(window, "ConstrainWindowToScreen")) return errInvalidWindowRef;
    const uint32_t modelled = kWindowConstrainMayResize | kWindowConstrainMoveRegardlessOfFit |
                              kWindowConstrainCalcOnly;
    // Any option outside the three modelled ones is recorded as a fault and refused.
    if (options & ~modelled) {
        carbonStandInFault("ConstrainWindowToScreen: options " + std::to_string(options & ~modelled) +
                           " are not modelled here");
        return paramErr;
    }
    Rect region;
    if (!regionBounds(window->content, regionCode, region)) return errWindowRegionCodeInvalid;
    Rect s = state().screen;
    s.top = int16_t(s.top + kMenuBarHeight);
    // Without a rectangle the area is the screen below the menu bar; a given rectangle is used
    // whole.
    if (screenRect) s = *screenRect;
    long width = region.right - region.left, height = region.bottom - region.top;
    bool fits = width <= s.right - s.left && height <= s.bottom - s.top;
    if (!fits && (options & kWindowConstrainMayResize)) {
        width = std::min<long>(width, s.right - s.left);
        height = std::min<long>(height, s.bottom - s.top);
        fits = true;
    }
    long left = region.left, top = region.top;
    if (fits || (options & kWindowConstrainMoveRegardlessOfFit)) {
        // What does not fit starts at the rectangle's top left.
        left = std::clamp<long>(left, s.left, std::max<long>(s.left, s.right - width));
        top = std::clamp<long>(top, s.top, std::max<long>(s.top, s.bottom - height));
    }
    // The region moves with the window; a resize takes from the content.
    const Rect& c = window->content;
    // The content moves by the region's shift and takes any size change at its bottom and right:
    // in that example the content {10, 1000, 110, 1100} becomes {42, 924, 142, 1024}.
    const long dh = left - region.left, dv = top - region.top;
    const Rect content{clamp16(c.top + dv), clamp16(c.left + dh),
                       clamp16(c.bottom + dv + height - (region.bottom - region.top)),
                       clamp16(c.right + dh + width - (region.right - region.left))};
    OSStatus err = noErr;
    // Calc-only computes the content but leaves the window alone.
    if (!(options & kWindowConstrainCalcOnly)) err = SetWindowBounds(window, kWindowContentRgn, &content);
    // Skipped when a bounds handler disposed the window during the change.
    if (structure && isLive(window))
        regionBounds(options & kWindowConstrainCalcOnly ? content : window->content, kWindowStructureRgn, *structure);
    return err;
}

OSStatus SetWindowTitleWithCFString(WindowRef window, CFStringRef title) {
    if (!carbonStandInLiveWindow(window, "SetWindowTitleWithCFString")) return errInvalidWindowRef;
    if (carbonStandInNullObject(title, "SetWindowTitleWithCFString")) return paramErr;
    window->title = title->text;
    return noErr;
}

void SetWRefCon(WindowRef window, long data) {
    if (carbonStandInLiveWindow(window, "SetWRefCon")) window->refCon = data;
}

long GetWRefCon(WindowRef window) {
    // A dead window reads as 0, after the fault is recorded.
    return carbonStandInLiveWindow(window, "GetWRefCon") ? window->refCon : 0;
}

void GetMainScreenBounds(Rect* bounds) {
    if (bounds) *bounds = state().screen;
}

int16_t GetMBarHeight() { return kMenuBarHeight; }

// The only modelled region: every call returns the same address.
RgnHandle GetGrayRgn() { return &state().grayRegion; }

Rect* GetRegionBounds(RgnHandle region, Rect* bounds) {
    // Any other region reads as an empty rectangle; the gray region is the screen below the menu
    // bar.
    if (!bounds) return bounds;
    *bounds = Rect{0, 0, 0, 0};
    if (region == &state().grayRegion) {
        *bounds = state().screen;
        bounds->top = int16_t(bounds->top + kMenuBarHeight);
    }
    return bounds;
}

// Positive amounts shrink the rectangle on both sides and negative ones grow it; results are cast
// to int16_t, not clamped.
void InsetRect(Rect* r, int16_t dh, int16_t dv) {
    if (!r) return;
    r->left = int16_t(r->left + dh);
    r->right = int16_t(r->right - dh);
    r->top = int16_t(r->top + dv);
    r->bottom = int16_t(r->bottom - dv);
}

// Ports and drawing -----------------------------------------------------------

CGrafPtr GetWindowPort(WindowRef window) {
    return carbonStandInLiveWindow(window, "GetWindowPort") ? &window->port : nullptr;
}

void GetPort(GrafPtr* port) {
    // Never gives null: with no current port it gives the screen port.
    if (port) *port = state().currentPort ? state().currentPort : &state().screenPort;
}

void SetPort(GrafPtr port) {
    // Null is accepted, making GetPort fall back to the screen port; any other port must belong to
    // a live window, else the fault leaves the current port unchanged.
    if (port && port != &state().screenPort && !isLive(port->window)) {
        carbonStandInFault("SetPort: the port of a disposed window");
        return;
    }
    state().currentPort = port;
}

void SetPortWindowPort(WindowRef window) {
    if (carbonStandInLiveWindow(window, "SetPortWindowPort")) state().currentPort = &window->port;
}

// No liveness check; a disposed window's port still reaches its window.
WindowRef GetWindowFromPort(CGrafPtr port) { return port ? port->window : nullptr; }

namespace {
// The pen belongs to the current port, so pen calls follow SetPort.
PenState& pen() {
    GrafPtr port;
    GetPort(&port);
    return port->pen;
}
std::string penText() {
    // Prints the pen's width then its height.
    return " pen " + std::to_string(pen().pnSize.h) + " " + std::to_string(pen().pnSize.v);
}
}  // namespace

void EraseRect(const Rect* r) {
    if (!r) return;
    carbonStandInDraw("erase " + rectText(*r));
    GrafPtr port;
    GetPort(&port);
    // Besides recording the line, the area is painted with the erase colour on the current port's
    // canvas.
    carbonStandInPaintPort(port, r->top, r->left, r->right - r->left, r->bottom - r->top, nullptr);
}

void GetPenState(PenState* s) {
    if (s) *s = pen();
}

void SetPenState(const PenState* s) {
    if (s) pen() = *s;
}

// Point holds v before h, so the height goes first.
void PenSize(int16_t width, int16_t height) { pen().pnSize = Point{height, width}; }

// Only the pen's location survives; size and the rest are reset.
void PenNormal() { pen() = PenState{pen().pnLoc, {1, 1}, 8}; }

void MoveTo(int16_t h, int16_t v) { pen().pnLoc = Point{v, h}; }

void LineTo(int16_t h, int16_t v) {
    Point from = pen().pnLoc;
    carbonStandInDraw("line " + std::to_string(from.h) + " " + std::to_string(from.v) + " " + std::to_string(h) + " " +
                      std::to_string(v) + penText());
    // The pen ends at the line's end, so the next LineTo continues from there.
    pen().pnLoc = Point{v, h};
}

void FrameRoundRect(const Rect* r, int16_t ovalWidth, int16_t ovalHeight) {
    if (r)
        carbonStandInDraw("roundrect " + rectText(*r) + " oval " + std::to_string(ovalWidth) + " " +
                          std::to_string(ovalHeight) + penText());
}

void InvalWindowRect(WindowRef window, const Rect* bounds) {
    // Records to the window's own port, whichever port is current.
    if (carbonStandInLiveWindow(window, "InvalWindowRect") && bounds)
        window->port.drawing.push_back("inval " + rectText(*bounds));
}

uint32_t TickCount() { return state().ticks; }

void Delay(unsigned long ticks, unsigned long* finalTicks) {
    state().ticks += uint32_t(ticks);
    if (finalTicks) *finalTicks = state().ticks;
}

// Controls --------------------------------------------------------------------

OSStatus GetControlByID(WindowRef inWindow, const ControlID* inID, ControlRef* outControl) {
    // Cleared first, so the output is null on every failure path.
    if (outControl) *outControl = nullptr;
    if (!carbonStandInLiveWindow(inWindow, "GetControlByID")) return errInvalidWindowRef;
    if (!inID || !outControl) return paramErr;
    for (ControlRef c : inWindow->controls)
        if (c->signature == inID->signature && c->id == inID->id) {
            *outControl = c;
            return noErr;
        }
    return errUnknownControl;
}

namespace {
// The system crashes on a NULL ControlRef: here it is a fault.
bool nullControl(ControlRef control, const char* caller) {
    if (control) return false;
    carbonStandInFault(std::string(caller) + ": a NULL ControlRef");
    return true;
}
}  // namespace

int32_t GetControl32BitValue(ControlRef control) {
    return nullControl(control, "GetControl32BitValue") ? 0 : control->value;
}

void SetControl32BitValue(ControlRef control, int32_t value) {
    if (nullControl(control, "SetControl32BitValue")) return;
    // The upper bound is never below the minimum, so an inverted range pins the value there: range
    // 0 to 100 turns 150 into 100, and minimum 10 with maximum 5 gives 10.
    control->value = std::clamp(value, control->minimum, std::max(control->minimum, control->maximum));
}

int32_t GetControl32BitMinimum(ControlRef control) {
    return nullControl(control, "GetControl32BitMinimum") ? 0 : control->minimum;
}

void SetControl32BitMinimum(ControlRef control, int32_t value) {
    if (nullControl(control, "SetControl32BitMinimum")) return;
    control->minimum = value;
    // Re-clamps the current value to the new range.
    SetControl32BitValue(control, control->value);
}

int32_t GetControl32BitMaximum(ControlRef control) {
    return nullControl(control, "GetControl32BitMaximum") ? 0 : control->maximum;
}

void SetControl32BitMaximum(ControlRef control, int32_t value) {
    if (nullControl(control, "SetControl32BitMaximum")) return;
    control->maximum = value;
    // Re-clamps the current value to the new range.
    SetControl32BitValue(control, control->value);
}

Rect* GetControlBounds(ControlRef control, Rect* bounds) {
    if (!nullControl(control, "GetControlBounds") && bounds) *bounds = control->bounds;
    return bounds;
}

void SetControlBounds(ControlRef control, const Rect* bounds) {
    if (!nullControl(control, "SetControlBounds") && bounds) control->bounds = *bounds;
}

OSStatus HideControl(ControlRef control) {
    if (nullControl(control, "HideControl")) return paramErr;
    control->visible = false;
    return noErr;
}

OSStatus ShowControl(ControlRef control) {
    if (nullControl(control, "ShowControl")) return paramErr;
    control->visible = true;
    return noErr;
}

Boolean IsControlVisible(ControlRef control) { return !nullControl(control, "IsControlVisible") && control->visible; }

WindowRef GetControlOwner(ControlRef control) {
    return nullControl(control, "GetControlOwner") ? nullptr : control->owner;
}

OSStatus GetControlCommandID(ControlRef control, uint32_t* outCommandID) {
    if (nullControl(control, "GetControlCommandID")) return paramErr;
    if (!outCommandID) return paramErr;
    *outCommandID = control->command;
    return noErr;
}

void HiliteControl(ControlRef control, ControlPartCode part) {
    if (!nullControl(control, "HiliteControl")) control->hilite = part;
}

namespace {
// A window's default or cancel button: one of its own, or none.
OSStatus setWindowButton(WindowRef window, ControlRef control, ControlRef OpaqueWindowPtr::*slot, const char* caller) {
    if (!carbonStandInLiveWindow(window, caller)) return errInvalidWindowRef;
    // A null control clears the slot; a control from another window is refused, so the slot only
    // ever holds one of the window's own controls.
    if (control && control->owner != window) return paramErr;
    // slot picks the default or the cancel field, so one body serves both.
    window->*slot = control;
    return noErr;
}

OSStatus getWindowButton(WindowRef window, ControlRef* control, ControlRef OpaqueWindowPtr::*slot, const char* caller) {
    // Cleared first, so the output is null on every failure path.
    if (control) *control = nullptr;
    if (!carbonStandInLiveWindow(window, caller)) return errInvalidWindowRef;
    if (!control) return paramErr;
    *control = window->*slot;
    return noErr;
}
}  // namespace

OSStatus SetWindowDefaultButton(WindowRef inWindow, ControlRef inControl) {
    return setWindowButton(inWindow, inControl, &OpaqueWindowPtr::defaultButton, "SetWindowDefaultButton");
}
OSStatus SetWindowCancelButton(WindowRef inWindow, ControlRef inControl) {
    return setWindowButton(inWindow, inControl, &OpaqueWindowPtr::cancelButton, "SetWindowCancelButton");
}
OSStatus GetWindowDefaultButton(WindowRef inWindow, ControlRef* outControl) {
    return getWindowButton(inWindow, outControl, &OpaqueWindowPtr::defaultButton, "GetWindowDefaultButton");
}
OSStatus GetWindowCancelButton(WindowRef inWindow, ControlRef* outControl) {
    return getWindowButton(inWindow, outControl, &OpaqueWindowPtr::cancelButton, "GetWindowCancelButton");
}

OSStatus SetControlData(ControlRef control, int32_t, OSType tag, Size size, const void* data) {
    if (nullControl(control, "SetControlData")) return paramErr;
    // Only the edit-text CFString tag with exactly a CFStringRef's size is accepted; the string's
    // text is copied into the control.
    if (!data || tag != kControlEditTextCFStringTag || size != Size(sizeof(CFStringRef))) return paramErr;
    CFStringRef text = *static_cast<const CFStringRef*>(data);
    if (carbonStandInNullObject(text, "SetControlData")) return paramErr;
    control->text = text->text;
    return noErr;
}

OSStatus GetControlData(ControlRef control, int32_t, OSType tag, Size size, void* data, Size* actualSize) {
    if (nullControl(control, "GetControlData")) return paramErr;
    if (tag != kControlEditTextCFStringTag) return paramErr;
    // With no buffer this only reports the size needed.
    if (actualSize) *actualSize = sizeof(CFStringRef);
    if (!data) return noErr;
    if (size < Size(sizeof(CFStringRef))) return paramErr;
    // Each call makes a new string from the control's current text.
    CFStringRef copy = carbonStandInNewString(control->text);
    std::memcpy(data, &copy, sizeof copy);
    return noErr;
}

void SetControlAction(ControlRef control, ControlActionUPP action) {
    if (!nullControl(control, "SetControlAction")) control->action = action;
}

// Events ----------------------------------------------------------------------

EventHandlerUPP NewEventHandlerUPP(EventHandlerProcPtr proc) { return proc; }
// UPPs here are the procedure pointers themselves, so disposing one does nothing.
void DisposeEventHandlerUPP(EventHandlerUPP) {}
ControlActionUPP NewControlActionUPP(ControlActionProcPtr proc) { return proc; }

namespace {
OSStatus install(std::vector<HandlerRecord*>& chain, EventHandlerUPP handler, ItemCount numTypes,
                 const EventTypeSpec* list, void* userData, EventHandlerRef* outRef) {
    // A non-empty type list must be given; an empty one installs a handler that never matches.
    if (!handler || (numTypes > 0 && !list)) return paramErr;
    auto* h = new HandlerRecord{handler, std::vector<EventTypeSpec>(list, list + numTypes), userData};
    // The last installed runs first.
    chain.insert(chain.begin(), h);
    // The reference is the record's own address, which RemoveEventHandler casts back.
    if (outRef) *outRef = reinterpret_cast<EventHandlerRef>(h);
    return noErr;
}
}  // namespace

OSStatus InstallWindowEventHandler(WindowRef window, EventHandlerUPP handler, ItemCount numTypes,
                                   const EventTypeSpec* list, void* userData, EventHandlerRef* outRef) {
    if (!carbonStandInLiveWindow(window, "InstallWindowEventHandler")) return errInvalidWindowRef;
    return install(window->handlers, handler, numTypes, list, userData, outRef);
}

OSStatus InstallControlEventHandler(ControlRef control, EventHandlerUPP handler, ItemCount numTypes,
                                    const EventTypeSpec* list, void* userData, EventHandlerRef* outRef) {
    if (nullControl(control, "InstallControlEventHandler")) return paramErr;
    return install(control->handlers, handler, numTypes, list, userData, outRef);
}

OSStatus RemoveEventHandler(EventHandlerRef handler) {
    if (!handler) return paramErr;
    // The record is only marked, so walks already holding it skip it; the memory is freed when the
    // window is disposed.
    reinterpret_cast<HandlerRecord*>(handler)->removed = true;
    return noErr;
}

OSStatus CallNextEventHandler(EventHandlerCallRef inCallRef, EventRef inEvent) {
    if (!inCallRef || !inEvent) return paramErr;
    // Marks the caller's own copy, which runChain inspects after the handler returns.
    inCallRef->calledNext = true;
    // The rest of the chain runs from a copy, so the caller's reference keeps its position.
    OpaqueEventHandlerCallRef rest = *inCallRef;
    return runChain(rest, inEvent);
}

uint32_t GetEventClass(EventRef event) { return event ? event->eventClass : 0; }
uint32_t GetEventKind(EventRef event) { return event ? event->kind : 0; }

OSStatus GetEventParameter(EventRef event, uint32_t name, uint32_t desiredType, uint32_t* actualType,
                           unsigned long bufferSize, unsigned long* actualSize, void* data) {
    if (!event) return paramErr;
    auto it = event->params.find(name);
    // No type coercion: asking for any other type than the stored one is not-found.
    if (it == event->params.end() || it->second.first != desiredType) return eventParameterNotFoundErr;
    const std::vector<uint8_t>& bytes = it->second.second;
    if (actualType) *actualType = it->second.first;
    if (actualSize) *actualSize = bytes.size();
    // A null buffer turns the call into a query of the size and type.
    if (!data) return noErr;
    if (bufferSize < bytes.size()) return paramErr;
    std::memcpy(data, bytes.data(), bytes.size());
    return noErr;
}

OSStatus SetEventParameter(EventRef event, uint32_t name, uint32_t type, unsigned long size, const void* data) {
    if (!event || (size && !data)) return paramErr;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // Replaces any earlier value stored under the same name.
    event->params[name] = {type, std::vector<uint8_t>(p, p + size)};
    return noErr;
}

OSStatus RunAppModalLoopForWindow(WindowRef window) {
    if (!carbonStandInLiveWindow(window, "RunAppModalLoopForWindow")) return errInvalidWindowRef;
    State& s = state();
    window->inModalLoop = true;
    // Ends when the window is disposed, its loop is quit, or after kModalTurnLimit turns; each
    // turn runs one script event or asks the responder once.
    for (int turn = 0; isLive(window) && window->inModalLoop && turn < kModalTurnLimit; ++turn) {
        if (!s.script.empty()) {
            ScriptEvent next = s.script.front();
            s.script.pop_front();
            runScriptEvent(window, next);
            continue;
        }
        uint32_t command = s.responder ? s.responder(window->name.c_str(), s.responderContext) : 0;
        // A zero answer, or no responder at all, sends Cancel and then ends the loop, so a missing
        // responder cannot leave it waiting.
        sendCommand(window, command ? command : kHICommandCancel);
        if (!command) break;
    }
    // Returns noErr in every case, even when the turn limit stopped the loop.
    if (isLive(window)) window->inModalLoop = false;
    return noErr;
}

OSStatus QuitAppModalLoopForWindow(WindowRef window) {
    if (!carbonStandInLiveWindow(window, "QuitAppModalLoopForWindow")) return errInvalidWindowRef;
    window->inModalLoop = false;
    return noErr;
}

OSStatus SetThemeCursor(ThemeCursor cursor) {
    state().cursor = cursor;
    return noErr;
}

void InitCursor() { state().cursor = kThemeArrowCursor; }

// The stand-in's side -----------------------------------------------------------

void CarbonStandInQueueScript(const CarbonScriptEvent* events, int count) {
    // The texts are copied: the caller's may be gone when the loop runs.
    for (int i = 0; events && i < count; ++i) {
        // A null text becomes empty.
        state().script.push_back({events[i], events[i].text ? events[i].text : ""});
        // Nulled so nothing later reads the caller's memory; the copy above is what runScriptEvent
        // uses.
        state().script.back().event.text = nullptr;
    }
}

void CarbonStandInClearScript() { state().script.clear(); }
int CarbonStandInScriptLeft() { return int(state().script.size()); }

void CarbonStandInSetModalResponder(CarbonModalResponder responder, void* context) {
    state().responder = responder;
    state().responderContext = context;
}

void CarbonStandInAddBundle(const char* identifier, const char* folder) {
    if (!identifier) return;
    auto& slot = state().bundles[identifier];
    // Re-adding an identifier keeps the same bundle object and overwrites its fields, so pointers
    // already handed out stay the same; a null folder becomes empty.
    if (!slot) slot = std::make_unique<__CFBundle>();
    *slot = __CFBundle{identifier, folder ? folder : ""};
}

// After this CFBundleGetBundleWithIdentifier finds no bundle until one is added again.
void CarbonStandInRemoveBundles() { state().bundles.clear(); }

void CarbonStandInFailNib(const char* nibName) { state().failingNib = nibName ? nibName : ""; }
void CarbonStandInFailWindows(int n) { state().windowFailures = n; }

void CarbonStandInSetMainScreen(int width, int height) {
    // The screen's origin stays at 0, 0; both sizes are clamped to the int16_t range.
    state().screen = Rect{0, 0, clamp16(height), clamp16(width)};
}

long CarbonStandInLiveWindows() { return liveWindowCount.load(); }
long CarbonStandInFaults() { return long(state().faults.size()); }
const char* CarbonStandInFirstFault() { return state().faults.empty() ? nullptr : state().faults[0].c_str(); }
void CarbonStandInClearFaults() { state().faults.clear(); }
ThemeCursor CarbonStandInCursor() { return state().cursor; }

// Counts the live list, while CarbonStandInLiveWindows reads the atomic counter kept beside it.
int CarbonStandInWindowCount() { return int(state().live.size()); }

WindowRef CarbonStandInWindowAt(int index) {
    // Indexes live windows in creation order; disposed windows drop out, so indices shift.
    return index >= 0 && index < int(state().live.size()) ? state().live[size_t(index)] : nullptr;
}

const char* CarbonStandInWindowName(WindowRef window) {
    return carbonStandInLiveWindow(window, "CarbonStandInWindowName") ? window->name.c_str() : nullptr;
}

const char* CarbonStandInWindowTitle(WindowRef window) {
    return carbonStandInLiveWindow(window, "CarbonStandInWindowTitle") ? window->title.c_str() : nullptr;
}

Boolean CarbonStandInWindowVisible(WindowRef window) { return isLive(window) && window->visible; }

int CarbonStandInControlCount(WindowRef window) { return isLive(window) ? int(window->controls.size()) : 0; }

Boolean CarbonStandInControlAt(WindowRef window, int index, CarbonControlInfo* info) {
    if (!isLive(window) || !info || index < 0 || index >= int(window->controls.size())) return false;
    ControlRef c = window->controls[size_t(index)];
    *info = CarbonControlInfo{c->signature, c->id,      c->kind.c_str(), c->bounds,  c->value,
                              c->minimum,   c->maximum, c->visible,      c->hilite,  c->command,
                              c->text.c_str()};
    return true;
}

int CarbonStandInDrawingCount(WindowRef window) { return isLive(window) ? int(window->port.drawing.size()) : 0; }

const char* CarbonStandInDrawingAt(WindowRef window, int index) {
    if (!isLive(window) || index < 0 || index >= int(window->port.drawing.size())) return nullptr;
    return window->port.drawing[size_t(index)].c_str();
}

void CarbonStandInForgetDrawing(WindowRef window) {
    if (isLive(window)) window->port.drawing.clear();
}

// What hosts drew on the windows' ports, as a screen holds it ----------------

namespace {
// Where a port's window has not been drawn on, its controls show.
struct Canvas {
    // The content's size when last painted; rgb holds three bytes per pixel row by row, and drawn
    // marks the pixels painted so far.
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgb, drawn;
};

// Keyed by port address; entries are made on first paint.
std::map<GrafPtr, Canvas>& canvases() {
    static std::map<GrafPtr, Canvas> c;
    return c;
}

const uint8_t kEraseColour = 236;  // the theme's window background
}  // namespace

void carbonStandInPaintPort(GrafPtr port, int32_t top, int32_t left, int32_t width, int32_t height,
                            const uint8_t* rgb) {
    // The canvases of disposed windows go at the next drawing.
    for (auto it = canvases().begin(); it != canvases().end();)
        it = isLive(it->first->window) ? std::next(it) : canvases().erase(it);
    // Only a live window's port gets painted; empty or negative sizes do nothing.
    if (!port || !isLive(port->window) || width <= 0 || height <= 0) return;
    const Rect& content = port->window->content;
    Canvas& c = canvases()[port];
    const int32_t w = content.right - content.left, h = content.bottom - content.top;
    if (c.width != w || c.height != h) {
        // A resized window keeps what lies in both sizes.
        Canvas resized{w, h, std::vector<uint8_t>(size_t(w) * h * 3), std::vector<uint8_t>(size_t(w) * h)};
        for (int32_t y = 0; y < std::min(h, c.height); ++y)
            for (int32_t x = 0; x < std::min(w, c.width); ++x) {
                // Copies the overlap of old and new sizes; pixels beyond it start unpainted.
                resized.drawn[size_t(y) * w + x] = c.drawn[size_t(y) * c.width + x];
                std::memcpy(&resized.rgb[(size_t(y) * w + x) * 3], &c.rgb[(size_t(y) * c.width + x) * 3], 3);
            }
        c = std::move(resized);
    }
    // Clipped to the canvas; the source is indexed by the painted rectangle's own width, so
    // painting at top -5 and height 10 on a 100-high canvas fills rows 0 to 4 from source rows 5
    // to 9.
    for (int32_t y = std::max(top, 0); y < std::min(top + height, h); ++y)
        for (int32_t x = std::max(left, 0); x < std::min(left + width, w); ++x) {
            uint8_t* p = &c.rgb[(size_t(y) * w + x) * 3];
            if (rgb)
                std::memcpy(p, rgb + (size_t(y - top) * width + (x - left)) * 3, 3);
            else
                p[0] = p[1] = p[2] = kEraseColour;
            c.drawn[size_t(y) * w + x] = 1;
        }
}

void CarbonStandInDrawPixels(CGrafPtr port, int32_t top, int32_t left, int32_t width, int32_t height,
                             const uint8_t* rgb) {
    // A null buffer is ignored entirely, with nothing recorded.
    if (!rgb) return;
    if (port && port != &state().screenPort && !isLive(port->window)) {
        carbonStandInFault("CarbonStandInDrawPixels: the port of a disposed window");
        return;
    }
    // The line goes to the current port's record, while the pixels go to the given port's canvas.
    carbonStandInDraw("pixels " + std::to_string(top) + " " + std::to_string(left) + " " +
                      std::to_string(top + height) + " " + std::to_string(left + width));
    carbonStandInPaintPort(port, top, left, width, height, rgb);
}

Boolean CarbonStandInIsWindowPort(const void* port) {
    // Only live windows' ports count; the screen port never does.
    for (WindowRef w : state().live)
        if (&w->port == port) return true;
    return false;
}

Boolean CarbonStandInPortPixel(WindowRef window, int32_t h, int32_t v, uint8_t rgb[3]) {
    if (!isLive(window)) return false;
    auto it = canvases().find(&window->port);
    if (it == canvases().end()) return false;
    const Canvas& c = it->second;
    // Out of range, never painted, or a window never painted at all reads as false, leaving rgb
    // untouched; h is the column and v the row.
    if (h < 0 || v < 0 || h >= c.width || v >= c.height || !c.drawn[size_t(v) * c.width + h]) return false;
    std::memcpy(rgb, &c.rgb[(size_t(v) * c.width + h) * 3], 3);
    return true;
}

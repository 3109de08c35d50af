/*
 * Builds windows from the product's nib and runs them modally. A caller gets a window from
 * createNibWindow, then hands it to runAndDispose with its handler: runAndDispose installs the
 * handler for commands and close requests, shows the window, blocks in the app-modal loop and
 * disposes of the window when the loop returns. The handler is expected to use isCloseRequest to
 * spot the close, and it must end the loop itself. utf8Text is separate and serves any caller that
 * needs a Core Foundation string as UTF-8.
 */
#include "mac/nib_window_mac.h"

#include <cstdio>
#include <vector>

#include "engine/product.h"

WindowRef createNibWindow(const char* name) {
    ReleasedString bundleID(kMacBundleIdentifier);
    ReleasedString nibName("PrototypeGUI");
    ReleasedString windowName(name);
    CFBundleRef bundle = CFBundleGetBundleWithIdentifier(bundleID.s);
    IBNibRef nib = nullptr;
    // A missing bundle and a nib that will not open give the same message and the same null
    // result.
    if (!bundle || CreateNibReferenceWithCFBundle(bundle, nibName.s, &nib) != 0) {
        std::fputs("CantGetNibRef\n", stderr);
        return nullptr;
    }
    WindowRef window = nullptr;
    const OSStatus err = CreateWindowFromNib(nib, windowName.s, &window);
    // The nib reference is released before the result is checked, so neither the failure path nor
    // the success path holds on to it.
    DisposeNibReference(nib);
    if (err != 0 || !window) {
        std::fputs("CantCreateWindow\n", stderr);
        return nullptr;
    }
    return window;
}

void installWindowHandler(WindowRef window, EventHandlerProcPtr handler) {
    const EventTypeSpec events[] = {{kEventClassCommand, kEventCommandProcess}, {kEventClassWindow, kEventWindowClose}};
    InstallWindowEventHandler(window, NewEventHandlerUPP(handler), 2, events, window, nullptr);
}

bool isCloseRequest(EventRef event) {
    // A window-class event counts only when it is the close; anything else must be the close
    // command.
    if (GetEventClass(event) == kEventClassWindow) return GetEventKind(event) == kEventWindowClose;
    HICommand command;
    return GetEventClass(event) == kEventClassCommand && GetEventKind(event) == kEventCommandProcess &&
           GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr,
                             &command) == noErr &&
           command.commandID == kHICommandClose;
}

void runAndDispose(WindowRef window, EventHandlerProcPtr handler) {
    installWindowHandler(window, handler);
    ShowWindow(window);
    // Blocks until the handler quits the modal loop.
    RunAppModalLoopForWindow(window);
    DisposeWindow(window);
}

bool utf8Text(CFStringRef s, std::string& text) {
    text.clear();
    if (!s) return false;
    // The +1 is room for the terminating null that CFStringGetCString writes.
    const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(s), kCFStringEncodingUTF8) + 1;
    // On overflow the maximum size is kCFNotFound (-1), and adding one makes it 0.
    if (size <= 0) return false;
    std::vector<char> buffer(size_t(size), '\0');
    if (!CFStringGetCString(s, buffer.data(), size, kCFStringEncodingUTF8)) return false;
    // Copies up to the first null, which is the converted text's end.
    text = buffer.data();
    return true;
}

// The Mac settings-file dialogs: a put-file dialog for Save, a get-file
// dialog that lists every file for Load, one event procedure for both.
#include "mac/settings_dialogs_mac.h"

#include <cstring>
#include <string>

#include "host/alerts.h"
#include "engine/product.h"
#include "entry/settings_file.h"
#include "mac/alerts_mac.h"
#include "mac/nib_window_mac.h"

namespace {

// Stamped into each saved file's Finder info and passed to the put-file dialog as its creator.
const OSType kSettingsCreator = FourCC("Qvtz");
// Save and Load pass the same key.
const uint32_t kDialogPreferenceKey = 1234;
// Shown in alerts for failures that carry no status of their own.
const long kAlertCode = 8999;
// handleSave returns this when the file write fails.
const OSStatus kIoErr = -36;

const char* const kPathErrorText = "Error getting file path.  Note that unicode strings are not supported.";

// An alert whose code is shown by doErrorAlert's rules (0: nothing).
void alertWithCode(long code, const char* text) {
    ReleasedString s(text);
    doErrorAlert(code, s.s);
}

// The dialog is taken by reference because the event procedure nulls it at terminate through the
// pointer in the user data. Checking it afterwards therefore keeps it from being disposed of
// twice. The event procedure's UPP is freed on every path.
void runDialog(NavDialogRef& dialog, OSStatus created, NavEventUPP eventProc) {
    if (created == 0 && dialog) NavDialogRun(dialog);
    // The event procedure disposes of the dialog at terminate; a run that
    // ended without one leaves it to us.
    if (dialog) NavDialogDispose(dialog);
    dialog = nullptr;
    DisposeNavEventUPP(eventProc);
}

}  // namespace

void saveSettings(parameterStructure params, const char* magic) {
    NavDialogCreationOptions options;
    NavGetDefaultDialogCreationOptions(&options);
    ReleasedString untitled("untitled");
    const std::string format = std::string("%@.") + kSettingsExtension;
    ReleasedString nameFormat(format.c_str());
    // With the extension appended after the dot, the proposed name reads "untitled.<extension>".
    // The dialog options only borrow the string, and it is released when this function returns,
    // which is after the dialog has run.
    ReleasedString proposed(CFStringCreateWithFormat(kCFAllocatorDefault, nullptr, nameFormat.s, untitled.s));
    options.saveFileName = proposed.s;
    options.preferenceKey = kDialogPreferenceKey;

    NavDialogRef dialog = nullptr;
    // The user data lives on this stack frame, and the dialog only uses it while runDialog is
    // running.
    ourSaveDialogUserData data{params, &dialog, magic};
    const NavEventUPP eventProc = NewNavEventUPP(myNavigationEventCallback);
    const OSStatus err =
        NavCreatePutFileDialog(&options, kSettingsFileType, kSettingsCreator, eventProc, &data, &dialog);
    runDialog(dialog, err, eventProc);
}

void loadSettings(parameterStructure params, const char* magic) {
    NavDialogCreationOptions options;
    NavGetDefaultDialogCreationOptions(&options);
    options.preferenceKey = kDialogPreferenceKey;
    NavDialogRef dialog = nullptr;
    ourSaveDialogUserData data{params, &dialog, magic};
    const NavEventUPP eventProc = NewNavEventUPP(myNavigationEventCallback);
    // Passing no type list and no filter lets the dialog list every file.
    const OSStatus err = NavCreateGetFileDialog(&options, nullptr, eventProc, nullptr, nullptr, &data, &dialog);
    runDialog(dialog, err, eventProc);
}

void myNavigationEventCallback(NavEventCallbackMessage selector, NavCBRec* parms, void* clientData) {
    ourSaveDialogUserData* data = static_cast<ourSaveDialogUserData*>(clientData);
    switch (selector) {
        case kNavCBUserAction: {
            NavReplyRecord reply;
            // If no reply can be had, the action is ignored and there is no reply to dispose of.
            if (NavDialogGetReply(parms->context, &reply) != 0) break;
            switch (NavDialogGetUserAction(parms->context)) {
                // Neither handler's status is used here, so every failure is reported only through
                // its own alert.
                case kNavUserActionOpen: handleLoad(reply, *data); break;
                case kNavUserActionSaveAs: handleSave(reply, *data); break;
                default: break;
            }
            NavDisposeReply(&reply);
            break;
        }
        // The dialog is disposed of here and the caller's handle is nulled, so runDialog sees null
        // and skips its own dispose.
        case kNavCBTerminate:
            if (*data->dialog) {
                NavDialogDispose(*data->dialog);
                *data->dialog = nullptr;
            }
            break;
        default: break;
    }
}

OSStatus handleSave(const NavReplyRecord& reply, ourSaveDialogUserData data) {
    // An invalid reply, such as a cancelled dialog, returns without any alert.
    if (!reply.validRecord) return 0;
    std::string path;
    OSStatus err = getFullPathFSRefToString(reply, path);
    if (err) {
        alertWithCode(err, kPathErrorText);
        return err;
    }
    // The old file is still whole after a failed save; saying nothing would
    // pass the failure off as a save.
    SettingsFileFailure why;
    if (!writeParamsToFile(data.params, path, data.magic, &why)) {
        doAlertBox(settingsFailureText("Error writing save file.", why));
        return kIoErr;
    }
    FSRef ref;
    err = FSPathMakeRef(reinterpret_cast<const uint8_t*>(path.c_str()), &ref, nullptr);
    if (err) {
        alertWithCode(err, "Error getting file path to write catalog information.");
        // The settings are already written at this point, so a failure here only leaves the Finder
        // type and creator unset and still counts as success.
        return 0;
    }
    FSCatalogInfo catalog{};
    FileInfo info{};
    info.fileType = kSettingsFileType;
    info.fileCreator = kSettingsCreator;
    std::memcpy(catalog.finderInfo, &info, sizeof info);
    // A zero status shows nothing, so setting the catalog info successfully stays silent.
    alertWithCode(FSSetCatalogInfo(&ref, kFSCatInfoFinderInfo, &catalog),
                  "Error setting catalog information on saved file.");
    return 0;
}

OSStatus handleLoad(const NavReplyRecord& reply, ourSaveDialogUserData data) {
    // Unlike a save, a load with an invalid reply raises an alert.
    if (!reply.validRecord) {
        alertWithCode(kAlertCode, "Error getting a valid record.");
        return 0;
    }
    std::string path;
    const OSStatus err = getFullPathFSRefToString(reply, path);
    if (err) {
        alertWithCode(err, kPathErrorText);
        return err;
    }
    SettingsFileFailure why;
    if (loadParamsFromFile(data.params, path, data.magic, &why)) return 0;
    // Nothing was read from what is no file.
    if (why == SettingsFileFailure::notAFile)
        alertWithCode(kAlertCode, settingsFailureText("Error loading parameters from file.", why).c_str());
    else
        alertWithCode(kAlertCode, "Error loading parameters from file.  Not all parameters may be loaded.");
    // Every load outcome returns 0 except a path error.
    return 0;
}

OSStatus getFullPathFSRefToString(const NavReplyRecord& reply, std::string& path) {
    AEDesc fileDesc;
    // If coercion fails, this returns before there is any descriptor to dispose of.
    if (AECoerceDesc(&reply.selection, typeFSRef, &fileDesc) != 0) return -2700;
    FSRef ref;
    OSStatus err = AEGetDescData(&fileDesc, &ref, sizeof ref);
    if (!err) err = getDirPathFSRefToString(ref, path);
    // A save names the folder and gives the file name apart.  The folder's
    // path is UTF-8, so the name is too: another encoding would put bytes
    // into the path that name some other file.
    std::string name;
    if (!err && reply.saveFileName) {
        if (utf8Text(reply.saveFileName, name)) {
            path += "/";
            path += name;
        } else {
            alertWithCode(kAlertCode, "Error getting file path.  Could not get C String.");
            err = kAlertCode;
        }
    }
    // The descriptor is disposed of on every path after a successful coercion, including a failed
    // name conversion.
    AEDisposeDesc(&fileDesc);
    return err;
}

OSStatus getDirPathFSRefToString(const FSRef& ref, std::string& path) {
    path.clear();
    uint8_t buffer[1024];
    // A path longer than the buffer makes FSRefMakePath fail, and path is then left empty.
    const OSStatus err = FSRefMakePath(&ref, buffer, sizeof buffer);
    if (err) return err;
    path = reinterpret_cast<const char*>(buffer);
    return 0;
}

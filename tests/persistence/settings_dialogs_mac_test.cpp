// The Mac settings-file dialogs on the Carbon stand-in: a responder plays the
// user of the file dialog (save, open, cancel, and replies that go wrong).
#include <Carbon.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "entry/settings_file.h"
#include "mac/settings_dialogs_mac.h"
#include "persistence/persistence_support.h"
#include "persistence/settings_files_support.h"
#include "support/product_under_test.h"

namespace {

using persistence_test::BoundHost;
using persistence_test::distinctBlock;
using persistence_test::sameBlock;
using settings_test::put;
using settings_test::slurp;

// These alert texts are compared by exact string equality with the host's alert list, so any
// change of wording in the dialogs or the reader must be made here too.
const char* const kPathError = "Error getting file path.  Note that unicode strings are not supported.";
const char* const kLoadError = "Error loading parameters from file.  Not all parameters may be loaded.";
const char* const kNotValid = "Not a valid settings file.  No settings or parameters will be loaded.";

// The user at the file dialog: what each dialog is answered with, and what
// the dialogs asked.
struct User {
    // The default answer is a cancel with no path, no file name and both flags false; each test
    // sets the action, invalidReply or uncoercibleSelection before the dialog runs.
    CarbonNavAnswer answer{kNavUserActionCancel, nullptr, nullptr, false, false};
    // The strings are owned here so the c_str pointers handed to the dialog stay valid while the
    // User lives; reassigning them between dialogs invalidates pointers from earlier answers.
    std::string path, fileName;
    // Each request is copied so a test can inspect its kind, file type, creator and preference key
    // after the dialog call has returned.
    std::vector<CarbonNavRequest> requests;
    std::vector<std::string> proposedNames;

    // SetUp registers this as the Nav responder, with the fixture's User as the context pointer.
    static void respond(const CarbonNavRequest* request, CarbonNavAnswer* answer, void* context) {
        User* user = static_cast<User*>(context);
        user->requests.push_back(*request);
        // A null proposed name is recorded as an empty string, so proposedNames stays
        // index-aligned with requests.
        user->proposedNames.push_back(request->proposedName ? request->proposedName : "");
        *answer = user->answer;
        // The pointers are set after the struct copy, so the User's own strings replace whatever
        // the template answer held.
        answer->path = user->path.c_str();
        answer->fileName = user->fileName.c_str();
    }
};

class MacSettingsDialogs : public ::testing::Test {
protected:
    // dir_ refers into folder, so an empty value means the temporary folder could not be made and
    // every later path would be wrong.
    void SetUp() override {
        ASSERT_FALSE(dir_.empty());
        CarbonStandInSetNavResponder(User::respond, &user);
        // The counts are taken after the responder is installed, so TearDown checks that every
        // Core Foundation string and Nav object made during the test was released.
        liveCF_ = CarbonStandInLiveObjects();
        liveNav_ = CarbonStandInLiveNavObjects();
    }
    void TearDown() override {
        CarbonStandInSetNavResponder(nullptr, nullptr);
        EXPECT_EQ(CarbonStandInLiveObjects(), liveCF_) << "Core Foundation strings left";
        EXPECT_EQ(CarbonStandInLiveNavObjects(), liveNav_) << "dialogs, replies or descriptors left";
    }
    // A Save As answer names the folder and the file name separately, so the dialog code joins
    // them; a name such as "closed/mine.set" therefore reaches a subfolder.
    void save(const std::string& name) {
        user.answer.action = kNavUserActionSaveAs;
        user.path = dir_;
        user.fileName = name;
        saveSettings(makeParamStructure(), kSettingsMagic);
    }
    // An Open answer names the chosen file itself, so the full path is built here.
    void load(const std::string& name) {
        user.answer.action = kNavUserActionOpen;
        user.path = dir_ + "/" + name;
        loadSettings(makeParamStructure(), kSettingsMagic);
    }
    std::string path(const std::string& name) const { return folder.path(name); }
    int filesIn() const { return int(folder.files().size()); }
    const std::vector<std::string>& alerts() { return bound.host.alerts(); }

    // bound.block is the parameter block that the dialogs write out and read back into, through
    // makeParamStructure.
    BoundHost bound{refhost::Document(plugInModeRGBColor, 8, 8)};
    User user;
    settings_test::TempFolder folder;
    // The reference is valid because folder is declared, and therefore constructed, before dir_.
    const std::string& dir_ = folder.dir();
    long liveCF_ = 0, liveNav_ = 0;
};

TEST_F(MacSettingsDialogs, SaveWritesTheFileWithTypeAndCreator) {
    // saved keeps the exact block that was in the host when the save ran.
    const ParamBlock saved = bound.block = distinctBlock();
    save("mine.set");
    ASSERT_EQ(user.requests.size(), 1u);
    const CarbonNavRequest& r = user.requests[0];
    EXPECT_EQ(r.kind, kCarbonNavPutFile);
    // The proposed name and the file type depend on which product is built, while the creator is
    // the same for both.
    EXPECT_EQ(user.proposedNames[0], productIsHalvane() ? "untitled.hlv" : "untitled.glm");
    EXPECT_EQ(r.fileType, productIsHalvane() ? FourCC("HLV ") : FourCC("GLM "));
    EXPECT_EQ(r.fileCreator, FourCC("Qvtz"));
    EXPECT_EQ(r.preferenceKey, 1234u);
    EXPECT_TRUE(alerts().empty());

    // Finder information on the written file must carry kSettingsFileType and the creator that the
    // request used.
    OSType type = 0, creator = 0;
    ASSERT_TRUE(CarbonStandInFinderInfo(path("mine.set").c_str(), &type, &creator));
    EXPECT_EQ(type, kSettingsFileType);
    EXPECT_EQ(creator, FourCC("Qvtz"));
    // The block is replaced and one value changed before the file is read back, so the match below
    // can only come from the file.
    bound.block = distinctBlock();
    bound.block.values[3] = -1;
    // The plain reader, with no dialog, checks that the file written through the dialog is well
    // formed.
    ASSERT_TRUE(loadParamsFromFile(makeParamStructure(), path("mine.set"), kSettingsMagic));
    EXPECT_TRUE(sameBlock(bound.block, saved));
}

TEST_F(MacSettingsDialogs, OpenLoadsTheChosenFileFromAListOfEveryFile) {
    const ParamBlock saved = bound.block = distinctBlock();
    ASSERT_TRUE(writeParamsToFile(makeParamStructure(), path("chosen"), kSettingsMagic));
    // Resetting to the defaults means the load has to bring back every saved flag and value.
    bound.block.flags = BooleanDefault;
    bound.block.values = DefaultGUI;
    load("chosen");
    ASSERT_EQ(user.requests.size(), 1u);
    EXPECT_EQ(user.requests[0].kind, kCarbonNavGetFile);
    // No type list: the open dialog offers every file, not only settings files.
    EXPECT_FALSE(user.requests[0].hasTypeList);
    EXPECT_EQ(user.requests[0].preferenceKey, 1234u);
    EXPECT_TRUE(sameBlock(bound.block, saved));
    EXPECT_TRUE(alerts().empty());
}

TEST_F(MacSettingsDialogs, CancelChangesNothing) {
    const ParamBlock before = bound.block;
    user.answer.action = kNavUserActionCancel;
    user.path = dir_;
    saveSettings(makeParamStructure(), kSettingsMagic);
    loadSettings(makeParamStructure(), kSettingsMagic);
    // Cancelling still shows both dialogs once each, but it writes no file, leaves the block as it
    // was and raises no alert.
    EXPECT_EQ(user.requests.size(), 2u);
    EXPECT_EQ(filesIn(), 0);
    EXPECT_TRUE(sameBlock(bound.block, before));
    EXPECT_TRUE(alerts().empty());
}

// With an invalid reply the save is dropped silently, while the load reports it; the single alert
// comes from the load.
TEST_F(MacSettingsDialogs, AnInvalidReplySavesNothingAndRefusesTheLoad) {
    user.answer.invalidReply = true;
    save("never.set");
    EXPECT_EQ(filesIn(), 0);
    EXPECT_TRUE(alerts().empty());
    const ParamBlock before = bound.block;
    load("never.set");
    EXPECT_TRUE(sameBlock(bound.block, before));
    EXPECT_EQ(alerts(), std::vector<std::string>{"Error getting a valid record."});
}

TEST_F(MacSettingsDialogs, ASelectionThatIsNoFileReferenceIsReported) {
    // A selection that cannot be coerced to a file reference is reported by both dialogs, one
    // kPathError each.
    user.answer.uncoercibleSelection = true;
    save("never.set");
    EXPECT_EQ(filesIn(), 0);
    const ParamBlock before = bound.block;
    load("never.set");
    EXPECT_TRUE(sameBlock(bound.block, before));
    EXPECT_EQ(alerts(), (std::vector<std::string>{kPathError, kPathError}));
}

// The name is appended to a UTF-8 folder path in UTF-8: "café" stays "café".
TEST_F(MacSettingsDialogs, ANameBeyondAsciiRoundTrips) {
    // Each name holds multibyte UTF-8 sequences, and each has a different length in bytes.
    for (std::string name : {"caf\xC3\xA9.set", "\xE6\x97\xA5\xE6\x9C\xAC.set", "\xF0\x9F\x93\xB7 photo.set"}) {
        const ParamBlock saved = bound.block = distinctBlock();
        // Setting values[5] to the name's byte length makes each iteration save a different block,
        // so a file left by an earlier name would not match.
        bound.block.values[5] = double(name.size());
        const ParamBlock expected = bound.block;
        save(name);
        struct stat st;
        EXPECT_EQ(stat(path(name).c_str(), &st), 0) << name << " was not written under its own name";
        EXPECT_TRUE(CarbonStandInFinderInfo(path(name).c_str(), nullptr, nullptr)) << name;
        // The block goes back to saved before the load, so expected only matches if the load reads
        // this name's file.
        bound.block = saved;
        load(name);
        EXPECT_TRUE(sameBlock(bound.block, expected)) << name;
    }
    EXPECT_TRUE(alerts().empty());
}

TEST_F(MacSettingsDialogs, AWrongMagicGivesTheReadersAlertThenTheDialogs) {
    // Three hundred bytes of 'x' are no settings file: the reader alerts kNotValid first, and then
    // the dialog adds kLoadError.
    put(path("other"), std::string(300, 'x'));
    const ParamBlock before = bound.block;
    load("other");
    EXPECT_TRUE(sameBlock(bound.block, before));
    EXPECT_EQ(alerts(), (std::vector<std::string>{kNotValid, kLoadError}));
}

TEST_F(MacSettingsDialogs, ACutFileGivesTheDialogsAlertOnly) {
    ASSERT_TRUE(writeParamsToFile(makeParamStructure(), path("whole"), kSettingsMagic));
    // The first 100 bytes of a valid file draw only the dialog's kLoadError, unlike the
    // wrong-magic case, and the block is left untouched.
    put(path("cut"), slurp(path("whole")).substr(0, 100));
    bound.block = distinctBlock();
    const ParamBlock before = bound.block;
    load("cut");
    EXPECT_TRUE(sameBlock(bound.block, before));
    EXPECT_EQ(alerts(), std::vector<std::string>{kLoadError});
}

// A failed save is reported and the old file and its Finder information stay.
TEST_F(MacSettingsDialogs, AFailedSaveIsReportedAndKeepsTheOldFile) {
    put(path("locked.set"), "old");
    // Mode 0444 removes write permission, so the save must fail and leave "old" in place.
    ASSERT_EQ(chmod(path("locked.set").c_str(), 0444), 0);
    save("locked.set");
    EXPECT_EQ(slurp(path("locked.set")), "old");
    EXPECT_EQ(filesIn(), 1);
    // The failed save attaches no Finder information to the file.
    EXPECT_FALSE(CarbonStandInFinderInfo(path("locked.set").c_str(), nullptr, nullptr));
    EXPECT_EQ(alerts(), std::vector<std::string>{"Error writing save file.  It may be read-only."});
}

// Saves a plain open would take, and saves that cannot be made, each with
// the alert that says why.  The saved block is the product's defaults, so a
// written file must be the golden one.
struct SaveCase {
    std::string what;
    std::function<void(const settings_test::TempFolder&)> prepare;
    std::string name;     // what the user types, in the folder shown
    std::string written;  // the file that then holds the settings; empty: none may
    std::vector<std::string> alerts;
    // check runs after the save for postconditions beyond the written file and the alerts, such as
    // links that must survive; it may be null.
    std::function<void(const settings_test::TempFolder&)> check;
};

const char* const kNoFile = "Error writing save file.  It is a folder, a pipe or a device, not a file.";

// lstat examines the link itself rather than its target.
bool isLink(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// readlink does not null-terminate, so the string is built from the returned length; a failure
// gives an empty string.
std::string linkOf(const std::string& path) {
    char target[4096];
    const ssize_t n = readlink(path.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, size_t(n)) : std::string();
}

std::vector<SaveCase> saveCases() {
    using settings_test::TempFolder;
    // With ".hlv" appended these give names of 242, 255 and 256 bytes (238+4, 251+4, 252+4); 255
    // is accepted over an old file, and 256 draws the too-long alert.
    const std::string n242(238, 'a'), n255(251, 'b'), n256(252, 'c');
    return {
        {"a name of 242 bytes", [](const TempFolder&) {}, n242 + ".hlv", n242 + ".hlv", {}, nullptr},
        {"a name of 255 bytes over an old file", [=](const TempFolder& f) { put(f.path(n255 + ".hlv"), "old"); },
         n255 + ".hlv", n255 + ".hlv", {}, nullptr},
        {"a name of 256 bytes", [](const TempFolder&) {}, n256 + ".hlv", "",
         {"Error writing save file.  The file name is too long."}, nullptr},
        {"a link to a file beside it",
         [](const TempFolder& f) {
             put(f.path("real.set"), "old");
             // A relative link target resolves against the link's own folder, so the save must
             // write real.set beside it and keep link.set a link.
             symlink("real.set", f.path("link.set").c_str());
         },
         "link.set", "real.set", {},
         [](const TempFolder& f) { EXPECT_EQ(linkOf(f.path("link.set")), "real.set"); }},
        {"a chain of links into another folder",
         [](const TempFolder& f) {
             mkdir(f.path("sub").c_str(), 0755);
             put(f.path("sub/real.set"), std::string(400, 'x'));
             // inner.set has an absolute target and outer.set a relative one; the save follows
             // both and replaces the 400 bytes of sub/real.set, and both links remain links.
             symlink(f.path("sub/real.set").c_str(), f.path("sub/inner.set").c_str());
             symlink("sub/inner.set", f.path("outer.set").c_str());
         },
         "outer.set", "sub/real.set", {},
         [](const TempFolder& f) {
             EXPECT_TRUE(isLink(f.path("outer.set")));
             EXPECT_TRUE(isLink(f.path("sub/inner.set")));
         }},
        {"a link to no file yet", [](const TempFolder& f) { symlink("made.set", f.path("new-link.set").c_str()); },
         "new-link.set", "made.set", {},
         [](const TempFolder& f) { EXPECT_EQ(linkOf(f.path("new-link.set")), "made.set"); }},
        {"a link to a read-only file",
         [](const TempFolder& f) {
             put(f.path("locked.set"), "old");
             // The link points at a read-only file, so the save alerts read-only, keeps "old" and
             // leaves the link in place.
             chmod(f.path("locked.set").c_str(), 0444);
             symlink("locked.set", f.path("to-locked.set").c_str());
         },
         "to-locked.set", "", {"Error writing save file.  It may be read-only."},
         [](const TempFolder& f) {
             EXPECT_EQ(slurp(f.path("locked.set")), "old");
             EXPECT_TRUE(isLink(f.path("to-locked.set")));
         }},
        {"a link that leads back to itself",
         [](const TempFolder& f) {
             // The two links point at each other, so they never resolve to a file, and the save
             // reports kNoFile.
             symlink("loop-b.set", f.path("loop-a.set").c_str());
             symlink("loop-a.set", f.path("loop-b.set").c_str());
         },
         "loop-a.set", "", {kNoFile}, nullptr},
        {"a pipe", [](const TempFolder& f) { mkfifo(f.path("pipe.set").c_str(), 0644); }, "pipe.set", "", {kNoFile},
         [](const TempFolder& f) {
             struct stat st;
             // The pipe must still be a FIFO afterwards, not replaced by a regular file.
             EXPECT_TRUE(lstat(f.path("pipe.set").c_str(), &st) == 0 && S_ISFIFO(st.st_mode));
         }},
        {"a link to a device", [](const TempFolder& f) { symlink("/dev/null", f.path("null.set").c_str()); },
         "null.set", "", {kNoFile}, [](const TempFolder& f) { EXPECT_TRUE(isLink(f.path("null.set"))); }},
        {"a folder", [](const TempFolder& f) { mkdir(f.path("folder.set").c_str(), 0755); }, "folder.set", "",
         {kNoFile}, nullptr},
        {"a folder that does not exist", [](const TempFolder&) {}, "none/x.set", "",
         {"Error writing save file.  Its folder does not exist."}, nullptr},
    };
}

// Each case gets its own TempFolder so no case sees another's files, and the block is reset to the
// defaults so any written file must equal the golden one.
TEST_F(MacSettingsDialogs, SavesSayWhyTheyFailAndGoThroughLinks) {
    const std::string golden = settings_test::goldenFile(productIsHalvane() ? "halvane" : "glimra");
    for (const SaveCase& c : saveCases()) {
        SCOPED_TRACE(c.what);
        settings_test::TempFolder caseFolder;
        c.prepare(caseFolder);
        bound.block.flags = BooleanDefault;
        bound.block.values = DefaultGUI;
        // Alerts are cleared for each case so c.alerts is compared only with what this save
        // raised.
        bound.host.clearAlerts();
        user.answer.action = kNavUserActionSaveAs;
        user.path = caseFolder.dir();
        user.fileName = c.name;
        saveSettings(makeParamStructure(), kSettingsMagic);
        EXPECT_EQ(alerts(), c.alerts);
        // A case must expect either a written file or an alert; one that expects neither is
        // reported as a broken case.
        if (!c.written.empty()) {
            EXPECT_EQ(slurp(caseFolder.path(c.written)), golden);
        } else if (c.alerts.empty()) {
            ADD_FAILURE() << "a case must write or alert";
        }
        // temporaryBelow must find nothing left in the case folder, after a success or a failure.
        EXPECT_FALSE(settings_test::temporaryBelow(caseFolder.dir()));
        if (c.check) c.check(caseFolder);
    }
}

// A folder that takes no new file: a file in it that may be written is saved
// over in place (a longer old file ends where the settings do); a new file
// is refused with the reason.
TEST_F(MacSettingsDialogs, AFolderThatTakesNoNewFile) {
    mkdir(path("closed").c_str(), 0755);
    // The old file is 400 bytes and writable, so saving over it in place must cut it to the golden
    // length.
    put(path("closed/mine.set"), std::string(400, 'x'));
    chmod(path("closed/mine.set").c_str(), 0666);
    settings_test::ClosedFolder closed(path("closed"));
    // ClosedFolder makes the folder refuse new entries; where that cannot be done here, the test
    // is skipped.
    if (!closed.closed()) GTEST_SKIP() << "no folder can be made to refuse new files here";
    bound.block.flags = BooleanDefault;
    bound.block.values = DefaultGUI;
    save("closed/mine.set");
    EXPECT_EQ(slurp(path("closed/mine.set")), settings_test::goldenFile(productIsHalvane() ? "halvane" : "glimra"));
    EXPECT_TRUE(alerts().empty());
    // A new name in the closed folder is refused with its own reason, and stat then confirms no
    // file was made.
    save("closed/new.set");
    EXPECT_EQ(alerts(), std::vector<std::string>{"Error writing save file.  Its folder is read-only."});
    struct stat st;
    EXPECT_NE(stat(path("closed/new.set").c_str(), &st), 0);
}

// What is no file is refused before it is opened: a pipe that holds a whole
// settings file, a device, a folder.  Nothing changes.
TEST_F(MacSettingsDialogs, LoadsOfWhatIsNoFileAreRefused) {
    const std::string golden = settings_test::goldenFile(productIsHalvane() ? "halvane" : "glimra");
    ASSERT_EQ(mkfifo(path("pipe.set").c_str(), 0644), 0);
    // Held open for reading and writing, the pipe neither blocks an open nor
    // a read of as much as it holds.
    const int pipe = open(path("pipe.set").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(pipe, 0);
    // The write is non-blocking, so it succeeds in full only if the pipe's buffer holds the whole
    // golden file.
    ASSERT_EQ(write(pipe, golden.data(), golden.size()), ssize_t(golden.size()));
    ASSERT_EQ(mkdir(path("folder.set").c_str(), 0755), 0);
    // The pipe holds valid settings, so a refusal by file type, not a failed parse, is what keeps
    // the block unchanged; /dev/zero and the folder are the device and folder cases.
    for (const std::string& chosen : {path("pipe.set"), std::string("/dev/zero"), path("folder.set")}) {
        SCOPED_TRACE(chosen);
        bound.block = distinctBlock();
        const ParamBlock before = bound.block;
        bound.host.clearAlerts();
        user.answer.action = kNavUserActionOpen;
        user.path = chosen;
        loadSettings(makeParamStructure(), kSettingsMagic);
        EXPECT_TRUE(sameBlock(bound.block, before));
        EXPECT_EQ(alerts(), std::vector<std::string>{
                                "Error loading parameters from file.  It is a folder, a pipe or a device, not a file."});
    }
    // The descriptor stays open for the whole loop so the pipe stays readable each time it is
    // chosen.
    close(pipe);
}

}  // namespace

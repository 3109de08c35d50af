// Settings files: the product's magic text, the 26 values as big-endian
// IEEE doubles, 0x0D 0x0D, the 9 flags one byte each, 0x0D 0x0D.  The same
// bytes on every platform, so a file saved on one loads on the other.
#pragma once

#include <cstddef>
#include <string>

#include "entry/params.h"

// Why a settings file was not saved or loaded, for the dialogs' messages.
enum class SettingsFileFailure {
    none,
    cannotOpen,     // a read-only file, or a name the platform cannot take
    folderRefused,  // the folder takes no new file, and there is none to write over
    notAFile,       // a folder, a pipe or a device
    nameTooLong,
    noFolder,
    notWritten,     // a write, the flush, the close or the replace failed
    notSettings,    // read, but not a whole settings file of this product
};

// Writes a new file beside the file path names (through any symbolic link)
// and puts it in place only when every byte and the close succeeded, so a
// failed save leaves the old file whole.  Where the folder takes no new file
// but the old one may be written, that file is written in place.
bool writeParamsToFile(parameterStructure params, std::string path, const char* magic,
                       SettingsFileFailure* failure = nullptr);
// All or nothing: the parameters change only when the magic, all 26 values
// (each finite) and all 9 flags (each 0 or 1) were read.  Anything but a
// regular file is refused before it is opened to read.
bool loadParamsFromFile(parameterStructure params, std::string path, const char* magic,
                        SettingsFileFailure* failure = nullptr);
// A dialog's message for a failure: its own sentence, then the reason.
std::string settingsFailureText(const char* lead, SettingsFileFailure failure);

// The file's bytes, and their reading into the parameters (loadParamsFromFile
// after the file is read).
std::string settingsFileBytes(const parameterStructure& params, const char* magic);
bool readSettingsBytes(const parameterStructure& params, const unsigned char* bytes, size_t size, const char* magic);
void writeEOL(std::string& out);
// Steps the reader past the two bytes of a line end, whatever they hold; the
// caller has made sure they are there.  Always true.
bool readEOL(const unsigned char*& p);

// Bytes a reader needs of a file with this magic: the second line end after
// the flags is never read.
size_t settingsBytesNeeded(const char* magic);

// The file operations of a save and a load, one set per platform (mac/,
// win/).  Tests put in their own to make a step fail.
struct SettingsFileOps {
    // The file a save of path writes: the one a symbolic link leads to, path
    // itself otherwise.  False, with why, for a folder, a pipe, a device or a
    // read-only file.
    bool (*resolve)(const std::string& path, std::string& target, SettingsFileFailure& why);
    // A new, empty file beside target under a short name of its own
    // (tempPath); where the folder takes no new file, target itself, opened
    // without truncating it (tempPath empty).  Null, with why, when neither.
    void* (*createBeside)(const std::string& target, std::string& tempPath, SettingsFileFailure& why);
    bool (*write)(void* file, const void* bytes, size_t size);
    // Ends the file where the writes ended, flushes it to the disk and
    // closes it; false when anything was not written.
    bool (*close)(void* file);
    bool (*replace)(const std::string& tempPath, const std::string& target);
    void (*remove)(const std::string& tempPath);
    // Up to size bytes of the file at path (got: how many).  False, with why,
    // when it cannot be opened or is no regular file, found out before
    // anything could wait on a pipe or a device.
    bool (*read)(const std::string& path, void* bytes, size_t size, size_t& got, SettingsFileFailure& why);
};
extern SettingsFileOps gSettingsFileOps;

// The platform's messages (null: the platform shows none).
extern const char* const kSettingsCannotCreateText;
extern const char* const kSettingsCannotOpenText;
extern const char* const kSettingsNotValidText;

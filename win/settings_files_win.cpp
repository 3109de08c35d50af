// Settings files on the Windows form: the file calls of kernel32, and the
// writer's and reader's own messages when a file cannot be opened.
#include <windows.h>

#include <atomic>
#include <string>

#include "entry/settings_file.h"

const char* const kSettingsCannotCreateText =
    "Could not open file for writing.  Note that Unicode characters in the file name are not supported and "
    "read-only files cannot be overwritten.";
const char* const kSettingsCannotOpenText = "Could not open file.  Note that Unicode characters are not supported.";
const char* const kSettingsNotValidText =
    "Not a valid Vexlor settings file.  No settings/parameters will be loaded.";

namespace {

SettingsFileFailure failureOf(DWORD error) {
    switch (error) {
        case ERROR_FILENAME_EXCED_RANGE: return SettingsFileFailure::nameTooLong;
        case ERROR_PATH_NOT_FOUND: return SettingsFileFailure::noFolder;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return SettingsFileFailure::notWritten;
        default: return SettingsFileFailure::cannotOpen;  // access denied, a name the ANSI calls cannot take
    }
}

// What path names, asking for no access, so that opening a pipe or a device
// waits for nothing: false, with why, for anything but a file on a disk.
// finalPath: the file's own path, through any link.  A missing file is
// no failure (exists false).
bool lookAt(const std::string& path, bool& exists, DWORD& attributes, std::string& finalPath,
            SettingsFileFailure& why) {
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    exists = h != INVALID_HANDLE_VALUE;
    if (!exists) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) return true;
        why = failureOf(error);
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool disk = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info) &&
                      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    char buffer[MAX_PATH + 8];
    const DWORD n = disk ? GetFinalPathNameByHandleA(h, buffer, sizeof buffer, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)
                         : 0;
    CloseHandle(h);
    if (!disk) {
        why = SettingsFileFailure::notAFile;
        return false;
    }
    attributes = info.dwFileAttributes;
    // The final path comes as \\?\C:\... or \\?\UNC\server\...; a path too
    // long for the ANSI calls stays as given.
    finalPath = path;
    if (n > 0 && n < sizeof buffer) {
        const std::string full(buffer, n);
        if (full.compare(0, 8, "\\\\?\\UNC\\") == 0) finalPath = "\\\\" + full.substr(8);
        else if (full.compare(0, 4, "\\\\?\\") == 0) finalPath = full.substr(4);
        else finalPath = full;
        if (finalPath.size() >= MAX_PATH) finalPath = path;
    }
    return true;
}

bool resolveWin(const std::string& path, std::string& target, SettingsFileFailure& why) {
    bool exists;
    DWORD attributes = 0;
    target = path;
    if (!lookAt(path, exists, attributes, target, why)) return false;
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) why = SettingsFileFailure::cannotOpen;
    return why == SettingsFileFailure::none;
}

void* createBesideWin(const std::string& target, std::string& tempPath, SettingsFileFailure& why) {
    const std::string folder = target.substr(0, target.find_last_of("\\/:") + 1);
    static std::atomic<unsigned> counter{0};
    DWORD error = 0;
    // The temporary's name is short whatever the target's: a name near the
    // file-name limit takes no suffix.
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = folder + ".saving-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
        HANDLE h = CreateFileA(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        error = GetLastError();
        if (error != ERROR_FILE_EXISTS) break;
    }
    tempPath.clear();
    if (error == ERROR_ACCESS_DENIED) {
        // The folder takes no new file: the old one is written in place.
        HANDLE h = CreateFileA(target.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                               nullptr);
        if (h != INVALID_HANDLE_VALUE) return h;
        error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND) {
            why = SettingsFileFailure::folderRefused;
            return nullptr;
        }
    }
    why = failureOf(error);
    return nullptr;
}

bool writeWin(void* file, const void* bytes, size_t size) {
    const char* p = static_cast<const char*>(bytes);
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(static_cast<HANDLE>(file), p, DWORD(size), &written, nullptr) || written == 0) return false;
        p += written;
        size -= written;
    }
    return true;
}

bool closeWin(void* file) {
    HANDLE h = static_cast<HANDLE>(file);
    bool ok = SetEndOfFile(h) != 0;  // an old file written in place may be longer
    ok = FlushFileBuffers(h) != 0 && ok;
    return CloseHandle(h) != 0 && ok;
}

bool replaceWin(const std::string& tempPath, const std::string& target) {
    return MoveFileExA(tempPath.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void removeWin(const std::string& tempPath) {
    if (!tempPath.empty()) DeleteFileA(tempPath.c_str());
}

bool readWin(const std::string& path, void* bytes, size_t size, size_t& got, SettingsFileFailure& why) {
    bool exists;
    DWORD attributes;
    std::string finalPath;
    got = 0;
    if (!lookAt(path, exists, attributes, finalPath, why)) {
        if (why != SettingsFileFailure::notAFile) why = SettingsFileFailure::cannotOpen;
        return false;
    }
    HANDLE h = exists ? CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                      : INVALID_HANDLE_VALUE;
    // Whatever took the name since the look: only a file on a disk is read.
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK) {
        why = h == INVALID_HANDLE_VALUE ? SettingsFileFailure::cannotOpen : SettingsFileFailure::notAFile;
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        return false;
    }
    char* p = static_cast<char*>(bytes);
    DWORD n = 0;
    while (got < size && ReadFile(h, p + got, DWORD(size - got), &n, nullptr) && n > 0) got += n;
    CloseHandle(h);
    return true;
}

}  // namespace

SettingsFileOps gSettingsFileOps = {resolveWin, createBesideWin, writeWin, closeWin, replaceWin, removeWin, readWin};

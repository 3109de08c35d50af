// Settings files on the Mac form: POSIX files, and no message of the
// writer's or reader's own when a file cannot be opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "entry/settings_file.h"

const char* const kSettingsCannotCreateText = nullptr;
const char* const kSettingsCannotOpenText = nullptr;
const char* const kSettingsNotValidText = "Not a valid settings file.  No settings or parameters will be loaded.";

namespace {

struct OpenFile {
    int fd;
};

// The links a kernel follows before it gives up with ELOOP.
const int kMostLinks = 40;

SettingsFileFailure failureOf(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
        case EROFS:
        case ETXTBSY: return SettingsFileFailure::cannotOpen;
        case ENAMETOOLONG: return SettingsFileFailure::nameTooLong;
        case ENOENT:
        case ENOTDIR: return SettingsFileFailure::noFolder;
        case EISDIR:
        case ELOOP:
        case ENXIO:
        case ENODEV: return SettingsFileFailure::notAFile;
        default: return SettingsFileFailure::notWritten;
    }
}

// Permission bits are checked as well as access(): a process running as root
// may write anything, yet a read-only file stays read-only.
bool mayWrite(const std::string& path, const struct stat& st) {
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) && access(path.c_str(), W_OK) == 0;
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool resolvePosix(const std::string& path, std::string& target, SettingsFileFailure& why) {
    target = path;
    struct stat st;
    // Each link in the chain is read relative to its own folder; a link that
    // leads nowhere names the new file.
    for (int links = 0;; ++links) {
        if (lstat(target.c_str(), &st) != 0) {
            if (errno == ENOENT) return true;
            why = failureOf(errno);
            return false;
        }
        if (!S_ISLNK(st.st_mode)) break;
        char link[PATH_MAX];
        const ssize_t n = links < kMostLinks ? readlink(target.c_str(), link, sizeof link) : -1;
        if (n <= 0 || size_t(n) == sizeof link) {
            why = SettingsFileFailure::notAFile;
            return false;
        }
        const std::string next(link, size_t(n));
        target = next[0] == '/' ? next : folderOf(target) + next;
    }
    if (!S_ISREG(st.st_mode)) why = SettingsFileFailure::notAFile;
    else if (!mayWrite(target, st)) why = SettingsFileFailure::cannotOpen;
    return why == SettingsFileFailure::none;
}

void* createBesidePosix(const std::string& target, std::string& tempPath, SettingsFileFailure& why) {
    struct stat st;
    const bool exists = stat(target.c_str(), &st) == 0;
    const mode_t mode = exists ? st.st_mode & 07777 : 0666;
    static std::atomic<unsigned> counter{0};
    int error = 0;
    // The temporary's name is short whatever the target's: a name near the
    // file-name limit takes no suffix.
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = folderOf(target) + ".saving-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            if (exists) fchmod(fd, mode);  // the new file keeps the old one's permissions
            return new OpenFile{fd};
        }
        error = errno;
        if (error != EEXIST) break;
    }
    tempPath.clear();
    if (error == EACCES || error == EPERM) {
        // The folder takes no new file: the old one is written in place.
        if (!exists) {
            why = SettingsFileFailure::folderRefused;
            return nullptr;
        }
        const int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) return new OpenFile{fd};
        error = errno;
    }
    why = failureOf(error);
    return nullptr;
}

bool writePosix(void* file, const void* bytes, size_t size) {
    const int fd = static_cast<OpenFile*>(file)->fd;
    const char* p = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool closePosix(void* file) {
    OpenFile* f = static_cast<OpenFile*>(file);
    const off_t end = lseek(f->fd, 0, SEEK_CUR);
    bool ok = end >= 0 && ftruncate(f->fd, end) == 0;  // an old file written in place may be longer
    ok = fsync(f->fd) == 0 && ok;
    ok = ::close(f->fd) == 0 && ok;
    delete f;
    return ok;
}

bool replacePosix(const std::string& tempPath, const std::string& target) {
    return std::rename(tempPath.c_str(), target.c_str()) == 0;
}

void removePosix(const std::string& tempPath) {
    if (!tempPath.empty()) unlink(tempPath.c_str());
}

bool readPosix(const std::string& path, void* bytes, size_t size, size_t& got, SettingsFileFailure& why) {
    // A pipe or a device is not opened at all (a pipe's open waits for a
    // writer); the open does not wait either, for what takes the name between
    // the look and the open.
    struct stat st;
    int fd = -1;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        why = SettingsFileFailure::notAFile;
    } else if ((fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
        why = SettingsFileFailure::cannotOpen;
    } else if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = SettingsFileFailure::notAFile;
    }
    got = 0;
    while (why == SettingsFileFailure::none && got < size) {
        const ssize_t n = ::read(fd, static_cast<char*>(bytes) + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += size_t(n);
    }
    if (fd >= 0) ::close(fd);
    return why == SettingsFileFailure::none;
}

}  // namespace

SettingsFileOps gSettingsFileOps = {resolvePosix, createBesidePosix, writePosix, closePosix,
                                    replacePosix, removePosix,        readPosix};

// What the settings-file tests share: a private folder that goes away with
// the test, and whole files read and written as bytes.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace settings_test {

inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The product's defaults as a settings file, kept in the tests' data.
inline std::string goldenFile(const std::string& product) {
    return slurp(std::string(VEXLOR_TEST_DATA_DIR) + "/settings_golden/" + product + "-defaults." +
                 (product == "halvane" ? "hlv" : "glm"));
}

// Whether anything below dir is named like a save's temporary.
inline bool temporaryBelow(const std::string& dir) {
    bool found = false;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            if (name.find(".saving-") != std::string::npos) found = true;
            if (e->d_type == DT_DIR) found = temporaryBelow(dir + "/" + name) || found;
        }
        closedir(d);
    }
    return found;
}

inline bool takesNewFiles(const std::string& dir) {
    const std::string probe = dir + "/.probe";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return false;
    close(fd);
    unlink(probe.c_str());
    return true;
}

inline bool setImmutable(const std::string& dir, bool on) {
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return ok;
}

// A folder that takes no new file while the files in it may still be
// written: its write permission taken away or, for root, whom permissions
// do not stop, the file system's immutable flag.  closed() is false where
// neither holds.
class ClosedFolder {
public:
    explicit ClosedFolder(const std::string& dir) : dir_(dir) {
        chmod(dir.c_str(), 0555);
        if (takesNewFiles(dir)) immutable_ = setImmutable(dir, true);
        closed_ = !takesNewFiles(dir);
    }
    ~ClosedFolder() {
        if (immutable_) setImmutable(dir_, false);
        chmod(dir_.c_str(), 0755);
    }
    ClosedFolder(const ClosedFolder&) = delete;
    ClosedFolder& operator=(const ClosedFolder&) = delete;
    bool closed() const { return closed_; }

private:
    std::string dir_;
    bool immutable_ = false, closed_ = false;
};

class TempFolder {
public:
    TempFolder() {
        char tmpl[] = "/tmp/settings-test-XXXXXX";
        if (mkdtemp(tmpl)) dir_ = tmpl;
    }
    // Read-only files and folders go too.
    ~TempFolder() { std::system(("chmod -R u+w '" + dir_ + "'; rm -rf '" + dir_ + "'").c_str()); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& dir() const { return dir_; }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d))
                if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) names.push_back(e->d_name);
            closedir(d);
        }
        return names;
    }

private:
    std::string dir_;
};

}  // namespace settings_test

// POSIX form of the reference host's platform services.
#include <dlfcn.h>
#include <sched.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <Carbon.h>

#include <stdexcept>
#include <vector>

#include "refhost/platform.h"
#include "refhost/refhost.h"

namespace refhost {
namespace platform {

void* openModule(const std::string& path, std::string& error) {
    // A name without a folder is a file in the current folder, as everywhere
    // else on pihost's command line: dlopen would look it up on the library
    // path.  RTLD_LOCAL: every copy of a module keeps its own globals.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    void* m = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m) {
        const char* e = dlerror();
        error = e ? e : ("cannot load " + path);
    }
    return m;
}

void* findSymbol(void* module, const char* name) { return module ? dlsym(module, name) : nullptr; }

void closeModule(void* module) {
    if (module) dlclose(module);
}

namespace {
std::string baseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string directoryOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}
}  // namespace

std::string copyToTempDirectory(const std::string& path, std::string& error) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/refhost-XXXXXX";
    std::string dir = pattern;
    if (!mkdtemp(&dir[0])) {
        error = "cannot create a temporary directory: " + std::string(std::strerror(errno));
        return std::string();
    }
    std::string target = dir + "/" + baseName(path);
    int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        rmdir(dir.c_str());
        return std::string();
    }
    int out = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    bool ok = out >= 0;
    char buf[1 << 16];
    while (ok) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buf + done, size_t(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                ok = false;
                break;
            }
            done += w;
        }
    }
    int savedErrno = errno;
    close(in);
    if (out >= 0 && close(out) != 0) ok = false;
    if (!ok) {
        error = "cannot copy " + path + " to " + target + ": " + std::strerror(savedErrno);
        unlink(target.c_str());
        rmdir(dir.c_str());
        return std::string();
    }
    return target;
}

void removeTempCopy(const std::string& copyPath) {
    if (copyPath.empty()) return;
    unlink(copyPath.c_str());
    rmdir(directoryOf(copyPath).c_str());
}

namespace {
void say(const char* text, size_t length) {
    while (length > 0) {
        const ssize_t n = write(STDERR_FILENO, text, length);
        if (n <= 0) return;
        text += n;
        length -= size_t(n);
    }
}
void say(const char* text) { say(text, std::strlen(text)); }

// What the file-size limit stopped, in the plain calls a handler may make.
void tellFileSizeLimit(const char* partial, const char* target) {
    if (!partial || !target) {
        say("pihost: a file reached the file-size limit (ulimit -f)\n");
        return;
    }
    say("pihost: ");
    say(target);
    say(" would pass the file-size limit (ulimit -f): its partial file was removed and ");
    say(target);
    say(" left as it was\n");
}

bool isFault(int signal) { return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL || signal == SIGFPE; }

// The dispositions that were there before, put back before the signal is
// let through.
struct sigaction gPrevious[NSIG];

extern "C" void removePartialAndDie(int signal, siginfo_t* info, void*) {
    const int savedErrno = errno;
    const char* partial = pendingPartialFile();
    if (partial) unlink(partial);
    if (signal == SIGXFSZ) tellFileSizeLimit(partial, pendingPartialTarget());
    sigaction(signal, &gPrevious[signal], nullptr);
    // A fault of the processor comes back when the handler returns and meets
    // the disposition from before; a signal that was sent is sent again.
    // Every signal is blocked in here, so it arrives when the handler ends.
    if (!(isFault(signal) && info && info->si_code > 0)) raise(signal);
    errno = savedErrno;
}

// The signals whose default action ends the process.
std::vector<int> endingSignals() {
    std::vector<int> s{SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGBUS,  SIGFPE,  SIGUSR1,
                       SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF,
                       SIGSYS};
#ifdef SIGSTKFLT
    s.push_back(SIGSTKFLT);
#endif
#ifdef SIGPOLL
    s.push_back(SIGPOLL);
#endif
#ifdef SIGPWR
    s.push_back(SIGPWR);
#endif
#ifdef SIGEMT
    s.push_back(SIGEMT);
#endif
#ifdef SIGRTMIN
    for (int r = SIGRTMIN; r <= SIGRTMAX; ++r) s.push_back(r);
#endif
    return s;
}

// A link is written through: the file it leads to is replaced, the link
// stays.  A dangling link leads to the file it names.  False, with the
// reason in why and the path reached in file, for a link that the system's
// rule for protected links would not follow (pihost follows the links
// itself, so the system's rule does not guard it): one in a sticky folder
// that anybody may write, owned by neither this user nor the folder's owner.
bool resolveTarget(const std::string& target, std::string& file, std::string& why) {
    file = target;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st, folder;
        if (lstat(file.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
        const std::string dir = directoryOf(file);
        if (stat(dir.c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH) &&
            st.st_uid != geteuid() && st.st_uid != folder.st_uid) {
            why = "will not follow the link " + file + ": it is in " + dir +
                  ", a sticky folder that anybody may write, and neither this user nor the folder's owner owns it";
            return false;
        }
        std::string link(size_t(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = readlink(file.c_str(), &link[0], link.size());
        if (n <= 0 || size_t(n) >= link.size()) return true;
        link.resize(size_t(n));
        file = link[0] == '/' ? link : dir + "/" + link;
    }
    why = "cannot follow the links from " + target + ": " + std::strerror(ELOOP);
    return false;
}

const char* kindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    return "something else";
}

// The longest name the folder holds.
size_t longestName(const std::string& dir) {
    const long most = pathconf(dir.c_str(), _PC_NAME_MAX);
    return most > 0 ? size_t(most) : 255;
}
}  // namespace

void removePartialFileOnSignals() {
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = removePartialAndDie;
    sa.sa_flags = SA_SIGINFO;
    sigfillset(&sa.sa_mask);
    for (int s : endingSignals()) {
        struct sigaction old;
        if (s <= 0 || s >= NSIG || sigaction(s, nullptr, &old) != 0) continue;
        const bool byDefault = !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_DFL;
        const bool ignored = !(old.sa_flags & SA_SIGINFO) && old.sa_handler == SIG_IGN;
        // Another handler of a signal that need not end the process has a
        // use for it; one of a fault reports the crash and ends it.
        if (ignored || (!byDefault && !isFault(s))) continue;
        gPrevious[s] = old;
        sigaction(s, &sa, nullptr);
    }
}

std::string whyNotReplaceable(const std::string& target) {
    std::string file, why;
    if (!resolveTarget(target, file, why)) return why;
    const std::string dir = directoryOf(file);
    struct stat st, folder;
    const bool exists = stat(file.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) return "cannot reach " + file + ": " + std::strerror(errno);
    const std::string it = file == target ? "it" : file;  // the message names target
    if (exists && !S_ISREG(st.st_mode)) return it + " is " + kindOf(st.st_mode) + ", not a regular file";
    // A rename replaces a file whatever its mode: ask as an open for writing
    // would.
    if (exists && faccessat(AT_FDCWD, file.c_str(), W_OK, AT_EACCESS) != 0)
        return it + " may not be written: " + std::strerror(errno);
    if (stat(dir.c_str(), &folder) != 0) return "cannot reach the folder " + dir + ": " + std::strerror(errno);
    if (!S_ISDIR(folder.st_mode)) return dir + " is not a folder";
    if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return "cannot make a file in the folder " + dir + ": " + std::strerror(errno);
    const uid_t user = geteuid();
    if (exists && (folder.st_mode & S_ISVTX) && user != 0 && user != st.st_uid && user != folder.st_uid)
        return it + " may not be replaced: in the sticky folder " + dir + " only its owner or the folder's owner may";
    return std::string();
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    const bool hasA = stat(a.c_str(), &sa) == 0, hasB = stat(b.c_str(), &sb) == 0;
    if (hasA || hasB) return hasA && hasB && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    std::string fileA, fileB, why;
    resolveTarget(a, fileA, why);
    resolveTarget(b, fileB, why);
    return baseName(fileA) == baseName(fileB) && stat(directoryOf(fileA).c_str(), &sa) == 0 &&
           stat(directoryOf(fileB).c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::FILE* createFileBeside(const std::string& target, std::string& tempPath, std::string& error) {
    static std::atomic<unsigned> counter{0};
    error = whyNotReplaceable(target);
    if (!error.empty()) return nullptr;
    std::string file;
    resolveTarget(target, file, error);
    const size_t longest = longestName(directoryOf(file));
    // A file that is replaced keeps its permissions.
    struct stat st;
    const bool replacing = stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    const mode_t mode = replacing ? (st.st_mode & 07777) : 0666;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = nameBeside(file, ".partial-" + std::to_string(getpid()) + "-" + std::to_string(counter++), longest);
        notePartialFile(tempPath, file);
        int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 0777);
        if (fd >= 0) {
            std::FILE* f = replacing && fchmod(fd, mode) != 0 ? nullptr : fdopen(fd, "wb");
            if (f) return f;
            close(fd);
            unlink(tempPath.c_str());
            break;
        }
        if (errno != EEXIST) break;
    }
    error = "cannot create a file beside " + file + ": " + std::strerror(errno);
    forgetPartialFile(tempPath);
    tempPath.clear();
    return nullptr;
}

namespace {
// Writes a file's bytes through to the disk.  A file whose permissions
// deny reading (kept from the file it replaces) can still be opened to
// write.
bool syncFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    const int savedErrno = errno;
    close(fd);
    errno = savedErrno;
    return synced;
}
}  // namespace

bool replaceFile(const std::string& from, const std::string& to, std::string& error) {
    std::string file;
    if (!resolveTarget(to, file, error)) return false;
    if (!syncFile(from)) {
        error = "cannot write " + from + " through to the disk: " + std::strerror(errno);
        return false;
    }
    if (std::rename(from.c_str(), file.c_str()) == 0) {
        forgetPartialFile(from);
        // The new name is kept by the folder: sync it too.  Some file systems
        // cannot sync a folder; the file itself is safe by then.
        const int dir = open(directoryOf(file).c_str(), O_RDONLY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir);
            close(dir);
        }
        return true;
    }
    error = "cannot move " + from + " to " + file + ": " + std::strerror(errno);
    return false;
}

void removeFile(const std::string& path) {
    if (path.empty()) return;
    unlink(path.c_str());
    forgetPartialFile(path);
}

int64_t fileSize(std::FILE* f) {
    struct stat st;
    return fstat(fileno(f), &st) == 0 ? int64_t(st.st_size) : -1;
}

void* lockBeside(const std::string& target, const std::function<void()>& beforeWaiting, std::string& error) {
    std::string file;
    if (!resolveTarget(target, file, error)) return nullptr;
    const std::string path = nameBeside(file, ".lock", longestName(directoryOf(file)));
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = "cannot make the lock file " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    int locked = flock(fd, LOCK_EX | LOCK_NB);
    if (locked != 0 && errno == EWOULDBLOCK) {
        if (beforeWaiting) beforeWaiting();
        do locked = flock(fd, LOCK_EX);
        while (locked != 0 && errno == EINTR);
    }
    if (locked != 0) {
        error = "cannot lock " + path + ": " + std::strerror(errno);
        close(fd);
        return nullptr;
    }
    return new int(fd);
}

void unlockBeside(void* lock) {
    if (!lock) return;
    int* fd = static_cast<int*>(lock);
    close(*fd);  // closing the only descriptor releases the lock
    delete fd;
}

void* allocatePages(size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);  // advice only: a refusal changes nothing
#endif
    return p;
}

void freePages(void* pages, size_t bytes) {
    if (pages) munmap(pages, bytes);
}

int processorCount() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(CPU_COUNT(&set), 1);
    return std::max(int(sysconf(_SC_NPROCESSORS_ONLN)), 1);
}

static_assert(sizeof(cpu_set_t) <= sizeof(OneProcessor), "an affinity fits OneProcessor");

OneProcessor::OneProcessor() {
    cpu_set_t& saved = *reinterpret_cast<cpu_set_t*>(saved_);
    if (sched_getaffinity(0, sizeof saved, &saved) != 0) CPU_ZERO(&saved);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &saved)) {
            CPU_SET(i, &one);
            break;
        }
    if (CPU_COUNT(&one) == 1) sched_setaffinity(0, sizeof one, &one);
}

OneProcessor::~OneProcessor() {
    const cpu_set_t& saved = *reinterpret_cast<const cpu_set_t*>(saved_);
    if (CPU_COUNT(&saved) > 0) sched_setaffinity(0, sizeof saved, &saved);
}

uint64_t physicalMemoryBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
}

void* beginAlertCapture(Host&) { return nullptr; }

// The Mac form's context is the port of a window of the Carbon stand-in.
bool drawDisplayCall(const DisplayCall& call) {
    if (!call.platformContext) return true;
    if (!CarbonStandInIsWindowPort(call.platformContext)) return false;
    const int32 width = call.srcRect.right - call.srcRect.left, height = call.srcRect.bottom - call.srcRect.top;
    if (width <= 0 || height <= 0) return true;
    Document picture;
    try {
        picture = displayCallImage(call);
    } catch (const std::invalid_argument&) {
        return true;
    }
    std::vector<uint8_t> rgb(size_t(width) * height * 3);
    for (int32 y = 0; y < height; ++y)
        for (int32 x = 0; x < width; ++x) {
            const uint8_t* p = picture.pixel(x, y);
            uint8_t* q = &rgb[(size_t(y) * width + x) * 3];
            const bool grey = picture.planes() == 1;
            q[0] = p[0];
            q[1] = grey ? p[0] : p[1];
            q[2] = grey ? p[0] : p[2];
        }
    CarbonStandInDrawPixels(static_cast<CGrafPtr>(call.platformContext), call.dstRow, call.dstCol, width, height,
                            rgb.data());
    return true;
}

const std::vector<void*>& alertOwners() {
    static const std::vector<void*> none;
    return none;
}
const std::vector<VRect>& alertScreenRects() {
    static const std::vector<VRect> none;
    return none;
}
void endAlertCapture(void*) {}

}  // namespace platform
}  // namespace refhost

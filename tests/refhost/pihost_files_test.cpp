// pihost and the user's files: a registry or an image that the disk cannot
// take leaves the old file and says so, runs that share a registry lose
// none of each other's entries, a registry line that cannot be read stops
// the run, every signal that ends pihost removes its partial file, and a
// target pihost must not or cannot replace is refused before the plug-in
// runs.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "refhost/icc_profiles.h"
#include "refhost/image_io.h"
#include "refhost/registry_file.h"
#include "refhost/scratch_dir.h"

#if defined(REFHOST_PIHOST) && defined(REFHOST_TEST_MODULE)

namespace {

using refhost::Registry;

const std::string kGlimra = REFHOST_TEST_MODULE;
const std::string kHalvane = kGlimra.substr(0, kGlimra.find_last_of('/') + 1) + "halvane.plugin.so";

// A program started by the test, its standard output and error going to a
// pipe, so that no file-size limit of its own cuts them short.
struct Child {
    pid_t pid;
    int output;
};

// Starts `program args...`; setUp runs in the child just before the
// program.  The child starts as a fresh process would, whatever the test's
// runner left: every signal at its default, none blocked, and no core files.
Child start(const std::vector<std::string>& command, const std::function<void()>& setUp = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return Child{-1, -1};
    const pid_t pid = fork();
    if (pid != 0) {
        close(pipeEnds[1]);
        return Child{pid, pipeEnds[0]};
    }
    for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (dup2(pipeEnds[1], 1) < 0 || dup2(pipeEnds[1], 2) < 0) _exit(126);
    if (setUp) setUp();
    execv(argv[0], argv.data());
    _exit(127);
}

struct Ended {
    int status;  // as waitpid gives it
    std::string output;
};

Ended finish(const Child& c) {
    Ended e{-1, std::string()};
    char buf[4096];
    ssize_t n;
    while ((n = read(c.output, buf, sizeof buf)) != 0)
        if (n > 0) e.output.append(buf, size_t(n));
        else if (errno != EINTR) break;
    close(c.output);
    while (waitpid(c.pid, &e.status, 0) < 0 && errno == EINTR) {
    }
    return e;
}

std::vector<std::string> pihost(std::vector<std::string> args) {
    args.insert(args.begin(), REFHOST_PIHOST);
    return args;
}

std::string exitText(int status) {
    if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "exit status " + std::to_string(WEXITSTATUS(status));
}

class PihostFiles : public refhost_test::ScratchDir {
protected:
    // A run on a small synthetic document that remembers its settings in reg.
    std::vector<std::string> run(const std::string& module, const std::string& reg, const std::string& out) const {
        return pihost({module, "--size", "40x30", "--mode", "gray", "--registry", reg, "--out", out});
    }
    // Both products' entries, as a user's registry holds them after a run of each.
    std::string seedRegistry(const std::string& name) const {
        for (const std::string& module : {kGlimra, kHalvane})
        {
            const Ended e = finish(start(run(module, path(name), path("seed.pgm"))));
            EXPECT_EQ(e.status, 0) << e.output;
        }
        return slurp(path(name));
    }
};

// ---------------------------------------------------------------------------
// A disk that cannot take the registry or the image.

enum class Full { registry, image };
enum class How { tmpfs, fileSizeLimit };

struct FullDisk {
    const char* name;
    Full full;
    How how;
    const char* image;  // the output's extension
};

class PihostFullDisk : public PihostFiles, public ::testing::WithParamInterface<FullDisk> {};

// A small tmpfs in a mount namespace of the run's own (as root, or as a user
// where the system lets users make namespaces), filled before pihost runs;
// what is on it afterwards is copied to after/, since it goes with the
// namespace.
const char* const kFullTmpfsScript =
    "d=$1; shift\n"
    "mount -t tmpfs -o size=64k tmpfs \"$d/disk\" || exit 90\n"
    "cp \"$d/seed/\"* \"$d/disk/\"\n"
    "dd if=/dev/zero of=\"$d/disk/filler\" bs=4096 2>/dev/null\n"
    "\"$@\" >\"$d/log\" 2>&1\n"
    "echo $? >\"$d/status\"\n"
    "rm \"$d/disk/filler\"\n"
    "cp -a \"$d/disk/.\" \"$d/after/\"\n";

// Empty when a tmpfs can be mounted on dir in a namespace; else why not.
std::string whyNoTmpfs(const std::string& dir) {
    const Ended e = finish(start({"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "-c",
                                  "mount -t tmpfs -o size=64k tmpfs \"$0\"", dir}));
    return e.status == 0 ? std::string() : exitText(e.status) + ": " + e.output;
}

TEST_P(PihostFullDisk, LeavesTheOldFileAndSaysSo) {
    const FullDisk& c = GetParam();
    for (const char* sub : {"disk", "seed", "after"}) ASSERT_EQ(mkdir(path(sub).c_str(), 0755), 0);
    const std::string registry = seedRegistry("registry.txt");
    ASSERT_GT(registry.size(), 4096u) << "the registry must outgrow the image and the file-size limit";
    // The file that the full disk holds, and the other one.
    const bool registryOnDisk = c.full == Full::registry;
    const std::string reg = registryOnDisk ? path("disk/reg.txt") : path("reg.txt");
    const std::string image = std::string("out.") + c.image;
    const std::string out = registryOnDisk ? path(image) : path("disk/" + image);
    put(registryOnDisk ? "seed/reg.txt" : "reg.txt", registry);
    if (!registryOnDisk) put("seed/" + image, "the old image");
    // A value the registry does not hold yet: a registry written shows.
    std::vector<std::string> command = run(kGlimra, reg, out);
    command.insert(command.end(), {"--set", "satU=0.5"});
    // An image larger than the buffer of the file: its bytes meet the full
    // disk within libpng and libtiff.
    if (std::string(c.image) != "pgm") command.insert(command.end(), {"--mode", "rgb", "--size", "400x300"});
    // The system's reason, in the message.
    const std::string reason = c.how == How::tmpfs ? "No space left on device" : "File too large";
    ASSERT_EQ(registry.find("satU doub 0.5"), std::string::npos);

    Ended e;
    std::string disk = path("disk");
    if (c.how == How::tmpfs) {
        const std::string why = whyNoTmpfs(path("after"));
        if (!why.empty()) GTEST_SKIP() << "no tmpfs can be mounted here (" << why << ")";
        std::vector<std::string> script{"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "-c",
                                        kFullTmpfsScript, "sh", dir_};
        script.insert(script.end(), command.begin(), command.end());
        const Ended shell = finish(start(script));
        ASSERT_EQ(shell.status, 0) << shell.output;
        e.status = std::atoi(slurp(path("status")).c_str()) << 8;  // as waitpid gives an exit status
        e.output = slurp(path("log"));
        disk = path("after");
    } else {
        for (const std::string& f : namesIn(path("seed"))) put("disk/" + f, slurp(path("seed/" + f)));
        // Room for the image (1213 bytes) but not the registry; with the
        // signal ignored the write fails as on a full disk.
        const rlim_t limit = registryOnDisk ? 2048 : 512;
        e = finish(start(command, [limit] {
            const rlimit small{limit, limit};
            setrlimit(RLIMIT_FSIZE, &small);
            signal(SIGXFSZ, SIG_IGN);
        }));
    }
    const std::string& log = e.output;

    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 2) << exitText(e.status) << "\n" << log;
    if (registryOnDisk) {
        EXPECT_NE(log.find("pihost: cannot write the registry " + reg + ": "), std::string::npos) << log;
        EXPECT_NE(log.find(reason), std::string::npos) << log;
        EXPECT_NE(log.find("; it holds what it held before this run (" + out + " was written)"), std::string::npos)
            << log;
        EXPECT_EQ(slurp(disk + "/reg.txt"), registry);
        EXPECT_GT(refhost::readImage(out).width(), 0);
        EXPECT_EQ(namesIn(disk), (std::set<std::string>{"reg.txt", "reg.txt.lock"}));
    } else {
        EXPECT_NE(log.find("pihost: '" + out + "': cannot write"), std::string::npos) << log;
        EXPECT_NE(log.find(": " + reason + "; the registry " + reg + " was left as it was"), std::string::npos) << log;
        EXPECT_EQ(slurp(disk + "/" + image), "the old image");
        EXPECT_EQ(slurp(reg), registry);
        EXPECT_EQ(namesIn(disk), std::set<std::string>{image});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PihostFullDisk,
                         ::testing::Values(FullDisk{"registryOnAFullTmpfs", Full::registry, How::tmpfs, "pgm"},
                                           FullDisk{"imageOnAFullTmpfs", Full::image, How::tmpfs, "pgm"},
                                           FullDisk{"pngOnAFullTmpfs", Full::image, How::tmpfs, "png"},
                                           FullDisk{"tiffOnAFullTmpfs", Full::image, How::tmpfs, "tif"},
                                           FullDisk{"registryPastTheFileSizeLimit", Full::registry,
                                                    How::fileSizeLimit, "pgm"},
                                           FullDisk{"imagePastTheFileSizeLimit", Full::image, How::fileSizeLimit, "pgm"},
                                           FullDisk{"pngPastTheFileSizeLimit", Full::image, How::fileSizeLimit, "png"},
                                           FullDisk{"tiffPastTheFileSizeLimit", Full::image, How::fileSizeLimit, "tif"}),
                         [](const ::testing::TestParamInfo<FullDisk>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------
// Runs that share one registry.

std::map<std::string, std::set<std::string>> keysOf(const Registry& r) {
    std::map<std::string, std::set<std::string>> keys;
    for (const auto& [id, descriptor] : r)
        for (const refhost::DescriptorEntry& e : descriptor) keys[id].insert(refhost::keyName(e.key));
    return keys;
}

// Each round starts from no registry and runs both products at once, four
// runs of each: afterwards the registry holds every key of both, as the two
// products' own runs wrote them.
TEST_F(PihostFiles, RunsSharingARegistryKeepEveryProductsEntries) {
    seedRegistry("solo.txt");
    const auto expected = keysOf(refhost::readRegistryFile(path("solo.txt")));
    ASSERT_EQ(expected.size(), 2u);
    const int kRounds = 10, kRuns = 8;
    for (int round = 0; round < kRounds; ++round) {
        std::remove(path("shared.txt").c_str());
        std::vector<Child> runs;
        for (int i = 0; i < kRuns; ++i)
            runs.push_back(
                start(run(i % 2 ? kHalvane : kGlimra, path("shared.txt"), path("out" + std::to_string(i) + ".pgm"))));
        for (size_t i = 0; i < runs.size(); ++i) {
            const Ended e = finish(runs[i]);
            EXPECT_EQ(e.status, 0) << "round " << round << ", run " << i << ": " << exitText(e.status) << "\n"
                                   << e.output;
        }
        EXPECT_EQ(keysOf(refhost::readRegistryFile(path("shared.txt"))), expected) << "round " << round;
    }
}

// ---------------------------------------------------------------------------
// A registry line that cannot be read.

// The line's bytes are shown as the terminal cannot take them for its own
// commands: an escape sequence and a carriage return that would hide the
// file's name and the line's number.
TEST_F(PihostFiles, ARegistryLineThatCannotBeReadStopsTheRunAndLeavesTheFile) {
    const std::string bad = seedRegistry("reg.txt") + "\n# a comment\n3f9c2a64\tconT doub a\x1b[2K\rbc\n";
    put("reg.txt", bad);
    const int lines = int(std::count(bad.begin(), bad.end(), '\n'));
    const Ended e = finish(start(run(kGlimra, path("reg.txt"), path("out.pgm"))));
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 2) << exitText(e.status);
    EXPECT_NE(e.output.find("pihost: " + path("reg.txt") + ":" + std::to_string(lines) +
                                      ": 'a\\x1B[2K\\x0Dbc' is not a finite number (doub)"),
              std::string::npos)
        << e.output;
    EXPECT_EQ(e.output.find_first_of("\x1b\r"), std::string::npos) << e.output;
    EXPECT_EQ(slurp(path("reg.txt")), bad);
    EXPECT_FALSE(namesIn(dir_).count("out.pgm"));
}

// ---------------------------------------------------------------------------
// Signals while the output is being written.

struct Ending {
    std::string name;
    int signal;
};

std::vector<Ending> endingSignals() {
    std::vector<Ending> s{{"SIGHUP", SIGHUP},   {"SIGINT", SIGINT},       {"SIGQUIT", SIGQUIT},
                          {"SIGILL", SIGILL},   {"SIGTRAP", SIGTRAP},     {"SIGABRT", SIGABRT},
                          {"SIGBUS", SIGBUS},   {"SIGFPE", SIGFPE},       {"SIGUSR1", SIGUSR1},
                          {"SIGSEGV", SIGSEGV}, {"SIGUSR2", SIGUSR2},     {"SIGPIPE", SIGPIPE},
                          {"SIGALRM", SIGALRM}, {"SIGTERM", SIGTERM},     {"SIGSTKFLT", SIGSTKFLT},
                          {"SIGXCPU", SIGXCPU}, {"SIGXFSZ", SIGXFSZ},     {"SIGVTALRM", SIGVTALRM},
                          {"SIGPROF", SIGPROF}, {"SIGPOLL", SIGPOLL},     {"SIGPWR", SIGPWR},
                          {"SIGSYS", SIGSYS},   {"SIGRTMIN", SIGRTMIN},   {"SIGRTMIN5", SIGRTMIN + 5},
                          {"SIGRTMAX", SIGRTMAX}};
    return s;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerTakesFaults = true;  // it reports them and exits
#else
constexpr bool kSanitizerTakesFaults = false;
#endif

class PihostWriting : public PihostFiles {
protected:
    // A picture whose PNG takes a while to write: noise, 2000 x 1500.
    static void SetUpTestSuite() {
        char tmpl[] = "/tmp/refhost-signal-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        pictureDir_ = tmpl;
        refhost::Document noise(plugInModeRGBColor, 2000, 1500);
        uint32_t x = 12345;
        for (int64_t i = 0; i < noise.rowBytes() * noise.height(); ++i) {
            x = x * 1664525u + 1013904223u;
            noise.data()[i] = uint8_t(x >> 24);
        }
        refhost::writeImage(noise, picture());
    }
    static void TearDownTestSuite() { std::system(("rm -rf '" + pictureDir_ + "'").c_str()); }
    static std::string picture() { return pictureDir_ + "/noise.ppm"; }
    static std::string pictureDir_;

    // Converts the picture over out.png, which holds an old image, and runs
    // during(pid) once the partial file is there.
    Ended convertOverAnOldImage(const std::function<void()>& setUp, const std::function<void(pid_t)>& during) {
        EXPECT_EQ(mkdir(path("out").c_str(), 0755), 0);
        put("out/out.png", "the old image");
        const int watch = inotify_init1(IN_CLOEXEC);
        EXPECT_GE(inotify_add_watch(watch, path("out").c_str(), IN_CREATE), 0);
        const Child child = start(pihost({"--convert", picture(), path("out/out.png")}), setUp);
        bool seen = false;
        alignas(inotify_event) char events[4096];
        pollfd p{watch, POLLIN, 0};
        while (!seen && poll(&p, 1, 30000) > 0) {
            const ssize_t n = read(watch, events, sizeof events);
            for (ssize_t at = 0; at < n;) {
                const inotify_event* e = reinterpret_cast<const inotify_event*>(events + at);
                seen = seen || (e->len && std::strstr(e->name, ".partial-"));
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        close(watch);
        EXPECT_TRUE(seen) << "no partial file appeared";
        if (seen && during) during(child.pid);
        return finish(child);
    }
    // The old image and nothing beside it.
    void expectTheOldImageAlone() {
        EXPECT_EQ(slurp(path("out/out.png")), "the old image");
        EXPECT_EQ(namesIn(path("out")), std::set<std::string>{"out.png"});
    }
};
std::string PihostWriting::pictureDir_;

class PihostSignal : public PihostWriting, public ::testing::WithParamInterface<Ending> {};

TEST_P(PihostSignal, RemovesThePartialFileAndEndsThePihost) {
    const int signal = GetParam().signal;
    const Ended e = convertOverAnOldImage(nullptr, [signal](pid_t pid) { kill(pid, signal); });
    const bool fault = signal == SIGSEGV || signal == SIGBUS || signal == SIGFPE;
    if (fault && kSanitizerTakesFaults) {
        EXPECT_FALSE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0) << exitText(e.status);
    } else {
        EXPECT_TRUE(WIFSIGNALED(e.status) && WTERMSIG(e.status) == signal) << exitText(e.status) << "\n" << e.output;
    }
    expectTheOldImageAlone();
    if (signal == SIGXFSZ) {
        const std::string out = path("out/out.png");
        EXPECT_EQ(e.output, "pihost: " + out + " would pass the file-size limit (ulimit -f): its partial file was "
                                               "removed and " + out + " left as it was\n");
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, PihostSignal, ::testing::ValuesIn(endingSignals()),
                         [](const ::testing::TestParamInfo<Ending>& i) { return i.param.name; });

// The file-size limit itself: by its signal, or, with the signal ignored,
// by a write that fails.
TEST_F(PihostWriting, TheFileSizeLimitStopsTheWriteAndTheOldImageStays) {
    const Ended e = convertOverAnOldImage(
        [] {
            const rlimit small{1 << 16, 1 << 16};
            setrlimit(RLIMIT_FSIZE, &small);
        },
        nullptr);
    EXPECT_TRUE(WIFSIGNALED(e.status) && WTERMSIG(e.status) == SIGXFSZ) << exitText(e.status);
    EXPECT_NE(e.output.find(path("out/out.png") + " would pass the file-size limit (ulimit -f)"), std::string::npos)
        << e.output;
    expectTheOldImageAlone();
}

TEST_F(PihostWriting, WithTheFileSizeSignalIgnoredTheWriteFailsAndTheOldImageStays) {
    const Ended e = convertOverAnOldImage(
        [] {
            const rlimit small{1 << 16, 1 << 16};
            setrlimit(RLIMIT_FSIZE, &small);
            signal(SIGXFSZ, SIG_IGN);
        },
        nullptr);
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 2) << exitText(e.status);
    EXPECT_NE(e.output.find("pihost: '" + path("out/out.png") + "': cannot write"), std::string::npos) << e.output;
    expectTheOldImageAlone();
}

// ---------------------------------------------------------------------------
// Targets refused before the plug-in runs.

const uid_t kNobody = 65534;

// The runs of another user: nobody's when the tests run as root, who may
// write any file; else the tests' own user's.
void asAnotherUser() {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(125);
}

// Empty when another user can run pihost and load the plug-in from where
// the build is; else why not.
std::string whyAnotherUserCannotRunPihost() {
    const Ended e = finish(start(pihost({kGlimra, "--size", "40x30", "--mode", "gray"}), asAnotherUser));
    return e.status == 0 ? std::string() : exitText(e.status) + ": " + e.output;
}

// A run that never ends is ended: a refusal that does not come fails the
// test instead of holding it.
void withAWatchdog() { alarm(60); }

// pihost's arguments after the plug-in for a grey synthetic document.
std::vector<std::string> grey(std::vector<std::string> more) {
    more.insert(more.begin(), {"--size", "40x30", "--mode", "gray"});
    return more;
}

void makeFolder(const std::string& p, mode_t mode) {
    ASSERT_EQ(mkdir(p.c_str(), 0700), 0) << p;
    ASSERT_EQ(chmod(p.c_str(), mode), 0) << p;  // whatever the umask
}

void makeFile(const std::string& p, const std::string& bytes, mode_t mode) {
    std::ofstream(p, std::ios::binary) << bytes;
    ASSERT_EQ(chmod(p.c_str(), mode), 0) << p;
}

std::string greyImage(const std::string& p) {
    refhost::Document doc(plugInModeGrayScale, 40, 30);
    doc.fillPattern();
    refhost::writeImage(doc, p);
    return p;
}

// An RGB TIFF whose profile Little CMS reads but libpng will not write: its
// rendering intent is 65536, past the two bytes libpng allows.
std::string tiffWithAProfileLibpngRefuses(const std::string& p) {
    std::vector<uint8_t> profile = refhost_test::wideGamutProfile();
    profile.at(65) = 1;  // the intent's big-endian bytes 64 to 67: 0 1 0 0
    refhost::Document doc(plugInModeRGBColor, 40, 30);
    doc.fillPattern();
    refhost::writeImage(doc, p, refhost::FileColours{plugInModeRGBColor, profile});
    return p;
}

// A link at p to to, owned by owner.
void makeLink(const std::string& to, const std::string& p, uid_t owner) {
    ASSERT_EQ(symlink(to.c_str(), p.c_str()), 0) << p;
    ASSERT_EQ(lchown(p.c_str(), owner, owner), 0) << p;
}

struct Refusal {
    const char* name;
    // Makes the case's files in the scratch folder d and gives pihost's
    // arguments after the plug-in; empty when the case cannot be made by
    // this user.
    std::vector<std::string> (*prepare)(const std::string& d);
    const char* message;  // after "pihost: ", with $ for d
    bool anotherUser;     // the run is another user's
};

const Refusal kRefusals[] = {
    // Formats.
    {"unknownExtension", [](const std::string& d) { return grey({"--out", d + "/out.jpg"}); },
     "'$/out.jpg': unknown output format; use .png, .tif, .tiff, .ppm or .pgm", false},
    {"thirtyTwoBitsIntoPng", [](const std::string& d) { return grey({"--depth", "32", "--out", d + "/out.png"}); },
     "'$/out.png': PNG holds 8 or 16 bits per sample", false},
    {"thirtyTwoBitsIntoPpm",
     [](const std::string& d) { return grey({"--mode", "rgb", "--depth", "32", "--out", d + "/out.ppm"}); },
     "'$/out.ppm': PPM and PGM hold 8 or 16 bits per sample", false},
    {"greyIntoPpm", [](const std::string& d) { return grey({"--out", d + "/out.ppm"}); },
     "'$/out.ppm': a .ppm file holds RGB images, not Gray", false},
    {"aProfileLibpngWillNotWrite",
     [](const std::string& d) {
         return std::vector<std::string>{"--in", tiffWithAProfileLibpngRefuses(d + "/in.tif"), "--out", d + "/out.png"};
     },
     "'$/out.png': libpng will not embed the file's ICC profile: ", false},
    // Outputs that are not regular files, or have no folder.
    {"outputInAMissingFolder", [](const std::string& d) { return grey({"--out", d + "/nowhere/out.pgm"}); },
     "'$/nowhere/out.pgm': cannot reach the folder $/nowhere: No such file or directory", false},
    {"outputIsAFifo",
     [](const std::string& d) {
         mkfifo((d + "/out.pgm").c_str(), 0666);
         return grey({"--out", d + "/out.pgm"});
     },
     "'$/out.pgm': it is a FIFO, not a regular file", false},
    {"outputIsADevice",
     [](const std::string& d) {
         // The system's null device, made here: the one in /dev must not be
         // at stake when the test fails.
         if (mknod((d + "/out.pgm").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return std::vector<std::string>();
         return grey({"--out", d + "/out.pgm"});
     },
     "'$/out.pgm': it is a character device, not a regular file", false},
    {"outputIsAFolder",
     [](const std::string& d) {
         makeFolder(d + "/out.pgm", 0755);
         return grey({"--out", d + "/out.pgm"});
     },
     "'$/out.pgm': it is a folder, not a regular file", false},
    {"outputLinksToAFifo",
     [](const std::string& d) {
         mkfifo((d + "/fifo").c_str(), 0666);
         makeLink("fifo", d + "/out.pgm", geteuid());
         return grey({"--out", d + "/out.pgm"});
     },
     "'$/out.pgm': $/fifo is a FIFO, not a regular file", false},
    // Registries that are not regular files, or are the input or the output.
    {"registryIsAFifo",
     [](const std::string& d) {
         mkfifo((d + "/reg.txt").c_str(), 0666);
         return grey({"--registry", d + "/reg.txt", "--out", d + "/out.pgm"});
     },
     "cannot write the registry $/reg.txt: it is a FIFO, not a regular file", false},
    {"registryIsADevice",
     [](const std::string& d) {
         if (mknod((d + "/reg.txt").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) return std::vector<std::string>();
         return grey({"--registry", d + "/reg.txt"});
     },
     "cannot write the registry $/reg.txt: it is a character device, not a regular file", false},
    {"registryInAMissingFolder", [](const std::string& d) { return grey({"--registry", d + "/nowhere/reg.txt"}); },
     "cannot write the registry $/nowhere/reg.txt: cannot reach the folder $/nowhere: No such file or directory",
     false},
    {"registryIsTheOutput",
     [](const std::string& d) { return grey({"--out", d + "/out.pgm", "--registry", d + "/out.pgm"}); },
     "the registry $/out.pgm is the output $/out.pgm itself", false},
    {"registryLinksToTheOutputYetToBeMade",
     [](const std::string& d) {
         makeLink("out.pgm", d + "/reg.txt", geteuid());
         return grey({"--out", d + "/out.pgm", "--registry", d + "/reg.txt"});
     },
     "the registry $/reg.txt is the output $/out.pgm itself", false},
    {"registryIsAHardLinkOfTheInput",
     [](const std::string& d) {
         link(greyImage(d + "/in.pgm").c_str(), (d + "/reg.txt").c_str());
         return std::vector<std::string>{"--in", d + "/in.pgm", "--out", d + "/out.pgm", "--registry", d + "/reg.txt"};
     },
     "the registry $/reg.txt is the input $/in.pgm itself", false},
    // Files and folders another user may not write.
    {"readOnlyOutput",
     [](const std::string& d) {
         makeFolder(d + "/open", 0777);
         makeFile(d + "/open/out.pgm", "the old image", 0444);
         return grey({"--out", d + "/open/out.pgm"});
     },
     "'$/open/out.pgm': it may not be written: Permission denied", true},
    {"readOnlyRegistry",
     [](const std::string& d) {
         makeFolder(d + "/open", 0777);
         makeFile(d + "/open/reg.txt", "", 0444);
         return grey({"--registry", d + "/open/reg.txt"});
     },
     "cannot write the registry $/open/reg.txt: it may not be written: Permission denied", true},
    {"outputInAFolderNotWritable",
     [](const std::string& d) {
         makeFolder(d + "/closed", 0555);
         return grey({"--out", d + "/closed/out.pgm"});
     },
     "'$/closed/out.pgm': cannot make a file in the folder $/closed: Permission denied", true},
    {"anotherUsersFileInAStickyFolder",
     [](const std::string& d) {
         if (geteuid() != 0) return std::vector<std::string>();
         makeFolder(d + "/sticky", 01777);
         makeFile(d + "/sticky/out.pgm", "the old image", 0666);
         return grey({"--out", d + "/sticky/out.pgm"});
     },
     "'$/sticky/out.pgm': it may not be replaced: in the sticky folder $/sticky only its owner or the folder's owner "
     "may",
     true},
    // Links that the rule for protected links does not follow: in a sticky
    // folder anybody may write, owned by neither the user nor the folder's
    // owner.
    {"outputLinkInAStickyFolder",
     [](const std::string& d) {
         if (geteuid() != 0) return std::vector<std::string>();
         makeFolder(d + "/sticky", 01777);
         makeLink(greyImage(d + "/old.pgm"), d + "/sticky/out.pgm", kNobody);
         return grey({"--out", d + "/sticky/out.pgm"});
     },
     "'$/sticky/out.pgm': will not follow the link $/sticky/out.pgm: it is in $/sticky, a sticky folder that anybody "
     "may write, and neither this user nor the folder's owner owns it",
     false},
    {"registryLinkInAStickyFolder",
     [](const std::string& d) {
         if (geteuid() != 0) return std::vector<std::string>();
         makeFolder(d + "/sticky", 01777);
         makeFile(d + "/reg.txt", "", 0644);
         makeLink(d + "/reg.txt", d + "/sticky/reg.txt", kNobody);
         return grey({"--registry", d + "/sticky/reg.txt"});
     },
     "cannot write the registry $/sticky/reg.txt: will not follow the link $/sticky/reg.txt", false},
};

std::string withFolder(std::string text, const std::string& d) {
    for (size_t at = text.find('$'); at != std::string::npos; at = text.find('$', at + d.size())) text.replace(at, 1, d);
    return text;
}

class PihostRefusal : public PihostFiles, public ::testing::WithParamInterface<Refusal> {
protected:
    // What a folder holds, its subfolders too: each entry's kind, owner, mode
    // and inode, and a regular file's bytes.
    static std::map<std::string, std::string> snapshot(const std::string& dir) {
        std::map<std::string, std::string> entries;
        for (const std::string& name : namesIn(dir)) {
            const std::string p = dir + "/" + name;
            struct stat st;
            if (lstat(p.c_str(), &st) != 0) continue;
            std::string& e = entries[p];
            e = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " " + std::to_string(st.st_ino);
            if (S_ISREG(st.st_mode)) e += " " + slurp(p);
            if (S_ISDIR(st.st_mode))
                for (const auto& inner : snapshot(p)) entries.insert(inner);
        }
        return entries;
    }
};

// The refusal names the file and the reason, and comes before the plug-in is
// loaded: no selector was sent, and every file is as it was, no lock file
// beside a registry either.
TEST_P(PihostRefusal, ComesBeforeThePlugInRunsAndLeavesEveryFile) {
    const Refusal& c = GetParam();
    if (c.anotherUser) {
        static const std::string why = whyAnotherUserCannotRunPihost();
        if (!why.empty()) GTEST_SKIP() << "another user cannot run this build's pihost (" << why << ")";
        ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
    }
    std::vector<std::string> args = c.prepare(dir_);
    if (HasFatalFailure()) return;
    if (args.empty()) GTEST_SKIP() << "the case's files cannot be made by this user";
    args.insert(args.begin(), kGlimra);
    const auto before = snapshot(dir_);
    const Ended e = finish(start(pihost(args), [&c] {
        withAWatchdog();
        if (c.anotherUser) asAnotherUser();
    }));
    EXPECT_TRUE(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 2) << exitText(e.status) << "\n" << e.output;
    EXPECT_NE(e.output.find("pihost: " + withFolder(c.message, dir_)), std::string::npos) << e.output;
    EXPECT_EQ(e.output.find("selector "), std::string::npos) << e.output;
    EXPECT_EQ(e.output.find("plugin: "), std::string::npos) << e.output;
    EXPECT_EQ(snapshot(dir_), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, PihostRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& i) { return std::string(i.param.name); });

// The links the rule lets be followed are written through: the image goes
// to the file a link leads to, and the link stays.
TEST_F(PihostFiles, LinksTheRuleForProtectedLinksFollowsAreWrittenThrough) {
    if (geteuid() != 0) GTEST_SKIP() << "links of another user are made by root";
    struct Followed {
        const char* folder;
        uid_t folderOwner, linkOwner;
        mode_t mode;
    };
    const Followed cases[] = {
        {"mine", 0, 0, 01777},              // the link is the user's
        {"nobodys", kNobody, kNobody, 01777},  // the link is the folder's owner's
        {"plain", 0, kNobody, 0777},          // not a sticky folder
    };
    for (const Followed& c : cases) {
        const std::string folder = path(c.folder), real = path(std::string(c.folder) + ".pgm");
        makeFolder(folder, c.mode);
        ASSERT_EQ(chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
        makeLink(real, folder + "/out.pgm", c.linkOwner);
        const Ended e = finish(start(pihost({kGlimra, "--size", "40x30", "--mode", "gray", "--out", folder + "/out.pgm"})));
        EXPECT_EQ(e.status, 0) << c.folder << ": " << e.output;
        EXPECT_EQ(refhost::readImage(real).width(), 40) << c.folder;
        struct stat st;
        EXPECT_TRUE(lstat((folder + "/out.pgm").c_str(), &st) == 0 && S_ISLNK(st.st_mode)) << c.folder;
    }
}

// Names as long as a folder takes: the partial and lock files beside them
// fit, and a lock file is the same for every run naming the registry.
TEST_F(PihostFiles, LongNamesAreWrittenAndTheirLockFilesFit) {
    const std::string out(241, 'o');  // with ".pgm", 245 bytes
    for (size_t length : {246, 250, 255}) {
        SCOPED_TRACE(length);
        std::system(("rm -rf '" + dir_ + "'/*").c_str());
        const std::string reg(length, 'r');
        for (int runs = 0; runs < 2; ++runs) {  // the second reads what the first wrote
            const Ended e = finish(start(run(kGlimra, path(reg), path(out + ".pgm"))));
            EXPECT_EQ(e.status, 0) << e.output;
        }
        EXPECT_EQ(refhost::readImage(path(out + ".pgm")).width(), 40);
        EXPECT_FALSE(refhost::readRegistryFile(path(reg)).empty());
        // The registry, the image and one lock file, named after the
        // registry as far as it fits.
        std::set<std::string> names = namesIn(dir_);
        ASSERT_EQ(names.size(), 3u);
        names.erase(reg);
        names.erase(out + ".pgm");
        ASSERT_EQ(names.size(), 1u);
        const std::string lock = *names.begin();
        EXPECT_LE(lock.size(), 255u);
        EXPECT_EQ(lock.substr(lock.size() - 5), ".lock");
        EXPECT_EQ(lock.substr(0, 200), reg.substr(0, 200));
    }
}

// Runs sharing a registry whose lock file's name is shortened take turns
// all the same.
TEST_F(PihostFiles, RunsSharingARegistryOfTheLongestNameKeepEveryProductsEntries) {
    seedRegistry("solo.txt");
    const auto expected = keysOf(refhost::readRegistryFile(path("solo.txt")));
    const std::string shared = path(std::string(255, 'r'));
    for (int round = 0; round < 5; ++round) {
        std::remove(shared.c_str());
        std::vector<Child> runs;
        for (int i = 0; i < 8; ++i)
            runs.push_back(start(run(i % 2 ? kHalvane : kGlimra, shared, path("out" + std::to_string(i) + ".pgm"))));
        for (const Child& c : runs) {
            const Ended e = finish(c);
            EXPECT_EQ(e.status, 0) << e.output;
        }
        EXPECT_EQ(keysOf(refhost::readRegistryFile(shared)), expected) << "round " << round;
    }
}

// A plug-in named without a folder is the file in the current folder, as
// an image named so is.
TEST_F(PihostFiles, APlugInNamedWithoutAFolderIsTheOneInTheCurrentFolder) {
    put("mine.plugin.so", slurp(kGlimra));
    const std::string folder = dir_;
    const Ended e = finish(start(pihost({"mine.plugin.so", "--size", "40x30", "--mode", "gray", "--out", "out.pgm"}),
                                 [folder] {
                                     if (chdir(folder.c_str()) != 0) _exit(124);
                                 }));
    EXPECT_EQ(e.status, 0) << e.output;
    EXPECT_NE(e.output.find("plugin: mine.plugin.so"), std::string::npos) << e.output;
    EXPECT_EQ(refhost::readImage(path("out.pgm")).width(), 40);
}

}  // namespace

#endif

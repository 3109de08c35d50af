// The files pihost keeps beside a target: their names, and the partial file
// being written, kept where a signal handler can read it: plain bytes and a
// flag, which a handler may read.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "refhost/platform.h"

namespace refhost {
namespace platform {

std::string nameBeside(const std::string& file, const std::string& suffix, size_t maxNameBytes) {
    const size_t slash = file.find_last_of(kPathSeparators);
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::string name = file.substr(start);
    if (name.size() + suffix.size() <= maxNameBytes) return file + suffix;
    // FNV-1a of the whole name: names that share their first bytes keep
    // names of their own.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : name) hash = (hash ^ c) * 1099511628211ull;
    char tag[18];
    std::snprintf(tag, sizeof tag, "-%016llx", static_cast<unsigned long long>(hash));
    const size_t keep = maxNameBytes > suffix.size() + 17 ? maxNameBytes - suffix.size() - 17 : 0;
    return file.substr(0, start) + name.substr(0, keep) + tag + suffix;
}

namespace {
char gPartialPath[4096];
char gPartialTarget[4096];
volatile std::sig_atomic_t gHavePartial = 0;
}  // namespace

void notePartialFile(const std::string& path, const std::string& target) {
    gHavePartial = 0;
    // too long to remove on a signal
    if (path.size() >= sizeof gPartialPath || target.size() >= sizeof gPartialTarget) return;
    std::memcpy(gPartialPath, path.c_str(), path.size() + 1);
    std::memcpy(gPartialTarget, target.c_str(), target.size() + 1);
    gHavePartial = 1;
}

void forgetPartialFile(const std::string& path) {
    if (gHavePartial && path == gPartialPath) gHavePartial = 0;
}

const char* pendingPartialFile() { return gHavePartial ? gPartialPath : nullptr; }
const char* pendingPartialTarget() { return gHavePartial ? gPartialTarget : nullptr; }

}  // namespace platform
}  // namespace refhost

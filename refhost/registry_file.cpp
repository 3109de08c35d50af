// The registry file: read exactly or refused, written whole or not at all.
#include "refhost/registry_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "refhost/platform.h"

namespace refhost {

namespace {

// Far more than the entries of every plug-in a host runs: a larger file, or
// one that never ends (a device), is not read whole.
const size_t kMostRegistryBytes = size_t(1) << 20;

[[noreturn]] void refuse(const std::string& name, int line, const std::string& why) {
    throw RegistryFileError(name + ":" + std::to_string(line) + ": " + why);
}

// Only bytes 32 to 126 pass, so tab, line breaks and every byte above 126 fail; an empty string
// passes.
bool printable(const std::string& s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) > 126) return false;
    return true;
}

// The whole text is one finite number, with nothing before or after it.
bool readFinite(const std::string& text, double& v) {
    // strtod would skip leading blanks, so a blank first character is refused here; trailing text
    // leaves end short of the string's end ("1.5x" stops at x), and "inf" or "nan" parse but fail
    // isfinite.
    if (text.empty() || text[0] == ' ' || text[0] == '\t') return false;
    char* end = nullptr;
    v = std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite(v);
}

// The whole text is a decimal whole number that 32 bits hold.
bool readInt32(const std::string& text, int32& v) {
    // digits is the index of the first digit after one optional minus; requiring a digit there
    // refuses "+5", " 5" and a lone "-", all of which strtoll would take or skip.
    const size_t digits = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() <= digits || text[digits] < '0' || text[digits] > '9') return false;
    char* end = nullptr;
    errno = 0;
    const long long x = std::strtoll(text.c_str(), &end, 10);
    // strtoll sets errno only past the long long range, so the explicit bounds are what refuse
    // "2147483648", which parses but does not fit 32 bits.
    if (errno || end != text.c_str() + text.size() || x < -2147483647LL - 1 || x > 2147483647LL) return false;
    v = int32(x);
    return true;
}

// Exactly four spellings, case included: "True" or "yes" leave v unchanged and return false.
bool readFlag(const std::string& text, bool& v) {
    if (text == "1" || text == "true") v = true;
    else if (text == "0" || text == "false") v = false;
    else return false;
    return true;
}

// Why an entry cannot be written so that it reads back as it is; empty
// when it can.
std::string unwritable(const std::string& id, const DescriptorEntry& e) {
    // The parser splits lines at line breaks, takes the ID up to the first tab and skips lines
    // starting with #, so any such ID would not read back as written.
    if (id.empty() || id[0] == '#' || id.find_first_of("\t\n") != std::string::npos)
        return "the ID '" + id + "' is empty, begins with # or holds a tab or a line break";
    const std::string key = keyName(e.key);
    // The parser reads exactly four bytes of key followed by a space and refuses unprintable ones.
    if (key.size() != 4 || !printable(key)) return "the key " + key + " of " + id + " is not four printable characters";
    // A non-finite double would be written as text that readFinite refuses.
    if (e.type == typeFloat && !std::isfinite(e.f)) return key + " of " + id + " is not a finite number";
    if (e.type != typeFloat && e.type != typeInteger && e.type != typeBoolean)
        return key + " of " + id + " has the type " + keyName(e.type) + ", which a registry file does not hold";
    return std::string();
}

}  // namespace

// Lines are numbered from 1, skipped lines included, so messages point at the real line; firstLine
// maps each (ID, key) pair to the line that gave it, and entries are appended to their ID in file
// order.
Registry parseRegistry(const std::string& text, const std::string& name) {
    Registry registry;
    std::map<std::pair<std::string, DescriptorKeyID>, int> firstLine;
    size_t start = 0;
    for (int n = 1; start < text.size(); ++n) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();  // a Windows line end
        // Only a # in the first column makes a comment, and a line of spaces and tabs is skipped
        // like an empty one.
        if (line.find_first_not_of(" \t") == std::string::npos || line[0] == '#') continue;

        // Checked only after the skip, so a NUL inside a comment or blank line is not refused.
        if (line.find('\0') != std::string::npos) refuse(name, n, "a NUL byte in the line");
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) refuse(name, n, "no tab: an entry is ID, tab, KEY TYPE VALUE");
        if (tab == 0) refuse(name, n, "no ID before the tab");
        const std::string id = line.substr(0, tab), rest = line.substr(tab + 1);
        // A rest of exactly four characters is a key with nothing after it.
        if (rest.size() == 4) refuse(name, n, "no type and value after the key '" + printableText(rest) + "'");
        // For "ab doub 1", rest[4] is 'o', not a space, so the line is refused and the message
        // names "ab".
        if (rest.size() < 4 || rest[4] != ' ')
            refuse(name, n, "the key '" + printableText(rest.substr(0, rest.find(' '))) + "' is not four characters");
        const std::string keyText = rest.substr(0, 4);
        const DescriptorKeyID key = keyFromName(keyText);
        if (!printable(keyText)) refuse(name, n, "the key " + keyName(key) + " holds a byte that is not a printable character");
        // For "GAIN doub 0.5" the type is "doub" and the value "0.5"; with no second space the
        // value stays empty and is refused below.
        const size_t typeEnd = rest.find(' ', 5);
        const std::string type = rest.substr(5, typeEnd == std::string::npos ? std::string::npos : typeEnd - 5);
        if (type != "doub" && type != "long" && type != "bool")
            refuse(name, n, "unknown type '" + printableText(type) + "' (doub, long or bool)");
        // Everything after the type's space is the value, spaces included; the readers then refuse
        // any blanks.
        const std::string value = typeEnd == std::string::npos ? std::string() : rest.substr(typeEnd + 1);
        if (value.empty()) refuse(name, n, "no value after the type " + type);

        DescriptorEntry e;
        if (type == "doub") {
            double v;
            if (!readFinite(value, v)) refuse(name, n, "'" + printableText(value) + "' is not a finite number (doub)");
            e = DescriptorEntry::Float(key, v);
        } else if (type == "long") {
            int32 v;
            if (!readInt32(value, v))
                refuse(name, n,
                       "'" + printableText(value) + "' is not a whole number from -2147483648 to 2147483647 (long)");
            e = DescriptorEntry::Integer(key, v);
        } else {
            bool v;
            if (!readFlag(value, v))
                refuse(name, n, "'" + printableText(value) + "' is not a flag (bool: 0, 1, true or false)");
            e = DescriptorEntry::Boolean(key, v);
        }
        // The value is parsed before this check, so a repeated line with a bad value reports the
        // value, not the repeat.
        const auto first = firstLine.emplace(std::make_pair(id, key), n);
        if (!first.second)
            refuse(name, n,
                   "the key " + keyText + " of " + printableText(id) + " is given again (first on line " +
                       std::to_string(first.first->second) + ")");
        registry[id].push_back(e);
    }
    return registry;
}

Registry readRegistryFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        // Only a missing file counts as empty; any other open failure throws.
        if (errno == ENOENT) return Registry();  // a first run: nothing remembered yet
        throw RegistryFileError("cannot read the registry " + path + ": " + std::strerror(errno));
    }
    std::string text;
    char buf[1 << 14];
    size_t n;
    while (text.size() <= kMostRegistryBytes && (n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    const bool failed = std::ferror(f) != 0;
    // errno is saved before fclose can change it.
    const int err = errno;
    std::fclose(f);
    if (failed) throw RegistryFileError("cannot read the registry " + path + ": " + std::strerror(err));
    if (text.size() > kMostRegistryBytes)
        throw RegistryFileError("cannot read the registry " + path + ": it holds more than " +
                                std::to_string(kMostRegistryBytes) + " bytes, more than a registry does");
    return parseRegistry(text, path);
}

// The whole text is built first, so an unwritable entry throws before any file is created.
void writeRegistryFile(const Registry& registry, const std::string& path) {
    std::string text;
    for (const auto& [id, descriptor] : registry)
        for (const DescriptorEntry& e : descriptor) {
            const std::string why = unwritable(id, e);
            if (!why.empty()) throw RegistryFileError("cannot write the registry " + path + ": " + why);
            char value[40];
            // %.17g gives enough digits for strtod to read back the same double; 40 bytes hold any
            // of the three forms.
            if (e.type == typeFloat) std::snprintf(value, sizeof value, "doub %.17g", e.f);
            else if (e.type == typeInteger) std::snprintf(value, sizeof value, "long %d", int(e.i));
            else std::snprintf(value, sizeof value, "bool %d", int(e.b));
            text += id + '\t' + keyName(e.key) + ' ' + value + '\n';
        }

    // The text goes to a new file beside path, and path itself is touched only by replaceFile
    // after that file is written, flushed and closed.
    std::string tempPath, error;
    std::FILE* f = platform::createFileBeside(path, tempPath, error);
    if (!f) throw RegistryFileError("cannot write the registry " + path + ": " + error);
    // errno is cleared so a write failure that leaves it zero is reported as EIO.
    errno = 0;
    int err = 0;
    if (std::fwrite(text.data(), 1, text.size(), f) != text.size() || std::fflush(f) != 0) err = errno ? errno : EIO;
    if (std::fclose(f) != 0 && !err) err = errno ? errno : EIO;
    if (!err && platform::replaceFile(tempPath, path, error)) return;
    // On any failure the temporary file is removed; the message prefers the errno text, else the
    // platform's error.
    platform::removeFile(tempPath);
    throw RegistryFileError("cannot write the registry " + path + ": " + (err ? std::strerror(err) : error));
}

// The lock is held from construction until destruction; if it cannot be taken nothing is held and
// the constructor throws.
RegistryLock::RegistryLock(const std::string& path, const std::function<void()>& beforeWaiting) {
    std::string error;
    lock_ = platform::lockBeside(path, beforeWaiting, error);
    if (!lock_) throw RegistryFileError("cannot lock the registry " + path + ": " + error);
}

RegistryLock::~RegistryLock() { platform::unlockBeside(lock_); }

}  // namespace refhost

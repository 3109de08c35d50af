// The writer and reader of settings files.
#include "entry/settings_file.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/alerts.h"

namespace {

const char kLineEnd[2] = {0x0D, 0x0D};

// Each platform's message may be null, and then the failure shows no alert at all.
void showIfAny(const char* text) {
    if (text) doAlertBox(text);
}

}  // namespace

void writeEOL(std::string& out) { out.append(kLineEnd, sizeof kLineEnd); }

bool readEOL(const unsigned char*& p) {
    p += sizeof kLineEnd;
    return true;
}

size_t settingsBytesNeeded(const char* magic) {
    // For a magic of m characters this is m, then 8 bytes per value, the 2-byte line end after
    // them and 1 byte per flag; with 3 values and 2 flags that would be m + 24 + 2 + 2.
    return std::strlen(magic) + kParamValueCount * 8 + sizeof kLineEnd + kParamFlagCount;
}

std::string settingsFileBytes(const parameterStructure& params, const char* magic) {
    std::string out(magic);
    for (int i = 0; i < kParamValueCount; ++i) {
        uint64_t bits;
        // The double's whole bit pattern is taken, so infinities and NaNs are written as they are;
        // the reader refuses them.
        std::memcpy(&bits, params.values.at(i), sizeof bits);
        // Most significant byte first, so the bytes are the same whatever the processor's byte
        // order.
        for (int shift = 56; shift >= 0; shift -= 8) out += char((bits >> shift) & 0xFF);
    }
    writeEOL(out);
    // Each flag's value becomes one byte; the reader accepts only 0 and 1.
    for (int j = 0; j < kParamFlagCount; ++j) out += char(*params.flags.at(j));
    writeEOL(out);
    return out;
}

bool readSettingsBytes(const parameterStructure& params, const unsigned char* bytes, size_t size, const char* magic) {
    const size_t m = std::strlen(magic);
    // A missing or different magic alerts; a file that has the magic but is cut short fails below
    // without an alert, and the loader then reports notSettings.
    if (size < m || std::memcmp(bytes, magic, m) != 0) {
        showIfAny(kSettingsNotValidText);
        return false;
    }
    if (size < settingsBytesNeeded(magic)) return false;

    // Decoded into locals first, so params is touched only after every value and flag has passed
    // its check.
    double values[kParamValueCount];
    const unsigned char* p = bytes + m;
    for (double& v : values) {
        uint64_t bits = 0;
        // Rebuilds the 64 bits from 8 bytes with the first byte highest, undoing
        // settingsFileBytes.
        for (int k = 0; k < 8; ++k) bits = bits << 8 | *p++;
        std::memcpy(&v, &bits, sizeof v);
    }
    // The line end's bytes are skipped unchecked; the size test above guarantees they are there.
    readEOL(p);
    const unsigned char* flags = p;
    // A value that is no number or a flag that is neither 0 nor 1 is a file
    // that is not ours, however it came to match the magic.
    for (double v : values)
        if (!std::isfinite(v)) {
            showIfAny(kSettingsNotValidText);
            return false;
        }
    for (int j = 0; j < kParamFlagCount; ++j)
        if (flags[j] > 1) {
            showIfAny(kSettingsNotValidText);
            return false;
        }

    for (int i = 0; i < kParamValueCount; ++i) *params.values.at(i) = values[i];
    for (int j = 0; j < kParamFlagCount; ++j) *params.flags.at(j) = flags[j];
    return true;
}

bool writeParamsToFile(parameterStructure params, std::string path, const char* magic, SettingsFileFailure* failure) {
    const std::string bytes = settingsFileBytes(params, magic);
    SettingsFileFailure why = SettingsFileFailure::none;
    std::string target, tempPath;
    // createBeside runs only when resolve found a target; if either step fails, file stays null
    // and why holds that step's reason.
    void* file = gSettingsFileOps.resolve(path, target, why) ? gSettingsFileOps.createBeside(target, tempPath, why)
                                                             : nullptr;
    if (file) {
        bool ok = gSettingsFileOps.write(file, bytes.data(), bytes.size());
        // close runs even after a failed write so the file is never left open, and the && keeps
        // the write's failure.
        ok = gSettingsFileOps.close(file) && ok;
        // An empty tempPath means target itself was opened in place, so there is nothing to move
        // into place or remove.
        if (!tempPath.empty()) {
            ok = ok && gSettingsFileOps.replace(tempPath, target);
            // A temporary file that failed to be written or moved is removed, leaving the old
            // target as it was.
            if (!ok) gSettingsFileOps.remove(tempPath);
        }
        // Any failure after the file was opened is reported as notWritten.
        if (!ok) why = SettingsFileFailure::notWritten;
    } else if (why == SettingsFileFailure::cannotOpen) {
        // Only cannotOpen alerts here; other reasons reach the caller through failure, for
        // settingsFailureText.
        showIfAny(kSettingsCannotCreateText);
    }
    if (failure) *failure = why;
    return why == SettingsFileFailure::none;
}

bool loadParamsFromFile(parameterStructure params, std::string path, const char* magic, SettingsFileFailure* failure) {
    // The buffer holds exactly the bytes a reader needs, so a longer file is read only that far
    // and its extra bytes are never looked at.
    std::vector<unsigned char> bytes(settingsBytesNeeded(magic));
    size_t got = 0;
    SettingsFileFailure why = SettingsFileFailure::none;
    // got may fall short of the buffer's size; readSettingsBytes then rejects the bytes by their
    // size.
    if (!gSettingsFileOps.read(path, bytes.data(), bytes.size(), got, why)) {
        if (why == SettingsFileFailure::cannotOpen) showIfAny(kSettingsCannotOpenText);
    } else if (!readSettingsBytes(params, bytes.data(), got, magic)) {
        why = SettingsFileFailure::notSettings;
    }
    if (failure) *failure = why;
    return why == SettingsFileFailure::none;
}

std::string settingsFailureText(const char* lead, SettingsFileFailure failure) {
    const char* reason = "";
    switch (failure) {
        case SettingsFileFailure::none:
        case SettingsFileFailure::notSettings: break;  // the dialogs have their own texts
        case SettingsFileFailure::cannotOpen: reason = "It may be read-only."; break;
        case SettingsFileFailure::folderRefused: reason = "Its folder is read-only."; break;
        case SettingsFileFailure::notAFile: reason = "It is a folder, a pipe or a device, not a file."; break;
        case SettingsFileFailure::nameTooLong: reason = "The file name is too long."; break;
        case SettingsFileFailure::noFolder: reason = "Its folder does not exist."; break;
        case SettingsFileFailure::notWritten: reason = "Not all of it could be written; the disk may be full."; break;
    }
    // Lead and reason are joined by two spaces; with no reason the lead stands alone.
    return *reason ? std::string(lead) + "  " + reason : std::string(lead);
}

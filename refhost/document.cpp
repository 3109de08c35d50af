// Image modes, the in-memory document and descriptor entries.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "refhost/refhost.h"

namespace refhost {

// The number of colour samples per pixel; 0 for any mode not listed, which Document's constructor
// takes as an unsupported mode.
int16 planesForMode(int16 mode) {
    switch (mode) {
        case plugInModeGrayScale:
        case plugInModeGray16:
        case plugInModeGray32:
            return 1;
        case plugInModeRGBColor:
        case plugInModeRGB48:
        case plugInModeRGB96:
        case plugInModeLabColor:
        case plugInModeLab48:
            return 3;
        case plugInModeCMYKColor:
        case plugInModeCMYK64:
            return 4;
        default:
            return 0;
    }
}

// Bits per sample; 0 for any mode not listed.
int32 depthForMode(int16 mode) {
    switch (mode) {
        case plugInModeGrayScale:
        case plugInModeRGBColor:
        case plugInModeLabColor:
        case plugInModeCMYKColor:
            return 8;
        case plugInModeGray16:
        case plugInModeRGB48:
        case plugInModeLab48:
        case plugInModeCMYK64:
            return 16;
        case plugInModeGray32:
        case plugInModeRGB96:
            return 32;
        default:
            return 0;
    }
}

// Maps a mode of any depth in a family to that family's mode at the given depth, e.g.
// modeFor(plugInModeRGB48, 8) gives plugInModeRGBColor; -1 for a depth other than 8, 16 or 32, for
// Lab or CMYK at 32 bits, and for a mode in no row.
int16 modeFor(int16 base, int32 depth) {
    struct Row {
        int16 base, m8, m16, m32;
    };
    static const Row rows[] = {
        {plugInModeGrayScale, plugInModeGrayScale, plugInModeGray16, plugInModeGray32},
        {plugInModeRGBColor, plugInModeRGBColor, plugInModeRGB48, plugInModeRGB96},
        {plugInModeLabColor, plugInModeLabColor, plugInModeLab48, -1},
        {plugInModeCMYKColor, plugInModeCMYKColor, plugInModeCMYK64, -1},
    };
    for (const Row& r : rows) {
        // m8 equals base in every row, so testing base, m16 and m32 matches any member of the
        // family.
        if (r.base != base && r.m16 != base && r.m32 != base) continue;
        if (depth == 8) return r.m8;
        if (depth == 16) return r.m16;
        if (depth == 32) return r.m32;
        return -1;
    }
    return -1;
}

std::string modeName(int16 mode) {
    switch (mode) {
        case plugInModeGrayScale: return "Gray";
        case plugInModeRGBColor: return "RGB";
        case plugInModeLabColor: return "Lab";
        case plugInModeCMYKColor: return "CMYK";
        case plugInModeGray16: return "Gray16";
        case plugInModeRGB48: return "RGB48";
        case plugInModeLab48: return "Lab48";
        case plugInModeCMYK64: return "CMYK64";
        case plugInModeGray32: return "Gray32";
        case plugInModeRGB96: return "RGB96";
        // A mode with no name is shown by its number, so error messages still say which mode was
        // refused.
        default: return "mode " + std::to_string(mode);
    }
}

// Refuses an unknown mode before checking the size, since an unknown mode has 0 planes (for
// example, a mode with depth 8 but 0 planes would otherwise pass the size check).
Document::Document(int16 imageMode, int32 width, int32 height)
    : mode_(imageMode), width_(width), height_(height), planes_(planesForMode(imageMode)),
      depth_(depthForMode(imageMode)) {
    if (planes_ == 0) throw std::invalid_argument("refhost::Document: unsupported image mode " + modeName(imageMode));
    if (width <= 0 || height <= 0)
        throw std::invalid_argument("refhost::Document: size " + std::to_string(width) + " x " +
                                    std::to_string(height) + " is not positive");
    // The pixels start as one zeroed block of rowBytes() times height_ bytes.
    bytes_.assign(size_t(rowBytes() * height_), 0);
}

// Samples are read through memcpy in host byte order, so no aligned access is needed; any depth
// other than 8 or 16 is read as a float.
double Document::get(int32 x, int32 y, int16 plane) const {
    const uint8_t* p = pixel(x, y) + int64_t(plane) * sampleBytes();
    switch (depth_) {
        case 8: return *p;
        case 16: {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        default: {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

void Document::set(int32 x, int32 y, int16 plane, double v) {
    uint8_t* p = pixel(x, y) + int64_t(plane) * sampleBytes();
    switch (depth_) {
        case 8: {
            // NaN becomes 0; other values are rounded, then clamped, e.g. 12.5 gives 13 and 300.4
            // gives 255.
            double c = std::isnan(v) ? 0 : std::fmin(255.0, std::fmax(0.0, std::round(v)));
            *p = uint8_t(c);
            break;
        }
        case 16: {
            // The 16-bit clamp tops out at 32768, not 65535: 40000 is stored as 32768.
            double c = std::isnan(v) ? 0 : std::fmin(32768.0, std::fmax(0.0, std::round(v)));
            uint16_t s = uint16_t(c);
            std::memcpy(p, &s, 2);
            break;
        }
        default: {
            // Float samples are stored unclamped, narrowed from double.
            float f = float(v);
            std::memcpy(p, &f, 4);
            break;
        }
    }
}

void Document::fillPattern(uint32_t seed) {
    // Xorshift stays at 0 forever from a zero state, so a zero seed is replaced by 1.
    uint32_t state = seed ? seed : 1;
    auto next = [&state]() {  // xorshift32: the same sequence on every platform
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    // The full scale matches set's clamps: 255 for 8 bits, 32768 for 16 bits and 1.0 for floats.
    const double full = depth_ == 8 ? 255.0 : depth_ == 16 ? 32768.0 : 1.0;
    // next() advances once for each call of the lambda, so the noise depends on the order in which
    // fill calls it.
    fill([&](int32 x, int32 y, int16 p) {
        // A single column or row takes the middle value 0.5 rather than dividing by zero.
        double gx = width_ > 1 ? double(x) / (width_ - 1) : 0.5;
        double gy = height_ > 1 ? double(y) / (height_ - 1) : 0.5;
        // Plane 0 ramps across, plane 1 ramps down and plane 2 ramps diagonally; a fourth plane
        // repeats plane 0's ramp.
        double base = p % 3 == 0 ? gx : p % 3 == 1 ? gy : 0.5 * (gx + gy);
        // next() % 2001 lies in 0..2000, which maps to -1..1 in steps of 0.001 and then to a noise
        // of at most ±0.05.
        double noise = (double(next() % 2001) / 1000.0 - 1.0) * 0.05;
        // For example, base 0.5 with no noise gives 0.5, which at 8 bits becomes 127.5.
        double v = std::fmin(1.0, std::fmax(0.0, 0.1 + 0.8 * base + noise));
        return v * full;
    });
}

bool Document::operator==(const Document& o) const {
    // Compares the raw bytes: float samples of 0.0 and -0.0 differ, and identical NaN bits match.
    return mode_ == o.mode_ && width_ == o.width_ && height_ == o.height_ && bytes_ == o.bytes_;
}

// ---------------------------------------------------------------------------

DescriptorEntry DescriptorEntry::Float(DescriptorKeyID k, double v) {
    DescriptorEntry e;
    e.key = k;
    e.type = typeFloat;
    e.f = v;
    return e;
}

DescriptorEntry DescriptorEntry::Integer(DescriptorKeyID k, int32 v) {
    DescriptorEntry e;
    e.key = k;
    e.type = typeInteger;
    e.i = v;
    return e;
}

DescriptorEntry DescriptorEntry::Boolean(DescriptorKeyID k, bool v) {
    DescriptorEntry e;
    e.key = k;
    e.type = typeBoolean;
    e.b = v;
    return e;
}

bool DescriptorEntry::operator==(const DescriptorEntry& o) const {
    // Entries of any type not handled below are equal once their key and type match.
    if (key != o.key || type != o.type) return false;
    switch (type) {
        case typeFloat: return std::memcmp(&f, &o.f, sizeof f) == 0;  // bit-exact, NaN included
        case typeInteger: return i == o.i;
        case typeBoolean: return b == o.b;
        default: return true;
    }
}

// A linear search returning the first entry with the key, or null; the pointer points into d.
const DescriptorEntry* findEntry(const Descriptor& d, DescriptorKeyID key) {
    for (const DescriptorEntry& e : d)
        if (e.key == key) return &e;
    return nullptr;
}

std::string keyName(DescriptorKeyID key) {
    std::string bytes;
    // Emits the most significant byte first, the reverse of keyFromName's packing, so names
    // round-trip.
    for (int shift = 24; shift >= 0; shift -= 8) bytes += char((key >> shift) & 0xFF);
    return printableText(bytes);
}

std::string printableText(const std::string& bytes, size_t most) {
    std::string s;
    // Only the first `most` bytes are shown; printable ASCII is kept and every other byte becomes
    // \xNN.
    for (size_t i = 0; i < bytes.size() && i < most; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c >= 32 && c < 127) {
            s += char(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            s += buf;
        }
    }
    // For example, 10 bytes with most 4 give four characters followed by "... (10 bytes)".
    if (bytes.size() > most) s += "... (" + std::to_string(bytes.size()) + " bytes)";
    return s;
}

DescriptorKeyID keyFromName(const std::string& name) {
    if (name.size() != 4) throw std::invalid_argument("a key has 4 characters: '" + name + "'");
    DescriptorKeyID k = 0;
    // The first character lands in the top byte; the uint8_t cast keeps a char above 127 from
    // sign-extending over the earlier bytes.
    for (char c : name) k = (k << 8) | uint8_t(c);
    return k;
}

std::string toString(const DescriptorEntry& e) {
    char buf[64];
    switch (e.type) {
        // %.17g prints enough digits to read back the same double.
        case typeFloat: std::snprintf(buf, sizeof buf, "doub %.17g", e.f); break;
        case typeInteger: std::snprintf(buf, sizeof buf, "long %d", int(e.i)); break;
        case typeBoolean: std::snprintf(buf, sizeof buf, "bool %s", e.b ? "true" : "false"); break;
        // An unhandled type prints its type code as a four-character key followed by "?".
        default: std::snprintf(buf, sizeof buf, "%s ?", keyName(e.type).c_str()); break;
    }
    return keyName(e.key) + " " + buf;
}

}  // namespace refhost

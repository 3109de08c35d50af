// PNG files put together chunk by chunk, for the readers' tests of what
// libpng's own writer would not write.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace refhost_test {

inline std::string be32(uint32_t v) { return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

inline std::string pngChunk(const std::string& type, const std::string& data) {
    const std::string body = type + data;
    return be32(uint32_t(data.size())) + body +
           be32(uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

inline std::string deflated(const std::vector<uint8_t>& bytes) {
    std::vector<Bytef> packed(compressBound(uLong(bytes.size())));
    uLongf n = packed.size();
    compress(packed.data(), &n, bytes.data(), uLong(bytes.size()));
    return std::string(reinterpret_cast<const char*>(packed.data()), n);
}

// An iCCP chunk: the profile's name, a NUL, 0 for deflate, the profile deflated.
inline std::string iccpChunk(const std::vector<uint8_t>& profile) {
    return pngChunk("iCCP", std::string("test") + '\0' + '\0' + deflated(profile));
}

// A PNG's bytes with a chunk put in right after its header chunk (the
// signature and IHDR's 25 bytes).
inline std::string withChunkAfterHeader(const std::string& png, const std::string& chunk) {
    return png.substr(0, 33) + chunk + png.substr(33);
}

}  // namespace refhost_test

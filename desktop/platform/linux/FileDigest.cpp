/*
 * Hashes a memory block with SHA-256 through OpenSSL into 64 lowercase hex digits, or an empty
 * string if OpenSSL fails.
 */
#include "platform/FileDigest.h"

#include <openssl/evp.h>

namespace tesk::platform {

std::string sha256Hex(const void* data, std::size_t size) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(data, size, digest, &length, EVP_sha256(), nullptr) != 1) return {};
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High four bits first: byte 0x3f becomes "3f".
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

} // namespace tesk::platform

/*
 * Computes a SHA-256 digest through Windows' CNG library and returns it as 64 lowercase hex
 * digits, or an empty string if any step fails.
 */
#include "platform/FileDigest.h"

// windows.h first: bcrypt.h takes its types from it.
#include <windows.h>

#include <bcrypt.h>

namespace tesk::platform {

std::string sha256Hex(const void* data, std::size_t size) {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) return {};
    BCRYPT_HASH_HANDLE hash = nullptr;
    unsigned char digest[32];
    bool ok = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    while (ok && size > 0) {
        // CNG takes a 32-bit length, so larger data goes in pieces of at most 1 GiB: 2.5 GiB
        // becomes 1, 1 and 0.5. Empty input skips the loop and still gets its digest.
        const ULONG chunk = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
        ok = BCryptHashData(hash, const_cast<PUCHAR>(p), chunk, 0) == 0;
        p += chunk;
        size -= chunk;
    }
    ok = ok && BCryptFinishHash(hash, digest, sizeof digest, 0) == 0;
    if (hash) BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    if (!ok) return {};
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : digest) {
        // High half first: 0xA7 becomes "a7".
        out.push_back(hex[b >> 4]);
        out.push_back(hex[b & 15]);
    }
    return out;
}

} // namespace tesk::platform

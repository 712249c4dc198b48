/*
 * Reads a file version straight from the bytes of a Windows executable, and separately splits a
 * parameters text into arguments. The version lookup goes from the DOS header to the PE header,
 * the section table and the resource tree, then to the fixed version record. Offsets found in the
 * image are checked against its size before they are read, and a failed check ends the lookup with
 * false. The path overload only loads the bytes and passes them on.
 */
#include "platform/PeVersion.h"

#include <cstring>
#include <fstream>

namespace tesk::platform {

namespace {

constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::uint32_t kVersionResourceType = 16;
// Real version resources are a few kilobytes; a larger image is read only up to this much.
constexpr std::size_t kMaxImageBytes = 256u * 1024u * 1024u;

struct Reader {
    // A reference, so the vector must outlive the Reader.
    const std::vector<unsigned char>& bytes;
    bool has(std::size_t offset, std::size_t size) const {
        // Subtracts rather than adding offset and size, because a huge offset could make the sum
        // wrap and pass.
        return offset <= bytes.size() && size <= bytes.size() - offset;
    }
    // Little-endian and without a bounds check of its own, like u32: has() must have covered the
    // bytes first.
    std::uint16_t u16(std::size_t offset) const {
        return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
    }
    std::uint32_t u32(std::size_t offset) const {
        return static_cast<std::uint32_t>(bytes[offset]) |
               (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
               (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
               (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
    }
};

struct Section {
    std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

// Translates an address in the loaded image to a position in the file; offset is written only on
// success.
bool rvaToOffset(const std::vector<Section>& sections, std::uint32_t rva, std::size_t* offset) {
    for (const Section& s : sections) {
        const std::uint32_t span = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
        if (rva >= s.virtualAddress && rva - s.virtualAddress < span) {
            const std::uint32_t delta = rva - s.virtualAddress;
            // Memory past the raw data has no bytes in the file. With virtualAddress 0x1000,
            // virtualSize 0x1000 and rawSize 0x200, address 0x1100 maps to rawOffset + 0x100,
            // while 0x1300 fails here.
            if (delta >= s.rawSize) return false;
            *offset = static_cast<std::size_t>(s.rawOffset) + delta;
            return true;
        }
    }
    return false;
}

// The first entry of a resource directory (optionally the one with the given id): its offset
// relative to the resource section, and whether it leads to another directory.
bool firstEntry(const Reader& r, std::size_t base, std::size_t dir, bool matchId, std::uint32_t id,
                std::uint32_t* target, bool* isDirectory) {
    if (!r.has(base + dir, 16)) return false;
    // Named entries come first in the table and numbered ones follow, so one loop over the sum
    // covers both.
    const std::uint32_t named = r.u16(base + dir + 12);
    const std::uint32_t ids = r.u16(base + dir + 14);
    for (std::uint32_t i = 0; i < named + ids; ++i) {
        const std::size_t entry = base + dir + 16 + static_cast<std::size_t>(i) * 8;
        if (!r.has(entry, 8)) return false;
        const std::uint32_t name = r.u32(entry);
        const std::uint32_t value = r.u32(entry + 4);
        // A set high bit means the entry is identified by a string, which cannot match a numeric
        // id.
        if (matchId && ((name & 0x80000000u) != 0 || name != id)) continue;
        *isDirectory = (value & 0x80000000u) != 0;
        *target = value & 0x7FFFFFFFu;
        return true;
    }
    return false;
}

} // namespace

// versionMs is written only when true is returned. Its upper half is the major number: version
// 24.1 gives 0x00180001.
bool peFileVersionMs(const std::vector<unsigned char>& image, std::uint32_t* versionMs) {
    const Reader r{image};
    if (!r.has(0, 64) || image[0] != 'M' || image[1] != 'Z') return false;
    const std::size_t pe = r.u32(0x3C);
    if (!r.has(pe, 24) || std::memcmp(&image[pe], "PE\0\0", 4) != 0) return false;
    const std::uint16_t sectionCount = r.u16(pe + 6);
    const std::uint16_t optionalSize = r.u16(pe + 20);
    const std::size_t optional = pe + 24;
    if (!r.has(optional, optionalSize) || optionalSize < 2) return false;
    const std::uint16_t magic = r.u16(optional);
    // The data directories start after the optional header's fixed fields, which take 96 bytes in
    // a 32-bit image (0x10B) and 112 in a 64-bit one (0x20B).
    std::size_t directories = 0;
    if (magic == 0x10B)
        directories = optional + 96;
    else if (magic == 0x20B)
        directories = optional + 112;
    else
        return false;
    // Data directory 2 is the resource table.
    const std::size_t resourceDir = directories + 2 * 8;
    // The optional header is already known to lie inside the image, so staying within it makes the
    // reads below valid.
    if (resourceDir + 8 > optional + optionalSize) return false;
    const std::uint32_t resourceRva = r.u32(resourceDir);
    if (resourceRva == 0) return false;

    std::vector<Section> sections;
    const std::size_t table = optional + optionalSize;
    for (std::size_t i = 0; i < sectionCount; ++i) {
        const std::size_t s = table + i * 40;
        if (!r.has(s, 40)) return false;
        // Follows the member order of Section, which differs from the order in the file: address,
        // virtual size, raw offset, raw size.
        sections.push_back({r.u32(s + 12), r.u32(s + 8), r.u32(s + 20), r.u32(s + 16)});
    }
    std::size_t base = 0;
    // From here base is the file position of the resource tree, and offsets inside the tree count
    // from it.
    if (!rvaToOffset(sections, resourceRva, &base)) return false;

    // Type (RT_VERSION) → first name → first language → data entry.
    std::uint32_t target = 0;
    bool isDirectory = false;
    if (!firstEntry(r, base, 0, true, kVersionResourceType, &target, &isDirectory) || !isDirectory)
        return false;
    // target serves as input and output: the directory offset is passed by value, so overwriting
    // it is harmless.
    if (!firstEntry(r, base, target, false, 0, &target, &isDirectory) || !isDirectory) return false;
    if (!firstEntry(r, base, target, false, 0, &target, &isDirectory) || isDirectory) return false;
    if (!r.has(base + target, 16)) return false;
    const std::uint32_t dataRva = r.u32(base + target);
    const std::uint32_t dataSize = r.u32(base + target + 4);
    std::size_t data = 0;
    // Unlike the tree's own offsets, the data entry holds an image address and needs the section
    // lookup again. Six bytes cover the three leading 16-bit fields.
    if (!rvaToOffset(sections, dataRva, &data) || !r.has(data, dataSize) || dataSize < 6) return false;

    // VS_VERSIONINFO: length, value length, type, the key "VS_VERSION_INFO" in UTF-16 with its
    // NUL, padding to a 32-bit boundary, then the fixed record.
    const std::uint16_t valueLength = r.u16(data + 2);
    if (valueLength < 52) return false;
    std::size_t key = data + 6;
    while (true) {
        // Keeps the search for the NUL inside the resource when the key is not terminated.
        if (key + 2 > data + dataSize) return false;
        const std::uint16_t c = r.u16(key);
        key += 2;
        if (c == 0) break;
    }
    // Rounds up relative to the start of the resource. The usual key ends at 6 + 32 = 38, so the
    // record starts at 40.
    std::size_t fixed = data + ((key - data + 3) & ~static_cast<std::size_t>(3));
    if (fixed + 52 > data + dataSize || r.u32(fixed) != kFixedInfoSignature) return false;
    *versionMs = r.u32(fixed + 8);
    return true;
}

bool peFileVersionMs(const std::string& path, std::uint32_t* versionMs) {
    if (path.empty()) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size <= 0) return false;
    in.seekg(0, std::ios::beg);
    std::vector<unsigned char> bytes(
        static_cast<std::size_t>(size) < kMaxImageBytes ? static_cast<std::size_t>(size) : kMaxImageBytes);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A read that meets the end early is accepted; the unread tail of the buffer stays zero.
    if (!in && !in.eof()) return false;
    return peFileVersionMs(bytes, versionMs);
}

// Each outer pass skips blanks and collects one argument. For example, "a b" c\"d gives two
// arguments: a b and c"d.
std::vector<std::string> splitWindowsParameters(const std::string& text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (true) {
        while (i < n && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n) {
            const char c = text[i];
            if (c == '\\') {
                std::size_t slashes = 0;
                while (i < n && text[i] == '\\') {
                    ++slashes;
                    ++i;
                }
                // Before a quote, each pair of backslashes yields one. An odd one left over makes
                // the quote literal; otherwise the quote stays unread and the next pass treats it
                // as a delimiter. Three backslashes and a quote give one backslash and a quote.
                if (i < n && text[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg.push_back('"');
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                // Inside quotes, a doubled quote stands for one literal quote and the group stays
                // open.
                if (quoted && i + 1 < n && text[i + 1] == '"') {
                    arg.push_back('"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && (c == ' ' || c == '\t')) break;
            arg.push_back(c);
            ++i;
        }
        // Stored even when empty, so a bare pair of quotes counts as an argument. An unclosed
        // quote runs to the end of the text.
        out.push_back(arg);
    }
    return out;
}

} // namespace tesk::platform

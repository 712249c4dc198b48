/*
 * Holds glyph templates in memory by font face and mirrors each face in a .tpl file. A face is
 * loaded when find or put first asks for it; put marks it dirty, and only save writes dirty faces
 * back, so templates put without a later save are lost. A file holds the magic, a 32-bit count,
 * fixed-size records and a checksum over all bytes before it, with numbers in the machine's own
 * byte order.
 */
#include "TemplateCache.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace tesk::ocr {

namespace fs = std::filesystem;

namespace {

constexpr char kMagic[] = "TKOCRTPL1\n";
constexpr std::size_t kMagicSize = sizeof(kMagic) - 1;
// Code point, aspect, empty flag and bits: 4 + 4 + 1 + 200 = 209 bytes. A file of 3 templates is
// 10 + 4 + 627 + 8 = 649 bytes long.
constexpr std::size_t kRecord = 4 + 4 + 1 + sizeof(Bitmap);

// Serves both file names and checksums, so changing a constant orphans every stored file.
std::uint64_t fnv(const unsigned char* p, std::size_t n, std::uint64_t h = 1469598103934665603ull) {
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= 1099511628211ull;
    }
    return h;
}

template <typename T> void append(std::vector<unsigned char>& out, const T& v) {
    const auto* p = reinterpret_cast<const unsigned char*>(&v);
    out.insert(out.end(), p, p + sizeof(T));
}

// Copies bytes because records of 209 bytes leave the numbers unaligned.
template <typename T> T take(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

} // namespace

TemplateCache::TemplateCache(std::string folder) : folder_(std::move(folder)) {}

std::string TemplateCache::keyOf(const std::string& file, int index) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    const auto time = fs::last_write_time(file, ec).time_since_epoch().count();
    // The zero characters keep the fields apart; without them path "a1" with index 2 and path "a"
    // with index 12 would start alike.
    const std::string id = file + '\0' + std::to_string(index) + '\0' + std::to_string(ec ? 0 : size) + '\0' +
                           std::to_string(time);
    char hex[17];
    std::snprintf(
        hex, sizeof hex, "%016llx",
        static_cast<unsigned long long>(fnv(reinterpret_cast<const unsigned char*>(id.data()), id.size())));
    return hex;
}

TemplateCache::Face& TemplateCache::face(const std::string& key) {
    Face& f = faces_[key];
    if (f.loaded || folder_.empty()) {
        f.loaded = true;
        return f;
    }
    // Set before the file is opened, so a missing file is looked for only once.
    f.loaded = true;
    std::ifstream in(fs::path(folder_) / (key + ".tpl"), std::ios::binary);
    if (!in) return f;
    const std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const auto damaged = [&f]() -> Face& {
        f.templates.clear();
        f.dirty = true; // rewritten from fresh renderings at the end of the run
        return f;
    };
    if (data.size() < kMagicSize + 4 + 8 || std::memcmp(data.data(), kMagic, kMagicSize) != 0)
        return damaged();
    const auto count = take<std::uint32_t>(data.data() + kMagicSize);
    // The exact length is checked before any record is read, which keeps the loop below inside the
    // data whatever count says.
    if (data.size() != kMagicSize + 4 + std::size_t(count) * kRecord + 8) return damaged();
    const std::size_t body = data.size() - 8;
    if (fnv(data.data(), body) != take<std::uint64_t>(data.data() + body)) return damaged();
    const unsigned char* p = data.data() + kMagicSize + 4;
    for (std::uint32_t i = 0; i < count; ++i, p += kRecord) {
        Template t;
        const auto cp = take<std::uint32_t>(p);
        t.aspect = take<float>(p + 4);
        t.empty = p[8] != 0;
        std::memcpy(t.bits.data(), p + 9, t.bits.size());
        f.templates[cp] = t;
    }
    return f;
}

// The pointer leads into the map, whose entries do not move when others are added; a put for the
// same character overwrites what it shows.
const Template* TemplateCache::find(const std::string& fontKey, char32_t cp) {
    Face& f = face(fontKey);
    auto it = f.templates.find(cp);
    return it == f.templates.end() ? nullptr : &it->second;
}

void TemplateCache::put(const std::string& fontKey, char32_t cp, const Template& t) {
    Face& f = face(fontKey);
    f.templates[cp] = t;
    f.dirty = true;
}

void TemplateCache::save() {
    if (folder_.empty()) return;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    for (auto& [key, f] : faces_) {
        if (!f.dirty) continue;
        std::vector<unsigned char> out(kMagic, kMagic + kMagicSize);
        append(out, static_cast<std::uint32_t>(f.templates.size()));
        for (const auto& [cp, t] : f.templates) {
            append(out, static_cast<std::uint32_t>(cp));
            append(out, t.aspect);
            out.push_back(t.empty ? 1 : 0);
            out.insert(out.end(), t.bits.begin(), t.bits.end());
        }
        append(out, fnv(out.data(), out.size()));
        const fs::path target = fs::path(folder_) / (key + ".tpl");
        // The process id keeps runs sharing the folder from writing to the same temporary file.
        const fs::path part = fs::path(folder_) / (key + ".tpl.part-" + std::to_string(::getpid()));
        {
            std::ofstream o(part, std::ios::binary | std::ios::trunc);
            o.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
            if (!o) {
                o.close();
                fs::remove(part, ec);
                continue;
            }
        }
        fs::rename(part, target, ec);
        if (ec) fs::remove(part, ec);
        f.dirty = false;
    }
}

} // namespace tesk::ocr

// Output paths on Windows: the file system's own weakly canonical form (links, junctions and
// short names resolved), narrowed to the code page of the file functions.
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/OutputPathNames.h"
#include "platform/Platform.h"

namespace tesk::bridge::platform {

namespace fs = std::filesystem;

namespace {
fs::path fromUtf8(const std::string& s) {
    return fs::path(std::u8string(s.begin(), s.end()));
}
} // namespace

std::string canonicalOutputPath(const std::string& utf8Path) {
    // Device names and administrative shares are refused as written and once more as the file
    // system resolves them: a mapped drive or a link can lead to an administrative share.
    if (utf8Path.empty() || isReservedOutputPath(utf8Path)) return {};
    try {
        std::error_code ec;
        // Relative paths are made absolute against the current folder first: the file lands
        // there even when no part of the path exists yet, so the check must see that folder.
        // The long-path prefix before a drive letter changes nothing of where the file lands,
        // but the library reads "\\?\" as a folder of the current drive: it is dropped first.
        std::string path = utf8Path;
        if ((path.rfind("\\\\?\\", 0) == 0 || path.rfind("//?/", 0) == 0) && path.size() > 5 &&
            path[5] == ':')
            path = path.substr(4);
        const fs::path absolute = fs::absolute(fromUtf8(path), ec);
        if (ec) return {};
        fs::path p = fs::weakly_canonical(absolute, ec);
        if (ec) return {};
        const std::u8string resolved = p.u8string();
        if (isReservedOutputPath(
                std::string_view(reinterpret_cast<const char*>(resolved.data()), resolved.size())))
            return {};
        std::string s = p.string(); // throws when the name has no form in the code page
        if (s.rfind("\\\\?\\", 0) == 0 && s.size() > 6 && s[5] == ':') s = s.substr(4);
        if (s.rfind("\\\\.\\", 0) == 0) return {};
        return s;
    } catch (...) {
        return {};
    }
}

void createOutputFolder(const std::string& folder) {
    std::error_code ec;
    if (!folder.empty()) fs::create_directories(fromUtf8(folder), ec);
}

long long outputFileSize(const std::string& path) {
    std::error_code ec;
    const auto n = fs::file_size(fromUtf8(path), ec);
    return ec ? -1 : static_cast<long long>(n);
}

void removeOutputFile(const std::string& path) {
    std::error_code ec;
    fs::remove(fromUtf8(path), ec);
}

bool regularFileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(fromUtf8(path), ec);
}

bool moveOutputFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(fromUtf8(from), fromUtf8(to), ec);
    return !ec;
}

fs::path localFilePath(const std::string& path) {
    return fromUtf8(path);
}

bool copyOutputFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    return fs::copy_file(fromUtf8(from), fromUtf8(to), fs::copy_options::overwrite_existing, ec) && !ec;
}

} // namespace tesk::bridge::platform

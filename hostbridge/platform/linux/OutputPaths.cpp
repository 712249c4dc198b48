// Output paths on Linux. Windows paths ("C:\...") reach the file system through a drive map
// (TESK_DRIVE_MAP="C=/srv/c;D=/srv/d"), symbolic links standing for junctions; paths of the
// local kind are taken as they are.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/OutputPathNames.h"
#include "platform/Platform.h"

namespace tesk::bridge::platform {

namespace fs = std::filesystem;

namespace {

std::vector<std::pair<char, fs::path>> driveMap() {
    std::vector<std::pair<char, fs::path>> out;
    const char* env = std::getenv("TESK_DRIVE_MAP");
    if (!env) return out;
    std::string s = env;
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t end = s.find(';', pos);
        if (end == std::string::npos) end = s.size();
        const std::string item = s.substr(pos, end - pos);
        if (item.size() > 2 && item[1] == '=') {
            char d = item[0];
            if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
            std::error_code ec;
            fs::path root = fs::weakly_canonical(fs::path(item.substr(2)), ec);
            if (!ec) out.emplace_back(d, root);
        }
        pos = end + 1;
    }
    return out;
}

bool isDriveForm(const std::string& p) {
    return p.size() >= 2 && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z')) && p[1] == ':';
}

// The elements of a path split on both separators, "." and ".." folded.
std::vector<std::string> fold(const std::string& rest, bool absolute, bool* escaped) {
    std::vector<std::string> parts;
    std::string cur;
    auto flush = [&] {
        if (cur.empty() || cur == ".") {
        } else if (cur == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back("..");
            else if (escaped)
                *escaped = true;
        } else {
            parts.push_back(cur);
        }
        cur.clear();
    };
    for (char c : rest) {
        if (c == '/' || c == '\\')
            flush();
        else
            cur.push_back(c);
    }
    flush();
    return parts;
}

// The final path of the longest existing leading part, the rest appended.
fs::path resolveExisting(const fs::path& p) {
    std::error_code ec;
    fs::path r = fs::weakly_canonical(p, ec);
    return ec ? fs::path() : r;
}

std::string toWindowsForm(const fs::path& resolved, const std::vector<std::pair<char, fs::path>>& drives) {
    const std::string r = resolved.string();
    std::size_t best = 0;
    char letter = 0;
    for (const auto& [d, root] : drives) {
        const std::string rs = root.string();
        if ((r == rs || (r.size() > rs.size() && r.compare(0, rs.size(), rs) == 0 && r[rs.size()] == '/')) &&
            rs.size() >= best) {
            best = rs.size();
            letter = d;
        }
    }
    if (!letter) return r;
    std::string rest = r.substr(best);
    for (char& c : rest)
        if (c == '/') c = '\\';
    return std::string(1, letter) + ":" + (rest.empty() ? "\\" : rest);
}

// Where a path of either form lies on this machine. A backslash separates folders in both
// forms, as it does on Windows, where an export joins its folder and file name with one.
fs::path hostPath(const std::string& p) {
    if (!isDriveForm(p)) {
        std::string s = p;
        for (char& c : s)
            if (c == '\\') c = '/';
        return fs::path(s);
    }
    char d = p[0];
    if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
    for (const auto& [letter, root] : driveMap())
        if (letter == d) {
            fs::path out = root;
            for (const auto& e : fold(p.substr(2), true, nullptr))
                out /= e;
            return out;
        }
    std::string s = p;
    for (char& c : s)
        if (c == '\\') c = '/';
    return fs::path(s);
}

} // namespace

std::string canonicalOutputPath(const std::string& path) {
    if (path.empty() || isReservedOutputPath(path)) return {};
    std::string p = path;
    // The long-path prefix before a drive letter is dropped; other device paths are no files.
    if (p.rfind("\\\\?\\", 0) == 0 || p.rfind("//?/", 0) == 0) p = p.substr(4);
    if (p.rfind("\\\\.\\", 0) == 0 || p.rfind("//./", 0) == 0) return {};
    const auto drives = driveMap();
    std::vector<std::string> parts;
    fs::path host;
    if (isDriveForm(p)) {
        char d = p[0];
        if (d >= 'a' && d <= 'z') d = static_cast<char>(d - 'a' + 'A');
        parts = fold(p.substr(2), true, nullptr);
        const fs::path* root = nullptr;
        for (const auto& dr : drives)
            if (dr.first == d) root = &dr.second;
        if (!root) {
            // A drive this machine does not have: only the lexical form.
            std::string out = std::string(1, d) + ":";
            for (const auto& e : parts)
                out += "\\" + e;
            if (parts.empty()) out += "\\";
            if (!parts.empty() && isDeviceName(parts.back())) return {};
            return out;
        }
        host = *root;
        for (const auto& e : parts)
            host /= e;
    } else {
        const bool absolute = !p.empty() && (p[0] == '/' || p[0] == '\\');
        parts = fold(p, absolute, nullptr);
        if (absolute) {
            host = "/";
        } else {
            std::error_code ec;
            // A relative path is written into the current folder, whether or not any of it
            // exists yet: it is checked there, or a script would reach a system folder that
            // is the current one by a name the guard never sees in full.
            const fs::path cwd = fs::current_path(ec);
            if (ec) return {};
            host = cwd;
        }
        for (const auto& e : parts)
            host /= e;
    }
    if (!parts.empty() && isDeviceName(parts.back())) return {};
    const fs::path resolved = resolveExisting(host.lexically_normal());
    if (resolved.empty()) return {};
    return toWindowsForm(resolved, drives);
}

void createOutputFolder(const std::string& folder) {
    std::error_code ec;
    if (!folder.empty()) fs::create_directories(hostPath(folder), ec);
}

long long outputFileSize(const std::string& path) {
    std::error_code ec;
    const auto n = fs::file_size(hostPath(path), ec);
    return ec ? -1 : static_cast<long long>(n);
}

void removeOutputFile(const std::string& path) {
    std::error_code ec;
    fs::remove(hostPath(path), ec);
}

bool regularFileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(hostPath(path), ec);
}

bool moveOutputFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(hostPath(from), hostPath(to), ec);
    return !ec;
}

fs::path localFilePath(const std::string& path) {
    return hostPath(path);
}

bool copyOutputFile(const std::string& from, const std::string& to) {
    std::error_code ec;
    return fs::copy_file(hostPath(from), hostPath(to), fs::copy_options::overwrite_existing, ec) && !ec;
}

} // namespace tesk::bridge::platform

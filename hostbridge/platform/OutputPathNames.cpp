#include "platform/OutputPathNames.h"

#include <string>

namespace tesk::bridge::platform {

namespace {

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

bool isLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// The next element of a path from `pos` on, empty elements (doubled separators) skipped.
std::string_view nextElement(std::string_view p, std::size_t& pos) {
    while (pos < p.size() && isSeparator(p[pos]))
        ++pos;
    const std::size_t start = pos;
    while (pos < p.size() && !isSeparator(p[pos]))
        ++pos;
    return p.substr(start, pos - start);
}

// C$, d$, ADMIN$: the shares Windows makes of every drive and of the Windows folder; PRINT$,
// made when a printer is shared, is the printer-driver folder under System32.
bool isAdministrativeShare(std::string_view share) {
    if (share.size() == 2 && isLetter(share[0]) && share[1] == '$') return true;
    const std::string name = upper(share);
    return name == "ADMIN$" || name == "PRINT$";
}

// The share of a UNC path after its leading "\\" (or "\\?\UNC\"): host first, then share.
bool reachesAdministrativeShare(std::string_view rest) {
    std::size_t pos = 0;
    nextElement(rest, pos);
    return isAdministrativeShare(nextElement(rest, pos));
}

} // namespace

bool isDeviceName(std::string_view element) {
    const std::size_t cut = element.find_first_of(".:");
    std::string name = upper(element.substr(0, cut));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL" || name == "CONIN$" ||
        name == "CONOUT$")
        return true;
    const bool port = name.rfind("COM", 0) == 0 || name.rfind("LPT", 0) == 0;
    if (port && name.size() == 4 && name[3] >= '0' && name[3] <= '9') return true;
    // The superscript digits one, two and three, in UTF-8.
    return port && name.size() == 5 && name[3] == '\xC2' &&
           (name[4] == '\xB9' || name[4] == '\xB2' || name[4] == '\xB3');
}

bool isReservedOutputPath(std::string_view p) {
    if (p.size() >= 2 && isSeparator(p[0]) && isSeparator(p[1])) {
        std::string_view rest = p.substr(2);
        if (rest.size() >= 2 && (rest[0] == '?' || rest[0] == '.') && isSeparator(rest[1])) {
            if (rest[0] == '.') return true;
            rest = rest.substr(2);
            const bool drive = rest.size() >= 2 && isLetter(rest[0]) && rest[1] == ':' &&
                               (rest.size() == 2 || isSeparator(rest[2]));
            if (!drive) {
                if (rest.size() < 4 || upper(rest.substr(0, 3)) != "UNC" || !isSeparator(rest[3]))
                    return true;
                if (reachesAdministrativeShare(rest.substr(4))) return true;
            }
        } else if (reachesAdministrativeShare(rest)) {
            return true;
        }
    }
    // The last element that names something ("." only repeats the folder before it).
    std::string_view last;
    std::size_t pos = 0;
    while (pos < p.size()) {
        const std::string_view e = nextElement(p, pos);
        if (!e.empty() && e != ".") last = e;
    }
    if (last.size() >= 2 && isLetter(last[0]) && last[1] == ':' && last.data() == p.data())
        last = last.substr(2); // "C:NUL", a drive-relative path
    return !last.empty() && isDeviceName(last);
}

} // namespace tesk::bridge::platform

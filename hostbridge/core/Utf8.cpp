/*
 * Repairs text in two independent passes, one over raw UTF-8 bytes and one over the escapes of a
 * JSON text. Each walks its input once from left to right, copies good pieces unchanged and puts
 * U+FFFD, as three bytes or as an escape, in place of a bad one. Neither keeps state between
 * calls.
 */
#include "core/Utf8.h"

namespace tesk::bridge {

std::string toValidUtf8(std::string_view in) {
    static constexpr char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(in.size());
    const auto* s = reinterpret_cast<const unsigned char*>(in.data());
    const size_t n = in.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        size_t len = 0;
        unsigned cp = 0;
        unsigned min = 0;
        // C0, C1 and F5 to FF can start no well-formed sequence, and 80 to BF are continuation
        // bytes; all of them leave len at 0 and are replaced.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
            min = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
            min = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
            min = 0x10000;
        }
        bool ok = len != 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // E0 80 80 decodes to 0, below its minimum 0x800, and ED A0 80 to 0xD800, a surrogate;
        // both have good continuation bits, so this check is what refuses them.
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok) {
            out.append(in.substr(i, len));
            i += len;
        } else {
            out.append(kReplacement);
            // Skipping one byte keeps what follows a broken sequence: E4 41 becomes U+FFFD and
            // then A.
            ++i;
        }
    }
    return out;
}

namespace {

// The code unit of a \uXXXX escape at i (the backslash), or -1 when there is none.
int escapedUnit(std::string_view json, size_t i) {
    if (i + 6 > json.size() || json[i] != '\\' || json[i + 1] != 'u') return -1;
    int unit = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
        const char c = json[k];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0) return -1;
        unit = unit * 16 + digit;
    }
    return unit;
}

bool isHigh(int unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLow(int unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::string withoutLoneSurrogateEscapes(std::string_view json) {
    if (json.find("\\u") == std::string_view::npos) return std::string(json);
    std::string out;
    out.reserve(json.size());
    size_t i = 0;
    while (i < json.size()) {
        if (json[i] != '\\' || i + 1 >= json.size()) {
            out.push_back(json[i++]);
            continue;
        }
        // Every backslash of a JSON text starts an escape, so an escaped backslash is skipped
        // whole and what follows it is plain text.
        const int unit = escapedUnit(json, i);
        // The second half is looked up only behind a high one; past the end it reads as -1, so a
        // high escape at the very end counts as alone.
        if (isHigh(unit) && isLow(escapedUnit(json, i + 6))) {
            out.append(json.substr(i, 12));
            i += 12;
        } else if (isHigh(unit) || isLow(unit)) {
            out.append("\\ufffd");
            i += 6;
        } else {
            const size_t len = unit >= 0 ? 6 : 2;
            out.append(json.substr(i, len));
            i += len;
        }
    }
    return out;
}

} // namespace tesk::bridge

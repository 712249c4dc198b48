/*
 * Copies well-formed UTF-8 unchanged and puts U+FFFD in place of the rest. The lead byte sets the
 * length and the smallest code point allowed, then the following bytes are checked and decoded.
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
        // Other lead bytes (80 to C1, F5 to FF) leave the length at 0 and are refused below.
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
        // Refuses overlong forms: E0 80 80 decodes to 0, below 0x800.
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (ok) {
            out.append(in.substr(i, len));
            i += len;
        } else {
            out.append(kReplacement);
            // Moves on by one byte only, so ED A0 80, a lone surrogate, becomes three
            // replacements.
            ++i;
        }
    }
    return out;
}

} // namespace tesk::bridge

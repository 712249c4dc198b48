/*
 * Builds the dump path in one pass into the caller's buffer: the template sets a character limit,
 * then a bounded writer appends folder, separator, prefix, time stamp and extension, dropping
 * whatever exceeds the limit. The limit leaves one slot free, which finish() needs for the
 * terminator.
 */
#pragma once
// The dump file name, built without allocation or locale so a crash handler may use it, for
// narrow (POSIX) and wide (Windows) paths alike.

#include "platform/CrashDumps.h"

#include <cstddef>

namespace tesk::platform::detail {

template <typename Char> class BoundedWriter {
public:
    BoundedWriter(Char* out, std::size_t limit) : out_(out), limit_(limit) {}
    void put(Char c) {
        if (length_ < limit_) out_[length_++] = c;
    }
    void text(const Char* s) {
        for (; s && *s; ++s)
            put(*s);
    }
    void ascii(const char* s) {
        for (; *s; ++s)
            put(static_cast<Char>(*s));
    }
    // Collects the digits lowest first, then writes them reversed behind zero padding: 7 with
    // width 2 gives "07", while a value wider than width is written whole.
    void digits(unsigned value, int width) {
        char buf[12];
        int n = 0;
        do {
            buf[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && n < 11);
        for (int i = n; i < width; ++i)
            put(static_cast<Char>('0'));
        while (n > 0)
            put(static_cast<Char>(buf[--n]));
    }
    std::size_t finish() {
        out_[length_] = Char(0);
        return length_;
    }

private:
    Char* out_;
    std::size_t limit_;
    std::size_t length_ = 0;
};

template <typename Char>
std::size_t formatCrashDumpPathT(Char* out, std::size_t capacity, const Char* folder, Char separator,
                                 const CivilTime& t) {
    if (out == nullptr || capacity == 0) return 0;
    // Capacity 10 gives a limit of 9, so the terminator lands at index 9 at the latest.
    std::size_t limit = capacity - 1;
    if (limit > kCrashPathMaxChars) limit = kCrashPathMaxChars;
    BoundedWriter<Char> w(out, limit);
    w.text(folder);
    w.put(separator);
    w.ascii("tesk-crash-");
    w.digits(t.year, 4);
    w.digits(t.month, 2);
    w.digits(t.day, 2);
    w.put(static_cast<Char>('-'));
    w.digits(t.hour, 2);
    w.digits(t.minute, 2);
    w.digits(t.second, 2);
    w.ascii(".dmp");
    return w.finish();
}

} // namespace tesk::platform::detail

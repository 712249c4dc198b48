#pragma once
// Compact JSON written straight into bytes, for the replies that are built on every request
// (the profile and usage). It writes exactly what QJsonDocument::toJson(Compact) writes for
// the same values: keys must come in the order QJsonObject keeps them (sorted), numbers and
// strings are formatted the same way. Building a QJsonObject tree first and serialising it
// costs several times more than the reply's database reads. The bytes grow in a std::string,
// whose appends are inline, and become a QByteArray once at the end.

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringView>

#include <charconv>
#include <cmath>
#include <string>

namespace tesk::cloud {

class JsonWriter {
public:
    explicit JsonWriter(qsizetype reserve = 1024) { out_.reserve(size_t(reserve)); }

    JsonWriter& beginObject() {
        separate();
        out_ += '{';
        comma_ = false;
        return *this;
    }
    JsonWriter& endObject() {
        out_ += '}';
        comma_ = true;
        return *this;
    }
    JsonWriter& beginArray() {
        separate();
        out_ += '[';
        comma_ = false;
        return *this;
    }
    JsonWriter& endArray() {
        out_ += ']';
        comma_ = true;
        return *this;
    }
    // An ASCII key that needs no escaping.
    JsonWriter& key(const char* k) {
        separate();
        out_ += '"';
        out_ += k;
        out_ += "\":";
        comma_ = false;
        return *this;
    }

    JsonWriter& value(bool b) {
        separate();
        out_ += b ? "true" : "false";
        comma_ = true;
        return *this;
    }
    JsonWriter& value(int v) { return value(qint64(v)); }
    JsonWriter& value(qint64 v) {
        separate();
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, size_t(r.ptr - buf));
        comma_ = true;
        return *this;
    }
    JsonWriter& value(double d) {
        // QJsonValue keeps a whole double of at most 53 bits as an integer, written without an
        // exponent (100000, not 1e+05).
        if (std::trunc(d) == d && std::abs(d) < 9007199254740992.0) return value(qint64(d));
        separate();
        if (std::isfinite(d)) {
            const QByteArray text = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
            out_.append(text.constData(), size_t(text.size()));
        } else {
            out_ += "null";
        }
        comma_ = true;
        return *this;
    }
    JsonWriter& value(QStringView s) {
        separate();
        out_ += '"';
        appendEscaped(s);
        out_ += '"';
        comma_ = true;
        return *this;
    }
    JsonWriter& value(const QString& s) { return value(QStringView(s)); }
    JsonWriter& value(const char* ascii) { return value(QLatin1StringView(ascii)); }
    JsonWriter& value(QLatin1StringView ascii) {
        separate();
        out_ += '"';
        for (char c : ascii)
            appendAscii(char16_t(uchar(c)));
        out_ += '"';
        comma_ = true;
        return *this;
    }

    // A value written before by another writer.
    JsonWriter& raw(const QByteArray& json) {
        separate();
        out_.append(json.constData(), size_t(json.size()));
        comma_ = true;
        return *this;
    }

    template <typename T> JsonWriter& field(const char* k, const T& v) { return key(k).value(v); }

    QByteArray bytes() const { return QByteArray(out_.data(), qsizetype(out_.size())); }

private:
    void separate() {
        if (comma_) out_ += ',';
        comma_ = false;
    }

    static char hex(unsigned u) { return char(u < 10 ? '0' + u : 'a' + u - 10); }

    void appendAscii(char16_t u) {
        if (u >= 0x20 && u != '"' && u != '\\') {
            out_ += char(u);
            return;
        }
        out_ += '\\';
        switch (u) {
        case '"':
            out_ += '"';
            break;
        case '\\':
            out_ += '\\';
            break;
        case 0x8:
            out_ += 'b';
            break;
        case 0xc:
            out_ += 'f';
            break;
        case 0xa:
            out_ += 'n';
            break;
        case 0xd:
            out_ += 'r';
            break;
        case 0x9:
            out_ += 't';
            break;
        default:
            out_ += "u00";
            out_ += hex(u >> 4);
            out_ += hex(u & 0xf);
        }
    }

    void appendEscaped(QStringView s) {
        const char16_t* p = s.utf16();
        const char16_t* const end = p + s.size();
        while (p != end) {
            // A run of plain ASCII (most of every reply) goes in with one append.
            const char16_t* run = p;
            while (run != end && *run >= 0x20 && *run < 0x80 && *run != '"' && *run != '\\')
                ++run;
            if (run != p) {
                for (const char16_t* c = p; c != run; ++c)
                    out_.push_back(char(*c));
                p = run;
                if (p == end) break;
            }
            const char16_t u = *p++;
            if (u < 0x80) {
                appendAscii(u);
            } else if (u < 0x800) {
                out_ += char(0xc0 | (u >> 6));
                out_ += char(0x80 | (u & 0x3f));
            } else if (u < 0xd800 || u > 0xdfff) {
                out_ += char(0xe0 | (u >> 12));
                out_ += char(0x80 | ((u >> 6) & 0x3f));
                out_ += char(0x80 | (u & 0x3f));
            } else if (u < 0xdc00 && p != end && *p >= 0xdc00 && *p <= 0xdfff) {
                const char32_t c = 0x10000 + ((char32_t(u) - 0xd800) << 10) + (char32_t(*p++) - 0xdc00);
                out_ += char(0xf0 | (c >> 18));
                out_ += char(0x80 | ((c >> 12) & 0x3f));
                out_ += char(0x80 | ((c >> 6) & 0x3f));
                out_ += char(0x80 | (c & 0x3f));
            } else {
                // A lone surrogate has no UTF-8 form: written as its escape, as Qt does.
                out_ += "\\u";
                out_ += hex(u >> 12);
                out_ += hex((u >> 8) & 0xf);
                out_ += hex((u >> 4) & 0xf);
                out_ += hex(u & 0xf);
            }
        }
    }

    std::string out_;
    bool comma_ = false;
};

} // namespace tesk::cloud

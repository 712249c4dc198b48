#include "shelf/ExecutionRecord.h"

#include <QString>
#include <QVariant>

#include <algorithm>

namespace tesk::desktop {

namespace {

// Whether the text is the short name, compared in line: the feed asks this of every key of
// every message of a thread, and the library's comparison is a call each time.
// Over the text's own characters rather than a fixed count from its start: an empty text's
// characters are a shared one-character array, and the compiler cannot tell that the size check
// keeps a fixed-length comparison out of it (it fails the sanitizer builds on that warning).
template <qsizetype N> bool sameText(const QString& text, const char16_t (&name)[N]) {
    return text.size() == N - 1 &&
           std::equal(text.cbegin(), text.cend(), name, [](QChar a, char16_t b) { return a.unicode() == b; });
}

// A text value read in place where the map holds a text, as most stored messages do.
template <qsizetype N> bool textIs(const QVariant& v, const char16_t (&expected)[N]) {
    if (v.metaType() == QMetaType::fromType<QString>())
        return sameText(*static_cast<const QString*>(v.constData()), expected);
    return sameText(v.toString(), expected);
}

bool textContains(const QVariant& v, const QString& part) {
    if (v.metaType() != QMetaType::fromType<QString>()) return v.toString().contains(part);
    const QString& text = *static_cast<const QString*>(v.constData());
    // Most meta lines hold no part of it at all: a search for its first character alone is
    // cheaper than a search for the whole, and passes over them.
    return text.size() >= part.size() && text.contains(part.front()) && text.contains(part);
}

} // namespace

// Read in one walk over the message's few keys, each value in place: the feed asks this of every
// message of a thread each time the thread changes, and a lookup per key (or a copy of each
// value) costs more than the test itself.
bool isExecutionRecord(const QVariantMap& message) {
    static const QString offlineRun = QStringLiteral("离线原生执行");
    for (auto it = message.cbegin(), end = message.cend(); it != end; ++it) {
        const QString& key = it.key();
        // The names differ in length, so most keys are passed over on it alone.
        if (key.size() == 4) {
            if (sameText(key, u"role")) {
                if (textIs(it.value(), u"system")) return true;
            } else if (sameText(key, u"meta")) {
                if (textContains(it.value(), offlineRun)) return true;
            }
        } else if (sameText(key, u"isExecutionLog")) {
            if (it.value().toBool()) return true;
        }
    }
    return false;
}

} // namespace tesk::desktop

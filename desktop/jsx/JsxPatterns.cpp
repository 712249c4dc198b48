#include "jsx/JsxPatterns.h"

namespace tesk::desktop {

QString jsxPatternText(const QString& text) {
    if (text.isValidUtf16()) return text;
    QString out = text;
    QChar* c = out.data();
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (c[i].isHighSurrogate() && i + 1 < n && c[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c[i].isSurrogate()) {
            c[i] = QChar::ReplacementCharacter;
        }
    }
    return out;
}

} // namespace tesk::desktop

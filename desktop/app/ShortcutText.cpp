/*
 * Translates hotkeys between Qt key events, text and system codes. For the recorder, keyEventText
 * joins modifier names and a key name into text such as "Ctrl+Alt+K"; parseSpotlightShortcut turns
 * such text into modifier flags, a virtual key and one canonical spelling. The two sides share no
 * state but must agree on names: each name qtKeyName returns is one that lookUpMainKey accepts.
 */
#include "app/ShortcutText.h"

#include <QStringList>

#include "platform/GlobalHotkeys.h"

namespace tesk::desktop {

namespace {

// One accepted spelling of a key. The text must be upper case, because the input is upper-cased
// before the comparison. Several spellings may share a key: "DEL" and "DELETE" both become
// "Delete" with code 46.
struct NamedKey {
    const char* text;
    const char* canonical;
    std::uint32_t virtualKey;
};

// Longer names, looked up after the function keys.
constexpr NamedKey kNamedKeys[] = {
    {"SPACE", "Space", 32},
    {"ENTER", "Enter", 13},
    {"RETURN", "Enter", 13},
    {"TAB", "Tab", 9},
    {"BACKSPACE", "Backspace", 8},
    {"DELETE", "Delete", 46},
    {"DEL", "Delete", 46},
    {"INSERT", "Insert", 45},
    {"INS", "Insert", 45},
    {"HOME", "Home", 36},
    {"END", "End", 35},
    {"PAGEUP", "PageUp", 33},
    {"PGUP", "PageUp", 33},
    {"PAGEDOWN", "PageDown", 34},
    {"PGDOWN", "PageDown", 34},
    {"UP", "Up", 38},
    {"DOWN", "Down", 40},
    {"LEFT", "Left", 37},
    {"RIGHT", "Right", 39},
    {"BACKQUOTE", "`", 192},
    {"QUOTELEFT", "`", 192},
};

// The punctuation keys of a US keyboard, by their unshifted character.
struct PunctuationKey {
    char ch;
    std::uint32_t virtualKey;
};
// Plus is absent because it separates the parts of a shortcut; that key is written by its
// unshifted character, "=".
constexpr PunctuationKey kPunctuation[] = {
    {'`', 192}, {'\'', 222}, {',', 188}, {'-', 189},  {'.', 190}, {'/', 191},
    {';', 186}, {'=', 187},  {'[', 219}, {'\\', 220}, {']', 221},
};

// The result keeps ok false and both codes 0, so a refused text carries no half-parsed hotkey.
ParsedShortcut failure(const QString& error) {
    ParsedShortcut r;
    r.error = error;
    return r;
}

// The main key's canonical name and virtual key; false when it is not a key we accept.
bool lookUpMainKey(const QString& upper, QString& canonical, std::uint32_t& virtualKey, bool& functionKey) {
    // Cleared on entry and set only for F1 to F12. The other two outputs are written only when the
    // lookup succeeds.
    functionKey = false;
    if (upper.size() == 1) {
        const QChar c = upper.at(0);
        if ((c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
            (c >= QLatin1Char('0') && c <= QLatin1Char('9'))) {
            canonical = QString(c);
            // Windows virtual keys for A-Z and 0-9 equal the character codes: "K" is 75.
            virtualKey = c.unicode();
            return true;
        }
        for (const auto& p : kPunctuation) {
            if (c == QLatin1Char(p.ch)) {
                canonical = QString(c);
                virtualKey = p.virtualKey;
                return true;
            }
        }
        // A single character never reaches the tables of longer names, so a lone "F" is settled
        // above as a letter.
        return false;
    }
    if (upper.startsWith(QLatin1Char('F'))) {
        const QString digits = upper.mid(1);
        // Checked by hand because toInt ignores surrounding spaces and would read "F 5" as F5.
        bool allDigits = !digits.isEmpty();
        for (const QChar d : digits)
            allDigits = allDigits && d >= QLatin1Char('0') && d <= QLatin1Char('9');
        if (allDigits) {
            bool ok = false;
            const int n = digits.toInt(&ok);
            // ok is false when the number overflows an int. Leading zeros pass: "F05" becomes
            // "F5".
            if (ok && n >= 1 && n <= 12) {
                canonical = QStringLiteral("F%1").arg(n);
                // F1 is 112 and F12 is 123, so "F5" gives 111 + 5 = 116.
                virtualKey = 111u + static_cast<std::uint32_t>(n);
                functionKey = true;
                return true;
            }
            return false;
        }
    }
    for (const auto& k : kNamedKeys) {
        if (upper == QLatin1String(k.text)) {
            canonical = QString::fromUtf8(k.canonical);
            virtualKey = k.virtualKey;
            return true;
        }
    }
    return false;
}

} // namespace

// Gathers modifiers in any order and letter case, allows one main key, then rebuilds the text in
// the fixed order Ctrl, Alt, Shift, Win. For example "shift + control+k" gives "Ctrl+Shift+K",
// modifiers 4 | 2 = 6 and virtual key 75. A repeated modifier counts once.
ParsedShortcut parseSpotlightShortcut(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        ParsedShortcut empty;
        empty.ok = true; // "no hotkey"; callers handle it before parsing
        return empty;
    }
    // Empty parts are skipped, so "Ctrl++K" reads as "Ctrl+K", while a text of plus signs alone
    // leaves no parts and fails below.
    const QStringList parts = trimmed.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    if (parts.isEmpty()) return failure(QStringLiteral("快捷键格式无效"));

    bool ctrl = false, alt = false, shift = false, win = false;
    QString mainKey;
    for (const QString& raw : parts) {
        const QString part = raw.trimmed();
        // Catches parts holding only spaces, as in "Ctrl+ +K", which the split keeps.
        if (part.isEmpty()) continue;
        const QString lower = part.toLower();
        if (lower == QLatin1String("ctrl") || lower == QLatin1String("control")) {
            ctrl = true;
        } else if (lower == QLatin1String("alt")) {
            alt = true;
        } else if (lower == QLatin1String("shift")) {
            shift = true;
        } else if (lower == QLatin1String("win") || lower == QLatin1String("meta") ||
                   lower == QLatin1String("super")) {
            win = true;
        } else {
            // A part that is no modifier is taken as the main key unchecked; a second one, as in
            // "A+B", ends the parse here.
            if (!mainKey.isEmpty()) return failure(QStringLiteral("快捷键只能包含一个主键"));
            mainKey = part;
        }
    }
    // Reached by modifiers alone, such as "Ctrl+Alt".
    if (mainKey.isEmpty()) return failure(QStringLiteral("请同时按下一个主键"));

    QString keyName;
    std::uint32_t virtualKey = 0;
    bool functionKey = false;
    if (!lookUpMainKey(mainKey.toUpper(), keyName, virtualKey, functionKey))
        return failure(QStringLiteral("不支持该按键，请使用字母、数字、空格或 F1–F12"));
    // A bare letter or Shift+letter would swallow ordinary typing in every program.
    if (!functionKey && !ctrl && !alt && !win)
        return failure(QStringLiteral("请搭配 Ctrl / Alt / Win 组合键，或直接使用 F1–F12"));

    ParsedShortcut r;
    r.ok = true;
    r.virtualKey = virtualKey;
    QStringList canonical;
    if (ctrl) {
        r.modifiers |= platform::kModControl;
        canonical << QStringLiteral("Ctrl");
    }
    if (alt) {
        r.modifiers |= platform::kModAlt;
        canonical << QStringLiteral("Alt");
    }
    if (shift) {
        r.modifiers |= platform::kModShift;
        canonical << QStringLiteral("Shift");
    }
    if (win) {
        r.modifiers |= platform::kModWin;
        canonical << QStringLiteral("Win");
    }
    canonical << keyName;
    r.canonical = canonical.join(QLatin1Char('+'));
    return r;
}

// True for keys that only modify others. The recorder's text stays empty while just these are
// down, since no main key has been pressed yet.
bool isModifierOnlyQtKey(int qtKey) {
    switch (qtKey) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

namespace {

// Names and order match the canonical text built by parseSpotlightShortcut, so a recorded shortcut
// reads the same after parsing.
QStringList modifierParts(int qtModifiers) {
    QStringList parts;
    if (qtModifiers & Qt::ControlModifier) parts << QStringLiteral("Ctrl");
    if (qtModifiers & Qt::AltModifier) parts << QStringLiteral("Alt");
    if (qtModifiers & Qt::ShiftModifier) parts << QStringLiteral("Shift");
    if (qtModifiers & Qt::MetaModifier) parts << QStringLiteral("Win");
    return parts;
}

// The name of the physical key, so Shift+1 records as "1" whatever character Shift produced.
QString qtKeyName(int key) {
    // Qt's codes for letters and digits are their character codes, so the key converts straight to
    // text.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return QString(QChar(key));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return QString(QChar(key));
    // The function keys are numbered consecutively: Key_F5 - Key_F1 + 1 = 5.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return QStringLiteral("F%1").arg(key - Qt::Key_F1 + 1);
    switch (key) {
    case Qt::Key_Space:
        return QStringLiteral("Space");
    case Qt::Key_Tab:
    // Qt reports Shift+Tab as Backtab, which is still the Tab key.
    case Qt::Key_Backtab:
        return QStringLiteral("Tab");
    case Qt::Key_Backspace:
        return QStringLiteral("Backspace");
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return QStringLiteral("Enter");
    case Qt::Key_Insert:
        return QStringLiteral("Insert");
    case Qt::Key_Delete:
        return QStringLiteral("Delete");
    case Qt::Key_Home:
        return QStringLiteral("Home");
    case Qt::Key_End:
        return QStringLiteral("End");
    case Qt::Key_Left:
        return QStringLiteral("Left");
    case Qt::Key_Up:
        return QStringLiteral("Up");
    case Qt::Key_Right:
        return QStringLiteral("Right");
    case Qt::Key_Down:
        return QStringLiteral("Down");
    case Qt::Key_PageUp:
        return QStringLiteral("PageUp");
    case Qt::Key_PageDown:
        return QStringLiteral("PageDown");
    // From here on, shifted characters are mapped back by the US layout, the one kPunctuation
    // uses.
    case Qt::Key_Exclam:
        return QStringLiteral("1");
    case Qt::Key_At:
        return QStringLiteral("2");
    case Qt::Key_NumberSign:
        return QStringLiteral("3");
    case Qt::Key_Dollar:
        return QStringLiteral("4");
    case Qt::Key_Percent:
        return QStringLiteral("5");
    case Qt::Key_AsciiCircum:
        return QStringLiteral("6");
    case Qt::Key_Ampersand:
        return QStringLiteral("7");
    case Qt::Key_Asterisk:
        return QStringLiteral("8");
    case Qt::Key_ParenLeft:
        return QStringLiteral("9");
    case Qt::Key_ParenRight:
        return QStringLiteral("0");
    case Qt::Key_QuoteLeft:
    case Qt::Key_AsciiTilde:
        return QStringLiteral("`");
    case Qt::Key_Minus:
    case Qt::Key_Underscore:
        return QStringLiteral("-");
    case Qt::Key_Equal:
    // Naming this key "+" would break the text, because the parser splits on that character.
    case Qt::Key_Plus:
        return QStringLiteral("=");
    case Qt::Key_BracketLeft:
    case Qt::Key_BraceLeft:
        return QStringLiteral("[");
    case Qt::Key_BracketRight:
    case Qt::Key_BraceRight:
        return QStringLiteral("]");
    case Qt::Key_Backslash:
    case Qt::Key_Bar:
        return QStringLiteral("\\");
    case Qt::Key_Semicolon:
    case Qt::Key_Colon:
        return QStringLiteral(";");
    case Qt::Key_Apostrophe:
    case Qt::Key_QuoteDbl:
        return QStringLiteral("'");
    case Qt::Key_Comma:
    case Qt::Key_Less:
        return QStringLiteral(",");
    case Qt::Key_Period:
    case Qt::Key_Greater:
        return QStringLiteral(".");
    case Qt::Key_Slash:
    case Qt::Key_Question:
        return QStringLiteral("/");
    // An empty name makes keyEventText return empty, so the recorder gets no text for a key the
    // parser would not know.
    default:
        return {};
    }
}

} // namespace

QString modifiersPreviewText(int qtModifiers) {
    return modifierParts(qtModifiers).join(QStringLiteral(" + "));
}

// Does not ask for a modifier: a plain K gives "K", which parseSpotlightShortcut then refuses.
// Ctrl+Shift with Key_Exclam gives "Ctrl+Shift+1".
QString keyEventText(int qtKey, int qtModifiers) {
    if (qtKey == 0 || isModifierOnlyQtKey(qtKey)) return {};
    const QString name = qtKeyName(qtKey);
    if (name.isEmpty()) return {};
    QStringList parts = modifierParts(qtModifiers);
    parts << name;
    return parts.join(QLatin1Char('+'));
}

} // namespace tesk::desktop

/*
 * Checks the text side of the spotlight shortcut in both directions. `parseSpotlightShortcut`
 * turns typed text into a canonical spelling, a modifier mask and a Windows key code, or into an
 * error message. `keyEventText` goes the other way, from a Qt key event to text, and one test
 * feeds its output back to the parser to prove that the two agree on spelling. The remaining tests
 * cover the helpers for modifiers held without a main key. All of these are plain function calls
 * with no state between them, so the tests can run in any order.
 */
#include "app/ShortcutText.h"

#include <gtest/gtest.h>

namespace tesk::desktop {
namespace {

// The messages are compared in full, so rewording one in the parser means changing it here and in
// the hotkey tests as well.
const QString kNeedsModifier = QStringLiteral("请搭配 Ctrl / Alt / Win 组合键，或直接使用 F1–F12");
const QString kUnsupported = QStringLiteral("不支持该按键，请使用字母、数字、空格或 F1–F12");

struct Accepted {
    const char* text;
    const char* canonical;
    // A sum of bits: Alt 1, Ctrl 2, Shift 4, Win 8. "Ctrl+Shift+K" gives 2 | 4 = 6.
    std::uint32_t modifiers;
    std::uint32_t virtualKey;
};

// Canonical text lists modifiers as Ctrl, Alt, Shift, Win whatever order was typed, drops repeats
// ("alt+alt+7" becomes "Alt+7") and settles on one name per key. Letters and digits use their
// upper-case character code. Function keys count up from F1 = 112, so F5 is 112 + 4 = 116 and F12
// is 123; "F01" reads as F1.
TEST(ParseSpotlightShortcut, AcceptedTextsBecomeCanonicalWithWindowsCodes) {
    const Accepted cases[] = {
        {"  ctrl + shift + k  ", "Ctrl+Shift+K", 2 | 4, 'K'},
        {"win+space", "Win+Space", 8, 32},
        {"SUPER+alt+pgdown", "Alt+Win+PageDown", 1 | 8, 34},
        {"Control+Meta+F01", "Ctrl+Win+F1", 2 | 8, 112},
        {"F5", "F5", 0, 116},
        {"Shift+F5", "Shift+F5", 4, 116},
        {"F12", "F12", 0, 123},
        {"alt+alt+7", "Alt+7", 1, '7'},
        {"Ctrl+`", "Ctrl+`", 2, 192},
        {"ctrl+backquote", "Ctrl+`", 2, 192},
        {"Ctrl+QuoteLeft", "Ctrl+`", 2, 192},
        {"Ctrl+'", "Ctrl+'", 2, 222},
        {"Alt+,", "Alt+,", 1, 188},
        {"Alt+-", "Alt+-", 1, 189},
        {"Alt+.", "Alt+.", 1, 190},
        {"Alt+/", "Alt+/", 1, 191},
        {"Alt+;", "Alt+;", 1, 186},
        {"Alt+=", "Alt+=", 1, 187},
        {"Alt+[", "Alt+[", 1, 219},
        {"Alt+\\", "Alt+\\", 1, 220},
        {"Alt+]", "Alt+]", 1, 221},
        {"ctrl+return", "Ctrl+Enter", 2, 13},
        {"ctrl+enter", "Ctrl+Enter", 2, 13},
        {"ctrl+tab", "Ctrl+Tab", 2, 9},
        {"ctrl+backspace", "Ctrl+Backspace", 2, 8},
        {"ctrl+del", "Ctrl+Delete", 2, 46},
        {"ctrl+ins", "Ctrl+Insert", 2, 45},
        {"ctrl+home", "Ctrl+Home", 2, 36},
        {"ctrl+end", "Ctrl+End", 2, 35},
        {"ctrl+pgup", "Ctrl+PageUp", 2, 33},
        {"ctrl+up", "Ctrl+Up", 2, 38},
        {"ctrl+down", "Ctrl+Down", 2, 40},
        {"ctrl+left", "Ctrl+Left", 2, 37},
        {"ctrl+right", "Ctrl+Right", 2, 39},
        {"Shift+Win+Alt+Ctrl+z", "Ctrl+Alt+Shift+Win+Z", 1 | 2 | 4 | 8, 'Z'},
    };
    for (const auto& c : cases) {
        const ParsedShortcut p = parseSpotlightShortcut(QString::fromUtf8(c.text));
        EXPECT_TRUE(p.ok) << c.text << " -> " << p.error.toStdString();
        EXPECT_EQ(p.canonical.toStdString(), c.canonical) << c.text;
        EXPECT_EQ(p.modifiers, c.modifiers) << c.text;
        EXPECT_EQ(p.virtualKey, c.virtualKey) << c.text;
        EXPECT_TRUE(p.error.isEmpty()) << c.text;
    }
}

// Shift does not count as a modifier that makes a plain key usable. "F13" has no modifier either,
// yet it is reported as unsupported, so the key itself is judged first. Empty pieces between plus
// signs are skipped: "ctrl+ + shift" lacks a main key, while "+" has no piece left at all and is a
// format error.
TEST(ParseSpotlightShortcut, RefusedTextsSayWhy) {
    const struct {
        const char* text;
        QString error;
    } cases[] = {
        {"Shift+K", kNeedsModifier},
        {"K", kNeedsModifier},
        {"Space", kNeedsModifier},
        {"shift+space", kNeedsModifier},
        {"F13", kUnsupported},
        {"F0", kUnsupported},
        {"Ctrl+esc", kUnsupported},
        {"Ctrl+F1A", kUnsupported},
        {"Ctrl+é", kUnsupported},
        {"Ctrl+Alt", QStringLiteral("请同时按下一个主键")},
        {"ctrl+ + shift", QStringLiteral("请同时按下一个主键")},
        {"Ctrl+A+B", QStringLiteral("快捷键只能包含一个主键")},
        {"+", QStringLiteral("快捷键格式无效")},
        {"+++", QStringLiteral("快捷键格式无效")},
    };
    for (const auto& c : cases) {
        const ParsedShortcut p = parseSpotlightShortcut(QString::fromUtf8(c.text));
        EXPECT_FALSE(p.ok) << c.text;
        EXPECT_EQ(p.error, c.error) << c.text << " -> " << p.error.toStdString();
        // A refused text leaves no half-filled result behind, so neither the key nor the canonical
        // text can be used by mistake.
        EXPECT_EQ(p.virtualKey, 0u) << c.text;
        EXPECT_TRUE(p.canonical.isEmpty()) << c.text;
    }
    // A lone F is the letter F, which needs a modifier like every letter.
    EXPECT_TRUE(parseSpotlightShortcut(QStringLiteral("Ctrl+F")).ok);
    EXPECT_EQ(parseSpotlightShortcut(QStringLiteral("Ctrl+F")).virtualKey, std::uint32_t('F'));
}

// Blank input succeeds, but with key 0. A caller must therefore look at `virtualKey` as well as
// `ok` before registering anything.
TEST(ParseSpotlightShortcut, BlankTextMeansNoHotkey) {
    const ParsedShortcut p = parseSpotlightShortcut(QStringLiteral("   "));
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(p.virtualKey, 0u);
    EXPECT_TRUE(p.canonical.isEmpty());
}

// Shifted symbols are traced back to their key on a US layout: `Key_Exclam` becomes "1". "Shift"
// is written only when the modifier argument holds it, so `Key_At` with Alt alone gives "Alt+2".
// The function names keys without judging them: a bare "K" is returned although the parser refuses
// it. Keys that cannot serve as a main key give an empty text.
TEST(KeyEventText, NamesThePhysicalKeyWithItsModifiers) {
    const int ctrl = Qt::ControlModifier, alt = Qt::AltModifier, shift = Qt::ShiftModifier,
              meta = Qt::MetaModifier;
    const struct {
        int key;
        int modifiers;
        const char* text;
    } cases[] = {
        {Qt::Key_Exclam, ctrl | shift, "Ctrl+Shift+1"},
        {Qt::Key_ParenRight, ctrl | shift, "Ctrl+Shift+0"},
        {Qt::Key_At, alt, "Alt+2"},
        {Qt::Key_Space, alt, "Alt+Space"},
        {Qt::Key_K, 0, "K"},
        {Qt::Key_K, meta | shift | alt | ctrl, "Ctrl+Alt+Shift+Win+K"},
        {Qt::Key_F12, 0, "F12"},
        {Qt::Key_Backtab, shift, "Shift+Tab"},
        {Qt::Key_Enter, ctrl, "Ctrl+Enter"},
        {Qt::Key_AsciiTilde, ctrl, "Ctrl+`"},
        {Qt::Key_Underscore, ctrl, "Ctrl+-"},
        {Qt::Key_Plus, ctrl, "Ctrl+="},
        {Qt::Key_BraceLeft, ctrl, "Ctrl+["},
        {Qt::Key_BraceRight, ctrl, "Ctrl+]"},
        {Qt::Key_Bar, ctrl, "Ctrl+\\"},
        {Qt::Key_Colon, ctrl, "Ctrl+;"},
        {Qt::Key_QuoteDbl, ctrl, "Ctrl+'"},
        {Qt::Key_Less, ctrl, "Ctrl+,"},
        {Qt::Key_Greater, ctrl, "Ctrl+."},
        {Qt::Key_Question, ctrl, "Ctrl+/"},
        {Qt::Key_PageDown, ctrl, "Ctrl+PageDown"},
        {Qt::Key_Escape, ctrl, ""},
        {Qt::Key_F13, 0, ""},
        {0, ctrl, ""},
        {Qt::Key_Control, ctrl, ""},
        {Qt::Key_AltGr, 0, ""},
        {Qt::Key_Super_L, meta, ""},
        {Qt::Key_unknown, 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyEventText(c.key, c.modifiers).toStdString(), c.text) << c.key;
}

TEST(KeyEventText, WhatTheRecorderBuildsTheParserAccepts) {
    for (int key :
         {int(Qt::Key_Exclam), int(Qt::Key_A), int(Qt::Key_Space), int(Qt::Key_F3), int(Qt::Key_Slash)}) {
        // Ctrl and Alt are added because a bare "A" or "Space" would be refused. The text must
        // already be canonical, for example "Ctrl+Alt+1" for `Key_Exclam`, so parsing returns it
        // unchanged.
        const QString text = keyEventText(key, Qt::ControlModifier | Qt::AltModifier);
        const ParsedShortcut p = parseSpotlightShortcut(text);
        EXPECT_TRUE(p.ok) << text.toStdString();
        EXPECT_EQ(p.canonical, text);
    }
}

TEST(ModifierKeys, OnlyModifierKeysCountAsModifierOnly) {
    for (int key : {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Meta, Qt::Key_Alt, Qt::Key_AltGr, Qt::Key_Super_L,
                    Qt::Key_Super_R, Qt::Key_Hyper_L, Qt::Key_Hyper_R})
        EXPECT_TRUE(isModifierOnlyQtKey(key)) << key;
    // The casts are needed because the list mixes `Qt::Key` values with a plain 0, and a braced
    // list must have one element type.
    for (int key : {int(Qt::Key_A), int(Qt::Key_Space), int(Qt::Key_CapsLock), 0})
        EXPECT_FALSE(isModifierOnlyQtKey(key)) << key;
}

// Same order as the canonical text, but joined with " + ". The keypad flag is not a shortcut
// modifier and leaves the preview empty.
TEST(ModifierKeys, PreviewListsHeldModifiersWithBlanks) {
    EXPECT_EQ(modifiersPreviewText(Qt::ControlModifier | Qt::MetaModifier), QStringLiteral("Ctrl + Win"));
    EXPECT_EQ(
        modifiersPreviewText(Qt::MetaModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::ControlModifier),
        QStringLiteral("Ctrl + Alt + Shift + Win"));
    EXPECT_EQ(modifiersPreviewText(0), QString());
    EXPECT_EQ(modifiersPreviewText(Qt::KeypadModifier), QString());
}

} // namespace
} // namespace tesk::desktop

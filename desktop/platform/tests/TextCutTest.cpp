#include "platform/TextCut.h"

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <algorithm>

namespace tesk::desktop {
namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A cut keeps whole characters as they show: one written as several code points (a surrogate
// pair, a flag, a joined emoji sequence, a base with its accent or its presentation selector)
// is kept or dropped whole, and the head never grows past its count.
TEST(TextCut, KeepsOrDropsEachCharacterWhole) {
    const QString emoji = u("\xF0\x9F\x98\x80");                 // 2 units
    const QString flags = u("\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3"   // CN, 4 units
                            "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8"); // US, 4 units
    const QString family = u("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9"
                             "\xE2\x80\x8D\xF0\x9F\x91\xA7");    // man ZWJ woman ZWJ girl, 8 units
    const QString heart = u("\xE2\x9D\xA4\xEF\xB8\x8F");         // heart + emoji selector, 2 units
    const QString thumb = u("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // thumbs up + skin tone, 4 units
    const QString keycap = u("1\xEF\xB8\x8F\xE2\x83\xA3");       // 1 + selector + keycap, 3 units
    const QString accented = u("e\xCC\x81");                     // e + combining acute, 2 units
    struct Case {
        QString text;
        qsizetype count;
        QString head;
    };
    const Case cases[] = {
        {u("abc"), 5, u("abc")},
        {u("abc"), 3, u("abc")},
        {u("abc"), 2, u("ab")},
        {u("abc"), 0, QString()},
        {u("abc"), -3, QString()},
        {u("ab") + emoji, 3, u("ab")},
        {u("ab") + emoji, 4, u("ab") + emoji},
        {u("ab") + emoji + u("c"), 4, u("ab") + emoji},
        {emoji, 1, QString()},
        {u("旗") + flags, 3, u("旗")},
        {u("旗") + flags, 5, u("旗") + flags.left(4)},
        {u("旗") + flags, 7, u("旗") + flags.left(4)},
        {u("旗") + flags, 8, u("旗") + flags.left(4)},
        {u("家") + family + u("好"), 4, u("家")},
        {u("家") + family + u("好"), 8, u("家")},
        {u("家") + family + u("好"), 9, u("家") + family},
        {u("爱") + heart + u("！"), 2, u("爱")},
        {u("爱") + heart + u("！"), 3, u("爱") + heart},
        {u("好") + thumb, 3, u("好")},
        {u("好") + thumb + u("了"), 5, u("好") + thumb},
        {u("#") + keycap + u("号"), 3, u("#")},
        {u("caf") + accented + u(" ok"), 4, u("caf")},
        {u("caf") + accented + u(" ok"), 5, u("caf") + accented},
        {u("标题") + QString(30, QChar(0x5b57)), 20, u("标题") + QString(18, QChar(0x5b57))},
        // Between two plain letters the cut stays; a letter that joins its neighbour moves it.
        {u("a~b"), 2, u("a~")},
        {u(" ~"), 1, u(" ")},
        {u("a\r\nb"), 2, u("a")},
        {u("a\r\nb"), 3, u("a\r\n")},
        {u("\xE4\xB8\x80\xE9\xBF\xBF"), 1, u("\xE4\xB8\x80")},         // first and last ideograph
        {u("\xE9\xBF\xBF\xCC\x81!"), 1, QString()},                    // ideograph + combining acute
        {u("\xE8\x91\x9B\xF3\xA0\x84\x80\xE5\x90\x8D"), 1, QString()}, // ideograph + its variant selector
        {u("\xE5\xAD\x97\xE2\x80\x8D\xE5\xAD\x97"), 1, QString()},     // ideograph, joiner, ideograph
        {u("\xE5\xAD\x97\xE2\x80\x8D\xE5\xAD\x97"), 2, u("\xE5\xAD\x97\xE2\x80\x8D")},
        {u("\xEF\xBC\x81\xEF\xBD\x9E"), 1, u("\xEF\xBC\x81")}, // full-width ! and ~
        {u("\xEF\xBD\x9E\xEF\xB8\x8F"), 1, QString()},         // full-width ~ + emoji selector
        {u("\xEF\xBD\xB6\xEF\xBE\x9E"), 1, QString()},         // half-width ka + voiced mark
        {u("a\xE1\x84\x92\xE1\x85\xA1"), 2, u("a")},           // a, then a syllable in jamo
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + std::to_string(c.count));
        const QString head = leftWholeCharacters(c.text, c.count);
        EXPECT_EQ(head, c.head);
        EXPECT_LE(head.size(), std::max<qsizetype>(0, c.count));
        EXPECT_TRUE(c.text.startsWith(head));
        // Saved as UTF-8 and read back, the head is the same text: no half of a pair in it.
        EXPECT_EQ(QString::fromUtf8(head.toUtf8()), head);
    }
}

// Next to every UTF-16 unit, after a plain letter, an ideograph or a full-width form and before
// one, the cut is where the character finder puts it over the whole text: no unit that joins a
// neighbour is ever taken for one that stands alone.
TEST(TextCut, AgreesWithTheCharacterFinderNextToEveryUnit) {
    const auto finderCut = [](const QString& text, qsizetype count) {
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
        characters.setPosition(count);
        return text.left(characters.isAtBoundary() ? count
                                                   : std::max<qsizetype>(0, characters.toPreviousBoundary()));
    };
    const QChar neighbours[] = {QChar(u'a'), QChar(u'~'), QChar(0x5b57), QChar(0xff01)};
    int differing = 0;
    for (char32_t unit = 0; unit <= 0xffff; ++unit) {
        const QChar c{char16_t(unit)};
        for (const QChar n : neighbours) {
            for (const QString& text : {QString(n) + c + n, QString(c) + n + n}) {
                for (qsizetype count = 1; count < text.size(); ++count) {
                    if (leftWholeCharacters(text, count) == finderCut(text, count)) continue;
                    if (++differing <= 5)
                        ADD_FAILURE() << "unit " << std::hex << unsigned(unit) << " next to "
                                      << unsigned(n.unicode()) << ", cut at " << count;
                }
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

// Counted as characters, each one as it shows is one, however many code points it takes.
TEST(TextCut, CountsCharactersAsTheyShow) {
    const QString flag = u("\xF0\x9F\x87\xA8\xF0\x9F\x87\xB3");
    const QString family = u("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9");
    const QString accented = u("e\xCC\x81");
    struct Case {
        QString text;
        qsizetype n;
        QString head;
    };
    const Case cases[] = {
        {u("abc"), 2, u("ab")},
        {u("abc"), 9, u("abc")},
        {u("abc"), 0, QString()},
        {QString(), 3, QString()},
        {u("旗") + flag + u("后"), 2, u("旗") + flag},
        {family + u("家"), 1, family},
        {u("caf") + accented + u("!"), 4, u("caf") + accented},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " / " + std::to_string(c.n));
        EXPECT_EQ(leftCharacters(c.text, c.n), c.head);
    }
}

} // namespace
} // namespace tesk::desktop

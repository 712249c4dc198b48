// The dialog-field scanner against the expression it stands for: the same matches, starts, ends
// and groups on hand-made and generated texts.

#include "jsx/JsxDialogFields.h"

#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <random>

using namespace tesk::desktop;

namespace {

// Runs each text through two matchers, the regular expression and the hand-written scanner, and
// requires the same list of matches from both. byExpression and byScanner turn their results into
// this common record, expectSame compares the two lists in order, and show prints them when they
// differ. The tests feed it fixed scripts, distances around the limits and random texts. The last
// one also checks the scanner alone, on a text too large for the expression.
struct Found {
    int start, end;
    bool hasLabel, hasInitial;
    QString label, initial;
    bool operator==(const Found& o) const {
        return start == o.start && end == o.end && hasLabel == o.hasLabel && hasInitial == o.hasInitial &&
               label == o.label && initial == o.initial;
    }
};

std::vector<Found> byExpression(const QString& text) {
    // Compiled once and shared by all calls, which matters with thousands of generated texts.
    static const QRegularExpression rx(QString::fromLatin1(kDialogFieldPattern),
                                       QRegularExpression::CaseInsensitiveOption);
    std::vector<Found> out;
    auto it = rx.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        // A group that took no part has start -1, while one that matched nothing but an empty
        // string has a start of 0 or more. The text alone could not tell these apart.
        out.push_back({int(m.capturedStart()), int(m.capturedEnd()), m.capturedStart(1) >= 0,
                       m.capturedStart(2) >= 0, m.captured(1), m.captured(2)});
    }
    return out;
}

std::vector<Found> byScanner(const QString& text) {
    std::vector<Found> out;
    // The same match object is filled on every turn and copied out. The texts are compared even
    // where a flag is false, so a label left over from the previous match would show up as a
    // difference.
    DialogFieldScanner s(text);
    DialogFieldMatch m;
    while (s.next(&m))
        out.push_back({m.start, m.end, m.hasLabel, m.hasInitialText, m.label, m.initialText});
    return out;
}

// An equals sign marks a group that is present and a minus one that is absent: a match from 0 to
// 30 with label lab and no initial text prints as [0,30 L=lab I-].
std::string show(const std::vector<Found>& v) {
    std::string s;
    for (const Found& f : v)
        s += "[" + std::to_string(f.start) + "," + std::to_string(f.end) + " L" + (f.hasLabel ? "=" : "-") +
             f.label.toStdString() + " I" + (f.hasInitial ? "=" : "-") + f.initial.toStdString() + "] ";
    return s;
}

void expectSame(const QString& text) {
    const auto a = byExpression(text);
    const auto b = byScanner(text);
    EXPECT_TRUE(a == b) << "text: " << text.toStdString() << "\nexpression: " << show(a)
                        << "\nscanner:    " << show(b);
}

} // namespace

TEST(JsxDialogFields, AgreesWithTheExpressionOnHandMadeScripts) {
    // The long s is in the list because Unicode case folding makes it equal to s. The two alphabet
    // labels are 25 and 24 characters long.
    const char* cases[] = {
        "var w = new Window('dialog'); w.add('statictext', undefined, '外扩距离(mm):'); var e = "
        "w.add('edittext', undefined, '2.5');",
        "g.add(\"statictext\", undefined, \"宽度\"); g.add(\"edittext\", [0,0,80,24], \"30\");",
        "x.add('edittext', undefined)",
        "x.add('edittext', undefined, )",
        "x.add('edittext', undefined, 'a', 'b')",
        "x.add ( 'EditText' , u , \"12\" )",
        "STATICTEXT 'lab' ADD('edittext',a)",
        "statictext 'a' ; statictext 'b' add('edittext', z, '1')",
        "statictext\n'a' add('edittext', z)",
        "add('edittext',,)",
        "add('edittext', a, 'x'   )",
        "add('edittext', a,    )",
        "add('edittext', a,'''')",
        "add('edittext', a, \"abc\" ,)",
        "add('edittext', a, 'unterminated",
        "ſtatictext 'lab' add('edittext', q)",
        "statictext '😀😀' add('edittext', q, '😀')",
        "statictext 'abcdefghijklmnopqrstuvwxy' add('edittext', q)",
        "statictext 'abcdefghijklmnopqrstuvwx' add('edittext', q)",
        "add('edittext', a, 'x'\n)",
        "add('edittext', a, ' x y ')",
        "add('edittext', a,\n'5')",
    };
    for (const char* c : cases)
        expectSame(QString::fromUtf8(c));
}

TEST(JsxDialogFields, AgreesAtTheDistanceLimits) {
    // The label's 100-character lead and the 160 characters from the label to the call.
    for (int lead : {0, 99, 100, 101})
        for (int gap : {0, 159, 160, 161})
            expectSame(QStringLiteral("statictext") + QString(lead, QLatin1Char('x')) +
                       QStringLiteral("'L'") + QString(gap, QLatin1Char('y')) +
                       QStringLiteral("add('edittext', u, '7')"));
    // Runs of blanks after the comma, each followed by a closed call, a quoted value, a bare
    // value, an open quote or a stray letter.
    for (int spaces : {0, 1, 31, 32, 33, 34, 40, 70})
        for (const char* end : {")", "'1')", "1)", "'x", "x"})
            expectSame(QStringLiteral("add('edittext', u,") + QString(spaces, QLatin1Char(' ')) +
                       QString::fromLatin1(end));
}

TEST(JsxDialogFields, AgreesOnGeneratedTexts) {
    const QStringList pieces = {
        QStringLiteral("statictext"),  QStringLiteral("StaticText"), QStringLiteral("add"),
        QStringLiteral("ADD"),         QStringLiteral("edittext"),   QStringLiteral("("),
        QStringLiteral(")"),           QStringLiteral("'"),          QStringLiteral("\""),
        QStringLiteral(","),           QStringLiteral(" "),          QStringLiteral("  "),
        QStringLiteral("\n"),          QStringLiteral("\t"),         QStringLiteral(";"),
        QStringLiteral("x"),           QStringLiteral("12"),         QStringLiteral("外"),
        QStringLiteral("😀"),          QStringLiteral("ſ"),          QStringLiteral("add('edittext',"),
        QStringLiteral("statictext '")};
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 rng(20261227);
    for (int round = 0; round < 4000; ++round) {
        QString text;
        // From 0 to 39 pieces, so the empty text occurs too.
        const int len = int(rng() % 40);
        for (int i = 0; i < len; ++i)
            text += pieces.at(int(rng() % pieces.size()));
        expectSame(text);
        // Stops at the first differing text; expectSame does not abort the test by itself.
        if (HasFailure()) return;
    }
}

TEST(JsxDialogFields, StaysLinearWhereTheExpressionBacktracks) {
    // A megabyte of labels that no call follows, then one field far from them: the scanner
    // still finds it (the engine gives up past its match limit and finds nothing).
    QString text;
    while (text.size() < 1024 * 1024)
        text += QStringLiteral("w.add('statictext', undefined, 'label');\n");
    // The 200 equals signs exceed the 160 characters allowed between label and call, so no earlier
    // label can reach the field.
    text += QStringLiteral("//") + QString(200, QLatin1Char('=')) +
            QStringLiteral("\nw.add('statictext', u, '最后'); w.add('edittext', u, '3');");
    const auto found = byScanner(text);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].label, QStringLiteral("最后"));
    EXPECT_EQ(found[0].initial, QStringLiteral("3"));
    // The same on a smaller text, where the engine can still answer.
    expectSame(text.right(20000));
}

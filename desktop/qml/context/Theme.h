/*
 * Gives QML and the items painted in C++ the same values: each property's getter is a static
 * function that builds its value from a literal, so StatusPill, for one, reads its colours without
 * a Theme object. The recharge colours take a longer path: a view passes a level to one of four
 * invokables, which names its table, and levelColour() turns the level into an index. No state is
 * kept, so the calls need no order.
 */
#pragma once
// The one place for the look every view shares: colours, font families and corner radii.
// Views never write a colour of their own for these roles; a literal with eight hex digits
// elsewhere carries its alpha first (#AARRGGBB). Constants of C++, so that every binding reading
// one is a plain call and no engine builds an object and a type of its own for them at start.

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

// Every property is CONSTANT, so a binding that reads one is not told of later changes. A value
// that could change at run time, such as a dark variant, would need a notify signal as well as a
// new getter.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    // Surfaces
    Q_PROPERTY(QColor bgCanvas READ bgCanvas CONSTANT FINAL)
    Q_PROPERTY(QColor bgSurface READ bgSurface CONSTANT FINAL)
    Q_PROPERTY(QColor bgSoft READ bgSoft CONSTANT FINAL)
    Q_PROPERTY(QColor bgSubtle READ bgSubtle CONSTANT FINAL)
    Q_PROPERTY(QColor bgHover READ bgHover CONSTANT FINAL)
    Q_PROPERTY(QColor bgPressed READ bgPressed CONSTANT FINAL)
    Q_PROPERTY(QColor bgDisabled READ bgDisabled CONSTANT FINAL)
    // Lines
    Q_PROPERTY(QColor borderWindow READ borderWindow CONSTANT FINAL)
    Q_PROPERTY(QColor borderDefault READ borderDefault CONSTANT FINAL)
    Q_PROPERTY(QColor borderStrong READ borderStrong CONSTANT FINAL)
    Q_PROPERTY(QColor divider READ divider CONSTANT FINAL)
    // Text
    Q_PROPERTY(QColor textPrimary READ textPrimary CONSTANT FINAL)
    Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT FINAL)
    Q_PROPERTY(QColor textMuted READ textMuted CONSTANT FINAL)
    Q_PROPERTY(QColor textDisabled READ textDisabled CONSTANT FINAL)
    Q_PROPERTY(QColor textOnAccent READ textOnAccent CONSTANT FINAL)
    // Accent
    Q_PROPERTY(QColor accent READ accent CONSTANT FINAL)
    Q_PROPERTY(QColor accentHover READ accentHover CONSTANT FINAL)
    Q_PROPERTY(QColor accentPressed READ accentPressed CONSTANT FINAL)
    Q_PROPERTY(QColor accentIndigo READ accentIndigo CONSTANT FINAL)
    Q_PROPERTY(QColor accentSoft READ accentSoft CONSTANT FINAL)
    Q_PROPERTY(QColor accentSoftHover READ accentSoftHover CONSTANT FINAL)
    Q_PROPERTY(QColor accentSoftBorder READ accentSoftBorder CONSTANT FINAL)
    Q_PROPERTY(QColor accentText READ accentText CONSTANT FINAL)
    // States
    Q_PROPERTY(QColor success READ success CONSTANT FINAL)
    Q_PROPERTY(QColor successBg READ successBg CONSTANT FINAL)
    Q_PROPERTY(QColor successBorder READ successBorder CONSTANT FINAL)
    Q_PROPERTY(QColor successText READ successText CONSTANT FINAL)
    Q_PROPERTY(QColor warning READ warning CONSTANT FINAL)
    Q_PROPERTY(QColor warningBg READ warningBg CONSTANT FINAL)
    Q_PROPERTY(QColor warningBorder READ warningBorder CONSTANT FINAL)
    Q_PROPERTY(QColor warningText READ warningText CONSTANT FINAL)
    Q_PROPERTY(QColor danger READ danger CONSTANT FINAL)
    Q_PROPERTY(QColor dangerBg READ dangerBg CONSTANT FINAL)
    Q_PROPERTY(QColor dangerBorder READ dangerBorder CONSTANT FINAL)
    Q_PROPERTY(QColor dangerText READ dangerText CONSTANT FINAL)
    // Fonts
    Q_PROPERTY(QString fontSans READ fontSans CONSTANT FINAL)
    Q_PROPERTY(QString fontMono READ fontMono CONSTANT FINAL)
    // Corner radii in pixels
    Q_PROPERTY(int radiusWindow READ radiusWindow CONSTANT FINAL)
    Q_PROPERTY(int radiusCard READ radiusCard CONSTANT FINAL)
    Q_PROPERTY(int radiusControl READ radiusControl CONSTANT FINAL)
    Q_PROPERTY(int radiusSmall READ radiusSmall CONSTANT FINAL)
    Q_PROPERTY(int radiusPill READ radiusPill CONSTANT FINAL)

public:
    using QObject::QObject;

    // Plain functions too, for the items that paint in C++.
    static QColor bgCanvas() { return QColor(QRgb(0xFFFFFF)); }
    // White like bgCanvas(), yet a role of its own, so either can change without the other. The
    // literals carry no alpha: a QColor made from a QRgb ignores that byte and is opaque, so a
    // translucent colour would need QColor::fromRgba().
    static QColor bgSurface() { return QColor(QRgb(0xFFFFFF)); }
    static QColor bgSoft() { return QColor(QRgb(0xF7F8FA)); }
    // The resting fill of a linked StatusPill; bgHover() and bgPressed() each go a step darker
    // from here, so a change to one should keep that order.
    static QColor bgSubtle() { return QColor(QRgb(0xF3F4F6)); }
    static QColor bgHover() { return QColor(QRgb(0xEBEEF2)); }
    static QColor bgPressed() { return QColor(QRgb(0xE2E5EB)); }
    static QColor bgDisabled() { return QColor(QRgb(0xF4F5F7)); }
    static QColor borderWindow() { return QColor(QRgb(0xE2E5EC)); }
    static QColor borderDefault() { return QColor(QRgb(0xEAECEF)); }
    // The darkest of the line colours; divider() is the lightest.
    static QColor borderStrong() { return QColor(QRgb(0xD6DBE4)); }
    static QColor divider() { return QColor(QRgb(0xF0F1F4)); }
    // From here to textDisabled() the text colours grow lighter step by step, from 0x111827 to
    // 0xBDC4D0.
    static QColor textPrimary() { return QColor(QRgb(0x111827)); }
    static QColor textSecondary() { return QColor(QRgb(0x4B5563)); }
    static QColor textMuted() { return QColor(QRgb(0x8C95A6)); }
    static QColor textDisabled() { return QColor(QRgb(0xBDC4D0)); }
    static QColor textOnAccent() { return QColor(QRgb(0xFFFFFF)); }
    static QColor accent() { return QColor(QRgb(0x2563EB)); }
    // Hover darkens the accent and a press darkens it again: 0x2563EB, 0x1D4ED8, 0x1E40AF.
    static QColor accentHover() { return QColor(QRgb(0x1D4ED8)); }
    static QColor accentPressed() { return QColor(QRgb(0x1E40AF)); }
    static QColor accentIndigo() { return QColor(QRgb(0x4F46E5)); }
    static QColor accentSoft() { return QColor(QRgb(0xEFF5FF)); }
    static QColor accentSoftHover() { return QColor(QRgb(0xE2EEFF)); }
    static QColor accentSoftBorder() { return QColor(QRgb(0xCFE0FF)); }
    // The same value as accentHover(), written out again: changing one leaves the other as it was.
    static QColor accentText() { return QColor(QRgb(0x1D4ED8)); }
    static QColor success() { return QColor(QRgb(0x16A34A)); }
    static QColor successBg() { return QColor(QRgb(0xF0FDF4)); }
    static QColor successBorder() { return QColor(QRgb(0xDCFCE7)); }
    static QColor successText() { return QColor(QRgb(0x15803D)); }
    static QColor warning() { return QColor(QRgb(0xD97706)); }
    static QColor warningBg() { return QColor(QRgb(0xFFFBEB)); }
    // StatusPill's hover fill while not linked is this same 0xFEF3C7 as a literal of its own, so a
    // change here does not reach it.
    static QColor warningBorder() { return QColor(QRgb(0xFEF3C7)); }
    static QColor warningText() { return QColor(QRgb(0xB45309)); }
    static QColor danger() { return QColor(QRgb(0xDC2626)); }
    static QColor dangerBg() { return QColor(QRgb(0xFEF2F2)); }
    static QColor dangerBorder() { return QColor(QRgb(0xFEE2E2)); }
    // The setup dialog's test expects the text of a failed installation in exactly #B91C1C, the
    // value given here.
    static QColor dangerText() { return QColor(QRgb(0xB91C1C)); }
    // Only a family name: where it is not installed, Qt's font matching puts another family in its
    // place, and text widths change with it.
    static QString fontSans() { return QStringLiteral("Microsoft YaHei UI"); }
    static QString fontMono() { return QStringLiteral("Cascadia Mono"); }
    static int radiusWindow() { return 14; }
    static int radiusCard() { return 10; }
    static int radiusControl() { return 8; }
    static int radiusSmall() { return 6; }
    // Not a measured radius but one larger than half a pill's height, to ask for fully round ends
    // at any size. Qt's own rounded rectangles hold a radius to half the side.
    static int radiusPill() { return 999; }

    // The recharge level's colours, levels 1 to 5 and 6 or more each their own (anything else
    // as level 0): the level pill's fill, border and text, and the wallet's progress bar.
    Q_INVOKABLE static QColor rechargeLevelFill(int level) { return levelColour(level, kLevelFill); }
    Q_INVOKABLE static QColor rechargeLevelBorder(int level) { return levelColour(level, kLevelBorder); }
    Q_INVOKABLE static QColor rechargeLevelText(int level) { return levelColour(level, kLevelText); }
    Q_INVOKABLE static QColor rechargeLevelBar(int level) { return levelColour(level, kLevelBar); }

private:
    // Index 0 is for no level, 1 to 5 for those levels and 6 for everything above. The four tables
    // are read by the same index, so a new level needs an entry at the same place in each, and a
    // new bound in levelColour(). Some entries equal state colours (level 3's fill is
    // warningBorder()'s value) but are not tied to them.
    static constexpr QRgb kLevelFill[7] = {0xF1F5F9, 0xE0F2FE, 0xD1FAE5, 0xFEF3C7,
                                           0xEDE9FE, 0xFEE2E2, 0x18181B};
    static constexpr QRgb kLevelBorder[7] = {0xCBD5E1, 0x7DD3FC, 0x6EE7B7, 0xFCD34D,
                                             0xC4B5FD, 0xFCA5A5, 0xF59E0B};
    // Levels 0 to 5 set dark text on a pale fill; level 6 turns this round, with bright 0xFBBF24
    // on the near black 0x18181B, so its fill and text must change together.
    static constexpr QRgb kLevelText[7] = {0x64748B, 0x0369A1, 0x047857, 0xB45309,
                                           0x6D28D9, 0xB91C1C, 0xFBBF24};
    // Stronger than the pale fills, as the bar has no border or text to set it off; level 6 takes
    // its border's colour here, not its dark fill.
    static constexpr QRgb kLevelBar[7] = {0x94A3B8, 0x0284C7, 0x059669, 0xD97706,
                                          0x7C3AED, 0xDC2626, 0xF59E0B};
    // Clamps the level so that no number reads outside the table: 9 gives index 6, 3 stays 3, and
    // 0 or -2 gives 0. The parameter is a reference to an array of exactly seven, so a table of
    // another length does not compile.
    static QColor levelColour(int level, const QRgb (&table)[7]) {
        return QColor(table[level >= 6 ? 6 : (level >= 1 ? level : 0)]);
    }
};

} // namespace tesk::desktop

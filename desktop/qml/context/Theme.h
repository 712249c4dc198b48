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

    QColor bgCanvas() const { return QColor(QRgb(0xFFFFFF)); }
    QColor bgSurface() const { return QColor(QRgb(0xFFFFFF)); }
    QColor bgSoft() const { return QColor(QRgb(0xF7F8FA)); }
    QColor bgSubtle() const { return QColor(QRgb(0xF3F4F6)); }
    QColor bgHover() const { return QColor(QRgb(0xEBEEF2)); }
    QColor bgPressed() const { return QColor(QRgb(0xE2E5EB)); }
    QColor bgDisabled() const { return QColor(QRgb(0xF4F5F7)); }
    QColor borderWindow() const { return QColor(QRgb(0xE2E5EC)); }
    QColor borderDefault() const { return QColor(QRgb(0xEAECEF)); }
    QColor borderStrong() const { return QColor(QRgb(0xD6DBE4)); }
    QColor divider() const { return QColor(QRgb(0xF0F1F4)); }
    QColor textPrimary() const { return QColor(QRgb(0x111827)); }
    QColor textSecondary() const { return QColor(QRgb(0x4B5563)); }
    QColor textMuted() const { return QColor(QRgb(0x8C95A6)); }
    QColor textDisabled() const { return QColor(QRgb(0xBDC4D0)); }
    QColor textOnAccent() const { return QColor(QRgb(0xFFFFFF)); }
    QColor accent() const { return QColor(QRgb(0x2563EB)); }
    QColor accentHover() const { return QColor(QRgb(0x1D4ED8)); }
    QColor accentPressed() const { return QColor(QRgb(0x1E40AF)); }
    QColor accentIndigo() const { return QColor(QRgb(0x4F46E5)); }
    QColor accentSoft() const { return QColor(QRgb(0xEFF5FF)); }
    QColor accentSoftHover() const { return QColor(QRgb(0xE2EEFF)); }
    QColor accentSoftBorder() const { return QColor(QRgb(0xCFE0FF)); }
    QColor accentText() const { return QColor(QRgb(0x1D4ED8)); }
    QColor success() const { return QColor(QRgb(0x16A34A)); }
    QColor successBg() const { return QColor(QRgb(0xF0FDF4)); }
    QColor successBorder() const { return QColor(QRgb(0xDCFCE7)); }
    QColor successText() const { return QColor(QRgb(0x15803D)); }
    QColor warning() const { return QColor(QRgb(0xD97706)); }
    QColor warningBg() const { return QColor(QRgb(0xFFFBEB)); }
    QColor warningBorder() const { return QColor(QRgb(0xFEF3C7)); }
    QColor warningText() const { return QColor(QRgb(0xB45309)); }
    QColor danger() const { return QColor(QRgb(0xDC2626)); }
    QColor dangerBg() const { return QColor(QRgb(0xFEF2F2)); }
    QColor dangerBorder() const { return QColor(QRgb(0xFEE2E2)); }
    QColor dangerText() const { return QColor(QRgb(0xB91C1C)); }
    QString fontSans() const { return QStringLiteral("Microsoft YaHei UI"); }
    QString fontMono() const { return QStringLiteral("Cascadia Mono"); }
    int radiusWindow() const { return 14; }
    int radiusCard() const { return 10; }
    int radiusControl() const { return 8; }
    int radiusSmall() const { return 6; }
    int radiusPill() const { return 999; }
};

} // namespace tesk::desktop

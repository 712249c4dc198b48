pragma Singleton
import QtQuick

// The one place for the look every view shares: colours, font families and corner radii.
// Views never write a colour of their own for these roles; a literal with eight hex digits
// elsewhere carries its alpha first (#AARRGGBB).
QtObject {
    // Surfaces
    readonly property color bgCanvas: "#FFFFFF"
    readonly property color bgSurface: "#FFFFFF"
    readonly property color bgSoft: "#F7F8FA"
    readonly property color bgSubtle: "#F3F4F6"
    readonly property color bgHover: "#EBEEF2"
    readonly property color bgPressed: "#E2E5EB"
    readonly property color bgDisabled: "#F4F5F7"

    // Lines
    readonly property color borderWindow: "#E2E5EC"
    readonly property color borderDefault: "#EAECEF"
    readonly property color borderStrong: "#D6DBE4"
    readonly property color divider: "#F0F1F4"

    // Text
    readonly property color textPrimary: "#111827"
    readonly property color textSecondary: "#4B5563"
    readonly property color textMuted: "#8C95A6"
    readonly property color textDisabled: "#BDC4D0"
    readonly property color textOnAccent: "#FFFFFF"

    // Accent
    readonly property color accent: "#2563EB"
    readonly property color accentHover: "#1D4ED8"
    readonly property color accentPressed: "#1E40AF"
    readonly property color accentIndigo: "#4F46E5"
    readonly property color accentSoft: "#EFF5FF"
    readonly property color accentSoftHover: "#E2EEFF"
    readonly property color accentSoftBorder: "#CFE0FF"
    readonly property color accentText: "#1D4ED8"

    // States
    readonly property color success: "#16A34A"
    readonly property color successBg: "#F0FDF4"
    readonly property color successBorder: "#DCFCE7"
    readonly property color successText: "#15803D"
    readonly property color warning: "#D97706"
    readonly property color warningBg: "#FFFBEB"
    readonly property color warningBorder: "#FEF3C7"
    readonly property color warningText: "#B45309"
    readonly property color danger: "#DC2626"
    readonly property color dangerBg: "#FEF2F2"
    readonly property color dangerBorder: "#FEE2E2"
    readonly property color dangerText: "#B91C1C"

    // Fonts
    readonly property string fontSans: "Microsoft YaHei UI"
    readonly property string fontMono: "Cascadia Mono"

    // Corner radii in pixels
    readonly property int radiusWindow: 14
    readonly property int radiusCard: 10
    readonly property int radiusControl: 8
    readonly property int radiusSmall: 6
    readonly property int radiusPill: 999
}

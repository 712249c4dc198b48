// A button of the window's header: an icon alone in a 26 px square (minimise, close), or an
// icon with a short label (the command button). It is one painted face that takes the pointer
// itself; the caller gives the icon, the label, the tooltip and the pads (12 around a 14 px
// icon; 7 before a label and 8 after, 8 in height).

FaceButton {
    radius: Theme.radiusControl
    hoverFill: Theme.bgSubtle
    restIconColor: Theme.textMuted
    hoverIconColor: Theme.textPrimary
    restTextColor: Theme.textSecondary
    hoverTextColor: Theme.textPrimary
    fontFamily: Theme.fontSans
    pixelSize: 11
}

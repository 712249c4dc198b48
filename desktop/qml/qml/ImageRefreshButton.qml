// The refresh of the canvas sizes, offered only while Illustrator is connected.

ImageTabButton {
    id: refresh

    implicitWidth: 22
    implicitHeight: 22
    enabled: AppContext.tesk.connected
    iconName: "refresh"
    iconSize: 12
    iconColor: !enabled ? Theme.borderStrong : (hovered ? Theme.accent : Theme.textMuted)
    fill: hovered && enabled ? Theme.bgHover : "transparent"
}

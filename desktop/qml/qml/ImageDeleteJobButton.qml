// Deletes a job of the history at once, files included; not offered while the job runs.

ImageTabButton {
    objectName: "deleteJobBtn"
    implicitWidth: 22
    implicitHeight: 22
    radius: 5
    toolTipText: "删除记录"
    toolTipDelay: 0
    iconName: "trash"
    iconColor: hovered ? Theme.danger : Theme.textMuted
    fill: hovered ? Theme.dangerBg : "transparent"
}

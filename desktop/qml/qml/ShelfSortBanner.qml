// The band under the toolbar while sort mode is on: how to sort, and "完成" to leave.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Rectangle {
    id: banner

    required property var shelfRoot

    objectName: "sortBanner"
    implicitHeight: 34
    color: Theme.accentSoft

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.accentSoftBorder
    }

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        spacing: 6

        UiIcon {
            name: "sort"
            size: 13
            color: Theme.accent
        }
        Text {
            objectName: "sortBannerText"
            Layout.fillWidth: true
            elide: Text.ElideRight
            font.family: Theme.fontSans
            font.pixelSize: 11
            color: Theme.accentText
            text: banner.shelfRoot.pagedMode ? "排序模式：拖拽胶囊、点 ‹ › 微调或点击胶囊设序号" : "排序模式：拖拽排序（支持跨组）、点 ‹ › 微调或点击设序号"
        }
        AbstractButton {
            id: finishSortBtn
            objectName: "finishSortBtn"
            implicitHeight: 22
            implicitWidth: finishLabel.implicitWidth + 18
            hoverEnabled: true
            focusPolicy: Qt.NoFocus
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }
            background: Rectangle {
                radius: Theme.radiusSmall
                color: finishSortBtn.hovered ? Theme.accentHover : Theme.accent
            }
            contentItem: Text {
                id: finishLabel
                text: "完成"
                font.family: Theme.fontSans
                font.pixelSize: 10
                font.bold: true
                color: Theme.textOnAccent
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            onClicked: banner.shelfRoot.toggleSortMode()
        }
    }
}

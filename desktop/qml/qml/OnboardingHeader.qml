// The guide's header banner: the title, the dock-right and close buttons and the three-step
// stepper; a drag anywhere on it moves the main window.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Rectangle {
    id: banner

    // The guide whose step the stepper shows and whose operations the buttons call.
    required property var guideDialog

    implicitHeight: headerColumn.implicitHeight + 20
    topLeftRadius: 14
    topRightRadius: 14
    gradient: Gradient {
        GradientStop {
            position: 0
            color: "#EEF4FF"
        }
        GradientStop {
            position: 1
            color: "#FFFFFF"
        }
    }
    HoverHandler {
        cursorShape: Qt.SizeAllCursor
    }
    DragHandler {
        target: null
        onActiveChanged: {
            if (active)
                banner.guideDialog.startDrag();
        }
    }
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.divider
    }

    ColumnLayout {
        id: headerColumn
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 16
        anchors.rightMargin: 12
        anchors.topMargin: 12
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 9
            Image {
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                source: "qrc:/assets/tesk_icon.png"
                sourceSize.width: 96
                sourceSize.height: 96
                fillMode: Image.PreserveAspectFit
                smooth: true
                mipmap: true
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1
                Text {
                    Layout.fillWidth: true
                    text: "欢迎使用岚舟胶囊"
                    color: Theme.textPrimary
                    font.bold: true
                    font.pixelSize: 14
                    font.family: Theme.fontSans
                }
                Text {
                    Layout.fillWidth: true
                    text: "可拖动此处移动窗口 · 3 步快速上手"
                    elide: Text.ElideRight
                    color: Theme.textSecondary
                    font.pixelSize: 11
                    font.family: Theme.fontSans
                }
            }
            Button {
                id: dockRightGuideBtn
                objectName: "dockRightGuideBtn"
                implicitHeight: 24
                leftInset: 0
                rightInset: 0
                leftPadding: 7
                rightPadding: 7
                topPadding: 0
                bottomPadding: 0
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.delay: 250
                ToolTip.text: "将窗口贴靠屏幕右侧，避免遮挡画布"
                onClicked: banner.guideDialog.dockRight()
                contentItem: Text {
                    text: "靠右"
                    verticalAlignment: Text.AlignVCenter
                    color: dockRightGuideBtn.hovered ? Theme.accentText : Theme.textSecondary
                    font.pixelSize: 10
                    font.family: Theme.fontSans
                }
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: dockRightGuideBtn.hovered ? Theme.accentSoft : Theme.bgSurface
                    border.width: 1
                    border.color: dockRightGuideBtn.hovered ? Theme.accentSoftBorder : Theme.borderDefault
                }
            }
            Button {
                id: closeGuideBtn
                objectName: "closeGuideBtn"
                Layout.preferredWidth: 26
                Layout.preferredHeight: 26
                padding: 0
                hoverEnabled: true
                ToolTip.visible: hovered
                ToolTip.delay: 300
                ToolTip.text: "关闭引导（随时可在首页重新打开）"
                onClicked: banner.guideDialog.skipGuide()
                contentItem: Item {
                    UiIcon {
                        anchors.centerIn: parent
                        name: "close"
                        size: 12
                        color: closeGuideBtn.hovered ? Theme.textPrimary : Theme.textMuted
                    }
                }
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: closeGuideBtn.hovered ? Theme.bgHover : "transparent"
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.rightMargin: 4
            spacing: 5
            Repeater {
                model: banner.guideDialog.stepper
                delegate: Rectangle {
                    id: pill
                    objectName: "stepPill"
                    required property var modelData
                    readonly property bool current: banner.guideDialog.currentStep === pill.modelData.idx
                    readonly property bool done: !!pill.modelData.done
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 28
                    radius: Theme.radiusControl
                    border.width: 1
                    color: pill.current ? Theme.accent : (pill.done ? Theme.successBg : Theme.bgSubtle)
                    border.color: pill.current ? Theme.accent : (pill.done ? Theme.successBorder : Theme.borderDefault)
                    // The guide is modal: Tab reaches each step and Space or Enter goes to it, as
                    // a click does; a ring outside the pill shows which one has the keys.
                    activeFocusOnTab: true
                    Keys.onSpacePressed: banner.guideDialog.currentStep = pill.modelData.idx
                    Keys.onReturnPressed: banner.guideDialog.currentStep = pill.modelData.idx
                    Keys.onEnterPressed: banner.guideDialog.currentStep = pill.modelData.idx

                    Rectangle {
                        objectName: "stepPillFocusRing"
                        anchors.fill: parent
                        anchors.margins: -3
                        visible: pill.activeFocus
                        radius: Theme.radiusControl + 3
                        color: "transparent"
                        border.width: 1.5
                        border.color: Theme.accent
                    }
                    Row {
                        anchors.centerIn: parent
                        spacing: 4
                        UiIcon {
                            objectName: "stepPillCheck"
                            anchors.verticalCenter: parent.verticalCenter
                            visible: pill.done && !pill.current
                            name: "check"
                            size: 11
                            color: Theme.success
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: pill.modelData.label
                            color: pill.current ? Theme.textOnAccent : (pill.done ? Theme.successText : Theme.textSecondary)
                            font.bold: pill.current || pill.done
                            font.pixelSize: 11
                            font.family: Theme.fontSans
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: banner.guideDialog.currentStep = pill.modelData.idx
                    }
                }
            }
        }
    }
}


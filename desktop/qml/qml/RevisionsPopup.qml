// The saved snapshots of the capsule whose thread is shown; "回滚" restores one as a new
// revision. Bound live to the controller, so it follows a change of thread while open.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ModalFrame {
    id: revisionsPopup
    objectName: "revisionsPopup"

    property var window: null
    property var chatTab: null

    readonly property var capsule: AppContext.tesk ? AppContext.tesk.activeThreadCapsule : ({})
    // A list inside the controller's map reaches QML as a sequence, not as a JS array.
    readonly property var revisions: {
        const r = capsule ? capsule.revisions : undefined;
        return r && typeof r === "object" && r.length !== undefined ? Array.from(r) : [];
    }

    function savedAtText(v) {
        return (v === undefined || v === null ? "" : String(v)).replace("T", " ").replace("Z", "")
    }

    width: parent ? Math.min(340, parent.width - 28) : 340
    height: parent ? Math.min(380, parent.height - 140) : 380
    padding: 14

    contentItem: ColumnLayout {
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            Label {
                objectName: "revisionsTitle"
                textFormat: Text.PlainText
                text: "版本快照 · " + (revisionsPopup.capsule.displayName ? revisionsPopup.capsule.displayName : "")
                      + " (当前 v" + (Number(revisionsPopup.capsule.revision) > 0 ? Number(revisionsPopup.capsule.revision) : 1) + ")"
                font.family: Theme.fontSans
                font.pixelSize: 12
                font.bold: true
                color: Theme.textPrimary
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
            AbstractButton {
                objectName: "revisionsCloseBtn"
                implicitWidth: 24
                implicitHeight: 24
                contentItem: Item {
                    UiIcon { anchors.centerIn: parent; name: "close"; size: 12; color: Theme.textMuted }
                }
                background: null
                onClicked: revisionsPopup.close()
            }
        }

        Label {
            visible: revisionsPopup.revisions.length === 0
            Layout.fillWidth: true
            text: "暂无历史快照。每次点击「应用更新」或手动保存源码时，系统会自动备份上一版本。"
            font.family: Theme.fontSans
            font.pixelSize: 11
            color: Theme.textMuted
            wrapMode: Text.Wrap
        }

        ListView {
            objectName: "revisionsList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 6
            model: revisionsPopup.revisions
            delegate: Rectangle {
                id: revRow
                required property var modelData
                width: ListView.view.width
                height: revLine.implicitHeight + 14
                radius: Theme.radiusSmall
                color: Theme.bgCanvas
                border.width: 1
                border.color: Theme.borderDefault
                RowLayout {
                    id: revLine
                    anchors.fill: parent
                    anchors.margins: 8
                    anchors.topMargin: 7
                    anchors.bottomMargin: 7
                    spacing: 8
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2
                        Label {
                            objectName: "revNoteLbl"
                            Layout.fillWidth: true
                            // The note may be the model's own words: never drawn as markup.
                            textFormat: Text.PlainText
                            text: "v" + revRow.modelData.revision + " · "
                                  + (revRow.modelData.note && String(revRow.modelData.note).length > 0 ? revRow.modelData.note : "历史备份")
                            font.family: Theme.fontSans
                            font.pixelSize: 11
                            font.bold: true
                            color: Theme.textPrimary
                            elide: Text.ElideRight
                        }
                        Label {
                            Layout.fillWidth: true
                            text: (revRow.modelData.codeLines !== undefined ? revRow.modelData.codeLines : 0) + " 行代码 · "
                                  + revisionsPopup.savedAtText(revRow.modelData.savedAt)
                            font.family: Theme.fontMono
                            font.pixelSize: 10
                            color: Theme.textMuted
                            elide: Text.ElideRight
                        }
                    }
                    AbstractButton {
                        id: rbBtn
                        objectName: "rbBtn"
                        implicitHeight: 24
                        padding: 8
                        topPadding: 0
                        bottomPadding: 0
                        hoverEnabled: true
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                        contentItem: Label {
                            text: "回滚"
                            font.family: Theme.fontSans
                            font.pixelSize: 11
                            font.bold: true
                            color: rbBtn.hovered ? Theme.textOnAccent : Theme.accentText
                            verticalAlignment: Text.AlignVCenter
                        }
                        background: Rectangle {
                            radius: Theme.radiusSmall
                            color: rbBtn.hovered ? Theme.accent : Theme.accentSoft
                            border.width: 1
                            border.color: Theme.accentSoftBorder
                        }
                        onClicked: {
                            AppContext.tesk.rollbackCapsule(AppContext.tesk.activeThreadCapsuleId, Number(revRow.modelData.revision))
                            revisionsPopup.close()
                        }
                    }
                }
            }
        }
    }
}

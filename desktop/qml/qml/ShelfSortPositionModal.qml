// Puts the root's `activeSortCapsule` at a typed 1-based position of its group, or at its first
// or last place. The field is written at opening and by the steppers only; the title and the
// limits follow the live row.
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ShelfModal {
    id: modal

    readonly property var capsule: modal.shelfRoot ? modal.shelfRoot.activeSortCapsule : null
    readonly property int totalCount: modal.capsule && Number(modal.capsule.groupTotal) ? Math.max(1, Number(modal.capsule.groupTotal)) : 1
    readonly property int currentPos: modal.capsule && modal.capsule.orderIndex !== undefined && modal.capsule.orderIndex !== null ? Number(modal.capsule.orderIndex) + 1 : 1
    // The field as a position: its leading number clamped into the group, else the current place.
    readonly property int targetPos: {
        const n = parseInt(sortPosInput.text, 10);
        return isNaN(n) ? modal.currentPos : Math.max(1, Math.min(modal.totalCount, n));
    }
    readonly property bool fieldComplete: {
        const n = parseInt(sortPosInput.text, 10);
        return /^[0-9]+$/.test(sortPosInput.text) && n >= 1 && n <= Math.max(1, modal.totalCount);
    }

    frameWidth: 304

    function parsedTargetPos(): int {
        return modal.targetPos;
    }
    // Fills, focuses and selects the field, so typing replaces the number.
    function openAt(position: int) {
        sortPosInput.text = String(position);
        modal.open();
    }
    function moveTo(index: int) {
        if (modal.capsule)
            AppContext.tesk.reorderCapsule(String(modal.capsule.id), index, false);
        modal.close();
    }

    onOpened: {
        sortPosInput.forceActiveFocus();
        sortPosInput.selectAll();
    }

    component StepButton: AbstractButton {
        id: step
        implicitWidth: 32
        implicitHeight: 32
        hoverEnabled: true
        // The modal holds the keys: Tab reaches the steppers and Space presses them, as the
        // modal's other buttons; a click leaves the keys in the field.
        focusPolicy: Qt.TabFocus
        HoverHandler {
            cursorShape: step.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
        contentItem: Text {
            text: step.text
            font.pixelSize: 14
            font.bold: true
            color: step.enabled ? Theme.textPrimary : Theme.textDisabled
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: Theme.radiusSmall
            color: step.enabled && step.hovered ? Theme.accentSoft : Theme.bgCanvas
            border.width: step.visualFocus ? 2 : 1
            border.color: step.visualFocus ? Theme.accent : Theme.borderStrong
        }
    }
    component QuickButton: AbstractButton {
        id: quick
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: 26
        hoverEnabled: true
        focusPolicy: Qt.TabFocus
        HoverHandler {
            cursorShape: quick.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
        contentItem: Text {
            text: quick.text
            font.family: Theme.fontSans
            font.pixelSize: 11
            color: quick.enabled ? Theme.textSecondary : Theme.textDisabled
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            radius: Theme.radiusSmall
            color: quick.enabled && quick.hovered ? Theme.accentSoft : Theme.bgCanvas
            border.width: quick.visualFocus ? 2 : 1
            border.color: quick.visualFocus ? Theme.accent : quick.enabled && quick.hovered ? Theme.accentSoftBorder : Theme.borderDefault
        }
    }

    ColumnLayout {
        width: modal.availableWidth
        spacing: 10

        Text {
            objectName: "sortPosTitle"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: modal.capsule ? "调整排序 · " + String(modal.capsule.displayName || modal.capsule.name || "") : "调整排序"
            font.family: Theme.fontSans
            font.pixelSize: 13
            font.bold: true
            color: Theme.textPrimary
            elide: Text.ElideRight
        }
        Text {
            objectName: "sortPosSubtitle"
            Layout.fillWidth: true
            textFormat: Text.PlainText
            text: modal.capsule ? "分组「" + String(modal.capsule.groupName || "") + "」· 当前第 " + modal.currentPos + " / " + modal.totalCount + " 位" : ""
            font.family: Theme.fontSans
            font.pixelSize: 11
            color: Theme.textSecondary
            elide: Text.ElideRight
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            StepButton {
                id: decSortPosBtn
                objectName: "decSortPosBtn"
                text: "−"
                enabled: modal.targetPos > 1
                onClicked: sortPosInput.text = String(Math.max(1, modal.targetPos - 1))
            }
            TextField {
                id: sortPosInput
                objectName: "sortPosInput"
                Layout.fillWidth: true
                implicitHeight: 32
                horizontalAlignment: TextInput.AlignHCenter
                verticalAlignment: TextInput.AlignVCenter
                font.family: Theme.fontMono
                font.pixelSize: 13
                font.bold: true
                color: Theme.textPrimary
                placeholderText: "1 ~ " + modal.totalCount
                placeholderTextColor: Theme.textMuted
                validator: RegularExpressionValidator {
                    regularExpression: /[0-9]*/
                }
                inputMethodHints: Qt.ImhDigitsOnly
                selectByMouse: true
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: Theme.bgCanvas
                    border.width: 1
                    border.color: sortPosInput.activeFocus ? Theme.accent : Theme.borderStrong
                }
                // Only a complete position is applied by Enter; 0 or a number past the end is not.
                onAccepted: {
                    if (modal.fieldComplete)
                        modal.moveTo(modal.targetPos - 1);
                }
                Keys.onEnterPressed: {
                    if (modal.fieldComplete)
                        modal.moveTo(modal.targetPos - 1);
                }
            }
            StepButton {
                id: incSortPosBtn
                objectName: "incSortPosBtn"
                text: "+"
                enabled: modal.targetPos < modal.totalCount
                onClicked: sortPosInput.text = String(Math.min(modal.totalCount, modal.targetPos + 1))
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            QuickButton {
                id: quickTopBtn
                objectName: "quickTopBtn"
                text: "移至首位 (#1)"
                enabled: modal.currentPos > 1
                onClicked: modal.moveTo(0)
            }
            QuickButton {
                id: quickEndBtn
                objectName: "quickEndBtn"
                text: "移至末尾 (#" + modal.totalCount + ")"
                enabled: modal.currentPos < modal.totalCount
                onClicked: modal.moveTo(modal.totalCount - 1)
            }
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            ShelfModalButton {
                objectName: "cancelSortPosBtn"
                text: "取消"
                onClicked: modal.close()
            }
            ShelfModalButton {
                id: applySortPosBtn
                objectName: "applySortPosBtn"
                Layout.fillWidth: true
                kind: "primary"
                text: "确定位置"
                enabled: modal.totalCount > 1
                onClicked: modal.moveTo(modal.targetPos - 1)
            }
        }
    }
}

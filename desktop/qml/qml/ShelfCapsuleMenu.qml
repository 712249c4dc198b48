// The right-click menu of a capsule tile: a header telling the capsule apart (icon, name,
// version, times) and every action on one capsule. It changes nothing itself: each entry calls
// the controller or opens one of the shelf's modals, and the controller's toast tells the
// outcome. The root keeps `targetCapsule` on the live row while the menu is open.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ShelfContextMenu {
    id: menu

    property var targetCapsule: null

    readonly property bool targetHasParams: {
        const s = menu.targetCapsule ? menu.targetCapsule.paramsSchema : null;
        return s !== null && s !== undefined && Number(s.length) > 0;
    }
    readonly property int targetOrderIndex: menu.targetCapsule ? (Number(menu.targetCapsule.orderIndex) || 0) : 0
    readonly property int targetGroupTotal: menu.targetCapsule && Number(menu.targetCapsule.groupTotal) > 0 ? Number(menu.targetCapsule.groupTotal) : 1
    readonly property bool targetIconGenerating: menu.targetCapsule !== null && AppContext.tesk.iconGeneratingIds.indexOf(String(menu.targetCapsule.id)) >= 0
    readonly property var targetTimeInfo: menu.shelfRoot ? menu.shelfRoot.capsuleTimeInfo(menu.targetCapsule) : ({
            "primary": "",
            "secondary": "",
            "hasAny": false
        })
    readonly property string targetId: menu.targetCapsule && menu.targetCapsule.id !== undefined && menu.targetCapsule.id !== null ? String(menu.targetCapsule.id) : ""
    readonly property string accent: menu.targetCapsule && menu.targetCapsule.accentColor ? String(menu.targetCapsule.accentColor) : "#2563EB"
    readonly property int revision: menu.targetCapsule && Number(menu.targetCapsule.revision) ? Number(menu.targetCapsule.revision) : 1

    anchorAlignRight: false
    anchorFlipHeight: 0
    width: 240

    // Takes the capsule, closes the menu, then acts on the capsule taken (nothing without one).
    function act(action) {
        const cap = menu.targetCapsule;
        menu.close();
        if (cap)
            action(cap);
    }

    component SortStepButton: AbstractButton {
        id: step
        property string iconName: ""
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        implicitHeight: 24
        leftPadding: 3
        rightPadding: 3
        topPadding: 0
        bottomPadding: 0
        hoverEnabled: true
        focusPolicy: Qt.NoFocus
        HoverHandler {
            cursorShape: step.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
        background: Rectangle {
            radius: 5
            color: !step.enabled ? Theme.bgDisabled : step.pressed ? Theme.accentSoftHover : step.hovered ? Theme.accentSoft : Theme.bgCanvas
            border.width: 1
            border.color: step.enabled && step.hovered ? Theme.accentSoftBorder : Theme.borderDefault
        }
        contentItem: Item {
            implicitHeight: stepRow.implicitHeight
            Row {
                id: stepRow
                anchors.centerIn: parent
                spacing: 2
                UiIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    name: step.iconName
                    size: 10
                    color: !step.enabled ? Theme.textDisabled : step.hovered ? Theme.accent : Theme.textSecondary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: step.text
                    font.family: Theme.fontSans
                    font.pixelSize: 10
                    color: !step.enabled ? Theme.textDisabled : step.hovered ? Theme.accentText : Theme.textPrimary
                }
            }
        }
    }

    contentItem: ColumnLayout {
        spacing: 2

        // Header: which capsule this is, at a glance.
        Rectangle {
            objectName: "capMenuHeader"
            visible: menu.targetCapsule !== null
            Layout.fillWidth: true
            Layout.leftMargin: 3
            Layout.rightMargin: 3
            Layout.topMargin: 2
            Layout.bottomMargin: 2
            implicitHeight: headerColumn.implicitHeight + 12
            radius: 7
            color: Theme.bgCanvas
            border.width: 1
            border.color: Theme.borderDefault

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 7
                anchors.rightMargin: 7
                anchors.topMargin: 6
                anchors.bottomMargin: 6
                spacing: 7

                Item {
                    Layout.alignment: Qt.AlignTop
                    implicitWidth: 26
                    implicitHeight: 26
                    Rectangle {
                        anchors.fill: parent
                        radius: 7
                        color: menu.accent
                        opacity: 0.14
                    }
                    UiIcon {
                        anchors.centerIn: parent
                        name: menu.targetCapsule && menu.targetCapsule.iconKey ? String(menu.targetCapsule.iconKey) : "bolt"
                        customPath: menu.targetCapsule && menu.targetCapsule.iconSvg ? String(menu.targetCapsule.iconSvg) : ""
                        size: 14
                        color: menu.accent
                    }
                }
                ColumnLayout {
                    id: headerColumn
                    Layout.fillWidth: true
                    spacing: 2
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Text {
                            objectName: "capMenuTitle"
                            Layout.fillWidth: true
                            textFormat: Text.PlainText
                            text: menu.targetCapsule ? String(menu.targetCapsule.displayName || menu.targetCapsule.name || "") : ""
                            font.family: Theme.fontSans
                            font.pixelSize: 11
                            font.bold: true
                            color: Theme.textPrimary
                            elide: Text.ElideRight
                        }
                        Rectangle {
                            objectName: "capMenuVersion"
                            visible: menu.revision > 1 || (menu.targetCapsule !== null && String(menu.targetCapsule.sourceType) !== "builtin")
                            implicitHeight: 14
                            implicitWidth: versionLabel.implicitWidth + 6
                            radius: 4
                            color: Theme.bgSubtle
                            Text {
                                id: versionLabel
                                objectName: "capMenuVersionLabel"
                                anchors.centerIn: parent
                                text: "v" + Math.max(1, menu.revision)
                                font.family: Theme.fontMono
                                font.pixelSize: 9
                                color: Theme.textSecondary
                            }
                        }
                    }
                    RowLayout {
                        visible: menu.targetTimeInfo.hasAny === true
                        Layout.fillWidth: true
                        spacing: 4
                        UiIcon {
                            name: "history"
                            size: 10
                            color: Theme.textMuted
                        }
                        Text {
                            objectName: "capMenuTimePrimary"
                            Layout.fillWidth: true
                            text: String(menu.targetTimeInfo.primary)
                            font.family: Theme.fontMono
                            font.pixelSize: 10
                            color: Theme.textSecondary
                            elide: Text.ElideRight
                        }
                    }
                    Text {
                        objectName: "capMenuTimeSecondary"
                        visible: String(menu.targetTimeInfo.secondary).length > 0
                        Layout.fillWidth: true
                        Layout.leftMargin: 14
                        text: String(menu.targetTimeInfo.secondary)
                        font.family: Theme.fontMono
                        font.pixelSize: 9
                        color: Theme.textMuted
                        elide: Text.ElideRight
                    }
                }
            }
        }
        CtxMenuDivider {}

        CtxMenuItem {
            objectName: "capMenuRun"
            iconName: "bolt"
            accentIcon: true
            text: "立即运行（静默）"
            onClicked: menu.act(cap => AppContext.tesk.runCapsuleById(String(cap.id)))
        }
        CtxMenuItem {
            objectName: "capMenuParams"
            iconName: "settings"
            text: "调参运行..."
            hintText: "Alt"
            enabled: menu.targetHasParams
            onClicked: menu.act(cap => menu.shelfRoot.openParamDialogFor(cap))
        }
        CtxMenuItem {
            id: clickModeItem
            objectName: "capMenuClickMode"
            readonly property bool prompting: menu.targetCapsule !== null && menu.targetCapsule.promptParamsOnClick === true
            iconName: "edit"
            text: clickModeItem.prompting ? "左键改为静默直跑" : "左键点击弹出参数框"
            hintText: clickModeItem.prompting ? "已开启" : ""
            enabled: menu.targetHasParams
            onClicked: {
                const on = clickModeItem.prompting;
                menu.act(cap => AppContext.tesk.setCapsulePromptParamsOnClick(String(cap.id), !on));
            }
        }
        CtxMenuItem {
            objectName: "capMenuAiThread"
            iconName: "sparkles"
            accentIcon: true
            text: "AI 持续优化 / 改写..."
            onClicked: menu.act(cap => AppContext.tesk.openCapsuleThread(String(cap.id)))
        }
        CtxMenuDivider {}

        CtxMenuItem {
            objectName: "capMenuPin"
            iconName: "bolt"
            accentIcon: true
            text: "钉到 AI 顶部原生控制条"
            onClicked: menu.act(cap => AppContext.tesk.pinCapsuleToControlBar(String(cap.id)))
        }
        CtxMenuItem {
            objectName: "capMenuNativeMenu"
            iconName: "keyboard"
            text: "注册到 AI 原生菜单快捷键"
            onClicked: menu.act(cap => AppContext.tesk.registerCapsuleNativeMenu(String(cap.id)))
        }
        CtxMenuDivider {}

        CtxMenuItem {
            objectName: "capMenuShortcut"
            iconName: "keyboard"
            text: "设置快捷键..."
            hintText: menu.targetCapsule && menu.targetCapsule.shortcut ? String(menu.targetCapsule.shortcut) : ""
            onClicked: menu.act(cap => {
                menu.shelfRoot.activeShortcutCapsule = cap;
                const p = menu.shelfRoot.popup("shortcutPopup");
                if (p !== null)
                    p.open();
            })
        }
        CtxMenuItem {
            objectName: "capMenuCode"
            iconName: "code"
            text: "查看 / 编辑原生代码"
            onClicked: menu.act(cap => menu.shelfRoot.openCodeDialogFor(cap))
        }
        CtxMenuItem {
            objectName: "capMenuRename"
            iconName: "edit"
            text: "修改显示名称..."
            onClicked: menu.act(cap => {
                menu.shelfRoot.activeRenameCapsule = cap;
                const p = menu.shelfRoot.popup("renameCapPopup");
                if (p !== null)
                    p.open();
            })
        }
        CtxMenuItem {
            objectName: "capMenuIcon"
            iconName: "sparkles"
            accentIcon: true
            text: menu.targetIconGenerating ? "AI 正在绘制图标…" : "AI 绘制 / 重绘矢量图标"
            enabled: !menu.targetIconGenerating
            onClicked: menu.act(cap => {
                if (cap.id !== undefined && String(cap.id).length > 0)
                    AppContext.tesk.regenerateCapsuleIcon(String(cap.id));
            })
        }
        CtxMenuItem {
            objectName: "capMenuMove"
            iconName: "folder"
            text: "移动到分组..."
            onClicked: menu.act(cap => {
                menu.shelfRoot.activeMoveCapsule = cap;
                const p = menu.shelfRoot.popup("movePopup");
                if (p !== null)
                    p.open();
            })
        }
        CtxMenuDivider {}

        // The order within the group, changed without closing the menu.
        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 6
            Layout.rightMargin: 6
            Layout.topMargin: 2
            Layout.bottomMargin: 3
            spacing: 5

            RowLayout {
                Layout.fillWidth: true
                spacing: 5
                UiIcon {
                    name: "sort"
                    size: 12
                    color: Theme.textSecondary
                }
                Text {
                    Layout.fillWidth: true
                    text: "胶囊排序"
                    font.family: Theme.fontSans
                    font.pixelSize: 11
                    color: Theme.textSecondary
                }
                Rectangle {
                    implicitHeight: 16
                    implicitWidth: badgeLabel.implicitWidth + 8
                    radius: 4
                    color: Theme.bgSubtle
                    Text {
                        id: badgeLabel
                        objectName: "capSortBadge"
                        anchors.centerIn: parent
                        text: "第 " + (menu.targetOrderIndex + 1) + " / " + Math.max(1, menu.targetGroupTotal) + " 位"
                        font.family: Theme.fontMono
                        font.pixelSize: 9
                        color: Theme.textSecondary
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                SortStepButton {
                    objectName: "capSortTop"
                    text: "置顶"
                    iconName: "toStart"
                    enabled: menu.targetOrderIndex > 0
                    onClicked: {
                        if (menu.targetId.length > 0)
                            AppContext.tesk.reorderCapsule(menu.targetId, 0, false);
                    }
                }
                SortStepButton {
                    objectName: "capSortPrev"
                    text: "前移"
                    iconName: "chevronLeft"
                    enabled: menu.targetOrderIndex > 0
                    onClicked: {
                        if (menu.targetId.length > 0)
                            AppContext.tesk.moveCapsuleStep(menu.targetId, -1, true);
                    }
                }
                SortStepButton {
                    objectName: "capSortNext"
                    text: "后移"
                    iconName: "chevronRight"
                    enabled: menu.targetOrderIndex < menu.targetGroupTotal - 1
                    onClicked: {
                        if (menu.targetId.length > 0)
                            AppContext.tesk.moveCapsuleStep(menu.targetId, 1, true);
                    }
                }
                SortStepButton {
                    objectName: "capSortEnd"
                    text: "置底"
                    iconName: "toEnd"
                    enabled: menu.targetOrderIndex < menu.targetGroupTotal - 1
                    onClicked: {
                        if (menu.targetId.length > 0)
                            AppContext.tesk.reorderCapsule(menu.targetId, Math.max(0, menu.targetGroupTotal - 1), false);
                    }
                }
            }
        }

        CtxMenuItem {
            objectName: "capMenuSortPos"
            iconName: "sort"
            text: "指定排序序号..."
            hintText: menu.targetGroupTotal > 1 ? "#1~" + menu.targetGroupTotal : ""
            enabled: menu.targetGroupTotal > 1
            onClicked: menu.act(cap => menu.shelfRoot.openSortPositionDialogFor(cap))
        }
        CtxMenuItem {
            objectName: "capMenuSortMode"
            iconName: "grip"
            text: menu.shelfRoot && menu.shelfRoot.sortMode ? "退出拖拽排序模式" : "开启拖拽排序模式"
            onClicked: {
                menu.close();
                menu.shelfRoot.toggleSortMode();
            }
        }
        CtxMenuDivider {}

        CtxMenuItem {
            objectName: "capMenuDelete"
            iconName: "trash"
            danger: true
            text: "从胶囊库删除"
            onClicked: menu.act(cap => AppContext.tesk.deleteCapsule(String(cap.id)))
        }
    }
}

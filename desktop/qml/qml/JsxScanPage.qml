// The import dialog's second page: a script pool file or a folder of scripts scanned at once,
// counted by tier, listed under a filter and imported row by row or eight at a time. The
// scan's state belongs to the dialog, so the page can be rebuilt from it whenever it shows.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

Item {
    id: page

    // The dialog whose state the page shows (its scan, filter and target group).
    property var dialog: null

    readonly property var scan: page.dialog !== null ? page.dialog.scanResult : null
    readonly property bool scanShown: page.scan !== null && page.scan !== undefined && page.scan.ok === true
    readonly property var entries: page.filteredPoolItems()

    // The list's entries: the scan's items in scan order under the filter, at most 120, so a
    // large pool stays quick to show.
    function filteredPoolItems(): var {
        if (page.dialog === null)
            return [];
        const result = page.dialog.scanResult;
        const items = result ? page.dialog.listOf(result.items) : [];
        const query = page.dialog.poolSearch.trim().toLowerCase();
        const only = page.dialog.onlyEligible;
        const out = [];
        for (let i = 0; i < items.length && out.length < 120; ++i) {
            const item = items[i];
            if (only && item.eligible !== true)
                continue;
            if (query.length > 0) {
                const hay = [page.dialog.textOf(item.name), page.dialog.textOf(item.classify), page.dialog.textOf(item.tierLabel)].join(" ").toLowerCase();
                if (hay.indexOf(query) < 0)
                    continue;
            }
            out.push(item);
        }
        return out;
    }

    function importEntry(item: var) {
        const result = page.dialog.scanResult;
        if (!result)
            return;
        if (result.sourceType === "json") {
            AppContext.tesk.importFromJsonPool(String(result.sourcePath), Number(item.poolIndex), page.dialog.defaultGroupId);
        } else if (page.dialog.textOf(item.filePath).length > 0) {
            const a = AppContext.tesk.analyzeJsxFile(String(item.filePath));
            if (a && a.eligible === true)
                AppContext.tesk.saveTranspiledCapsule(page.dialog.defaultGroupId, page.dialog.textOf(a.suggestedName), page.dialog.textOf(a.generatedCode), page.dialog.listOf(a.paramsSchema), page.dialog.textOf(a.originalJsx), a);
        }
    }

    function batchImport() {
        const result = page.dialog.scanResult;
        const n = Number(AppContext.tesk.batchImportFromJsonPool(String(result.sourcePath), 8));
        if (n > 0)
            page.dialog.close();
    }

    component PageButton: Rectangle {
        id: btn
        property string label: ""
        property bool bold: false
        property color textColor: Theme.textSecondary
        property color fill: Theme.bgCanvas
        property color hoverFill: Theme.bgHover
        property color edge: Theme.borderDefault
        readonly property bool hovered: btnMouse.containsMouse
        signal clicked
        implicitHeight: 28
        implicitWidth: btnText.implicitWidth + 18
        radius: Theme.radiusControl
        color: btn.hovered ? btn.hoverFill : btn.fill
        border.width: 1
        border.color: btn.edge
        Text {
            id: btnText
            anchors.centerIn: parent
            text: btn.label
            font.family: Theme.fontSans
            font.pixelSize: 11
            font.bold: btn.bold
            color: btn.textColor
        }
        MouseArea {
            id: btnMouse
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: btn.clicked()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 8

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 10
            spacing: 7

            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                PageButton {
                    id: jsxPickPoolBtn
                    objectName: "jsxPickPoolBtn"
                    label: "选择脚本库 JSON"
                    bold: true
                    textColor: Theme.accentText
                    fill: Theme.accentSoft
                    hoverFill: Theme.accentSoftHover
                    edge: Theme.accentSoftBorder
                    onClicked: page.dialog.runScan(AppContext.tesk.pickFile("选择脚本库 JSON (如 scripts_pool.json)", "JSON 脚本库 (*.json);;All files (*)", ""))
                }
                PageButton {
                    id: jsxScanFolderBtn
                    objectName: "jsxScanFolderBtn"
                    label: "扫描 JSX 目录"
                    onClicked: page.dialog.runScan(AppContext.tesk.pickFolder("选择包含 .jsx 脚本的文件夹", ""))
                }
                Item {
                    Layout.fillWidth: true
                }
            }

            Rectangle {
                id: jsxQuickPoolBtn
                objectName: "jsxQuickPoolBtn"
                visible: page.dialog !== null && page.dialog.hasDefaultPool
                Layout.fillWidth: true
                Layout.preferredHeight: 30
                radius: Theme.radiusControl
                color: quickMouse.containsMouse ? Theme.accentSoftHover : Theme.accentSoft
                border.width: 1
                border.color: Theme.accentSoftBorder
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 10
                    spacing: 6
                    UiIcon {
                        name: "sparkles"
                        size: 13
                        color: Theme.accent
                    }
                    Text {
                        Layout.fillWidth: true
                        text: "一键评测本地商业脚本库 (scripts_pool.json)"
                        color: Theme.accentText
                        font.family: Theme.fontSans
                        font.pixelSize: 11
                        font.bold: true
                        elide: Text.ElideRight
                    }
                }
                MouseArea {
                    id: quickMouse
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.dialog.runScan(AppContext.tesk.defaultLegacyPoolPath())
                }
            }

            Rectangle {
                id: jsxScanSummary
                objectName: "jsxScanSummary"
                visible: page.scanShown
                Layout.fillWidth: true
                Layout.preferredHeight: summaryColumn.implicitHeight + 16
                radius: Theme.radiusCard
                color: Theme.bgCanvas
                border.width: 1
                border.color: Theme.borderDefault
                ColumnLayout {
                    id: summaryColumn
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 6
                    RowLayout {
                        Layout.fillWidth: true
                        Text {
                            objectName: "jsxScanTotals"
                            Layout.fillWidth: true
                            text: page.scanShown ? "共扫描 " + page.scan.total + " 个 · 可转 " + page.scan.eligibleCount + " 个" : ""
                            color: Theme.textPrimary
                            font.family: Theme.fontSans
                            font.bold: true
                            font.pixelSize: 11
                        }
                        Rectangle {
                            id: jsxBatchBtn
                            objectName: "jsxBatchBtn"
                            visible: page.scanShown && page.scan.sourceType === "json" && Number(page.scan.eligibleCount) > 0
                            implicitHeight: 22
                            implicitWidth: batchText.implicitWidth + 16
                            radius: Theme.radiusSmall
                            color: batchMouse.containsMouse ? Theme.accentHover : Theme.accent
                            Text {
                                id: batchText
                                anchors.centerIn: parent
                                text: "批量转入 8 个"
                                color: Theme.textOnAccent
                                font.family: Theme.fontSans
                                font.pixelSize: 10
                                font.bold: true
                            }
                            MouseArea {
                                id: batchMouse
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: page.batchImport()
                            }
                        }
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 5
                        Repeater {
                            model: [["A", "A 原生 ", "tierA"], ["B", "B 表单 ", "tierB"], ["C", "C 混合 ", "tierC"], ["D", "D 加密/限 ", "tierD"]]
                            delegate: Rectangle {
                                id: tierChip
                                required property var modelData
                                objectName: "jsxTierChip" + tierChip.modelData[0]
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                Layout.preferredHeight: 20
                                radius: 4
                                color: page.dialog !== null ? page.dialog.tierBgColor(tierChip.modelData[0]) : "transparent"
                                border.width: 1
                                border.color: page.dialog !== null ? page.dialog.tierBorderColor(tierChip.modelData[0]) : "transparent"
                                Text {
                                    objectName: "jsxTierChipText"
                                    anchors.centerIn: parent
                                    text: tierChip.modelData[1] + (page.scanShown ? page.scan[tierChip.modelData[2]] : 0)
                                    color: page.dialog !== null ? page.dialog.tierTextColor(tierChip.modelData[0]) : Theme.textPrimary
                                    font.family: Theme.fontMono
                                    font.pixelSize: 10
                                    font.bold: true
                                }
                            }
                        }
                    }
                }
            }

            RowLayout {
                visible: page.scanShown
                Layout.fillWidth: true
                spacing: 6
                TextField {
                    id: jsxPoolSearch
                    objectName: "jsxPoolSearch"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 28
                    placeholderText: "筛选脚本名称或分类..."
                    color: Theme.textPrimary
                    font.family: Theme.fontSans
                    font.pixelSize: 11
                    leftPadding: 8
                    rightPadding: 8
                    text: page.dialog !== null ? page.dialog.poolSearch : ""
                    onTextEdited: page.dialog.poolSearch = text
                    background: Rectangle {
                        color: Theme.bgCanvas
                        radius: Theme.radiusSmall
                        border.width: 1
                        border.color: Theme.borderStrong
                    }
                }
                CheckBox {
                    id: jsxOnlyEligible
                    objectName: "jsxOnlyEligible"
                    text: "仅看可转"
                    font.pixelSize: 11
                    checked: page.dialog !== null && page.dialog.onlyEligible
                    onToggled: page.dialog.onlyEligible = checked
                }
            }
        }

        ListView {
            id: jsxPoolList
            objectName: "jsxPoolList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.bottomMargin: 8
            clip: true
            spacing: 6
            model: page.entries
            delegate: Rectangle {
                id: row
                required property var modelData
                readonly property bool eligible: row.modelData.eligible === true
                objectName: "jsxPoolRow"
                width: ListView.view.width
                height: 52
                radius: Theme.radiusControl
                color: Theme.bgSurface
                border.width: 1
                border.color: Theme.borderDefault
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 10
                    anchors.rightMargin: 8
                    spacing: 8
                    Rectangle {
                        Layout.preferredWidth: 22
                        Layout.preferredHeight: 22
                        radius: 5
                        color: page.dialog.tierBgColor(row.modelData.tier)
                        border.width: 1
                        border.color: page.dialog.tierBorderColor(row.modelData.tier)
                        Text {
                            anchors.centerIn: parent
                            textFormat: Text.PlainText
                            text: page.dialog.textOf(row.modelData.tier)
                            color: page.dialog.tierTextColor(row.modelData.tier)
                            font.family: Theme.fontMono
                            font.pixelSize: 10
                            font.bold: true
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 1
                        Text {
                            objectName: "jsxPoolRowName"
                            Layout.fillWidth: true
                            text: page.dialog.textOf(row.modelData.name)
                            textFormat: Text.PlainText
                            color: Theme.textPrimary
                            font.family: Theme.fontSans
                            font.bold: true
                            font.pixelSize: 12
                            elide: Text.ElideRight
                        }
                        Text {
                            objectName: "jsxPoolRowDetail"
                            Layout.fillWidth: true
                            text: row.eligible ? (page.dialog.textOf(row.modelData.classify).length > 0 ? page.dialog.textOf(row.modelData.classify) : "未分类") + " · " + page.dialog.textOf(row.modelData.tierLabel) + (row.modelData.hasAlt === true ? " · Alt" : "") : (page.dialog.textOf(row.modelData.reason).length > 0 ? page.dialog.textOf(row.modelData.reason) : "暂不支持")
                            textFormat: Text.PlainText
                            color: row.eligible ? Theme.textMuted : Theme.dangerText
                            font.family: Theme.fontSans
                            font.pixelSize: 10
                            elide: Text.ElideRight
                        }
                    }
                    Rectangle {
                        id: jsxRowImportBtn
                        objectName: "jsxRowImportBtn"
                        visible: row.eligible
                        Layout.preferredHeight: 24
                        Layout.preferredWidth: importText.implicitWidth + 16
                        radius: Theme.radiusSmall
                        color: importMouse.containsMouse ? Theme.accent : Theme.accentSoft
                        border.width: 1
                        border.color: importMouse.containsMouse ? Theme.accent : Theme.accentSoftBorder
                        Text {
                            id: importText
                            anchors.centerIn: parent
                            text: "转入"
                            font.family: Theme.fontSans
                            font.pixelSize: 11
                            font.bold: true
                            color: importMouse.containsMouse ? Theme.textOnAccent : Theme.accentText
                        }
                        MouseArea {
                            id: importMouse
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onClicked: page.importEntry(row.modelData)
                        }
                    }
                }
            }
        }
    }
}

// The daily AI spend as one bar per calendar day, for the newest `days` records of a daily
// usage list (oldest first; the last record is today). Hovering or clicking a bar puts that
// day's figures into the strip above the plot. Pure presentation: the only state is which
// column is hovered and which is selected.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts

Item {
    id: chart

    property var series: []
    property int days: 7
    property bool compact: false
    property real barAreaHeight: chart.compact ? 78 : 126
    property int hoveredIndex: -1
    property int selectedIndex: -1

    signal barActivated(var dayItem)

    readonly property var visibleSeries: {
        // A list from the controller arrives as a sequence object, not always a JS array.
        const s = chart.series;
        const all = Array.isArray(s) ? s : (s !== null && typeof s === "object" && typeof s.length === "number" ? Array.prototype.slice.call(s) : []);
        const n = Math.max(1, chart.days);
        return all.length <= n ? all.slice() : all.slice(all.length - n);
    }
    readonly property int rawMaxMilli: {
        let max = 0;
        for (let i = 0; i < chart.visibleSeries.length; ++i) {
            const v = chart.numberOf(chart.visibleSeries[i], "costMilliYuan");
            if (v > max)
                max = v;
        }
        return max;
    }
    readonly property bool hasAnySpend: chart.rawMaxMilli > 0
    readonly property int niceMaxMilli: chart.niceMax(chart.rawMaxMilli)
    readonly property int shownCount: chart.visibleSeries.length
    readonly property int activeIndex: chart.hoveredIndex >= 0 && chart.hoveredIndex < chart.shownCount ? chart.hoveredIndex : (chart.selectedIndex >= 0 && chart.selectedIndex < chart.shownCount ? chart.selectedIndex : -1)
    readonly property var activeItem: chart.activeIndex >= 0 ? chart.visibleSeries[chart.activeIndex] : null
    readonly property bool weekLook: chart.days <= 7
    readonly property real guideY: chart.weekLook ? 16 : 6

    implicitHeight: chartCol.implicitHeight

    onDaysChanged: {
        chart.hoveredIndex = -1;
        chart.selectedIndex = -1;
    }

    // A field of a record as a number; missing, empty or not a number reads 0.
    function numberOf(item: var, key: string): real {
        if (item === null || item === undefined)
            return 0;
        const v = Number(item[key]);
        return isFinite(v) ? v : 0;
    }
    function textOf(item: var, key: string): string {
        if (item === null || item === undefined || item[key] === undefined || item[key] === null)
            return "";
        return String(item[key]);
    }
    // The top of the scale: the largest day rounded up to a step that grows with it.
    function niceMax(r) {
        if (r <= 0)
            return 100;
        if (r <= 50)
            return Math.ceil(r / 10) * 10;
        if (r <= 200)
            return Math.ceil(r / 50) * 50;
        if (r <= 1000)
            return Math.ceil(r / 100) * 100;
        if (r <= 5000)
            return Math.ceil(r / 500) * 500;
        return Math.ceil(r / 1000) * 1000;
    }
    function wholeMilli(milli: var): real {
        const v = Number(milli);
        return Math.max(0, Math.round(isFinite(v) ? v : 0));
    }
    function formatYuan(milli, exact) {
        const n = chart.wholeMilli(milli);
        if (n === 0)
            return "¥0.00";
        const y = n / 1000;
        if ((exact && n % 10 !== 0) || n < 10)
            return "¥" + y.toFixed(3);
        return "¥" + y.toFixed(2);
    }
    function formatBarTag(milli) {
        const n = chart.wholeMilli(milli);
        if (n <= 0)
            return "";
        const y = n / 1000;
        return n < 10 ? y.toFixed(3) : y.toFixed(2);
    }
    function formatTokens(tok) {
        const n = chart.wholeMilli(tok);
        if (n >= 1000000)
            return (n / 1000000).toFixed(2) + "M tok";
        if (n >= 1000)
            return (n / 1000).toFixed(1) + "k tok";
        return String(n) + " tok";
    }
    function dayAxisText(idx, total, item) {
        if (item === null || item === undefined)
            return "";
        if (idx === total - 1)
            return "今天";
        if (total <= 7 && idx === total - 2)
            return "昨天";
        return chart.textOf(item, "label");
    }
    function shouldShowAxisLabel(idx, total) {
        if (total <= 7)
            return true;
        if (idx === 0 || idx === total - 1)
            return true;
        if (total <= 14)
            return idx % 2 === 0 && idx < total - 1;
        const step = Math.round((total - 1) / 4);
        return step > 0 && idx % step === 0 && total - 1 - idx >= 3;
    }
    function stripFigures(item: var): string {
        let text = chart.formatYuan(chart.numberOf(item, "costMilliYuan"), true) + " · " + Math.round(chart.numberOf(item, "requestCount")) + " 次";
        const tokens = chart.numberOf(item, "totalTokens");
        if (tokens > 0)
            text += " · " + chart.formatTokens(tokens);
        return text;
    }

    ColumnLayout {
        id: chartCol
        width: chart.width
        spacing: chart.compact ? 4 : 6

        Rectangle {
            id: inspectStrip
            objectName: "usageInspectStrip"
            Layout.fillWidth: true
            Layout.preferredHeight: 22
            visible: !chart.compact || chart.activeItem !== null
            radius: Theme.radiusSmall
            color: chart.activeItem !== null ? Theme.accentSoft : Theme.bgCanvas
            border.width: 1
            border.color: chart.activeItem !== null ? Theme.accentSoftBorder : Theme.divider

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 8
                spacing: 6

                Text {
                    objectName: "usageInspectDate"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    text: chart.activeItem === null ? "悬停或点击柱子查看当日详情" : chart.textOf(chart.activeItem, "date") + (chart.activeIndex === chart.shownCount - 1 ? " (今天)" : (chart.activeIndex === chart.shownCount - 2 ? " (昨天)" : ""))
                    color: chart.activeItem !== null ? Theme.accentText : Theme.textMuted
                    font.bold: chart.activeItem !== null
                    font.pixelSize: 10
                    font.family: Theme.fontMono
                }
                Text {
                    objectName: "usageInspectFigures"
                    visible: chart.activeItem !== null
                    text: chart.activeItem !== null ? chart.stripFigures(chart.activeItem) : ""
                    color: Theme.textPrimary
                    font.bold: true
                    font.pixelSize: 10
                    font.family: Theme.fontMono
                }
            }
        }

        Item {
            id: plot
            objectName: "usagePlotArea"
            Layout.fillWidth: true
            Layout.preferredHeight: chart.barAreaHeight

            readonly property real midY: (chart.guideY + plot.height - 1) / 2

            Rectangle {
                y: chart.guideY
                width: plot.width
                height: 1
                color: Theme.divider
            }
            Text {
                objectName: "usageScaleTop"
                anchors.right: plot.right
                y: chart.guideY - 13
                visible: !chart.compact && chart.hasAnySpend
                text: chart.formatYuan(chart.niceMaxMilli, false)
                color: Theme.textMuted
                font.pixelSize: 9
                font.family: Theme.fontMono
            }
            Rectangle {
                y: plot.midY
                width: plot.width
                height: 1
                color: Theme.divider
                opacity: 0.65
            }
            Text {
                objectName: "usageScaleMid"
                anchors.right: plot.right
                y: plot.midY - 12
                visible: !chart.compact && chart.hasAnySpend
                text: chart.formatYuan(Math.round(chart.niceMaxMilli / 2), false)
                color: Theme.textMuted
                font.pixelSize: 9
                font.family: Theme.fontMono
            }
            Rectangle {
                y: plot.height - 1
                width: plot.width
                height: 1
                color: Theme.borderDefault
            }
            Text {
                objectName: "usageEmptyHint"
                anchors.centerIn: plot
                anchors.verticalCenterOffset: -4
                visible: !chart.hasAnySpend
                text: "近 " + chart.days + " 天暂无 AI 扣费（本地胶囊库 0 消耗）"
                color: Theme.textMuted
                font.pixelSize: 10
                font.family: Theme.fontSans
            }

            Row {
                id: barRow
                width: plot.width
                height: plot.height - 1
                spacing: 0

                Repeater {
                    model: chart.visibleSeries

                    delegate: Item {
                        id: column
                        objectName: "usageBarColumn"

                        required property var modelData
                        required property int index

                        readonly property int count: Math.max(1, chart.shownCount)
                        readonly property bool isToday: column.index === column.count - 1
                        readonly property bool isActive: chart.activeIndex === column.index
                        readonly property real costMilli: Math.max(0, chart.numberOf(column.modelData, "costMilliYuan"))
                        readonly property real topReserve: chart.weekLook ? 18 : 8
                        readonly property real maxBarH: Math.max(8, plot.height - column.topReserve - 2)
                        readonly property real computedBarH: column.costMilli <= 0 ? 2 : Math.max(4, Math.min(column.maxBarH, column.costMilli / Math.max(1, chart.niceMaxMilli) * column.maxBarH))
                        readonly property real cw: barRow.width / column.count
                        readonly property real barWidth: column.count <= 7 ? Math.min(22, Math.max(10, column.cw * 0.48)) : (column.count <= 14 ? Math.min(13, Math.max(6, column.cw * 0.56)) : Math.max(4, Math.min(8, column.cw * 0.62)))

                        width: column.cw
                        height: barRow.height

                        Rectangle {
                            x: 1
                            width: Math.max(0, column.width - 2)
                            height: column.height
                            radius: 4
                            color: column.isActive ? Theme.accentSoft : "transparent"
                            opacity: column.isActive ? 0.55 : 0

                            Behavior on opacity {
                                NumberAnimation {
                                    duration: 100
                                }
                            }
                        }
                        Text {
                            objectName: "usageBarTag"
                            visible: chart.weekLook && column.costMilli > 0
                            anchors.horizontalCenter: column.horizontalCenter
                            y: bar.y - 2 - height
                            text: chart.formatBarTag(column.costMilli)
                            color: column.isToday || column.isActive ? Theme.accentText : Theme.textSecondary
                            font.bold: column.isToday || column.isActive
                            font.pixelSize: 9
                            font.family: Theme.fontMono
                        }
                        Rectangle {
                            id: bar
                            objectName: "usageBar"
                            anchors.horizontalCenter: column.horizontalCenter
                            y: column.height - bar.height
                            width: column.barWidth
                            height: column.computedBarH
                            radius: Math.min(4, Math.max(1.5, column.barWidth / 3))
                            color: column.costMilli <= 0 ? (column.isActive ? "#CBD5E1" : "#E2E8F0") : (column.isActive ? Theme.accentHover : (column.isToday ? Theme.accent : "#93C5FD"))

                            Behavior on height {
                                NumberAnimation {
                                    duration: 220
                                    easing.type: Easing.OutCubic
                                }
                            }
                            Behavior on color {
                                ColorAnimation {
                                    duration: 120
                                }
                            }
                        }
                        MouseArea {
                            objectName: "usageBarMouse"
                            anchors.fill: parent
                            hoverEnabled: true
                            cursorShape: Qt.PointingHandCursor
                            onEntered: chart.hoveredIndex = column.index
                            onExited: {
                                if (chart.hoveredIndex === column.index)
                                    chart.hoveredIndex = -1;
                            }
                            onClicked: {
                                chart.selectedIndex = chart.selectedIndex === column.index ? -1 : column.index;
                                chart.barActivated(column.modelData);
                            }
                        }
                    }
                }
            }
        }

        Item {
            id: axisRow
            Layout.fillWidth: true
            Layout.preferredHeight: 14

            Repeater {
                model: chart.visibleSeries

                delegate: Text {
                    id: axisLabel
                    objectName: "usageAxisLabel"

                    required property var modelData
                    required property int index

                    readonly property int count: Math.max(1, chart.shownCount)
                    readonly property real colW: axisRow.width / axisLabel.count
                    readonly property bool highlighted: axisLabel.index === axisLabel.count - 1 || chart.activeIndex === axisLabel.index
                    readonly property bool wordy: axisLabel.text === "今天" || axisLabel.text === "昨天"

                    visible: chart.shouldShowAxisLabel(axisLabel.index, axisLabel.count)
                    text: chart.dayAxisText(axisLabel.index, axisLabel.count, axisLabel.modelData)
                    height: axisRow.height
                    x: axisLabel.count <= 7 ? axisLabel.index * axisLabel.colW : (axisLabel.index === 0 ? 0 : (axisLabel.index === axisLabel.count - 1 ? Math.max(0, axisRow.width - axisLabel.implicitWidth) : Math.max(0, Math.min(axisRow.width - axisLabel.implicitWidth, axisLabel.index * axisLabel.colW + axisLabel.colW / 2 - axisLabel.implicitWidth / 2))))
                    width: axisLabel.count <= 7 ? axisLabel.colW : undefined
                    horizontalAlignment: axisLabel.count > 7 ? Text.AlignLeft : (axisLabel.index === 0 ? Text.AlignLeft : (axisLabel.index === axisLabel.count - 1 ? Text.AlignRight : Text.AlignHCenter))
                    verticalAlignment: Text.AlignVCenter
                    color: axisLabel.highlighted ? Theme.accentText : Theme.textMuted
                    font.bold: axisLabel.highlighted
                    font.pixelSize: 9
                    font.family: axisLabel.wordy ? Theme.fontSans : Theme.fontMono
                }
            }
        }
    }
}

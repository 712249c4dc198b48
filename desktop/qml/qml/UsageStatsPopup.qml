// The usage statistics popup: what today and yesterday cost, the sum over the last 7, 14 or 30
// days (as chosen) with its requests and tokens, the daily chart of that range, the balance and
// the recent wallet ledger. Every figure is the controller's; the only state is the range.
// Each opening asks the controller for fresh figures.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ModalFrame {
    id: popup

    property int rangeDays: 14

    readonly property var rangeSeries: {
        const s = AppContext.tesk.dailyUsage;
        const all = Array.isArray(s) ? s : (s !== null && typeof s === "object" && typeof s.length === "number" ? Array.prototype.slice.call(s) : []);
        const n = Math.max(1, popup.rangeDays);
        return all.length <= n ? all.slice() : all.slice(all.length - n);
    }
    readonly property var rangeTotals: {
        let costMilli = 0, reqs = 0, toks = 0;
        for (let i = 0; i < popup.rangeSeries.length; ++i) {
            const r = popup.rangeSeries[i];
            costMilli += Math.max(0, popup.numberOf(r, "costMilliYuan"));
            reqs += Math.max(0, popup.numberOf(r, "requestCount"));
            toks += Math.max(0, popup.numberOf(r, "totalTokens"));
        }
        return {
            "costMilli": costMilli,
            "reqs": reqs,
            "toks": toks
        };
    }
    readonly property var ledger: {
        const l = AppContext.tesk.recentLedger;
        return Array.isArray(l) ? l : (l !== null && typeof l === "object" && typeof l.length === "number" ? Array.prototype.slice.call(l) : []);
    }

    // A record's number field; missing, empty or not a number counts as 0.
    function numberOf(record, key) {
        if (!record)
            return 0;
        const v = Number(record[key]);
        return isFinite(v) ? v : 0;
    }
    function roundedNumber(value) {
        const v = Number(value);
        return isFinite(v) ? Math.round(v) : 0;
    }
    function formatYuan(milli) {
        const n = Math.max(0, popup.roundedNumber(milli));
        if (n === 0)
            return "¥0.00";
        if (n < 10)
            return "¥" + (n / 1000).toFixed(3);
        return "¥" + (n / 1000).toFixed(2);
    }
    function formatSignedYuan(deltaMilli) {
        const n = popup.roundedNumber(deltaMilli);
        const sign = n >= 0 ? "+" : "-";
        const a = Math.abs(n);
        if (a > 0 && a % 10 !== 0)
            return sign + "¥" + (a / 1000).toFixed(3);
        return sign + "¥" + (a / 1000).toFixed(2);
    }
    function two(n) {
        return (n < 10 ? "0" : "") + n;
    }
    function formatLedgerTime(iso) {
        if (iso === undefined || iso === null || String(iso).length === 0)
            return "";
        const text = String(iso);
        const d = new Date(text);
        if (isNaN(d.getTime()))
            return text.substring(5, 16).replace("T", " ");
        return popup.two(d.getMonth() + 1) + "-" + popup.two(d.getDate()) + " " + popup.two(d.getHours()) + ":" + popup.two(d.getMinutes());
    }
    function formatTokensShort(tok) {
        const n = Math.max(0, popup.roundedNumber(tok));
        if (n >= 1000000)
            return (n / 1000000).toFixed(2) + "M";
        if (n >= 1000)
            return (n / 1000).toFixed(1) + "k";
        return String(n);
    }

    padding: 14
    frameWidth: 372
    windowMargin: 20
    // Its own room below: 64 px less than the window, not the width's 20.
    height: popup.parent ? Math.min(590, popup.parent.height - 64) : 590

    onOpened: AppContext.tesk.refreshUsageStats()

    Overlay.modal: Rectangle {
        color: "#4D0F172A"
        radius: Theme.radiusWindow
    }

    contentItem: ColumnLayout {
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            UiIcon {
                name: "chart"
                size: 16
                color: Theme.accent
            }
            Text {
                Layout.fillWidth: true
                text: "AI 用量统计与账单明细"
                elide: Text.ElideRight
                color: Theme.textPrimary
                font.bold: true
                font.pixelSize: 13
                font.family: Theme.fontSans
            }
            Button {
                id: refreshBtn
                objectName: "refreshBtn"
                implicitHeight: 24
                leftPadding: 8
                rightPadding: 8
                topPadding: 0
                bottomPadding: 0
                hoverEnabled: true
                enabled: !AppContext.tesk.usageLoading
                onClicked: AppContext.tesk.refreshUsageStats()
                contentItem: RowLayout {
                    spacing: 4
                    UiIcon {
                        name: "refresh"
                        size: 11
                        color: Theme.textSecondary
                    }
                    Text {
                        objectName: "refreshLabel"
                        text: AppContext.tesk.usageLoading ? "刷新中" : "刷新"
                        verticalAlignment: Text.AlignVCenter
                        color: Theme.textSecondary
                        font.pixelSize: 10
                        font.family: Theme.fontSans
                    }
                }
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: refreshBtn.hovered ? Theme.bgHover : Theme.bgCanvas
                    border.width: 1
                    border.color: Theme.borderDefault
                }
            }
            Button {
                id: usageCloseBtn
                objectName: "usageCloseBtn"
                Layout.preferredWidth: 24
                Layout.preferredHeight: 24
                padding: 0
                hoverEnabled: true
                onClicked: popup.close()
                contentItem: Item {
                    UiIcon {
                        anchors.centerIn: parent
                        name: "close"
                        size: 12
                        color: Theme.textMuted
                    }
                }
                background: Rectangle {
                    radius: Theme.radiusSmall
                    color: usageCloseBtn.hovered ? Theme.bgSubtle : "transparent"
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: 30
            radius: 8
            color: Theme.bgSubtle
            RowLayout {
                anchors.fill: parent
                anchors.margins: 3
                spacing: 3
                Repeater {
                    model: [
                        {
                            "text": "近 7 天",
                            "days": 7
                        },
                        {
                            "text": "近 14 天",
                            "days": 14
                        },
                        {
                            "text": "近 30 天",
                            "days": 30
                        }
                    ]
                    delegate: Rectangle {
                        id: segment
                        objectName: "rangeSeg" + segment.modelData.days
                        required property var modelData
                        readonly property bool active: popup.rangeDays === segment.modelData.days
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        Layout.preferredWidth: 1
                        radius: 6
                        color: segment.active ? Theme.bgSurface : (segHover.hovered ? "#E4E8F1" : "transparent")
                        // Tab reaches each range as it does the buttons beside it, Space or Enter
                        // picks it; the focused one is outlined in the accent.
                        activeFocusOnTab: true
                        border.width: segment.activeFocus ? 1 : (segment.active ? 1 : 0)
                        border.color: segment.activeFocus ? Theme.accent : Theme.borderDefault
                        Keys.onSpacePressed: popup.rangeDays = segment.modelData.days
                        Keys.onReturnPressed: popup.rangeDays = segment.modelData.days
                        Keys.onEnterPressed: popup.rangeDays = segment.modelData.days
                        HoverHandler {
                            id: segHover
                        }
                        TapHandler {
                            onTapped: popup.rangeDays = segment.modelData.days
                        }
                        Text {
                            anchors.centerIn: parent
                            text: segment.modelData.text
                            color: segment.active ? Theme.accentText : Theme.textSecondary
                            font.bold: segment.active
                            font.pixelSize: 11
                            font.family: Theme.fontSans
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Repeater {
                model: 3
                delegate: Rectangle {
                    id: figureCard
                    required property int index
                    readonly property bool today: figureCard.index === 0
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    Layout.preferredHeight: 54
                    radius: Theme.radiusControl
                    border.width: 1
                    color: figureCard.today ? Theme.accentSoft : Theme.bgCanvas
                    border.color: figureCard.today ? Theme.accentSoftBorder : Theme.borderDefault
                    ColumnLayout {
                        anchors.fill: parent
                        anchors.margins: 8
                        spacing: figureCard.index === 2 ? 1 : 2
                        Text {
                            objectName: figureCard.index === 2 ? "rangeCaption" : ""
                            Layout.fillWidth: true
                            text: figureCard.index === 0 ? "今日花费" : (figureCard.index === 1 ? "昨日花费" : "近 " + popup.rangeDays + " 天合计")
                            color: figureCard.today ? Theme.accentText : Theme.textMuted
                            font.pixelSize: 10
                            font.family: Theme.fontSans
                        }
                        Text {
                            objectName: ["todayFigure", "yesterdayFigure", "rangeTotalFigure"][figureCard.index]
                            Layout.fillWidth: true
                            text: figureCard.index === 0 ? AppContext.tesk.todaySpendText : (figureCard.index === 1 ? AppContext.tesk.yesterdaySpendText : popup.formatYuan(popup.rangeTotals.costMilli))
                            elide: Text.ElideRight
                            color: Theme.textPrimary
                            font.bold: true
                            font.pixelSize: figureCard.index === 2 ? 14 : 15
                            font.family: Theme.fontMono
                        }
                        Text {
                            objectName: figureCard.index === 2 ? "rangeCountsLine" : ""
                            Layout.fillWidth: true
                            visible: figureCard.index === 2
                            text: popup.rangeTotals.reqs + " 次 · " + popup.formatTokensShort(popup.rangeTotals.toks) + " tok"
                            elide: Text.ElideRight
                            color: Theme.textMuted
                            font.pixelSize: 9
                            font.family: Theme.fontMono
                        }
                    }
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: usageChart.implicitHeight + 18
            radius: Theme.radiusControl
            color: Theme.bgCanvas
            border.width: 1
            border.color: Theme.borderDefault
            UsageBarChart {
                id: usageChart
                objectName: "usageStatsChart"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.margins: 9
                series: AppContext.tesk.dailyUsage
                days: popup.rangeDays
                compact: false
                barAreaHeight: 122
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Text {
                Layout.fillWidth: true
                text: "最近账单明细"
                color: Theme.textSecondary
                font.bold: true
                font.pixelSize: 11
                font.family: Theme.fontSans
            }
            Text {
                objectName: "ledgerBalance"
                text: "余额 " + AppContext.tesk.balanceText
                color: Theme.textMuted
                font.pixelSize: 10
                font.family: Theme.fontMono
            }
        }

        Rectangle {
            objectName: "ledgerBox"
            Layout.fillWidth: true
            Layout.fillHeight: true
            radius: Theme.radiusControl
            color: Theme.bgCanvas
            border.width: 1
            border.color: Theme.borderDefault
            clip: true

            Text {
                objectName: "ledgerEmpty"
                anchors.centerIn: parent
                visible: popup.ledger.length === 0
                text: "暂无账单明细记录"
                color: Theme.textMuted
                font.pixelSize: 11
                font.family: Theme.fontSans
            }
            ListView {
                id: ledgerList
                objectName: "ledgerList"
                anchors.fill: parent
                anchors.margins: 4
                spacing: 4
                clip: true
                model: popup.ledger
                ScrollBar.vertical: ScrollBar {
                    id: ledgerScroll
                    width: 5
                    policy: ledgerList.contentHeight > ledgerList.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
                    background: null
                    contentItem: Rectangle {
                        implicitWidth: 5
                        radius: 2.5
                        color: ledgerScroll.pressed ? "#94A3B8" : "#CBD5E1"
                    }
                }
                delegate: Rectangle {
                    id: ledgerEntry
                    objectName: "ledgerRowItem"
                    required property var modelData
                    readonly property int deltaMilli: popup.roundedNumber(ledgerEntry.modelData.deltaMilliYuan)
                    readonly property bool isCredit: ledgerEntry.deltaMilli >= 0
                    readonly property int tokTotal: popup.numberOf(ledgerEntry.modelData, "promptTokens") + popup.numberOf(ledgerEntry.modelData, "completionTokens")
                    width: ledgerList.width
                    height: ledgerRow.implicitHeight + 12
                    radius: Theme.radiusSmall
                    color: Theme.bgSurface
                    border.width: 1
                    border.color: Theme.divider
                    RowLayout {
                        id: ledgerRow
                        objectName: "ledgerRow"
                        anchors.fill: parent
                        anchors.margins: 6
                        spacing: 8
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                objectName: "ledgerReason"
                                Layout.fillWidth: true
                                textFormat: Text.PlainText
                                text: ledgerEntry.modelData.reason ? String(ledgerEntry.modelData.reason) : (ledgerEntry.isCredit ? "余额入账" : "AI 算力扣费")
                                elide: Text.ElideRight
                                color: Theme.textPrimary
                                font.bold: ledgerEntry.isCredit
                                font.pixelSize: 11
                                font.family: Theme.fontSans
                            }
                            Text {
                                objectName: "ledgerDetail"
                                Layout.fillWidth: true
                                text: popup.formatLedgerTime(ledgerEntry.modelData.createdAt) + (ledgerEntry.tokTotal > 0 ? " · " + popup.formatTokensShort(ledgerEntry.tokTotal) + " tok" : "")
                                elide: Text.ElideRight
                                color: Theme.textMuted
                                font.pixelSize: 9
                                font.family: Theme.fontMono
                            }
                        }
                        Text {
                            objectName: "ledgerAmount"
                            text: popup.formatSignedYuan(ledgerEntry.deltaMilli)
                            color: ledgerEntry.isCredit ? Theme.successText : Theme.textPrimary
                            font.bold: true
                            font.pixelSize: 11
                            font.family: Theme.fontMono
                        }
                    }
                }
            }
        }
    }
}

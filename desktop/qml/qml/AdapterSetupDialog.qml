// The plug-in setup dialog: gets the Illustrator plug-in into every detected install and watches
// the live state (a rescan every 1500 ms while open) until a real Illustrator connects, then
// closes itself. Every text and colour follows from the controller's host records, counters and
// deployment status; the reason it was opened with changes nothing it shows.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ModalFrame {
    id: dialog

    property var hostWindow: null
    // Why the dialog was last opened ("install", "user_connect", …), for the log and for tests
    // that follow which road opened it; nothing the dialog shows depends on it.
    property string reason: ""

    readonly property var illustratorHosts: {
        const all = AppContext.tesk.installedHosts;
        const out = [];
        if (!all)
            return out;
        for (let i = 0; i < all.length; ++i)
            if (all[i] && String(all[i].hostType) === "illustrator")
                out.push(all[i]);
        return out;
    }
    readonly property bool hasMissing: AppContext.tesk.adapterMissingCount > 0
    readonly property bool hasOutdated: AppContext.tesk.adapterUpdateCount > 0
    readonly property bool needsDeploy: dialog.hasMissing || dialog.hasOutdated
    readonly property bool aiRunning: AppContext.tesk.illustratorRunning
    readonly property bool connectedReal: AppContext.tesk.connectedToRealHost
    readonly property bool blockedByRunningAi: dialog.hasOutdated && dialog.aiRunning
    readonly property bool needsRestartToConnect: !dialog.needsDeploy && dialog.illustratorHosts.length > 0 && !dialog.connectedReal && dialog.aiRunning
    readonly property bool allReadyIdle: !dialog.needsDeploy && dialog.illustratorHosts.length > 0 && !dialog.connectedReal && !dialog.aiRunning
    // The state row of the dialog, 1 to 8, the first that holds.
    readonly property int setupState: {
        if (dialog.connectedReal && !dialog.needsDeploy)
            return 1;
        if (dialog.blockedByRunningAi)
            return 2;
        if (dialog.hasOutdated && !dialog.hasMissing)
            return 3;
        if (dialog.hasMissing && dialog.aiRunning)
            return 4;
        if (dialog.hasMissing)
            return 5;
        if (dialog.needsRestartToConnect)
            return 6;
        if (dialog.allReadyIdle)
            return 7;
        return 8;
    }
    readonly property var headerTop: ["", "#ECFDF5", "#FFFBEB", "#EEF4FF", "#EEF4FF", "#EEF4FF", "#EEF4FF", "#EEF4FF", "#EEF4FF"]
    readonly property var titles: ["", "已连接到 Adobe Illustrator", "请先关闭 Illustrator 以更新底座", "更新 Illustrator 原生底座", "第一步：安装 Illustrator 原生底座", "第一步：安装 Illustrator 原生底座", "请重启 Illustrator 以加载底座", "原生底座已就绪", "配置 Illustrator 原生底座"]
    readonly property var subtitles: ["", "底座运行正常，即将自动关闭窗口", "检测到旧版底座正被占用，关闭软件后可一键更新", "全面支持 Illustrator 2017–2027（自动匹配对应 SDK）", "全面支持 Illustrator 2017–2027（自动匹配对应 SDK）", "全面支持 Illustrator 2017–2027（自动匹配对应 SDK）", "底座已安装，重启后将自动连接（窗口自动检测）", "现在打开 Adobe Illustrator 即可自动连接", "未在默认路径找到 Illustrator，可手动指定目录"]
    readonly property var headlines: ["", "连接成功！您可以立即开始使用岚舟胶囊", "Illustrator 正在运行，请按以下 3 步更新：", "点击下方按钮一键完成安装（自动匹配版本）", "检测到 Illustrator 正在运行（安装后需重启生效）", "点击下方按钮一键完成安装（自动匹配版本）", "底座已安装，请重启 Illustrator 生效：", "所有检测到的 Illustrator 底座均已安装就绪", "手动选择 Illustrator 安装目录"]
    readonly property var details: ["", "", "1. 在 Illustrator 中保存当前设计稿，并完全退出软件\n2. 本窗口会自动检测关闭状态，随后点击下方「一键更新底座」\n3. 重新打开 Illustrator，胶囊将自动变为已连接", "原生底座直接运行在 Illustrator 内部，若系统弹出管理员授权提示请点击「是」。", "1. 点击下方「一键安装底座」将自动写入对应版本的 .aip 文件\n2. 安装完成后保存稿件并重启 Illustrator，即可自动连接", "原生底座直接运行在 Illustrator 内部，若系统弹出管理员授权提示请点击「是」。",
        // The third line points to the home tab, whose host cards can deploy again; this
        // dialog's cards carry no button.
        "1. 保存稿件并完全关闭当前运行中的 Adobe Illustrator\n2. 重新启动 Adobe Illustrator，插件会自动加载并连上胶囊\n（重启后仍未连接？请到「首页」的 Adobe 软件列表点击「重新部署」后再重启一次）", "直接启动 Adobe Illustrator 即可自动连接，无需重复安装。", "如果您使用绿化版或自定义路径安装 Illustrator，请点击下方「手动选择目录」选中 Illustrator 主目录或 Plug-ins 目录。"]
    // Banner look per state group: success, warning, accent.
    readonly property string bannerKind: dialog.setupState === 1 || dialog.setupState === 7 ? "success" : (dialog.setupState === 2 || dialog.setupState === 6 ? "warning" : "accent")

    function openWithReason(why) {
        dialog.reason = why;
        AppContext.tesk.rescanAdobeHosts();
        dialog.open();
    }
    function startDrag() {
        if (dialog.hostWindow)
            dialog.hostWindow.startSystemMove();
    }
    function primaryAction() {
        if (dialog.illustratorHosts.length === 0) {
            AppContext.tesk.installAdapterToManualDir();
        } else if (dialog.needsDeploy) {
            AppContext.tesk.deployMissingOrOutdatedAdapters();
        } else {
            AppContext.tesk.connectOrLaunchMockHost();
            AppContext.tesk.rescanAdobeHosts();
        }
    }

    // A press on the dimmed area moves the window instead of closing the dialog.
    dismissPolicy: Popup.CloseOnEscape
    padding: 0
    frameWidth: 372
    windowMargin: 20
    height: Math.min(540, Math.max(320, headerBar.implicitHeight + footerBar.implicitHeight + 24))

    Overlay.modal: Rectangle {
        color: "#660F172A"
        radius: Theme.radiusWindow
        DragHandler {
            target: null
            onActiveChanged: {
                if (active)
                    dialog.startDrag();
            }
        }
    }

    background: Rectangle {
        radius: 14
        color: Theme.bgSurface
        border.width: 1
        border.color: Theme.borderWindow
    }

    Timer {
        id: livePollTimer
        objectName: "livePollTimer"
        interval: 1500
        repeat: true
        running: dialog.opened && !AppContext.tesk.adapterDeploying
        onTriggered: AppContext.tesk.rescanAdobeHosts()
    }
    Timer {
        id: autoCloseTimer
        objectName: "autoCloseTimer"
        interval: 950
        onTriggered: dialog.close()
    }
    Connections {
        target: AppContext.tesk
        function onConnectionChanged() {
            if (dialog.opened && AppContext.tesk.connectedToRealHost && !dialog.hasOutdated && !dialog.hasMissing)
                autoCloseTimer.restart();
        }
    }

    contentItem: Item {
        clip: true

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            Rectangle {
                id: headerBar
                objectName: "setupHeader"
                Layout.fillWidth: true
                implicitHeight: headerRow.implicitHeight + 22
                Layout.preferredHeight: implicitHeight
                topLeftRadius: 14
                topRightRadius: 14
                gradient: Gradient {
                    GradientStop {
                        position: 0
                        color: dialog.headerTop[dialog.setupState]
                    }
                    GradientStop {
                        position: 1
                        color: "#FFFFFF"
                    }
                }
                DragHandler {
                    target: null
                    onActiveChanged: {
                        if (active)
                            dialog.startDrag();
                    }
                }
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 1
                    color: Theme.divider
                }
                RowLayout {
                    id: headerRow
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 14
                    anchors.rightMargin: 10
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
                        spacing: 2
                        Text {
                            objectName: "setupTitle"
                            Layout.fillWidth: true
                            text: dialog.titles[dialog.setupState]
                            elide: Text.ElideRight
                            color: Theme.textPrimary
                            font.bold: true
                            font.pixelSize: 13
                            font.family: Theme.fontSans
                        }
                        Text {
                            objectName: "setupSubtitle"
                            Layout.fillWidth: true
                            text: dialog.subtitles[dialog.setupState]
                            elide: Text.ElideRight
                            color: Theme.textSecondary
                            font.pixelSize: 11
                            font.family: Theme.fontSans
                        }
                    }
                    Button {
                        id: closeBtn
                        objectName: "closeBtn"
                        Layout.preferredWidth: 26
                        Layout.preferredHeight: 26
                        hoverEnabled: true
                        padding: 0
                        onClicked: dialog.close()
                        contentItem: Item {
                            UiIcon {
                                anchors.centerIn: parent
                                name: "close"
                                size: 12
                                color: closeBtn.hovered ? Theme.textPrimary : Theme.textMuted
                            }
                        }
                        background: Rectangle {
                            radius: Theme.radiusSmall
                            color: closeBtn.hovered ? Theme.bgHover : "transparent"
                        }
                    }
                }
            }

            Flickable {
                id: body
                objectName: "setupBody"
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: width
                contentHeight: bodyColumn.height + 20
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {
                    policy: body.contentHeight > body.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff
                }

                ColumnLayout {
                    id: bodyColumn
                    x: 14
                    y: 12
                    width: body.width - 28
                    spacing: 10

                    Rectangle {
                        id: banner
                        objectName: "setupBanner"
                        Layout.fillWidth: true
                        Layout.preferredHeight: bannerColumn.implicitHeight + 18
                        radius: Theme.radiusCard
                        border.width: 1
                        color: dialog.bannerKind === "success" ? Theme.successBg : (dialog.bannerKind === "warning" ? Theme.warningBg : Theme.accentSoft)
                        border.color: dialog.bannerKind === "success" ? Theme.successBorder : (dialog.bannerKind === "warning" ? Theme.warningBorder : Theme.accentSoftBorder)

                        ColumnLayout {
                            id: bannerColumn
                            anchors.fill: parent
                            anchors.margins: 10
                            spacing: 5
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 6
                                UiIcon {
                                    name: dialog.bannerKind === "success" ? "check" : "alert"
                                    size: 14
                                    color: dialog.bannerKind === "success" ? Theme.success : (dialog.bannerKind === "warning" ? Theme.warning : Theme.accent)
                                }
                                Text {
                                    objectName: "setupHeadline"
                                    Layout.fillWidth: true
                                    text: dialog.headlines[dialog.setupState]
                                    wrapMode: Text.Wrap
                                    color: dialog.bannerKind === "success" ? Theme.successText : (dialog.bannerKind === "warning" ? Theme.warningText : Theme.accentText)
                                    font.bold: true
                                    font.pixelSize: 12
                                    font.family: Theme.fontSans
                                }
                            }
                            Text {
                                objectName: "setupDetail"
                                Layout.fillWidth: true
                                visible: text.length > 0
                                text: dialog.details[dialog.setupState]
                                wrapMode: Text.Wrap
                                lineHeight: 1.38
                                color: Theme.textSecondary
                                font.pixelSize: 11
                                font.family: Theme.fontSans
                            }
                        }
                    }

                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 6
                        Text {
                            objectName: "setupHostsHeader"
                            Layout.fillWidth: true
                            text: "检测到的 Adobe Illustrator（" + dialog.illustratorHosts.length + "）"
                            elide: Text.ElideRight
                            color: Theme.textMuted
                            font.bold: true
                            font.pixelSize: 11
                            font.family: Theme.fontSans
                        }
                        Button {
                            id: manualBtn
                            objectName: "manualBtn"
                            implicitHeight: 24
                            leftPadding: 7
                            rightPadding: 8
                            topPadding: 0
                            bottomPadding: 0
                            hoverEnabled: true
                            onClicked: AppContext.tesk.installAdapterToManualDir()
                            contentItem: RowLayout {
                                spacing: 4
                                UiIcon {
                                    name: "folder"
                                    size: 11
                                    color: Theme.textSecondary
                                }
                                Text {
                                    text: "手动目录"
                                    color: Theme.textSecondary
                                    font.pixelSize: 10
                                    font.family: Theme.fontSans
                                }
                            }
                            background: Rectangle {
                                radius: Theme.radiusSmall
                                color: manualBtn.hovered ? Theme.bgHover : Theme.bgSubtle
                            }
                        }
                    }

                    Repeater {
                        model: dialog.illustratorHosts
                        delegate: Rectangle {
                            id: hostCard
                            objectName: "setupHostCard"
                            required property var modelData
                            readonly property bool isInst: !!hostCard.modelData.adapterInstalled
                            readonly property bool hasUpd: !!hostCard.modelData.updateAvailable
                            readonly property string instVer: hostCard.modelData.installedVersion ? String(hostCard.modelData.installedVersion) : ""
                            readonly property string pkgVer: hostCard.modelData.packageVersion ? String(hostCard.modelData.packageVersion) : ""
                            readonly property string badgeKind: !hostCard.isInst ? "missing" : (hostCard.hasUpd ? "update" : "ready")

                            Layout.fillWidth: true
                            Layout.preferredHeight: cardColumn.implicitHeight + 14
                            radius: Theme.radiusControl
                            color: Theme.bgCanvas
                            border.width: 1
                            border.color: !hostCard.isInst || hostCard.hasUpd ? Theme.warningBorder : Theme.divider

                            ColumnLayout {
                                id: cardColumn
                                anchors.fill: parent
                                anchors.margins: 8
                                spacing: 3
                                RowLayout {
                                    Layout.fillWidth: true
                                    spacing: 6
                                    Text {
                                        Layout.fillWidth: true
                                        textFormat: Text.PlainText
                                        text: hostCard.modelData.name ? String(hostCard.modelData.name) : "Adobe Illustrator"
                                        elide: Text.ElideRight
                                        color: Theme.textPrimary
                                        font.bold: true
                                        font.pixelSize: 12
                                        font.family: Theme.fontSans
                                    }
                                    Rectangle {
                                        Layout.preferredHeight: 19
                                        Layout.preferredWidth: badgeLabel.implicitWidth + 10
                                        radius: Theme.radiusPill
                                        border.width: 1
                                        color: hostCard.badgeKind === "missing" ? Theme.warningBg : (hostCard.badgeKind === "update" ? "#FEF3C7" : Theme.successBg)
                                        border.color: hostCard.badgeKind === "missing" ? Theme.warningBorder : (hostCard.badgeKind === "update" ? "#F59E0B" : Theme.successBorder)
                                        Text {
                                            id: badgeLabel
                                            objectName: "setupHostBadge"
                                            anchors.centerIn: parent
                                            text: hostCard.badgeKind === "missing" ? "未安装底座" : (hostCard.badgeKind === "update" ? (hostCard.pkgVer.length > 0 ? "待更新 v" + hostCard.pkgVer : "待更新") : (hostCard.instVer.length > 0 ? "已就绪 v" + hostCard.instVer : "已就绪"))
                                            color: hostCard.badgeKind === "missing" ? Theme.warningText : (hostCard.badgeKind === "update" ? "#B45309" : Theme.successText)
                                            font.bold: true
                                            font.pixelSize: 10
                                            font.family: Theme.fontSans
                                        }
                                    }
                                }
                                Text {
                                    Layout.fillWidth: true
                                    textFormat: Text.PlainText
                                    text: (hostCard.modelData.sdkLabel ? String(hostCard.modelData.sdkLabel) : "") + (hostCard.modelData.packageFile ? " · " + String(hostCard.modelData.packageFile) : "")
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: Theme.textSecondary
                                    font.pixelSize: 10
                                    font.family: Theme.fontSans
                                }
                                Text {
                                    Layout.fillWidth: true
                                    textFormat: Text.PlainText
                                    text: hostCard.modelData.pluginsPath ? String(hostCard.modelData.pluginsPath) : ""
                                    elide: Text.ElideMiddle
                                    maximumLineCount: 1
                                    color: Theme.textMuted
                                    font.pixelSize: 10
                                    font.family: Theme.fontMono
                                }
                            }
                        }
                    }

                    Text {
                        objectName: "setupDeployStatus"
                        Layout.fillWidth: true
                        visible: AppContext.tesk.adapterDeployStatus.length > 0
                        textFormat: Text.PlainText
                        text: AppContext.tesk.adapterDeployStatus
                        wrapMode: Text.Wrap
                        color: AppContext.tesk.adapterDeployIsError ? Theme.dangerText : Theme.successText
                        font.pixelSize: 11
                        font.family: Theme.fontSans
                    }
                }
            }

            Rectangle {
                id: footerBar
                Layout.fillWidth: true
                Layout.preferredHeight: 54
                implicitHeight: 54
                color: Theme.bgSubtle
                bottomLeftRadius: 14
                bottomRightRadius: 14
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.top: parent.top
                    height: 1
                    color: Theme.divider
                }
                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    spacing: 8

                    Button {
                        id: laterBtn
                        objectName: "laterBtn"
                        implicitHeight: 32
                        leftPadding: 12
                        rightPadding: 12
                        hoverEnabled: true
                        onClicked: dialog.close()
                        contentItem: Text {
                            text: dialog.allReadyIdle || dialog.connectedReal ? "关闭" : "稍后再说"
                            verticalAlignment: Text.AlignVCenter
                            color: Theme.textSecondary
                            font.pixelSize: 12
                            font.family: Theme.fontSans
                        }
                        background: Rectangle {
                            radius: Theme.radiusControl
                            color: laterBtn.hovered ? Theme.bgHover : Theme.bgSurface
                            border.width: 1
                            border.color: Theme.borderDefault
                        }
                    }
                    Item {
                        Layout.fillWidth: true
                    }
                    Button {
                        id: primaryBtn
                        objectName: "primaryBtn"
                        implicitHeight: 32
                        leftPadding: 16
                        rightPadding: 16
                        hoverEnabled: true
                        enabled: !AppContext.tesk.adapterDeploying && !dialog.blockedByRunningAi
                        onClicked: dialog.primaryAction()
                        contentItem: Text {
                            text: AppContext.tesk.adapterDeploying ? "正在安装底座..." : (dialog.blockedByRunningAi ? "等待关闭 Illustrator..." : (dialog.illustratorHosts.length === 0 ? "手动选择目录" : (dialog.hasOutdated && !dialog.hasMissing ? "一键更新底座" : (dialog.hasMissing ? "一键安装底座" : "立即检测连接"))))
                            verticalAlignment: Text.AlignVCenter
                            color: primaryBtn.enabled ? Theme.textOnAccent : Theme.textDisabled
                            font.bold: true
                            font.pixelSize: 12
                            font.family: Theme.fontSans
                        }
                        background: Rectangle {
                            radius: Theme.radiusControl
                            color: !primaryBtn.enabled ? Theme.bgDisabled : (primaryBtn.hovered ? Theme.accentHover : Theme.accent)
                        }
                    }
                }
            }
        }
    }
}

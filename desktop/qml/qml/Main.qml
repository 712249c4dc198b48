// The main window: a narrow frameless panel above other windows, beside Illustrator. Closing it
// hides it to the tray unless start-up allowed quitting (no tray, or "退出" chosen).
pragma ComponentBehavior: Bound
import QtQuick

// A plain window, not an application window: this file then imports no templates, which a
// fresh engine resolves on its type loader's thread while the window waits. The window uses
// nothing an application window adds (no header, footer, font or palette of its own), and a
// popup opened in a plain window gets the window's overlay all the same. Every control of the
// first frame has its own look: the style's files are loaded only with the first dialog, tab
// or tooltip that needs them.
Window {
    id: win
    objectName: "win"

    // Start-up's contract: it sets allowQuit before quitting and clears hiddenToTray whenever
    // it shows the window again (tray icon, tray menu, a second start).
    property bool allowQuit: false
    property bool hiddenToTray: false

    property int currentTab: 2
    property int homeUsageDays: 7
    property bool recordingSpotlightShortcut: false

    width: 404
    height: 740
    minimumWidth: 350
    minimumHeight: 540
    visible: true
    title: "岚舟胶囊"
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "transparent"

    // The window declares only what start-up, the tests and the views must reach on it: its
    // type's meta object, whose size follows the members it declares, is built at every start.
    // The recharge level's colours are the theme's, the feed's message rules the feed model's,
    // and the update dialog and the spotlight bar are opened through dialogOf().

    function hideToTray() {
        AppContext.tesk.clearCanvasPreview();
        win.hiddenToTray = true;
        if (win.dialogs["spotlight"]?.visible === true)
            win.dialogs["spotlight"].hide();
        win.hide();
    }

    // Every tab but the shelf, every dialog and the spotlight bar is made the first time it is
    // needed and kept from then on, so the window's first frame pays only for what it shows
    // and each of them keeps its state (typed text, scroll position, open form) once made. They
    // are named by file, not by type, so that loading the window does not load their code.
    // The dialogs and the bar are kept by objectName in one map, so that the window declares no
    // property and no function of its own for each.
    property var dialogs: ({})

    // The dialog of that objectName, made the first time it is asked for from its file with
    // what it needs of the window (as `window` or `hostWindow`) and of the chat tab, and kept.
    // The views open it themselves (`window.dialogOf("wechatLoginPopup").open()`): a function
    // of the window for each dialog cost the window's type a member each at every start. The
    // spotlight bar is made here too, as a top-level window of its own kept by the window, its
    // prompt sent to the controller.
    function dialogOf(name: string): var {
        const kept = win.dialogs[name];
        if (kept !== undefined)
            return kept;
        const spec = ({
                "clearChatConfirmPopup": ["ClearChatConfirmPopup.qml", "chatTab"],
                "threadSwitcherPopup": ["ThreadSwitcherPopup.qml", "window", "chatTab"],
                "revisionsPopup": ["RevisionsPopup.qml", "window", "chatTab"],
                "wechatLoginPopup": ["WechatLoginPopup.qml"],
                "execLogPopup": ["ExecLogPopup.qml", "chatTab"],
                "quickChipsSettingsPopup": ["QuickChipsSettingsPopup.qml", "window"],
                "usageStatsPopup": ["UsageStatsPopup.qml"],
                "onboardingDialog": ["OnboardingDialog.qml", "hostWindow"],
                "adapterSetupDialog": ["AdapterSetupDialog.qml", "hostWindow"],
                "appUpdatePopup": ["AppUpdatePopup.qml"],
                "spotlight": ["SpotlightOverlay.qml"]
            })[name];
        const properties = {
            "objectName": name
        };
        for (let i = 1; i < spec.length; ++i)
            properties[spec[i]] = spec[i] === "chatTab" ? win.tab(0) : win;
        const component = Qt.createComponent(spec[0]);
        const obj = component.status === Component.Ready ? component.createObject(name === "spotlight" ? win : win.contentItem, properties) : null;
        if (obj === null) {
            console.warn("TESK view", spec[0], "could not be made:", component.errorString());
            return null;
        }
        win.dialogs[name] = obj;
        // The bar is used over Illustrator: the window stays on its tab, and comes forward on the
        // chat only when the controller asks for it (an ask card, a question that needs an answer).
        if (name === "spotlight")
            win.dialogs[name].submitted.connect(text => AppContext.tesk.sendPrompt(text));
        return obj;
    }
    // The tab at `index` in the stack, made the first time it is asked for from its file with
    // what it needs of the window.
    function tab(index: int): var {
        if (index === 2)
            return offlineShelfView;
        const loader = [chatTabLoader, imageTabLoader, null, homeTabLoader][index] as Loader;
        if (loader !== null && loader.item === null && loader.source.toString().length === 0) {
            if (index === 0)
                loader.setSource("ChatTab.qml", {
                    "objectName": "chatTabRoot",
                    "window": win
                });
            else if (index === 1)
                loader.setSource("ImageGenTab.qml", {
                    "objectName": "imageGenTab"
                });
            else
                loader.setSource("HomePage.qml", {
                    "objectName": "homePage",
                    "window": win
                });
        }
        return loader !== null ? loader.item : null;
    }

    onClosing: function (close) {
        if (!win.allowQuit) {
            close.accepted = false;
            win.hideToTray();
        }
    }

    onCurrentTabChanged: {
        win.tab(win.currentTab);
        if (win.currentTab !== 0)
            AppContext.tesk.clearCanvasPreview();
        if (win.currentTab === 1)
            AppContext.imageGen.refreshCanvasContext();
    }

    // The capsules bound to these run from the window; off while the home page records a new
    // spotlight shortcut, so the keys being recorded run nothing. No key reaches the window
    // before it shows, so they are made right after its first frame.
    Loader {
        id: shelfShortcuts
        active: false

        sourceComponent: Item {
            Shortcut {
                sequence: "Ctrl+Shift+1"
                enabled: !win.recordingSpotlightShortcut
                onActivated: AppContext.tesk.triggerShelfShortcut("Ctrl+Shift+1")
            }
            Shortcut {
                sequence: "Ctrl+Shift+2"
                enabled: !win.recordingSpotlightShortcut
                onActivated: AppContext.tesk.triggerShelfShortcut("Ctrl+Shift+2")
            }
            Shortcut {
                sequence: "Ctrl+Shift+3"
                enabled: !win.recordingSpotlightShortcut
                onActivated: AppContext.tesk.triggerShelfShortcut("Ctrl+Shift+3")
            }
            Shortcut {
                sequence: "Ctrl+Shift+4"
                enabled: !win.recordingSpotlightShortcut
                onActivated: AppContext.tesk.triggerShelfShortcut("Ctrl+Shift+4")
            }
            Shortcut {
                sequence: "Ctrl+Shift+5"
                enabled: !win.recordingSpotlightShortcut
                onActivated: AppContext.tesk.triggerShelfShortcut("Ctrl+Shift+5")
            }
            Shortcut {
                sequence: "Ctrl+Shift+6"
                enabled: !win.recordingSpotlightShortcut
                onActivated: AppContext.tesk.triggerShelfShortcut("Ctrl+Shift+6")
            }
        }
    }

    Rectangle {
        id: shell
        objectName: "shell"
        anchors.fill: parent
        radius: Theme.radiusWindow
        color: Theme.bgCanvas
        border.width: 1
        border.color: Theme.borderWindow
        clip: true

        // A column, not a column layout, and the tabs' stack a plain item: the layouts' module
        // is then not imported at the window's start, which a fresh engine pays for on its
        // type loader's thread while the window waits. A hidden banner takes no place, as in
        // the layout.
        Column {
            id: shellColumn
            anchors.fill: parent
            // Inside the border, so the rounded outline stays visible over the content.
            anchors.margins: 1
            spacing: 0

            // The header, the tab bar and the disconnected banner are plain items of the window, not
            // types of their own: a fresh engine reads each file of the first frame and resolves its
            // imports again on its type loader's thread while the window waits, and builds the meta
            // object of each type that declares a member.

            // The window's title bar: drags the frameless window, shows the host link, opens the
            // spotlight bar, minimises and sends the window to the tray.
            Rectangle {
                id: windowHeader
                width: shellColumn.width
                height: 44

                // The window has no system frame: dragging the header moves it.
                DragHandler {
                    target: null
                    onActiveChanged: if (active)
                        win.startSystemMove()
                }

                color: Theme.bgSurface
                // The shell clips to its rectangle, not to its rounded outline: the header rounds its
                // own top corners inside the shell's 1 px border, or the window would show square
                // corners.
                topLeftRadius: Theme.radiusWindow - 1
                topRightRadius: Theme.radiusWindow - 1

                // The header's parts are placed by hand, vertically centred on whole pixels: the icon,
                // the name and the pill from 14 px in, the buttons up to 10 px before the right edge, 8
                // px apart. A layout and its attached objects cost more than the rest of the header.

                // The program icon and its name, one painted face. The icon is a 48 px copy drawn at 24
                // (twice the size, for sharp screens), kept as its decoded pixels: decoding a PNG at
                // every start cost more than the rest of the header to make.
                PictureFace {
                    id: appName
                    objectName: "appIcon"
                    x: 14
                    y: Math.round((windowHeader.height - appName.height) / 2)
                    source: ":/assets/tesk_icon_48.argb32"
                    pictureSide: 48
                    iconSize: 24
                    spacing: 8
                    alignLeft: true
                    text: "岚舟胶囊"
                    textColor: Theme.textPrimary
                    bold: true
                    pixelSize: 13
                    fontFamily: Theme.fontSans
                }

                // The host link at a glance: a click reconnects when nothing is connected (and opens
                // the plug-in setup when that fails), else opens the home page.
                StatusPill {
                    id: statusPill
                    objectName: "statusPill"
                    x: appName.x + appName.width + 8
                    y: Math.round((windowHeader.height - statusPill.height) / 2)
                    linked: AppContext.tesk.connected
                    text: statusPill.linked ? (AppContext.windowTracker.hostActive ? AppContext.windowTracker.activeHostName : AppContext.tesk.hostLabel) : "未连接"
                    toolTipDelay: 400
                    toolTip: statusPill.linked ? "前往首页查看账号与软件设置" : "点击重新连接设计软件"
                    onClicked: {
                        if (statusPill.linked) {
                            win.currentTab = 3;
                        } else if (!AppContext.tesk.requestUserConnect()) {
                            win.dialogOf("adapterSetupDialog").openWithReason("user_connect");
                        }
                    }
                }

                HeaderButton {
                    id: cmdBtn
                    objectName: "cmdBtn"
                    x: minBtn.x - 8 - cmdBtn.width
                    y: Math.round((windowHeader.height - cmdBtn.height) / 2)
                    iconName: "command"
                    text: "指令"
                    toolTipDelay: 350
                    toolTip: AppContext.tesk.spotlightShortcut.length > 0 ? "快捷指令 (" + AppContext.tesk.spotlightShortcut + ")" : "快捷指令（未设置快捷键）"
                    onClicked: win.dialogOf("spotlight").openBar()
                }

                HeaderButton {
                    id: minBtn
                    objectName: "minBtn"
                    x: closeBtn.x - 8 - minBtn.width
                    y: Math.round((windowHeader.height - minBtn.height) / 2)
                    iconName: "minimize"
                    square: true
                    toolTipDelay: 400
                    toolTip: "最小化"
                    onClicked: win.showMinimized()
                }

                HeaderButton {
                    id: closeBtn
                    objectName: "closeBtn"
                    x: windowHeader.width - 10 - closeBtn.width
                    y: Math.round((windowHeader.height - closeBtn.height) / 2)
                    iconName: "close"
                    square: true
                    danger: true
                    toolTipDelay: 400
                    toolTip: "隐藏到系统托盘"
                    onClicked: win.hideToTray()
                }
            }

            // The four tabs under the header, with their badges: running image jobs, the shelf's size,
            // and updates of the program or of the plug-in.
            Rectangle {
                id: topNavBar
                objectName: "topNavBar"
                width: shellColumn.width
                height: 38

                // The four entries of the bar, one button each: icon, label and badge. The badges
                // follow their sources; the rest never changes, so it is written once rather than
                // rebuilt as a list (which would remake every button whenever one badge changed). The
                // four tabs share the bar's width less 10 px at each end and 2 between them; each is
                // placed by hand, which costs far less than a layout and its attached objects.

                color: Theme.bgSurface

                Rectangle {
                    y: topNavBar.height - 1
                    width: topNavBar.width
                    height: 1
                    color: Theme.divider
                }

                NavTab {
                    id: tab0
                    objectName: "tabBtn0"
                    x: 10
                    width: (topNavBar.width - 26) / 4
                    height: topNavBar.height
                    iconName: "chat"
                    label: "对话"
                    isActive: win.currentTab === 0
                    onClicked: win.currentTab = 0
                }
                NavTab {
                    id: tab1
                    objectName: "tabBtn1"
                    x: 12 + (topNavBar.width - 26) / 4
                    width: (topNavBar.width - 26) / 4
                    height: topNavBar.height
                    iconName: "image"
                    label: "生图"
                    badge: AppContext.imageGen.hasActiveJobs ? "…" : ""
                    isActive: win.currentTab === 1
                    onClicked: win.currentTab = 1
                }
                NavTab {
                    id: tab2
                    objectName: "tabBtn2"
                    x: 14 + (topNavBar.width - 26) / 2
                    width: (topNavBar.width - 26) / 4
                    height: topNavBar.height
                    iconName: "capsule"
                    label: "胶囊"
                    badge: AppContext.tesk.shelfTotalCount.toString()
                    isActive: win.currentTab === 2
                    onClicked: win.currentTab = 2
                }
                NavTab {
                    id: tab3
                    objectName: "tabBtn3"
                    x: 16 + 3 * (topNavBar.width - 26) / 4
                    width: (topNavBar.width - 26) / 4
                    height: topNavBar.height
                    iconName: "home"
                    label: "首页"
                    badge: AppContext.appUpdater.updateAvailable || AppContext.tesk.adapterUpdateCount > 0 ? "更新" : ""
                    isWarnBadge: AppContext.appUpdater.updateAvailable || AppContext.tesk.adapterUpdateCount > 0
                    isActive: win.currentTab === 3
                    onClicked: win.currentTab = 3
                }

                // The active tab's underline: one line that moves to the tab shown.
                Rectangle {
                    objectName: "tabUnderline"
                    parent: [tab0, tab1, tab2, tab3][win.currentTab] ?? topNavBar
                    visible: parent !== topNavBar
                    // Centred on whole pixels, 2 px above the tab's bottom.
                    x: Math.round((parent.width - width) / 2)
                    y: parent.height - 4
                    height: 2
                    radius: 1
                    width: Math.min(44, parent.width - 18)
                    color: Theme.accent
                }
            }

            // Under the tab bar while no design program is connected: one click tries to connect, and
            // opens the plug-in setup when that fails (the controller's toast says why).
            Rectangle {
                id: disconnectedBanner
                objectName: "disconnectedBanner"
                width: shellColumn.width
                visible: win.currentTab !== 3 && !AppContext.tesk.connected

                implicitHeight: 38
                clip: true
                color: Theme.warningBg

                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 1
                    color: Theme.warningBorder
                }

                // The icon and the message, cut short before the button.
                ControlFace {
                    objectName: "disconnectedMessage"
                    anchors.fill: parent
                    pointing: false
                    // Painted, so it says what it shows itself, as a Text would.
                    Accessible.role: Accessible.StaticText
                    Accessible.name: text
                    alignLeft: true
                    leftPadding: 14
                    iconName: "alert"
                    iconSize: 14
                    iconColor: Theme.warning
                    spacing: 8
                    text: "未连接设计软件"
                    textColor: Theme.warningText
                    fontFamily: Theme.fontSans
                    pixelSize: 12
                    maxTextWidth: Math.max(0, disconnectedBanner.width - 56 - quickConnectBtn.width)
                }

                // A painted button (FaceButton): its box and words are its own face.
                FaceButton {
                    id: quickConnectBtn
                    objectName: "quickConnectBtn"
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    // Its size set, not its implicit size: the face gives itself the text's size.
                    width: quickConnectBtn.contentWidth + 20
                    height: 24
                    radius: Theme.radiusSmall
                    restFill: Theme.accent
                    hoverFill: Theme.accentHover
                    text: "立即连接"
                    textColor: Theme.textOnAccent
                    fontFamily: Theme.fontSans
                    pixelSize: 11
                    bold: true
                    onClicked: {
                        if (!AppContext.tesk.requestUserConnect())
                            win.dialogOf("adapterSetupDialog").openWithReason("user_connect");
                    }
                }
            }

            // Under the disconnected banner while a newer program version exists. Its row is
            // made when it first shows (the start included) and kept (most starts find no
            // update), from a file named only then, so that the start loads none of its types.
            Loader {
                id: updateBanner
                objectName: "updateBanner"
                width: shellColumn.width
                height: 36
                visible: AppContext.appUpdater.bannerShown
                source: updateBanner.visible || updateBanner.item !== null ? "UpdateBannerRow.qml" : ""
            }

            // Only the shown tab is made at start; each other is made when first shown (or
            // first needed by a dialog) and kept: tab() names their files. A tab that is not
            // shown is hidden, as a stack layout hides it.
            Item {
                id: tabStack
                objectName: "tabStack"
                width: shellColumn.width
                height: shellColumn.height - tabStack.y

                Loader {
                    id: chatTabLoader
                    anchors.fill: parent
                    visible: win.currentTab === 0
                }
                Loader {
                    id: imageTabLoader
                    anchors.fill: parent
                    visible: win.currentTab === 1
                }
                // The window opens on the shelf, so it is part of the first frame.
                OfflineShelfView {
                    id: offlineShelfView
                    objectName: "offlineShelfView"
                    anchors.fill: parent
                    visible: win.currentTab === 2
                }
                Loader {
                    id: homeTabLoader
                    anchors.fill: parent
                    visible: win.currentTab === 3
                }
            }
        }
    }

    // The controller's current message, floating above every tab and dialog. The card is made
    // with the first toast and kept (most starts show none), from a file named only then; the
    // card moves this holder into the window's overlay, above the dialogs.
    Loader {
        id: globalToastBar
        objectName: "globalToastBar"
        visible: AppContext.tesk.lastToast.length > 0
        source: globalToastBar.visible || globalToastBar.item !== null ? "GlobalToastCard.qml" : ""
        z: 999999
        x: 12
        width: parent ? parent.width - 24 : 0
        // 6 px under the tab bar's bottom edge in the window (the column sits inside the
        // shell's border), or under the disconnected banner while that is shown.
        y: Math.round(shellColumn.y + topNavBar.y + topNavBar.height + (disconnectedBanner.visible ? disconnectedBanner.height : 0)) + 6
    }

    // A toast shows for 4 s; a new one (the same text included) starts the 4 s again.
    Timer {
        id: globalToastTimer
        objectName: "globalToastTimer"
        interval: 4000
        repeat: false
        onTriggered: AppContext.tesk.clearToast()
    }

    // What the program asks of the window, relayed by an object of the window: connected in C++
    // with that object as their receiver, the connections end with the window and cost its start
    // far less than connecting each in script did.
    WindowRequests {
        onSpotlightHotkeyPressed: {
            const bar = win.dialogOf("spotlight");
            if (bar.visible)
                bar.hide();
            else
                bar.openBar();
        }
        onHostStateChanged: {
            const tracker = AppContext.windowTracker;
            if (win.hiddenToTray || !tracker.autoHideEnabled || !tracker.hostDetected)
                return;
            win.visible = tracker.hostActive;
        }
        onToastChanged: {
            if (AppContext.tesk.lastToast.length > 0)
                globalToastTimer.restart();
        }
        onRequestSwitchToChatTab: win.currentTab = 0
        onRequestFocusChatWindow: {
            win.hiddenToTray = false;
            win.currentTab = 0;
            win.show();
            win.raise();
            win.requestActivate();
        }
        onRequestOpenLoginModal: {
            // The login is asked for by what the designer just did, also from the spotlight bar
            // over Illustrator: its code must be in sight, not in a window behind or in the tray.
            win.hiddenToTray = false;
            win.show();
            win.raise();
            win.requestActivate();
            win.dialogOf("wechatLoginPopup").open();
            AppContext.tesk.startWechatLogin();
        }
        onAccountChanged: {
            if (AppContext.tesk.loggedIn && win.dialogs["wechatLoginPopup"]?.opened === true)
                win.dialogs["wechatLoginPopup"].close();
        }
        onRequestOpenOnboarding: {
            if (win.dialogs["adapterSetupDialog"]?.opened === true)
                win.dialogs["adapterSetupDialog"].close();
            win.dialogOf("onboardingDialog").openGuide();
        }
        onRequestOpenAdapterSetupDialog: reason => {
            if (win.dialogs["onboardingDialog"]?.opened === true || win.dialogs["appUpdatePopup"]?.opened === true)
                return;
            win.dialogOf("adapterSetupDialog").openWithReason(reason);
        }
        onRequestPrefillChatPrompt: promptText => {
            win.currentTab = 0;
            win.tab(0).prefillPrompt(promptText);
        }
        onUpdateFound: (latestVersion, mandatory) => {
            if (mandatory)
                win.dialogOf("appUpdatePopup").open();
        }
    }

    Component.onCompleted: {
        win.tab(win.currentTab);
        // The shelf's shortcuts are made right after the first frame.
        const makeShortcuts = () => {
            win.frameSwapped.disconnect(makeShortcuts);
            // A window closed before then has no shortcuts to make: its ids read null.
            Qt.callLater(() => {
                if (shelfShortcuts !== null)
                    shelfShortcuts.active = true;
            });
        };
        win.frameSwapped.connect(makeShortcuts);
    }
}

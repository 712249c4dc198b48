// The main window: a narrow frameless panel above other windows, beside Illustrator. Closing it
// hides it to the tray unless start-up allowed quitting (no tray, or "退出" chosen).
pragma ComponentBehavior: Bound
import QtQuick
// The window and every control of its first frame are the style-free templates with their own
// look: the style's files are loaded only with the first dialog, tab or tooltip that needs them.
import QtQuick.Templates as T
import QtQuick.Layouts

T.ApplicationWindow {
    id: win
    objectName: "win"

    // Start-up's contract: it sets allowQuit before quitting and clears hiddenToTray whenever
    // it shows the window again (tray icon, tray menu, a second start).
    property bool allowQuit: false
    property bool hiddenToTray: false

    property int currentTab: 2
    property bool showDiagnostics: false
    property int homeUsageDays: 7
    property bool appUpdateBannerDismissed: false
    property bool recordingSpotlightShortcut: false

    width: 404
    height: 740
    minimumWidth: 350
    minimumHeight: 540
    visible: true
    title: "岚舟胶囊"
    flags: Qt.Window | Qt.FramelessWindowHint | Qt.WindowStaysOnTopHint
    color: "transparent"

    // Whether a message belongs to the execution records rather than to the feed, and a meta
    // line without its technical fragments: both are the feed model's rules, answered here for
    // the views that ask the window.
    function isExecutionRecord(msg) {
        return AppContext.tesk.feedModel.isExecutionRecord(msg ?? {});
    }
    function cleanMetaText(rawMeta) {
        return AppContext.tesk.feedModel.cleanMetaText(String(rawMeta ?? ""));
    }

    function hideToTray() {
        AppContext.tesk.clearCanvasPreview();
        win.hiddenToTray = true;
        if (win.spotlight !== null && win.spotlight.visible)
            win.spotlight.hide();
        win.hide();
    }

    function rechargeLevelIndex(lvl) {
        if (lvl >= 6)
            return 6;
        return [1, 2, 3, 4, 5].indexOf(lvl) >= 0 ? lvl : 0;
    }
    function rechargeLevelBg(lvl) {
        return ["#F1F5F9", "#E0F2FE", "#D1FAE5", "#FEF3C7", "#EDE9FE", "#FEE2E2", "#18181B"][rechargeLevelIndex(lvl)];
    }
    function rechargeLevelBorder(lvl) {
        return ["#CBD5E1", "#7DD3FC", "#6EE7B7", "#FCD34D", "#C4B5FD", "#FCA5A5", "#F59E0B"][rechargeLevelIndex(lvl)];
    }
    function rechargeLevelText(lvl) {
        return ["#64748B", "#0369A1", "#047857", "#B45309", "#6D28D9", "#B91C1C", "#FBBF24"][rechargeLevelIndex(lvl)];
    }
    function rechargeLevelBar(lvl) {
        return ["#94A3B8", "#0284C7", "#059669", "#D97706", "#7C3AED", "#DC2626", "#F59E0B"][rechargeLevelIndex(lvl)];
    }

    // Every tab but the shelf, every dialog and the spotlight bar is made the first time it is
    // needed and kept from then on, so the window's first frame pays only for what it shows
    // and each of them keeps its state (typed text, scroll position, open form) once made. They
    // are named by file, not by type, so that loading the window does not load their code.
    property var clearChatConfirmPopup: null
    property var threadSwitcherPopup: null
    property var revisionsPopup: null
    property var wechatLoginPopup: null
    property var execLogPopup: null
    property var quickChipsSettingsPopup: null
    property var usageStatsPopup: null
    property var onboardingDialog: null
    property var adapterSetupDialog: null
    property var appUpdatePopup: null
    property var spotlight: null

    // The object of the module's file `file`, made once with `properties` and kept.
    function made(file: string, properties: var, parentObject: QtObject): QtObject {
        const component = Qt.createComponent(file);
        const obj = component.status === Component.Ready ? component.createObject(parentObject, properties) : null;
        if (obj === null)
            console.warn("TESK view", file, "could not be made:", component.errorString());
        return obj;
    }
    function dialog(file: string, properties: var): QtObject {
        return win.made(file, properties, win.contentItem);
    }
    // The tab at `index` in the stack, made the first time it is asked for.
    function tab(index: int): QtObject {
        if (index === 2)
            return offlineShelfView;
        const loader = [chatTabLoader, imageTabLoader, null, homeTabLoader][index] as TabLoader;
        if (loader !== null && loader.item === null && loader.source.toString().length === 0)
            loader.setSource(loader.file, loader.properties);
        return loader !== null ? loader.item : null;
    }
    function chatTab(): var {
        return win.tab(0);
    }
    function clearChatConfirm(): var {
        if (win.clearChatConfirmPopup === null)
            win.clearChatConfirmPopup = win.dialog("ClearChatConfirmPopup.qml", {
                "objectName": "clearChatConfirmPopup",
                "chatTab": win.chatTab()
            });
        return win.clearChatConfirmPopup;
    }
    function threadSwitcher(): var {
        if (win.threadSwitcherPopup === null)
            win.threadSwitcherPopup = win.dialog("ThreadSwitcherPopup.qml", {
                "objectName": "threadSwitcherPopup",
                "window": win,
                "chatTab": win.chatTab()
            });
        return win.threadSwitcherPopup;
    }
    function revisions(): var {
        if (win.revisionsPopup === null)
            win.revisionsPopup = win.dialog("RevisionsPopup.qml", {
                "objectName": "revisionsPopup",
                "window": win,
                "chatTab": win.chatTab()
            });
        return win.revisionsPopup;
    }
    function wechatLogin(): var {
        if (win.wechatLoginPopup === null)
            win.wechatLoginPopup = win.dialog("WechatLoginPopup.qml", {
                "objectName": "wechatLoginPopup"
            });
        return win.wechatLoginPopup;
    }
    function execLog(): var {
        if (win.execLogPopup === null)
            win.execLogPopup = win.dialog("ExecLogPopup.qml", {
                "objectName": "execLogPopup",
                "chatTab": win.chatTab()
            });
        return win.execLogPopup;
    }
    function quickChipsSettings(): var {
        if (win.quickChipsSettingsPopup === null)
            win.quickChipsSettingsPopup = win.dialog("QuickChipsSettingsPopup.qml", {
                "objectName": "quickChipsSettingsPopup",
                "window": win
            });
        return win.quickChipsSettingsPopup;
    }
    function usageStats(): var {
        if (win.usageStatsPopup === null)
            win.usageStatsPopup = win.dialog("UsageStatsPopup.qml", {
                "objectName": "usageStatsPopup"
            });
        return win.usageStatsPopup;
    }
    function onboarding(): var {
        if (win.onboardingDialog === null)
            win.onboardingDialog = win.dialog("OnboardingDialog.qml", {
                "objectName": "onboardingDialog",
                "hostWindow": win
            });
        return win.onboardingDialog;
    }
    function adapterSetup(): var {
        if (win.adapterSetupDialog === null)
            win.adapterSetupDialog = win.dialog("AdapterSetupDialog.qml", {
                "objectName": "adapterSetupDialog",
                "hostWindow": win
            });
        return win.adapterSetupDialog;
    }
    function appUpdate(): var {
        if (win.appUpdatePopup === null)
            win.appUpdatePopup = win.dialog("AppUpdatePopup.qml", {
                "objectName": "appUpdatePopup",
                "window": win
            });
        return win.appUpdatePopup;
    }
    // A top-level window of its own, made on the first hotkey press or command button click.
    function spotlightBar(): var {
        if (win.spotlight === null) {
            win.spotlight = win.made("SpotlightOverlay.qml", {
                "objectName": "spotlight"
            }, win);
            if (win.spotlight !== null)
                win.spotlight.submitted.connect(text => AppContext.tesk.sendPrompt(text));
        }
        return win.spotlight;
    }
    // Whether a dialog exists and is open; one never made is closed.
    function isOpen(popup: var): bool {
        return popup !== null && popup.opened === true;
    }

    // The views in other files open the dialogs and the spotlight bar through these.
    function openSpotlightBar() {
        win.spotlightBar().openBar();
    }
    function openAdapterSetup(reason) {
        win.adapterSetup().openWithReason(reason);
    }
    function openAppUpdate() {
        win.appUpdate().open();
    }
    function openLogin() {
        win.wechatLogin().open();
    }
    function openClearChatConfirm() {
        win.clearChatConfirm().open();
    }
    function openThreadSwitcher() {
        win.threadSwitcher().open();
    }
    function openExecLog() {
        win.execLog().open();
    }
    function openRevisions() {
        win.revisions().open();
    }
    function openQuickChipsSettings() {
        win.quickChipsSettings().openWithCurrent();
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
    Connections {
        target: win
        enabled: !shelfShortcuts.active

        function onFrameSwapped() {
            Qt.callLater(() => {
                shelfShortcuts.active = true;
            });
        }
    }

    Connections {
        target: AppContext.windowTracker

        function onSpotlightHotkeyPressed() {
            if (win.spotlight !== null && win.spotlight.visible)
                win.spotlight.hide();
            else
                win.spotlightBar().openBar();
        }
        function onHostStateChanged() {
            if (win.hiddenToTray || !AppContext.windowTracker.autoHideEnabled || !AppContext.windowTracker.hostDetected)
                return;
            win.visible = AppContext.windowTracker.hostActive;
        }
    }

    Connections {
        target: AppContext.tesk

        function onActionExecuted() {
            AppContext.windowTracker.returnFocusToHost();
        }
        function onRequestSwitchToChatTab() {
            win.currentTab = 0;
        }
        function onRequestFocusChatWindow() {
            win.hiddenToTray = false;
            win.currentTab = 0;
            win.show();
            win.raise();
            win.requestActivate();
        }
        function onRequestOpenLoginModal() {
            win.wechatLogin().open();
            AppContext.tesk.startWechatLogin();
        }
        function onAccountChanged() {
            if (AppContext.tesk.loggedIn && win.isOpen(win.wechatLoginPopup))
                win.wechatLoginPopup.close();
        }
        function onRequestOpenOnboarding() {
            if (win.isOpen(win.adapterSetupDialog))
                win.adapterSetupDialog.close();
            win.onboarding().openGuide();
        }
        function onRequestOpenAdapterSetupDialog(reason) {
            if (win.isOpen(win.onboardingDialog) || win.isOpen(win.appUpdatePopup))
                return;
            win.adapterSetup().openWithReason(reason);
        }
        function onRequestPrefillChatPrompt(promptText) {
            win.currentTab = 0;
            win.chatTab().prefillPrompt(promptText);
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

        ColumnLayout {
            id: shellColumn
            anchors.fill: parent
            // Inside the border, so the rounded outline stays visible over the content.
            anchors.margins: 1
            spacing: 0

            WindowHeader {
                id: windowHeader
                Layout.fillWidth: true
                Layout.preferredHeight: 44
                window: win
            }

            TopNavBar {
                id: topNavBar
                objectName: "topNavBar"
                Layout.fillWidth: true
                Layout.preferredHeight: 38
                window: win
            }

            DisconnectedBanner {
                id: disconnectedBanner
                objectName: "disconnectedBanner"
                Layout.fillWidth: true
                visible: win.currentTab !== 3 && !AppContext.tesk.connected
                window: win
            }

            UpdateBanner {
                id: updateBanner
                objectName: "updateBanner"
                Layout.fillWidth: true
                Layout.preferredHeight: 36
                window: win
            }

            StackLayout {
                id: tabStack
                objectName: "tabStack"
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: win.currentTab

                // Only the shown tab is made at start; each other is made when first shown
                // (or first needed by a dialog) and kept.
                TabLoader {
                    id: chatTabLoader
                    file: "ChatTab.qml"
                    properties: ({
                            "objectName": "chatTabRoot",
                            "window": win
                        })
                }
                TabLoader {
                    id: imageTabLoader
                    file: "ImageGenTab.qml"
                    properties: ({
                            "objectName": "imageGenTab"
                        })
                }
                // The window opens on the shelf, so it is part of the first frame.
                OfflineShelfView {
                    id: offlineShelfView
                    objectName: "offlineShelfView"
                }
                TabLoader {
                    id: homeTabLoader
                    file: "HomePage.qml"
                    properties: ({
                            "objectName": "homePage",
                            "window": win
                        })
                }
            }
        }
    }

    GlobalToast {
        id: globalToastBar
        objectName: "globalToastBar"
        parent: T.Overlay.overlay
        z: 999999
        x: 12
        width: parent ? parent.width - 24 : 0
        // 6 px under the tab bar's bottom edge in the window (the column sits inside the
        // shell's border), or under the disconnected banner while that is shown.
        y: Math.round(shellColumn.y + topNavBar.y + topNavBar.height + (disconnectedBanner.visible ? disconnectedBanner.height : 0)) + 6
    }

    Connections {
        target: AppContext.appUpdater

        function onUpdateFound(latestVersion, mandatory) {
            win.appUpdateBannerDismissed = false;
            if (mandatory)
                win.appUpdate().open();
        }
    }

    component TabLoader: Loader {
        required property string file
        required property var properties
    }

    Component.onCompleted: win.tab(win.currentTab)
}

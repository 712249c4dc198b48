// The image tab ("生图"): the kind of work and its canvas controls on top, the history of jobs
// in the middle, the composer at the bottom and the preview of one result above all. It shows
// the image manager's state and calls its actions; the prompt's text is its only state of its
// own, besides what the preview shows.
import QtQuick
import QtQuick.Layouts

ColumnLayout {
    id: tab

    readonly property var imageGen: AppContext.imageGen
    // Counts the seconds while jobs run, so that elapsed times refresh.
    property int elapsedTick: 0
    property string previewFileUrl: ""
    property string previewLocalPath: ""
    property string previewMetaText: ""
    property bool previewTransparent: false
    property string previewJobId: ""
    property int previewItemIndex: 0
    property string previewJobKind: "create"
    property bool previewBleedCropMarks: false
    readonly property alias promptEdit: composer.promptEdit
    readonly property alias previewPopup: previewPopup
    readonly property alias historyList: feed.historyList

    function formatElapsed(createdAtMs: real): string {
        void tab.elapsedTick;
        if (!createdAtMs)
            return "生成中…";
        const s = Math.max(0, Math.floor((Date.now() - createdAtMs) / 1000));
        return "生成中 " + s + "s…";
    }
    function formatYuanPrice(yuan: real): string {
        return tab.imageGen.formatYuanText(yuan);
    }
    function formatCost(count: int): string {
        void tab.imageGen.unitCostYuan; // the text follows the price
        return tab.imageGen.formatCostText(count);
    }
    // The prompt field takes the text with the cursor at its end; a text the designer picked
    // takes the focus too, one the manager hands back leaves the focus where it is.
    function putPrompt(text: string, takeFocus: bool) {
        promptEdit.text = text;
        if (takeFocus)
            promptEdit.forceActiveFocus();
        promptEdit.cursorPosition = promptEdit.text.length;
    }
    function submitGeneration() {
        if (tab.imageGen.submitting)
            return;
        const text = promptEdit.text.trim();
        const mode = tab.imageGen.workMode;
        // The field is emptied before the call: a request refused at once gives its text back
        // (promptReturned) while the call still runs, into the emptied field.
        if (mode === "bleed") {
            topPanel.commitBleedWidth();
            promptEdit.text = "";
            tab.imageGen.generateBleed(text);
            return;
        }
        if (text.length === 0)
            return;
        promptEdit.text = "";
        if (mode === "edit")
            tab.imageGen.editSelectedImage(text);
        else
            tab.imageGen.generate(text);
    }
    // The list follows the newest job while the designer leaves it at its end, and goes there
    // whenever a job is added. Scrolled up to an older card it stays there through the merges
    // of a running job (one every few seconds): a card jumping away between aiming and pressing
    // would let the press act on another picture.
    property bool followsNewest: true
    property int jobsShown: 0
    property bool showingNewest: false
    function showNewest() {
        const added = historyList.count > tab.jobsShown;
        tab.jobsShown = historyList.count;
        if (historyList.count === 0 || !(added || tab.followsNewest))
            return;
        tab.showingNewest = true;
        historyList.positionViewAtEnd();
        tab.showingNewest = false;
        tab.followsNewest = true;
    }

    spacing: 8
    // The jobs already in the history when the tab opens are no new ones: counted from 0, the
    // first change after opening (a deleted job, a picture done) would scroll the list away.
    Component.onCompleted: tab.jobsShown = historyList.count

    Timer {
        interval: 1000
        repeat: true
        running: tab.imageGen.hasActiveJobs
        onTriggered: tab.elapsedTick += 1
    }

    Connections {
        target: tab.imageGen
        function onPromptPolished(polishedPrompt: string) {
            tab.putPrompt(polishedPrompt, false);
        }
        function onHistoryChanged() {
            Qt.callLater(tab.showNewest);
        }
        // A request that ended without a job leaves nothing in the feed to take its text from:
        // it comes back unless the designer has started another one meanwhile.
        function onPromptReturned(prompt: string) {
            if (tab.promptEdit.text.length > 0)
                return;
            tab.putPrompt(prompt, false);
        }
    }
    Connections {
        target: tab.historyList
        function onContentYChanged() {
            if (!tab.showingNewest)
                tab.followsNewest = tab.historyList.atYEnd;
        }
    }

    ImageTopPanel {
        id: topPanel
        objectName: "imageTopPanel"
        Layout.fillWidth: true
        tab: tab
    }
    ImageHistoryFeed {
        id: feed
        Layout.fillWidth: true
        Layout.fillHeight: true
        tab: tab
    }
    ImageComposer {
        id: composer
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.bottomMargin: 12
        tab: tab
    }
    ImagePreviewPopup {
        id: previewPopup
        tab: tab
    }
}

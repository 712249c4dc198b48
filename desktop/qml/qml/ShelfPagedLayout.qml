// The shelf page by page: each group becomes one or more pages of tiles, shown one at a time
// in a snapping horizontal list, changed by swiping, the wheel or touchpad, the arrow buttons
// and a strip of page pills. The page the designer is on is kept across publications,
// resizes, tab and layout switches (by group and sub-page first); a new search starts at the
// first page. The list model only changes at its end and pages read their record by index,
// so a publication with the same number of pages keeps every page and tile.
pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls

Item {
    id: pagedContainer

    required property var shelfRoot
    readonly property alias pagedList: pagedList
    readonly property alias pillsFlick: pillsFlick

    readonly property int rowsPerPage: Math.max(2, Math.min(6, Math.floor((Math.max(311, pagedContainer.height) - 111) / 100)))
    property var pagesData: []
    property int activePageIndex: 0
    property string activeGroupId: ""
    property int activeSubPage: 1
    property bool syncingPages: false
    property string lastSyncedQuery: ""
    // What the wheel has gathered and whether a flip's cooldown runs, for whoever watches: the
    // timers bring both back to rest when the wheel stops. The paging itself never reads them
    // (see wheelStamps).
    property real wheelAccum: 0
    property bool wheelCooldown: false

    objectName: "pagedContainer"

    // What a tile shows while its page already holds fewer tiles than its repeater.
    property shelfTile noTile

    function syncPagesModel() {
        const pages = pagedContainer.shelfRoot.buildPagedPages(pagedContainer.rowsPerPage);
        const query = pagedContainer.shelfRoot.searchQuery;
        const queryChanged = query !== pagedContainer.lastSyncedQuery;
        pagedContainer.lastSyncedQuery = query;
        const reset = queryChanged && query.trim().length > 0;
        let target = -1;
        if (pages.length > 0) {
            if (reset) {
                target = 0;
            } else {
                if (pagedContainer.activeGroupId.length > 0) {
                    let lastOfGroup = -1;
                    for (let i = 0; i < pages.length; ++i) {
                        if (String(pages[i].groupId) !== pagedContainer.activeGroupId)
                            continue;
                        if (pages[i].subPage === pagedContainer.activeSubPage) {
                            target = i;
                            break;
                        }
                        lastOfGroup = i;
                    }
                    if (target < 0)
                        target = lastOfGroup;
                }
                if (target < 0) {
                    const current = pagedList.currentIndex >= 0 ? pagedList.currentIndex : pagedContainer.activePageIndex;
                    target = Math.max(0, Math.min(pages.length - 1, current));
                }
            }
        }
        const countChanged = pages.length !== pagedListModel.count;
        pagedContainer.syncingPages = true;
        pagedContainer.pagesData = pages;
        while (pagedListModel.count > pages.length)
            pagedListModel.remove(pagedListModel.count - 1);
        while (pagedListModel.count < pages.length)
            pagedListModel.append({
                "slotIndex": pagedListModel.count
            });
        if (target < 0) {
            pagedContainer.activePageIndex = 0;
            pagedContainer.activeGroupId = "";
            pagedContainer.activeSubPage = 1;
        } else {
            pagedContainer.activePageIndex = target;
            pagedContainer.activeGroupId = String(pages[target].groupId);
            pagedContainer.activeSubPage = pages[target].subPage;
            if (!pagedList.dragging && (pagedList.currentIndex !== target || (countChanged && !pagedList.flicking))) {
                pagedList.cancelFlick();
                pagedList.currentIndex = target;
                pagedList.positionViewAtIndex(target, ListView.Beginning);
            }
        }
        pagedContainer.syncingPages = false;
        Qt.callLater(pillsFlick.ensureCurrentPillVisible);
    }
    function goToPage(index: int) {
        if (pagedContainer.pagesData.length === 0)
            return;
        const i = Math.max(0, Math.min(pagedContainer.pagesData.length - 1, index));
        pagedList.cancelFlick();
        pagedList.currentIndex = i;
    }
    function goToGroup(groupId: string) {
        if (groupId.length === 0 || pagedContainer.pagesData.length === 0)
            return;
        for (let i = pagedContainer.pagesData.length - 1; i >= 0; --i) {
            if (String(pagedContainer.pagesData[i].groupId) === groupId) {
                pagedContainer.goToPage(i);
                return;
            }
        }
    }
    // Wheel paging: a mouse notch flips one page, touchpad deltas flip one once they add up
    // within 160 ms of each other, the tail of a touchpad gesture flips none, and a flip is
    // followed by a 220 ms cooldown whose events are dropped, not gathered.
    function handleWheelEvent(event: StampedWheelEvent) {
        event.accepted = true;
        const now = event.timestamp;
        // A clock that went back (a wrapped counter, another device's clock) starts over.
        if (now < wheelStamps.time) {
            wheelStamps.gatheredAt = -1;
            wheelStamps.flippedAt = -1;
            wheelStamps.gathered = 0;
            pagedContainer.wheelAccum = 0;
            wheelAccumResetTimer.stop();
            pagedContainer.wheelCooldown = false;
            wheelCooldownTimer.stop();
        }
        wheelStamps.time = now;
        if (pagedContainer.pagesData.length <= 1 || pagedList.dragging)
            return;
        if (event.phase === Qt.ScrollMomentum || event.phase === Qt.ScrollEnd)
            return;
        if (wheelStamps.flippedAt >= 0 && now - wheelStamps.flippedAt < 220)
            return;
        const dx = event.angleDelta.x;
        const dy = event.angleDelta.y;
        const delta = Math.abs(dx) > Math.abs(dy) ? dx : dy;
        if (delta === 0)
            return;
        if (wheelStamps.gatheredAt < 0 || now - wheelStamps.gatheredAt >= 160 || wheelStamps.gathered * delta < 0)
            wheelStamps.gathered = 0;
        wheelStamps.gathered += delta;
        wheelStamps.gatheredAt = now;
        if (Math.abs(wheelStamps.gathered) >= 60) {
            const step = wheelStamps.gathered < 0 ? 1 : -1;
            wheelStamps.gathered = 0;
            const next = Math.max(0, Math.min(pagedContainer.pagesData.length - 1, pagedList.currentIndex + step));
            if (next !== pagedList.currentIndex) {
                pagedContainer.goToPage(next);
                wheelStamps.flippedAt = now;
                pagedContainer.wheelCooldown = true;
                wheelCooldownTimer.restart();
            }
        }
        pagedContainer.wheelAccum = wheelStamps.gathered;
        wheelAccumResetTimer.restart();
    }
    // Back on screen: the list is put on the remembered page at once.
    function restorePlace() {
        if (pagedContainer.pagesData.length === 0)
            return;
        pagedContainer.syncingPages = true;
        const i = Math.max(0, Math.min(pagedContainer.pagesData.length - 1, pagedContainer.activePageIndex));
        pagedList.currentIndex = i;
        pagedList.positionViewAtIndex(i, ListView.Beginning);
        pagedContainer.syncingPages = false;
        pillsFlick.ensureCurrentPillVisible();
    }
    function onShown() {
        if (pagedContainer.visible && pagedContainer.shelfRoot.visible && pagedContainer.pagesData.length > 0)
            Qt.callLater(pagedContainer.restorePlace);
    }

    // The pages and pills are made only in the paged layout mode; the vertical one shows the
    // shelf otherwise. A model given to the list puts it on its first page, which is no page
    // change of the designer's: the place is kept, and the return into view restores it.
    function followLayoutMode() {
        const model = pagedContainer.shelfRoot.pagedMode ? pagedListModel : null;
        if (pagedList.model === model)
            return;
        pagedContainer.syncingPages = true;
        pagedList.model = model;
        pillsRepeater.model = model;
        pagedContainer.syncingPages = false;
    }

    Component.onCompleted: {
        pagedContainer.followLayoutMode();
        pagedContainer.syncPagesModel();
    }
    onRowsPerPageChanged: pagedContainer.syncPagesModel()
    onVisibleChanged: pagedContainer.onShown()
    Connections {
        target: pagedContainer.shelfRoot.shelfRows
        function onRebuilt() {
            pagedContainer.syncPagesModel();
        }
    }
    Connections {
        target: pagedContainer.shelfRoot
        function onVisibleChanged() {
            pagedContainer.onShown();
        }
        function onPagedModeChanged() {
            pagedContainer.followLayoutMode();
        }
    }

    ListModel {
        id: pagedListModel
        objectName: "pagedListModel"
    }

    // Wheel paging keeps time by the wheel events' own stamps (ms), never by when they are
    // handled: a busy window that handles two quick notches late must still see them as quick,
    // so its decisions read only this state, never the timers' properties. The times of the
    // last wheel event, of the last delta gathered and of the last flip (-1: none yet), and the
    // delta gathered towards the next flip.
    QtObject {
        id: wheelStamps
        property real time: -1
        property real gatheredAt: -1
        property real flippedAt: -1
        property real gathered: 0
    }
    Timer {
        id: wheelAccumResetTimer
        objectName: "wheelAccumResetTimer"
        interval: 160
        onTriggered: pagedContainer.wheelAccum = 0
    }
    Timer {
        id: wheelCooldownTimer
        objectName: "wheelCooldownTimer"
        interval: 220
        onTriggered: pagedContainer.wheelCooldown = false
    }

    // Anchored, not a layout: the page area keeps its size while the shelf is hidden, so the
    // pages made in it never collapse to nothing.
    Item {
        anchors.fill: parent
        anchors.margins: 10

        Item {
            visible: pagedContainer.pagesData.length === 0
            anchors.fill: parent
            Text {
                objectName: "pagedEmptyText"
                anchors.centerIn: parent
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "没有匹配的离线胶囊，试试其他关键词或导入 .jsx"
                font.family: Theme.fontSans
                font.pixelSize: 12
                color: Theme.textMuted
            }
        }

        Item {
            id: pagedSwipeArea
            objectName: "pagedSwipeArea"
            visible: pagedContainer.pagesData.length > 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: pagerBar.top
            anchors.bottomMargin: 8
            clip: true

            ListView {
                id: pagedList
                objectName: "pagedList"
                anchors.fill: parent
                orientation: ListView.Horizontal
                // Given by followLayoutMode.
                model: null
                spacing: 8
                clip: true
                interactive: pagedContainer.pagesData.length > 1 && !pagedContainer.shelfRoot.sortMode
                snapMode: ListView.SnapOneItem
                boundsBehavior: Flickable.StopAtBounds
                highlightRangeMode: ListView.StrictlyEnforceRange
                preferredHighlightBegin: 0
                preferredHighlightEnd: 0
                highlightMoveDuration: 220
                highlightMoveVelocity: -1
                flickDeceleration: 3000
                maximumFlickVelocity: Math.max(1200, 4 * width)
                cacheBuffer: Math.max(400, 2 * width)

                onCurrentIndexChanged: {
                    if (pagedContainer.syncingPages)
                        return;
                    const i = pagedList.currentIndex;
                    if (i >= 0 && i < pagedContainer.pagesData.length) {
                        const page = pagedContainer.pagesData[i];
                        pagedContainer.activePageIndex = i;
                        pagedContainer.activeGroupId = String(page.groupId);
                        pagedContainer.activeSubPage = page.subPage;
                    }
                    pillsFlick.ensureCurrentPillVisible();
                }
                onWidthChanged: {
                    if (pagedContainer.pagesData.length > 0 && pagedList.currentIndex >= 0 && !pagedList.dragging && !pagedList.flicking)
                        pagedList.positionViewAtIndex(pagedList.currentIndex, ListView.Beginning);
                }

                delegate: Rectangle {
                    id: pageWrapper
                    objectName: "pageWrapper"

                    required property int index
                    readonly property var page: pageWrapper.index >= 0 && pageWrapper.index < pagedContainer.pagesData.length ? pagedContainer.pagesData[pageWrapper.index] : null
                    readonly property var scripts: pageWrapper.page && pageWrapper.page.scripts ? pageWrapper.page.scripts : []

                    width: Math.max(1, pagedList.width)
                    height: Math.max(1, pagedList.height)
                    clip: true
                    color: Theme.bgSurface

                    // Positioned by hand: a page is laid out once, whatever its neighbours do.
                    Item {
                        anchors.fill: parent
                        anchors.leftMargin: 9
                        anchors.rightMargin: 9
                        anchors.topMargin: 8
                        anchors.bottomMargin: 8

                        Item {
                            id: pageHeader
                            width: parent.width
                            height: 22

                            Row {
                                anchors.left: parent.left
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 6
                                Text {
                                    objectName: "pageGroupName"
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: Math.min(implicitWidth, Math.max(0, pageHeader.width - pageHeaderRight.width - countPill.width - subPill.width - 24))
                                    elide: Text.ElideRight
                                    textFormat: Text.PlainText
                                    text: pageWrapper.page ? String(pageWrapper.page.groupName) : ""
                                    font.family: Theme.fontSans
                                    font.pixelSize: 13
                                    font.bold: true
                                    color: Theme.textPrimary
                                }
                                Rectangle {
                                    id: countPill
                                    anchors.verticalCenter: parent.verticalCenter
                                    height: 18
                                    width: countText.implicitWidth + 10
                                    radius: Theme.radiusPill
                                    color: Theme.bgSubtle
                                    Text {
                                        id: countText
                                        objectName: "pageCountText"
                                        anchors.centerIn: parent
                                        text: (pageWrapper.page ? pageWrapper.page.groupCount : 0) + " 个"
                                        font.family: Theme.fontMono
                                        font.pixelSize: 10
                                        color: Theme.textSecondary
                                    }
                                }
                                Rectangle {
                                    id: subPill
                                    visible: pageWrapper.page !== null && pageWrapper.page.subTotal > 1
                                    anchors.verticalCenter: parent.verticalCenter
                                    height: 18
                                    width: subText.implicitWidth + 10
                                    radius: Theme.radiusPill
                                    color: Theme.accentSoft
                                    Text {
                                        id: subText
                                        objectName: "pageSubText"
                                        anchors.centerIn: parent
                                        text: pageWrapper.page ? "第 " + pageWrapper.page.subPage + "/" + pageWrapper.page.subTotal + " 页" : ""
                                        font.family: Theme.fontMono
                                        font.pixelSize: 10
                                        color: Theme.accentText
                                    }
                                }
                            }
                            Row {
                                id: pageHeaderRight
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                spacing: 6
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: (pageWrapper.index + 1) + " / " + pagedContainer.pagesData.length
                                    font.family: Theme.fontMono
                                    font.pixelSize: 10
                                    color: Theme.textMuted
                                }
                                AbstractButton {
                                    id: pageGrpMoreBtn
                                    objectName: "pageGrpMoreBtn"
                                    width: 24
                                    height: 22
                                    hoverEnabled: true
                                    focusPolicy: Qt.NoFocus
                                    background: Rectangle {
                                        radius: 5
                                        color: pageGrpMoreBtn.hovered ? Theme.bgSubtle : "transparent"
                                    }
                                    contentItem: Item {
                                        UiIcon {
                                            anchors.centerIn: parent
                                            name: "more"
                                            size: 14
                                            color: pageGrpMoreBtn.hovered ? Theme.textPrimary : Theme.textMuted
                                        }
                                    }
                                    onClicked: {
                                        if (!pageWrapper.page)
                                            return;
                                        pagedContainer.shelfRoot.activeGroupTarget = pageWrapper.page.groupData;
                                        const menu = pagedContainer.shelfRoot.popup("groupCtxMenu");
                                        if (menu !== null)
                                            pagedContainer.shelfRoot.openContextPopup(menu, pageGrpMoreBtn, pageGrpMoreBtn.width, pageGrpMoreBtn.height + 4, true, pageGrpMoreBtn.height + 8);
                                    }
                                }
                            }
                        }
                        Rectangle {
                            id: pageDivider
                            y: pageHeader.height + 8
                            width: parent.width
                            height: 1
                            color: Theme.divider
                        }
                        Item {
                            visible: pageWrapper.scripts.length === 0
                            y: pageDivider.y + 9
                            width: parent.width
                            height: Math.max(0, parent.height - y)
                            Text {
                                objectName: "pageEmptyHint"
                                anchors.centerIn: parent
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                wrapMode: Text.WordWrap
                                text: "暂无胶囊 · 点击上方「导入JSX」或对话「存为胶囊」"
                                font.family: Theme.fontSans
                                font.pixelSize: 11
                                color: Theme.textMuted
                            }
                        }
                        Grid {
                            id: pageGrid
                            visible: pageWrapper.scripts.length > 0
                            y: pageDivider.y + 9
                            width: parent.width
                            columns: 4
                            columnSpacing: 6
                            rowSpacing: 8
                            Repeater {
                                model: pageWrapper.scripts.length
                                delegate: CapsuleTile {
                                    id: pageTile
                                    required property int index
                                    objectName: "capsuleTile"
                                    shelfRoot: pagedContainer.shelfRoot
                                    layoutMode: "paged"
                                    pageIndex: pageWrapper.index
                                    width: (pageGrid.width - 3 * 6) / 4
                                    height: 92
                                    suppressTooltip: pagedList.dragging || pagedList.flicking
                                    capsule: pageTile.index < pageWrapper.scripts.length ? pageWrapper.scripts[pageTile.index] : pagedContainer.noTile
                                }
                            }
                        }
                    }
                }
            }

            // Sees the wheel before the list does, so the list never scrolls by it; clicks,
            // hovers and drags pass through to the pages.
            StampedWheelArea {
                anchors.fill: parent
                z: 10
                onWheel: event => pagedContainer.handleWheelEvent(event)
            }
        }

        Rectangle {
            id: pagerBar
            visible: pagedContainer.pagesData.length > 0
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 36
            radius: Theme.radiusCard
            color: Theme.bgSoft

            Item {
                anchors.fill: parent
                anchors.leftMargin: 4
                anchors.rightMargin: 4

                PagerArrowButton {
                    id: prevPageBtn
                    anchors.left: parent.left
                    anchors.verticalCenter: parent.verticalCenter
                    objectName: "prevPageBtn"
                    iconName: "chevronLeft"
                    enabled: pagedList.currentIndex > 0
                    tip: "上一页（也可滚动鼠标滚轮）"
                    onClicked: pagedContainer.goToPage(pagedList.currentIndex - 1)
                }
                Flickable {
                    id: pillsFlick
                    objectName: "pillsFlick"
                    anchors.left: prevPageBtn.right
                    anchors.right: nextPageBtn.left
                    anchors.leftMargin: 4
                    anchors.rightMargin: 4
                    anchors.top: parent.top
                    anchors.bottom: parent.bottom
                    clip: true
                    flickableDirection: Flickable.HorizontalFlick
                    boundsBehavior: Flickable.StopAtBounds
                    contentWidth: Math.max(pillsFlick.width, pillsRow.width)
                    contentHeight: height

                    function ensureCurrentPillVisible() {
                        if (pillsFlick.dragging || pillsFlick.flicking)
                            return;
                        if (pillsRow.width <= pillsFlick.width) {
                            pillsScrollAnim.stop();
                            pillsFlick.contentX = 0;
                            return;
                        }
                        const i = pagedList.currentIndex;
                        if (i < 0 || i >= pillsRepeater.count)
                            return;
                        const pill = pillsRepeater.itemAt(i);
                        if (!pill)
                            return;
                        const target = Math.max(0, Math.min(pillsFlick.contentWidth - pillsFlick.width, Math.round(pill.x + pill.width / 2 - pillsFlick.width / 2)));
                        if (Math.abs(target - pillsFlick.contentX) < 1)
                            return;
                        pillsScrollAnim.stop();
                        pillsScrollAnim.to = target;
                        pillsScrollAnim.start();
                    }
                    onWidthChanged: Qt.callLater(pillsFlick.ensureCurrentPillVisible)

                    NumberAnimation {
                        id: pillsScrollAnim
                        target: pillsFlick
                        property: "contentX"
                        duration: 180
                        easing.type: Easing.OutCubic
                    }

                    Row {
                        id: pillsRow
                        objectName: "pillsRow"
                        spacing: 4
                        x: pillsRow.width <= pillsFlick.width ? Math.round((pillsFlick.width - pillsRow.width) / 2) : 0
                        anchors.verticalCenter: parent.verticalCenter
                        onWidthChanged: Qt.callLater(pillsFlick.ensureCurrentPillVisible)

                        Repeater {
                            id: pillsRepeater
                            // Given by followLayoutMode.
                            model: null
                            delegate: AbstractButton {
                                id: pagePillBtn
                                objectName: "pagePillBtn"
                                required property int index
                                readonly property bool current: pagePillBtn.index === pagedList.currentIndex
                                readonly property var page: pagePillBtn.index < pagedContainer.pagesData.length ? pagedContainer.pagesData[pagePillBtn.index] : null
                                implicitHeight: 24
                                implicitWidth: pillLabel.implicitWidth + 18
                                leftPadding: 9
                                rightPadding: 9
                                hoverEnabled: true
                                focusPolicy: Qt.NoFocus
                                background: Rectangle {
                                    radius: Theme.radiusPill
                                    color: pagePillBtn.current ? Theme.accent : pagePillBtn.hovered ? Theme.accentSoft : Theme.bgSubtle
                                }
                                contentItem: Text {
                                    id: pillLabel
                                    textFormat: Text.PlainText
                                    text: pagePillBtn.page ? String(pagePillBtn.page.tabLabel) : ""
                                    font.family: Theme.fontSans
                                    font.pixelSize: 11
                                    font.bold: pagePillBtn.current
                                    verticalAlignment: Text.AlignVCenter
                                    color: pagePillBtn.current ? Theme.textOnAccent : pagePillBtn.hovered ? Theme.accentText : Theme.textSecondary
                                }
                                onClicked: pagedContainer.goToPage(pagePillBtn.index)
                            }
                        }
                    }

                    // The wheel over the strip scrolls the pills when they overflow, else pages.
                    StampedWheelArea {
                        parent: pillsFlick
                        anchors.fill: parent
                        z: 5
                        onWheel: event => {
                            event.accepted = true;
                            if (pillsRow.width > pillsFlick.width) {
                                const dx = event.angleDelta.x;
                                const dy = event.angleDelta.y;
                                const delta = Math.abs(dx) > Math.abs(dy) ? dx : dy;
                                if (delta === 0)
                                    return;
                                pillsScrollAnim.stop();
                                pillsFlick.contentX = Math.max(0, Math.min(pillsFlick.contentWidth - pillsFlick.width, pillsFlick.contentX - 0.6 * delta));
                            } else {
                                pagedContainer.handleWheelEvent(event);
                            }
                        }
                    }
                }
                PagerArrowButton {
                    id: nextPageBtn
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    objectName: "nextPageBtn"
                    iconName: "chevronRight"
                    enabled: pagedList.currentIndex < pagedContainer.pagesData.length - 1
                    tip: "下一页（也可滚动鼠标滚轮）"
                    onClicked: pagedContainer.goToPage(pagedList.currentIndex + 1)
                }
            }
        }
    }
}

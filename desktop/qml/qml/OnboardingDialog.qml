// The first-run guide: three steps (install the plug-in, open the sample PDF, run a first
// command), a draggable header with the stepper, a scrolling body with one step page at a time
// and the footer that moves between them. The guide persists nothing; what lasts lives in the
// controller (completed, sample opened, active mission). Closes on Escape only.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ModalFrame {
    id: guide

    property var hostWindow: null
    property int currentStep: 0
    property int selectedMissionIndex: 0

    readonly property var missions: [
        {
            "title": "异形刀线 + 自动标注 + 2×2 拼版",
            "tag": "推荐 · 4步复合",
            "badgeColor": Theme.accent,
            "summary": "外扩 3mm DieCut 专色叠印刀线 → 添加单枚宽高毫米标注 → 按 2×2（间距 8mm）网格拼版 → 画板自适应留 10mm 边距",
            "prompt": "请对当前画布中的全部贴纸图形（如未选中请先全选）执行完整印前出片准备：1）沿图形外轮廓外扩 3mm 生成名为 DieCut 的专色叠印刀线；2）在单枚贴纸外侧添加宽高毫米尺寸标注；3）将含刀线的整体按 2×2、间距 8mm 进行网格拼版；4）最后将画板自适应到整版外框并保留 10mm 边距。"
        },
        {
            "title": "四色黑修复 + 刀线/白墨双专色 + 角线",
            "tag": "质检 + 工艺层",
            "badgeColor": "#0D9488",
            "summary": "扫描全稿并把四色黑转为 K100 单黑叠印 → 外扩 2.5mm 生成 DieCut 刀线层 → 内缩 0.3mm 生成 WhiteInk 白墨层 → 四角加 5mm 裁切角线",
            "prompt": "请对当前画布中的全部图形（如未选中请先全选）执行印前工艺处理：1）先扫描全稿色彩分布，把四色黑对象统一转为纯黑 K100 并开启叠印；2）沿主图形外轮廓外扩 2.5mm 在 DieCut 图层生成专色刀线；3）沿轮廓内缩 0.3mm 在 WhiteInk 图层生成白墨专色叠印层；4）在外框四角添加 5mm 裁切角线，最后汇报修改摘要。"
        },
        {
            "title": "圆角刀线 + 3×2 高密拼版 + 工程标尺",
            "tag": "拼版 + 双轴标尺",
            "badgeColor": "#7C3AED",
            "summary": "外扩 2mm 生成圆角专色刀线 → 按 3 列 2 行（间距 6mm）阵列拼版 → 绘制整版双轴工程标尺 → 画板紧凑适配留 12mm 边距",
            "prompt": "请对当前画布中的全部贴纸图形（如未选中请先全选）执行批量拼版与标尺标注：1）沿外轮廓外扩 2mm 生成圆角专色刀线（DieCut）；2）将含刀线的贴纸按 3 列 2 行、间距 6mm 整齐网格拼版；3）为整个拼版外框绘制完整的水平与垂直毫米尺寸标尺标注；4）将画板自适应到最终边界并保留 12mm 边距。"
        }
    ]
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
    readonly property var stepper: [
        {
            "idx": 0,
            "label": "1. 安装底座",
            "done": AppContext.tesk.hasInstalledIllustratorAdapter
        },
        {
            "idx": 1,
            "label": "2. 示例 PDF",
            "done": AppContext.tesk.onboardingSampleOpened && AppContext.tesk.connectedToRealHost
        },
        {
            "idx": 2,
            "label": "3. 首条指令",
            "done": false
        }
    ]

    function openGuide() {
        AppContext.tesk.rescanAdobeHosts();
        guide.currentStep = 0;
        guide.selectedMissionIndex = 0;
        if (AppContext.tesk.connectedToRealHost && guide.hostWindow)
            AppContext.windowTracker.dockWindowRightOnScreen(guide.hostWindow, 18);
        guide.open();
    }
    function skipGuide() {
        AppContext.tesk.markOnboardingCompleted(true);
        guide.close();
    }
    function dockRight() {
        if (guide.hostWindow)
            AppContext.windowTracker.dockWindowRightOnScreen(guide.hostWindow, 18);
    }
    function startDrag() {
        if (guide.hostWindow)
            guide.hostWindow.startSystemMove();
    }
    function execute() {
        const m = guide.missions[guide.selectedMissionIndex];
        guide.close();
        AppContext.tesk.startOnboardingFirstCommand(m.prompt, m.title);
    }
    function prefill() {
        const m = guide.missions[guide.selectedMissionIndex];
        guide.close();
        AppContext.tesk.prefillOnboardingFirstCommand(m.prompt, m.title);
    }

    // A press on the dimmed area moves the window instead of closing the guide.
    dismissPolicy: Popup.CloseOnEscape
    padding: 0
    frameWidth: 374
    windowMargin: 20
    // Its own room below: 44 px less than the window, not the width's 20.
    height: guide.parent ? Math.min(636, guide.parent.height - 44) : 636

    Overlay.modal: Rectangle {
        color: "#660F172A"
        radius: Theme.radiusWindow
        DragHandler {
            target: null
            onActiveChanged: {
                if (active)
                    guide.startDrag();
            }
        }
    }

    background: Rectangle {
        radius: 14
        color: Theme.bgSurface
        border.width: 1
        border.color: Theme.borderWindow
    }

    contentItem: Item {
        clip: true

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            OnboardingHeader {
                objectName: "guideHeader"
                Layout.fillWidth: true
                guideDialog: guide
            }
            // Tab moves through the missions of the last step; the area scrolls the one it
            // reaches into view when the short window has the list cut.
            ModalScrollArea {
                id: bodyScroll
                objectName: "guideBody"
                body: stepBox

                Item {
                    id: stepBox
                    width: bodyScroll.width
                    implicitHeight: stepColumn.height + 24

                    ColumnLayout {
                        id: stepColumn
                        x: 14
                        y: 12
                        width: stepBox.width - 28
                        spacing: 10

                        OnboardingPluginStep {
                            objectName: "guidePluginStep"
                            Layout.fillWidth: true
                            visible: guide.currentStep === 0
                            illustratorHosts: guide.illustratorHosts
                        }
                        OnboardingSampleStep {
                            objectName: "guideSampleStep"
                            Layout.fillWidth: true
                            visible: guide.currentStep === 1
                            hostWindow: guide.hostWindow
                        }
                        OnboardingCommandStep {
                            objectName: "guideCommandStep"
                            Layout.fillWidth: true
                            visible: guide.currentStep === 2
                            missions: guide.missions
                            selectedMissionIndex: guide.selectedMissionIndex
                            onMissionChosen: index => guide.selectedMissionIndex = index
                        }
                    }
                }
            }

            OnboardingFooter {
                Layout.fillWidth: true
                guideDialog: guide
            }
        }
    }
}

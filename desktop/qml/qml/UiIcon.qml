import QtQuick
import QtQuick.Shapes

// A stroked line icon chosen by name. Every icon is drawn on a 24 × 24 grid and scaled to
// `size`, so one set of paths serves every size the views ask for. An unknown name draws
// nothing rather than a wrong picture.
Item {
    id: icon

    property string name: ""
    property int size: 16
    property color color: Theme.textSecondary
    property color fillColor: "transparent"
    property real strokeWidth: 1.75

    readonly property string pathData: icon.paths[icon.name] ?? ""

    // Round caps turn the zero-length segments below into dots.
    readonly property var paths: ({
            "chat": "M6.5 4 H17.5 A2.5 2.5 0 0 1 20 6.5 V14 A2.5 2.5 0 0 1 17.5 16.5 H11 L7 20 V16.5 H6.5 A2.5 2.5 0 0 1 4 14 V6.5 A2.5 2.5 0 0 1 6.5 4 Z",
            "capsule": "M10.6 4.9 A4.9 4.9 0 0 1 17.5 11.8 L11.8 17.5 A4.9 4.9 0 0 1 4.9 10.6 Z M7.8 7.8 L14.6 14.6",
            "chevronDown": "M6 9 L12 15 L18 9",
            "chevronUp": "M6 15 L12 9 L18 15",
            "chevronRight": "M9 6 L15 12 L9 18",
            "chevronLeft": "M15 6 L9 12 L15 18",
            "plus": "M12 5 V19 M5 12 H19",
            "minimize": "M6 12 H18",
            "close": "M6 6 L18 18 M18 6 L6 18",
            "check": "M5 12.5 L10 17.5 L19 7",
            "trash": "M4 7 H20 M10 11 V17 M14 11 V17 M6 7 L7 19 A2 2 0 0 0 9 21 H15 A2 2 0 0 0 17 19 L18 7 M9 7 V4.5 A1 1 0 0 1 10 3.5 H14 A1 1 0 0 1 15 4.5 V7",
            "history": "M3.5 12 A8.5 8.5 0 1 0 6 6 M3.5 3.5 V8 H8 M12 7.5 V12 L15 14",
            "sparkles": "M11 3.5 L12.8 9.7 L19 11.5 L12.8 13.3 L11 19.5 L9.2 13.3 L3 11.5 L9.2 9.7 Z M18.5 3 V7 M16.5 5 H20.5",
            "alert": "M12 3.5 L21.5 20 H2.5 Z M12 9.5 V14 M12 17 V17.01",
            "info": "M12 3 A9 9 0 1 0 12 21 A9 9 0 1 0 12 3 Z M12 11 V16.5 M12 7.5 V7.51",
            "more": "M5.5 10.5 A1.5 1.5 0 1 0 5.5 13.5 A1.5 1.5 0 1 0 5.5 10.5 Z M12 10.5 A1.5 1.5 0 1 0 12 13.5 A1.5 1.5 0 1 0 12 10.5 Z M18.5 10.5 A1.5 1.5 0 1 0 18.5 13.5 A1.5 1.5 0 1 0 18.5 10.5 Z",
            "settings": "M12 9 A3 3 0 1 0 12 15 A3 3 0 1 0 12 9 Z M12 2.5 V5.5 M12 18.5 V21.5 M2.5 12 H5.5 M18.5 12 H21.5 M5.3 5.3 L7.4 7.4 M16.6 16.6 L18.7 18.7 M5.3 18.7 L7.4 16.6 M16.6 7.4 L18.7 5.3",
            "offset": "M9 9 H15 V15 H9 Z M6 4.5 H18 A1.5 1.5 0 0 1 19.5 6 V18 A1.5 1.5 0 0 1 18 19.5 H6 A1.5 1.5 0 0 1 4.5 18 V6 A1.5 1.5 0 0 1 6 4.5 Z",
            "palette": "M12 3 A9 9 0 1 0 12 21 C13.5 21 14 20 13.5 18.8 C13 17.5 13.8 16 15.3 16 H17 A4 4 0 0 0 21 12 C21 7 17 3 12 3 Z M7.5 11.5 V11.51 M10 7.5 V7.51 M15 7.5 V7.51",
            "scale": "M14 4 H20 V10 M20 4 L13 11 M10 20 H4 V14 M4 20 L11 13",
            "shield": "M12 3 L19.5 6 V11.5 C19.5 16 16.5 19.5 12 21 C7.5 19.5 4.5 16 4.5 11.5 V6 Z M9 12 L11.2 14.2 L15.5 9.8",
            "image": "M5 4 H19 A1 1 0 0 1 20 5 V19 A1 1 0 0 1 19 20 H5 A1 1 0 0 1 4 19 V5 A1 1 0 0 1 5 4 Z M4 16 L9 11 L15 17 M13.5 15.5 L16 13 L20 17 M14 8.5 A1.5 1.5 0 1 0 17 8.5 A1.5 1.5 0 1 0 14 8.5 Z",
            "send": "M21 3 L10 14 M21 3 L14.5 21 L10 14 L3 9.5 Z",
            "command": "M9 9 H15 V15 H9 Z M9 9 V7 A2 2 0 1 0 7 9 Z M15 9 V7 A2 2 0 1 1 17 9 Z M9 15 V17 A2 2 0 1 1 7 15 Z M15 15 V17 A2 2 0 1 0 17 15 Z",
            "home": "M4 11 L12 4 L20 11 M6 9.5 V20 H18 V9.5 M10 20 V14 H14 V20",
            "download": "M12 4 V15 M7 10.5 L12 15.5 L17 10.5 M5 20 H19",
            "copy": "M9 9 H18 A1 1 0 0 1 19 10 V19 A1 1 0 0 1 18 20 H9 A1 1 0 0 1 8 19 V10 A1 1 0 0 1 9 9 Z M5 15 H4.8 A0.8 0.8 0 0 1 4 14.2 V5 A1 1 0 0 1 5 4 H14.2 A0.8 0.8 0 0 1 15 4.8 V5",
            "undo": "M9 14 L4 9 L9 4 M4 9 H14.5 A5.5 5.5 0 0 1 14.5 20 H11",
            "redo": "M15 14 L20 9 L15 4 M20 9 H9.5 A5.5 5.5 0 0 0 9.5 20 H13",
            "refresh": "M20 12 A8 8 0 1 1 17.7 6.3 M20 4 V8.5 H15.5",
            "stop": "M7 6 H17 A1 1 0 0 1 18 7 V17 A1 1 0 0 1 17 18 H7 A1 1 0 0 1 6 17 V7 A1 1 0 0 1 7 6 Z",
            "play": "M8 5 L19 12 L8 19 Z",
            "edit": "M4 20 H8 L18.5 9.5 A2.1 2.1 0 0 0 15.5 6.5 L5 17 Z M14 8 L17 11",
            "search": "M11 4 A7 7 0 1 0 11 18 A7 7 0 1 0 11 4 Z M16 16 L20.5 20.5",
            "arrowUp": "M12 19 V5 M6 11 L12 5 L18 11",
            "code": "M8 7 L3 12 L8 17 M16 7 L21 12 L16 17 M14 4 L10 20",
            "bookmark": "M7 3.5 H17 A1 1 0 0 1 18 4.5 V20.5 L12 16.5 L6 20.5 V4.5 A1 1 0 0 1 7 3.5 Z",
            "arrowRight": "M5 12 H19 M13 6 L19 12 L13 18",
            "bolt": "M13 2.5 L4.5 13.5 H11.5 L10.5 21.5 L19.5 10.5 H12.5 Z",
            "eye": "M2.5 12 C5 7 8.5 5 12 5 C15.5 5 19 7 21.5 12 C19 17 15.5 19 12 19 C8.5 19 5 17 2.5 12 Z M12 9 A3 3 0 1 0 12 15 A3 3 0 1 0 12 9 Z"
        })

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    Shape {
        anchors.fill: parent
        visible: icon.pathData.length > 0
        preferredRendererType: Shape.CurveRenderer

        ShapePath {
            strokeColor: icon.color
            strokeWidth: icon.strokeWidth
            fillColor: icon.fillColor
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            scale: Qt.size(icon.size / 24, icon.size / 24)

            PathSvg {
                path: icon.pathData
            }
        }
    }
}

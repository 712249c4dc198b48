import QtQuick
import QtQuick.Shapes
import "IconPaths.js" as IconPaths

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

    readonly property string pathData: IconPaths.paths[icon.name] ?? ""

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

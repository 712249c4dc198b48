import QtQuick
import QtQuick.Shapes
import "IconPaths.js" as IconPaths

// A stroked line icon: a name from the module's one icon table, or path data the caller gives
// (a capsule's own drawn icon). Drawn on a 24 × 24 grid scaled to the item, stroke included, so
// one set of paths serves every size; an unknown name draws nothing but keeps its box.
Item {
    id: icon

    property string name: ""
    property string customPath: ""
    property real size: 16
    property color color: Theme.textSecondary
    property color fillColor: "transparent"
    property real strokeWidth: 1.75

    readonly property string pathData: icon.customPath.length > 0 ? icon.customPath : IconPaths.pathOf(icon.name)
    // The toolkit's path parser reads past the end of data that holds only white space, so such
    // a path (which draws nothing anyway) never reaches it.
    readonly property bool drawable: icon.pathData.trim().length > 0

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    Shape {
        width: 24
        height: 24
        visible: icon.drawable
        antialiasing: true
        preferredRendererType: Shape.CurveRenderer
        transform: Scale {
            xScale: icon.width / 24
            yScale: icon.height / 24
        }

        ShapePath {
            strokeColor: icon.color
            strokeWidth: icon.strokeWidth
            fillColor: icon.fillColor
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin

            PathSvg {
                path: icon.drawable ? icon.pathData : ""
            }
        }
    }
}

// What a shelf tile reads of the shelf tab's root, declared as a type of its own: a shelf makes
// dozens of tiles at its first frame, and bindings that read a typed root are compiled ahead,
// while the same reads of an untyped one run in the interpreter for every tile. The shelf tab
// is this type; it sets these and the tiles only follow them.
import QtQuick
import "IconPaths.js" as IconPaths

Item {
    property bool sortMode: false
    property bool dragActive: false
    property var dragCapsule: null
    // The dragged capsule's id as text, "" while nothing is dragged: what each tile compares
    // its own with.
    readonly property string dragCapsuleId: dragCapsule !== null && dragCapsule !== undefined ? String(dragCapsule.id) : ""
    property string hoverTargetGroupId: ""
    property int hoverTargetIndex: -1
    // The icons of the tiles' source and shortcut badges, looked up once for all of them.
    readonly property string sourceBadgeIcon: IconPaths.pathOf("bolt")
    readonly property string shortcutBadgeIcon: IconPaths.pathOf("keyboard")
}

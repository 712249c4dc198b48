// A popup keeps the item of its own that last had the keys and hands the keys back to it when
// it opens again, whatever opened it. A button or a choice reached by Tab before the dialog
// closed would then hold the keys at the next opening, unseen (its ring shows only for keys that
// came by Tab) or ringed on a dialog the mouse opened, and the first Space would press it: a
// login cancelled, a range changed, a capsule moved to a group not looked at. Declared in a
// dialog, this takes that item's focus away as the dialog hides, so each opening starts with the
// keys on the dialog itself or where the dialog puts them.
import QtQuick
import QtQuick.Controls

QtObject {
    id: reset

    required property Popup popup
    // The dialog's item that last took the keys while the dialog was shown.
    property Item keysInside: null

    function holds(item: Item): bool {
        for (let p = item; p !== null; p = p.parent) {
            if (p === reset.popup.contentItem)
                return true;
        }
        return false;
    }

    property Connections followKeys: Connections {
        target: reset.popup.visible && reset.popup.contentItem ? reset.popup.contentItem.Window.window : null
        function onActiveFocusItemChanged() {
            const item = reset.popup.contentItem.Window.activeFocusItem;
            if (item !== null && reset.holds(item))
                reset.keysInside = item;
        }
    }
    property Connections dropOnHide: Connections {
        target: reset.popup
        // The item dropped is the dialog's own focus child, the outermost of the chain that
        // holds the focus: a box made of parts keeps the focus of its inner part for its next use.
        function onAboutToHide() {
            let outermost = null;
            for (let p = reset.keysInside; p !== null && p !== reset.popup.contentItem; p = p.parent) {
                if (p.focus)
                    outermost = p;
            }
            if (outermost !== null)
                outermost.focus = false;
            reset.keysInside = null;
        }
    }
}

#pragma once
// A button that is its own painted face: the ControlFace look (box, icon or dot, one line of
// text) in one item that also takes the pointer. A template button around a face costs a
// control, its background item, a handful of bindings to switch the colours on hover and a
// node for each; the frame's buttons and the shelf's toolbar have a dozen of them at the first
// frame.
//
// What a caller of a template button relied on stays: `hovered` and `pressed` as properties,
// `clicked` once per press and release inside the button, the hand cursor (the face's
// `pointing`), the screen reader's button with a name (`accessibleName`, else the text) that
// its press action clicks, and a tooltip (`toolTip`, shown through the templates' attached
// ToolTip, which is made at the first hover):
//
//   FaceButton {
//       objectName: "minBtn"
//       padWidth: 12; padHeight: 12
//       radius: Theme.radiusControl
//       iconName: "minimize"; iconSize: 14
//       hoverFill: Theme.bgSubtle
//       restIconColor: Theme.textMuted; hoverIconColor: Theme.textPrimary
//       toolTip: "最小化"
//       onClicked: window.showMinimized()
//   }
//
// Colours by state: each pair rest…/hover… (fill, border, icon, text) decides the face's own
// colour of that part (fill, border, iconColor, textColor) once either is set: the hover colour
// while the pointer is over the button (or it is held), the rest colour otherwise; an unset one
// of the pair counts as transparent for the fill and the border and as the other of the pair
// for the icon and the text. A part whose pair is never set keeps the colour the caller gives
// the face itself, so a caller with more states than two binds that one directly.

#include "AssistiveNaming.h"
#include "ControlFace.h"

#include <QColor>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

class FaceButton : public ControlFace, public AssistiveNaming {
    Q_OBJECT
    QML_ELEMENT
    // The pointer is over the button (and it is enabled and shown); the left button went down on
    // it, is still held and the pointer is over it.
    Q_PROPERTY(bool hovered READ hovered NOTIFY hoveredChanged FINAL)
    Q_PROPERTY(bool pressed READ isPressed NOTIFY pressedChanged FINAL)
    Q_PROPERTY(QColor restFill READ restFill WRITE setRestFill NOTIFY looksChanged FINAL)
    Q_PROPERTY(QColor hoverFill READ hoverFill WRITE setHoverFill NOTIFY looksChanged FINAL)
    Q_PROPERTY(QColor restBorder READ restBorder WRITE setRestBorder NOTIFY looksChanged FINAL)
    Q_PROPERTY(QColor hoverBorder READ hoverBorder WRITE setHoverBorder NOTIFY looksChanged FINAL)
    Q_PROPERTY(QColor restIconColor READ restIconColor WRITE setRestIconColor NOTIFY looksChanged FINAL)
    Q_PROPERTY(QColor hoverIconColor READ hoverIconColor WRITE setHoverIconColor NOTIFY looksChanged FINAL)
    Q_PROPERTY(QColor restTextColor READ restTextColor WRITE setRestTextColor NOTIFY looksChanged FINAL)
    Q_PROPERTY(QColor hoverTextColor READ hoverTextColor WRITE setHoverTextColor NOTIFY looksChanged FINAL)
    // Room the button's implicit size adds to the face's (its content, and the left padding of
    // content from the left): a 14 px icon with 12 of each is a 26 px square. The face sets its
    // own implicit size from its content and these, so a button is sized by them, not by a
    // binding of its implicit size.
    Q_PROPERTY(qreal padWidth READ padWidth WRITE setPadWidth NOTIFY looksChanged FINAL)
    Q_PROPERTY(qreal padHeight READ padHeight WRITE setPadHeight NOTIFY looksChanged FINAL)
    // A tooltip shown while the pointer rests on the button, after the delay (in ms), as the
    // templates' attached ToolTip shows one: that attached object is made at the first hover
    // instead of with the button (a dozen buttons at the first frame, most never hovered).
    Q_PROPERTY(QString toolTip READ toolTip WRITE setToolTip NOTIFY toolTipChanged FINAL)
    Q_PROPERTY(int toolTipDelay READ toolTipDelay WRITE setToolTipDelay NOTIFY toolTipChanged FINAL)
    // What the screen reader calls the button: the text it shows when empty (a face that draws a
    // badge beside its label names both).
    Q_PROPERTY(
        QString accessibleName READ accessibleName WRITE setAccessibleName NOTIFY accessibleNameChanged FINAL)

public:
    explicit FaceButton(QQuickItem* parent = nullptr);
    ~FaceButton() override;

    bool hovered() const { return hovered_; }
    bool isPressed() const { return pressed_; }

    QColor restFill() const { return parts_[Fill].rest; }
    void setRestFill(const QColor& v) { setLook(Fill, false, v); }
    QColor hoverFill() const { return parts_[Fill].hover; }
    void setHoverFill(const QColor& v) { setLook(Fill, true, v); }
    QColor restBorder() const { return parts_[Border].rest; }
    void setRestBorder(const QColor& v) { setLook(Border, false, v); }
    QColor hoverBorder() const { return parts_[Border].hover; }
    void setHoverBorder(const QColor& v) { setLook(Border, true, v); }
    QColor restIconColor() const { return parts_[Icon].rest; }
    void setRestIconColor(const QColor& v) { setLook(Icon, false, v); }
    QColor hoverIconColor() const { return parts_[Icon].hover; }
    void setHoverIconColor(const QColor& v) { setLook(Icon, true, v); }
    QColor restTextColor() const { return parts_[Text].rest; }
    void setRestTextColor(const QColor& v) { setLook(Text, false, v); }
    QColor hoverTextColor() const { return parts_[Text].hover; }
    void setHoverTextColor(const QColor& v) { setLook(Text, true, v); }

    qreal padWidth() const { return implicitPadWidth(); }
    void setPadWidth(qreal v);
    qreal padHeight() const { return implicitPadHeight(); }
    void setPadHeight(qreal v);

    QString toolTip() const { return toolTip_; }
    void setToolTip(const QString& v);
    int toolTipDelay() const { return toolTipDelay_; }
    void setToolTipDelay(int v);

    QString accessibleName() const { return accessibleName_; }
    void setAccessibleName(const QString& v);

signals:
    void clicked();
    void hoveredChanged();
    void pressedChanged();
    void looksChanged();
    void accessibleNameChanged();
    void toolTipChanged();

protected:
    // An assistive tool's press: the accessibility layer calls it by this name, as it does a
    // template button's, and it clicks an enabled button.
    Q_INVOKABLE void accessiblePressAction();
    void componentComplete() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    void itemChange(ItemChange change, const ItemChangeData& value) override;
    QString spokenName() const override { return accessibleName_.isEmpty() ? text() : accessibleName_; }
    void startFollowingName() override;

private:
    enum Part { Fill, Border, Icon, Text, PartCount };
    struct Look {
        QColor rest;
        QColor hover;
        bool set = false;
    };

    void setLook(Part part, bool hover, const QColor& v);
    // Gives the face the colours of its state, for every part whose pair was set.
    void applyLooks();
    void applyLook(Part part);
    void setHovered(bool v);
    // Shows or hides the tooltip through the attached ToolTip, made when first shown.
    void showToolTip();
    void setPressed(bool v);

    Look parts_[PartCount];
    QString accessibleName_;
    QString toolTip_;
    int toolTipDelay_ = 0;
    bool tipShown_ = false;
    bool hovered_ = false;
    bool pressed_ = false;
    bool held_ = false;
};

} // namespace tesk::desktop

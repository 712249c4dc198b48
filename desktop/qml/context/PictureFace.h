#pragma once
// A control face with a picture in its icon's square: the window header's program icon and name
// in one painted item. An Image decodes its PNG and makes a texture, a node and a cache entry at
// every window; this face reads the picture's pixels as they are stored (32-bit ARGB, the
// decoded PNG's, so no decoding) and draws them smoothly scaled into the icon square, shared
// with every face of the window that shows the same picture at the same size.
//
//   PictureFace {
//       source: ":/assets/tesk_icon_48.argb32"
//       pictureSide: 48
//       iconSize: 24; spacing: 8
//       text: "岚舟胶囊"; bold: true; pixelSize: 13
//   }

#include "ControlFace.h"

#include <QImage>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tesk::desktop {

class PictureFace : public ControlFace {
    Q_OBJECT
    QML_ELEMENT
    // A resource holding a square picture's pixels, pictureSide × pictureSide 32-bit ARGB values
    // (not premultiplied, in the machine's byte order), row after row; a resource of another
    // length draws nothing.
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY pictureChanged FINAL)
    Q_PROPERTY(int pictureSide READ pictureSide WRITE setPictureSide NOTIFY pictureChanged FINAL)

public:
    explicit PictureFace(QQuickItem* parent = nullptr);

    QString source() const { return source_; }
    void setSource(const QString& v);
    int pictureSide() const { return side_; }
    void setPictureSide(int v);

    // The picture as read from the resource (null when it is missing or of another length).
    QImage picture() const { return picture_; }

    void paint(QPainter* painter) override;

signals:
    void pictureChanged();

protected:
    // The picture is drawn over the face: painted, never the face's shared picture alone.
    QImage facePicture(const QSize& pixels, const QTransform& toPixels) override;

private:
    void load();

    QString source_;
    int side_ = 0;
    QByteArray pixels_;
    QImage picture_;
};

} // namespace tesk::desktop

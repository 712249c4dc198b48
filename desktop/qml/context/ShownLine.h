#pragma once
// A painted face's line of text as it shows it: laid out once where the face measures it, and
// drawn from those glyphs. A window with a render thread of its own paints its faces there, and
// glyphs laid out on the GUI thread hold that thread's fonts: on another thread the line is
// shaped again where it is painted, once, and kept until the line or its font changes.

#include "FacePainter.h"

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace tesk::desktop::face {

class ShownLine {
public:
    // Lays `text` out in `font`, cut with "…" at `maxWidth` (no limit below 0).
    void lay(const QFont& font, const QString& text, qreal maxWidth = -1);
    // Shows a line laid out already in `font` (measured whole, and found to fit).
    void show(const QFont& font, const LaidLine& laid);
    void clear() { laid_ = {}; }

    QString text() const { return laid_.text(); }
    QSizeF size() const { return laid_.size(); }
    // Draws the line with its top left corner at `topLeft`, in the painter's pen.
    void draw(QPainter& painter, const QPointF& topLeft);

private:
    LaidLine laid_;
    QFont font_;
    // The line shaped on the painting thread, when that is not the thread that laid it out.
    QList<QGlyphRun> glyphs_;
    QString glyphsText_;
    QFont glyphsFont_;
};

} // namespace tesk::desktop::face

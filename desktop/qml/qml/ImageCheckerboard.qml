// The checkerboard behind a transparent picture, painted once: squares whose column and row
// add up to an even number are white.
import QtQuick

Canvas {
    id: board

    property int square: 10

    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onPaint: {
        const ctx = getContext("2d");
        ctx.fillStyle = "#FFFFFF";
        ctx.fillRect(0, 0, width, height);
        ctx.fillStyle = "#E5E7EB";
        for (let row = 0; row * square < height; ++row)
            for (let col = 0; col * square < width; ++col)
                if ((row + col) % 2 === 1)
                    ctx.fillRect(col * square, row * square, square, square);
    }
}

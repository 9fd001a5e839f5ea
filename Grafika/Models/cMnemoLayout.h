#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// The geometry rules of the mnemonic element editor, apart from the widgets.
// The diagram area is 1024 × 608 (the main screen's mnemonic view); a moved
// element is centred under the finger and kept inside the area; a value tile
// is stretched from its bottom-right corner square of 39 px, within its own
// size limits but not bounded by the area.
class cMnemoLayout
{
public:
    cMnemoLayout() = delete;

    static constexpr int areaWidth = 1024;
    static constexpr int areaHeight = 608;
    static constexpr int cornerSize = 39;
    static constexpr int maxTiles = 8;
    static constexpr int maxMarkers = 16;

    // Where a new element or marker is put, and the rectangle a new tile asks for.
    static QPoint newPosition() { return QPoint(50, 50); }
    static QRect newTileRect() { return QRect(50, 50, 100, 50); }

    // The top-left corner that centres an element of the size under the
    // touch point (diagram coordinates; halves rounded toward zero), kept
    // inside the area: left and top edges at least 0, else right and bottom
    // edges at most 1024 and 608.
    static QPoint centredAt(const QPoint& touch, const QSize& size);
    // Whether a touch at the local point of a tile of the size lies in its
    // bottom-right stretch corner.
    static bool inStretchCorner(const QPoint& local, const QSize& size);
    // The size after stretching by delta, bounded by the tile's limits.
    static QSize stretched(
        const QSize& size, const QPoint& delta, const QSize& minimum, const QSize& maximum);
};

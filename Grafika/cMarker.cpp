/*
 * Puts a picture label with a clear background on a tile for one limit and removes it with the
 * marker.
 */
#include "cMarker.h"

#include <QPixmap>

cMarker::cMarker(double value, bool high, QWidget* tile)
    : QObject(nullptr)
    , m_value(value)
    , m_high(high)
    , m_label(new QLabel(tile))
{
    m_label->setStyleSheet(QStringLiteral("background-color: rgba(0,0,0,0);"));
    // A missing picture leaves the label empty.
    m_label->setPixmap(
        QPixmap(high ? QStringLiteral("./hilim.png") : QStringLiteral("./lowlim.png")));
}

cMarker::~cMarker()
{
    // Null when the tile has already deleted its child label, so it is not deleted twice.
    if (m_label) {
        m_label->close();
        delete m_label;
    }
}

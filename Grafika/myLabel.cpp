/*
 * Builds a text label that carries the shared drop shadow from construction on.
 */
#include "myLabel.h"

#include "Grafika/guiFunctions.h"

myLabel::myLabel(QWidget* parent)
    : QLabel(parent)
{
    setDropShadow(this);
}

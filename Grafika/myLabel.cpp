#include "myLabel.h"

#include "guiFunctions.h"

myLabel::myLabel(QWidget* parent)
    : QLabel(parent)
{
    setDropShadow(this);
}

#include "analizWidget.h"

analizWidget::analizWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("analizWidget"));
}

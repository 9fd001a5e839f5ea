#include "CountersValueWidget.h"

CountersValueWidget::CountersValueWidget(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("CountersValueWidget"));
}

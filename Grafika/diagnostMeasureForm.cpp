#include "diagnostMeasureForm.h"

diagnostMeasureForm::diagnostMeasureForm(InputTypes type, int index, QWidget* parent)
    : QWidget(parent)
{
    Q_UNUSED(type);
    Q_UNUSED(index);
}

#pragma once

#include "InputTypes.h"

#include <QWidget>

class diagnostMeasureForm : public QWidget
{
    Q_OBJECT
public:
    diagnostMeasureForm(InputTypes type, int index, QWidget* parent = nullptr);
};

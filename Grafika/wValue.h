#pragma once

#include "Grafika/BaseValueWidget.h"

#include <memory>

namespace Ui {
class wValue;
}

// Numeric tile: name, value and unit in one row (group panel, diagram kind 1).
class wValue : public BaseValueWidget
{
    Q_OBJECT
public:
    explicit wValue(QWidget* parent = nullptr, bool shadow = false);
    ~wValue() override;

    void setColor(QColor color) override;

private:
    std::unique_ptr<Ui::wValue> ui;
};

#pragma once

#include "Grafika/BaseValueWidget.h"

#include <memory>

namespace Ui {
class ValueForm;
}

// Value box: the name above the value and the unit (diagram kind 0).
class ValueForm : public BaseValueWidget
{
    Q_OBJECT
public:
    explicit ValueForm(QWidget* parent = nullptr, bool shadow = false);
    ~ValueForm() override;

    void setColor(QColor color) override;

private:
    std::unique_ptr<Ui::ValueForm> ui;
};

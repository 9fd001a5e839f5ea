#pragma once

#include <QWidget>

class CountersValueWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CountersValueWidget(QWidget* parent = nullptr);

signals:
    void back();
};

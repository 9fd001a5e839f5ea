#pragma once

#include <QWidget>

class analizWidget : public QWidget
{
    Q_OBJECT
public:
    explicit analizWidget(QWidget* parent = nullptr);

signals:
    void back();
};

#pragma once

#include <QLabel>

// A label with a black drop shadow (blur 5, offset 2, 2).
class myLabel : public QLabel
{
    Q_OBJECT
public:
    explicit myLabel(QWidget* parent = nullptr);
};

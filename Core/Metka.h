#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// One user field of the operator markers ("F1" to "F4" of a marker line). The
// marker pages create the four fields of listUserField and delete them again.
class Metka : public QObject
{
    Q_OBJECT
public:
    enum Type { TypeNone = 0, TypeText = 1, TypeList = 2, TypeNumber = 3 };

    explicit Metka(QObject* parent = nullptr);
    ~Metka() override;

    // The reset values: type none, "НЕ НАСТРОЕНО", "НЕ УКАЗАНО", no list,
    // numbers 0; the number stays.
    void resetToDefaults();

    int number = 0; // 1..4
    QString name;
    int type = TypeNone;
    QString defaultText; // text field
    QStringList parameterList; // list field
    double defaultValue = 0; // number field
    double minValue = 0;
    double maxValue = 0;
};

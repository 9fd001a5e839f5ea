/*
 * Stores the definitions of the user marker fields and loads them back into the Metka objects
 * already in listUserField. Elements and fields are paired by position, and loading neither adds
 * nor removes a field. The shape of the stored parameter depends on the field's type, so
 * parameterOf and applyParameter must change together. The mutex covers only the work on the list,
 * not the file access.
 */
#include "Settings/cMetkaOptionsFile.h"

#include "Core/Metka.h"
#include "Core/registry.h"
#include "Settings/cFileManager.h"
#include "Settings/cSettingsLoader.h"

#include <QJsonArray>

namespace {

const QString keyFields = QStringLiteral("Fields");
const QString keyNumber = QStringLiteral("Number");
const QString keyName = QStringLiteral("Name");
const QString keyType = QStringLiteral("Type");
const QString keyParameter = QStringLiteral("Parameter");

// Text is stored as a string, a list as an array of strings, and a number as an array in the order
// default, minimum, maximum.
QJsonValue parameterOf(const Metka& field)
{
    switch (field.type) {
    case Metka::TypeText:
        return field.defaultText;
    case Metka::TypeList:
        return QJsonArray::fromStringList(field.parameterList);
    case Metka::TypeNumber:
        return QJsonArray { field.defaultValue, field.minValue, field.maxValue };
    default:
        return QStringLiteral("IsEmpty");
    }
}

// Decodes by field.type, so the caller must set the type first.
void applyParameter(Metka& field, const QJsonValue& parameter)
{
    switch (field.type) {
    case Metka::TypeText:
        field.defaultText = parameter.toString();
        break;
    case Metka::TypeList: {
        // Without the clear, each further read would append the same items again.
        field.parameterList.clear();
        for (const QJsonValue& item : parameter.toArray())
            field.parameterList.append(item.toString());
        break;
    }
    case Metka::TypeNumber: {
        // The order is the one parameterOf writes. Absent positions read as 0: [5, 0] gives
        // default 5, minimum 0 and maximum 0.
        const QJsonArray limits = parameter.toArray();
        field.defaultValue = limits.at(0).toDouble();
        field.minValue = limits.at(1).toDouble();
        field.maxValue = limits.at(2).toDouble();
        break;
    }
    default:
        break;
    }
}

} // namespace

int cMetkaOptionsFile::write(const QString& path)
{
    QJsonObject o;
    {
        cRankedLocker locker(&mListMetka);
        // With no fields the key is left out. read takes the missing key as zero elements, which
        // it accepts only while the list is empty.
        if (!listUserField.isEmpty()) {
            QJsonArray fields;
            for (const Metka* field : qAsConst(listUserField)) {
                fields.append(QJsonObject { { keyNumber, field->number }, { keyName, field->name },
                    { keyType, field->type }, { keyParameter, parameterOf(*field) } });
            }
            o.insert(keyFields, fields);
        }
    }
    return cFileManager::writeFile(o, path);
}

int cMetkaOptionsFile::read(const QString& path)
{
    QJsonDocument doc;
    const int result = cFileManager::readFile(&doc, path);
    if (result != cFileManager::ReadOk)
        return result;
    const QJsonArray elements = doc.object().value(keyFields).toArray();

    cRankedLocker locker(&mListMetka);
    // Checked before any field is changed: with 3 elements for 4 fields it is unclear which one is
    // absent, so none is applied.
    if (elements.size() != listUserField.size())
        return cFileManager::KeyMissing;
    bool fault = false;
    for (int k = 0; k < elements.size(); ++k) {
        const QJsonObject e = elements.at(k).toObject();
        // An incomplete element leaves its field as it was, and the later ones are still applied.
        // One that is not an object has no keys and ends here too.
        if (!e.contains(keyName) || !e.contains(keyNumber) || !e.contains(keyParameter)
            || !e.contains(keyType)) {
            fault = true;
            continue;
        }
        Metka& field = *listUserField.at(k);
        field.name = e.value(keyName).toString();
        field.number = e.value(keyNumber).toInt();
        // Must come before applyParameter, which would otherwise decode the parameter by the
        // field's previous type.
        field.type = e.value(keyType).toInt();
        applyParameter(field, e.value(keyParameter));
    }
    return fault ? cFileManager::KeyMissing : cFileManager::ReadOk;
}

cSettingsLoader::Source cSettingsLoader::metkaOptions()
{
    return { cMetkaOptionsFile::path(), QString(), QStringLiteral("настроек меток"),
        QStringLiteral("Ошибка записи в файл настроек приложения"), &cMetkaOptionsFile::read,
        &cMetkaOptionsFile::write };
}

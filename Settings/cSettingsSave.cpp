/*
 * Decides what a settings dialog edits and where its record is copied, without touching a widget
 * or a file. bind() picks the object and the bulk mode, caption() and bulkOf() turn that mode into
 * button text and back, and bulkTargets() lists the receiving positions.
 */
#include "Settings/cSettingsSave.h"

#include "Core/GroupChannels.h"

cSettingsSave::Binding cSettingsSave::bind(int level, int index, int group, int listSize,
    const std::function<bool(int position)>& enabledAt)
{
    Binding b;
    if (level == qualityLevel) {
        if (index == allChannels && listSize > 0) {
            b.index = 0;
            b.bulk = Bulk::All;
        }
        // Placed after the All case so that a group wins: allChannels with group 2 and a non-empty
        // list binds position 0 with Bulk::Group.
        if (group != -1) {
            b.bulk = Bulk::Group;
            b.group = group;
        }
    }
    if (index >= 0 && index < listSize && enabledAt(index)) {
        b.index = index;
        b.numbered = true;
    }
    // A fresh Binding drops a group mode set above, so a disabled or out-of-range index leaves no
    // bulk save behind.
    if (b.index < 0)
        return Binding();
    return b;
}

QString cSettingsSave::caption(Bulk bulk)
{
    switch (bulk) {
    case Bulk::All:
        return QStringLiteral("СОХР. ВСЕ");
    case Bulk::Group:
        return QStringLiteral("СОХР. ГРУППУ");
    case Bulk::None:
        break;
    }
    return QStringLiteral("СОХРАНИТЬ");
}

cSettingsSave::Bulk cSettingsSave::bulkOf(const QString& text)
{
    // Compared with caption() itself, so a reworded button still maps back to its mode.
    if (text == caption(Bulk::All))
        return Bulk::All;
    if (text == caption(Bulk::Group))
        return Bulk::Group;
    return Bulk::None;
}

QVector<int> cSettingsSave::bulkTargets(
    Bulk bulk, InputTypes kind, int listSize, int edited, const GroupChannels* group)
{
    QVector<int> targets;
    if (bulk == Bulk::All) {
        for (int i = 1; i < listSize; ++i)
            targets << i;
    } else if (bulk == Bulk::Group && group) {
        // Place 1 is the channel the dialog was opened for.
        for (int place = 1; place < group->channels.size() && place < GroupChannels::placeCount;
             ++place) {
            // With listSize 8 and edited 2, places of the right kind naming 2, 5, 5 and 9 yield
            // just 5.
            const auto& p = group->channels.at(place);
            // A place of another kind names a channel of another list: a
            // record of this kind must never land there.
            if (p.first == TypeNone || p.first != kind || p.second < 0 || p.second >= listSize
                || p.second == edited || targets.contains(p.second))
                continue;
            targets << p.second;
        }
    }
    return targets;
}

QJsonObject cSettingsSave::withName(QJsonObject record, const QString& name)
{
    record.insert(QStringLiteral("Name"), name);
    return record;
}

QString cSettingsSave::fileFailureText(const QString& path)
{
    return QStringLiteral("Ошибка записи в файл настроек") + path;
}

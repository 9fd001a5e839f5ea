#pragma once

#include "Access/cExpertAccess.h"
#include "Core/InputTypes.h"

#include <QJsonObject>
#include <QString>
#include <QVector>

#include <functional>

class GroupChannels;

// The widget-free rules of a channel settings dialog's save (see
// GUI/cSettingsDialogFrame): which object a dialog binds for its
// (index, group) at an access level, the save button's caption and the
// targets of a bulk save (its one PC message is built by the PC link). Only
// the quality-control level (exactly 127) saves for all channels of a kind or
// for a group.
class cSettingsSave
{
public:
    cSettingsSave() = delete;

    static constexpr int qualityLevel = cExpertAccess::levelQuality;
    static constexpr int allChannels = -2; // the index that asks for every channel of the kind

    enum class Bulk { None, All, Group };

    struct Binding
    {
        int index = -1; // the bound list position, -1 when nothing is bound
        bool numbered = false; // the title names the bound object's number
        Bulk bulk = Bulk::None;
        int group = -1; // kept only for a group save
    };

    // index: list position or allChannels; group: position in listGroup or -1;
    // enabledAt tells whether the object at a position is enabled.
    static Binding bind(int level, int index, int group, int listSize,
        const std::function<bool(int position)>& enabledAt);

    // "СОХРАНИТЬ", "СОХР. ВСЕ", "СОХР. ГРУППУ".
    static QString caption(Bulk bulk);
    // The bulk save a caption stands for (None for any other text).
    static Bulk bulkOf(const QString& caption);

    // The positions a bulk save copies to. All: 1 .. listSize-1 (position 0
    // is the edited object). Group: places 2 to 8 of the group whose kind is
    // the dialog's kind and whose index lies in the list, never the edited
    // object itself. None, or a group without places: nothing.
    static QVector<int> bulkTargets(
        Bulk bulk, InputTypes kind, int listSize, int edited, const GroupChannels* group);

    // A record with "Name" replaced: a copy keeps its target's own name.
    static QJsonObject withName(QJsonObject record, const QString& name);

    // The log line of a settings file that was not written.
    static QString fileFailureText(const QString& path);
};

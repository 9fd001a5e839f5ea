#include "Core/ModuleKind.h"

namespace {

const ModuleKindInfo table[] = {
    { ModuleNone, "", ChannelListKind::None, 0, 0, false, false, ModuleNone, -1 },
    { Module4AI, "4AI", ChannelListKind::AnalogIn, 4, 0, true, true, ModuleSteel, 0 },
    { Module8RP, "8RP", ChannelListKind::None, 0, 8, false, true, ModuleNone, -1 },
    { ModuleSteel, "STEEL", ChannelListKind::Steel, 2, 0, false, false, Module4AI, 1 },
    { Module6DI6RO, "6DI6RO", ChannelListKind::Freq, 6, 6, true, true, ModuleNone, 0 },
    { Module4AO, "4AO", ChannelListKind::AnalogOut, 4, 0, false, false, ModuleTablo, 0 },
    { Module4PO, "4PO", ChannelListKind::None, 0, 0, false, false, ModuleNone, -1 },
    { ModuleTablo, "TABLO", ChannelListKind::Tablo, 4, 0, false, false, Module4AO, 1 },
};

} // namespace

namespace moduleKinds {

const ModuleKindInfo& info(int type)
{
    return isModule(type) ? table[type] : table[0];
}

bool isModule(int type)
{
    return type >= Module4AI && type <= ModuleTablo;
}

bool servedBy(int type, int edition)
{
    const ModuleKindInfo& k = info(type);
    if (k.list == ChannelListKind::None)
        return false;
    return k.edition == (edition == 0 ? 0 : 1);
}

} // namespace moduleKinds

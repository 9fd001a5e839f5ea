/*
 * Answers questions about a reported module type from one constant table. The lookup first checks
 * the range, so an unknown number ends at the ModuleNone row, and the edition test builds on that
 * lookup.
 */
#include "Core/ModuleKind.h"

namespace {

// The row order must follow the ModuleKind values, because info() uses the type as the index.
const ModuleKindInfo table[] = {
    { ModuleNone, "", ChannelListKind::None, 0, 0, false, false, ModuleNone, EditionBoth },
    { Module4AI, "4AI", ChannelListKind::AnalogIn, 4, 0, true, true, ModuleSteel, EditionStandard },
    { Module8RP, "8RP", ChannelListKind::None, 0, 8, false, true, ModuleNone, EditionBoth },
    { ModuleSteel, "STEEL", ChannelListKind::Steel, 2, 0, false, false, Module4AI, EditionSteel },
    { Module6DI6RO, "6DI6RO", ChannelListKind::Freq, 6, 6, true, true, ModuleNone,
        EditionStandard },
    { Module4AO, "4AO", ChannelListKind::AnalogOut, 4, 0, false, false, ModuleTablo,
        EditionStandard },
    { Module4PO, "4PO", ChannelListKind::None, 0, 0, false, false, ModuleNone, EditionBoth },
    { ModuleTablo, "TABLO", ChannelListKind::Tablo, 4, 0, false, false, Module4AO, EditionSteel },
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

// Type 3 with edition 2 gives true, since any edition but 0 counts as steel; type 1 then gives
// false. EditionBoth rows have no list and are refused before the comparison.
bool servedBy(int type, int edition)
{
    const ModuleKindInfo& k = info(type);
    if (k.list == ChannelListKind::None)
        return false;
    return k.edition == (editions::isStandard(edition) ? EditionStandard : EditionSteel);
}

} // namespace moduleKinds

#pragma once

#include "Core/Edition.h"

// The kinds of slot module, as the module reports them in "deviceType", and
// what each brings: one table row per kind. Module objects, the complement
// and the parser take their numbers from here.
enum ModuleKind : int {
    ModuleNone = 0,
    Module4AI = 1, // four analog inputs
    Module8RP = 2, // eight relays
    ModuleSteel = 3, // two steel inputs (the 4AI module's twin personality)
    Module6DI6RO = 4, // six frequency/discrete inputs and six relays
    Module4AO = 5, // four analog outputs
    Module4PO = 6,
    ModuleTablo = 7, // four display boards (the 4AO module's twin personality)
};

// The registry list a module kind's channel objects come from.
enum class ChannelListKind { None, AnalogIn, Freq, AnalogOut, Steel, Tablo };

struct ModuleKindInfo
{
    ModuleKind kind;
    const char* name; // as the simulator and the service pages name it
    ChannelListKind list;
    int channels; // channel objects per module
    int relays; // relays per module
    bool dataBlock; // values come in the "DataChan" block
    bool dataPoll; // the data timer runs (values or relay states)
    ModuleKind twin; // the other personality of the same module, or ModuleNone
    int edition; // EditionStandard, EditionSteel or EditionBoth
};

namespace moduleKinds {

// The row of a reported type; the ModuleNone row for any other number.
const ModuleKindInfo& info(int type);
// A module type the recorder knows (1 to 7).
bool isModule(int type);
// The edition (0 standard, else steel) hands out this kind's channel objects.
bool servedBy(int type, int edition);

} // namespace moduleKinds

#pragma once

// The recorder's edition: the factory parameters' "TypeRavelstock" (stored
// as this number) and the edition a module kind's channel objects belong to.
enum Edition : int {
    EditionBoth = -1, // a module kind of either edition (ModuleKind's rows only)
    EditionStandard = 0,
    EditionSteel = 1,
};

namespace editions {

// The screens, files and links take only 1 for steel; the start-up, the
// slot modules and the USB page take all but 0 for steel. The two differ only
// for a stored value outside 0 and 1 (a factory file written elsewhere).
constexpr bool isSteel(int edition)
{
    return edition == EditionSteel;
}
constexpr bool isStandard(int edition)
{
    return edition == EditionStandard;
}

} // namespace editions

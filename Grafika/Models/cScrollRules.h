#pragma once

// When a cached image of curves that scroll with the time axis may be kept,
// and how far it moves. A curve point's pixel is (key - lower) / size * width
// from the left of the axis rect; a time axis that moves by whole pixel steps
// (size / width) moves every point by whole pixels, so the image moves with
// it exactly.
//
// cScrollRules (logic, class functions):
// - quantizedNow: now rounded up to a whole pixel step of an axis of that
//   size and width (now itself without a width);
// - wholePixelShift: how many pixels to the left the points moved between
//   two axis ranges of one size, or -1 when it is not a whole number of
//   pixels (within a thousandth), the size changed or the axis went back;
// - valueRangeKeeps: whether no point of either value range moves by more
//   than tolerancePx pixels from the first range to the second on an axis
//   of that height.
class cScrollRules
{
public:
    static double quantizedNow(double now, double size, int widthPx);
    static int wholePixelShift(
        double oldLower, double oldSize, double newLower, double newSize, int widthPx);
    static bool valueRangeKeeps(double oldLower, double oldUpper, double newLower, double newUpper,
        int heightPx, double tolerancePx);
};

#pragma once

class QLabel;

// The room a label's text keeps from the label's edges as it is painted in
// its window: the smallest distance, in px, from the ink (the pixels unlike
// the label's ground, taken at its top left corner) to any of the four
// edges; -1 when nothing is drawn.
namespace TextRoom {
int of(QLabel* label);
}

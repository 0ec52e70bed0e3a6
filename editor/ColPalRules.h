#pragma once

#include "core/Texture.h"

#include <QColor>
#include <QString>

// The colour picker's rules that need no window, kept apart so that they can be tested alone.

namespace ColPal {
constexpr int Columns = 16;
constexpr int Rows = 16;
} // namespace ColPal

// The palette index of the cell in column c and row r (both from 0): r * 16 + c.
int CellIndex(int column, int row);
// Where index i lies: column i mod 16, row i div 16.
int IndexColumn(int index);
int IndexRow(int index);

// The index that the text typed into the index field stands for: the text read as a decimal
// integer (blanks around it allowed), held to 0..255. Anything that is no integer, an empty
// text included, counts as below 0 and gives 0; a number too long for any integer type is
// still above 255 and gives 255.
int TypedIndex(const QString &text);

// The outline of a cell: white for a cell that is not current; for the current cell black when
// red + green + blue is 120 or more, else red, so that it shows on dark colours.
QColor CellOutline(const TRgb &colour, bool current);

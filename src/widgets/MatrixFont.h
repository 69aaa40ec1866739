// A 5 by 7 dot font for the LED matrix display, covering printable ASCII.
#pragma once

#include <QChar>

#include <array>
#include <cstdint>

namespace MatrixFont {

// Seven rows, top first; bit 4 of a row is its leftmost dot. Characters outside printable
// ASCII give the glyph of "?".
const std::array<std::uint8_t, 7>& Glyph(QChar c);

bool IsDotLit(QChar c, int column, int row);

} // namespace MatrixFont

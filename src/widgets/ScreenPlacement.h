// Windows open whole on the screen they are on: a window keeps the place its own rules give
// it, moved into the screen's available area (the area panels and docks leave) as far as it
// takes, and no further.
#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

namespace ScreenPlacement {

// Where frame goes so that it lies wholly inside available: moved in as little as it takes.
// A frame larger than the area starts at the area's top-left, so its title bar stays in reach.
QRect Place(const QRect& frame, const QRect& available);

// Moves window, its frame's top-left wanted at wanted, to where Place puts its frame on the
// screen under wanted.
void MoveWhole(QWidget* window, const QPoint& wanted);

// From its first showing on, window is kept whole on its screen: at each showing, and again
// when the window manager has put a frame of another size around it. A window the operator
// moves is left where it is put.
void KeepWhole(QWidget* window);

} // namespace ScreenPlacement

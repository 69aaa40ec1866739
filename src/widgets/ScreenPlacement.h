// Windows open whole on the screen they are on: a window keeps the place its own rules give
// it, moved into the screen's available area (the area panels and docks leave) as far as it
// takes, and no further. A window larger than the area is shrunk to it: a window with a
// scrolled client then scrolls its content, a resizable one keeps to its minimum size.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace ScreenPlacement {

// Where frame goes so that it lies wholly inside available: moved in as little as it takes.
// A frame larger than the area starts at the area's top-left, so its title bar stays in reach.
QRect Place(const QRect& frame, const QRect& available);

// The client size whose frame (client grown by the frame's margins) fits available: client
// itself where it fits, else shrunk to the area in the direction that needs it, never below
// minimum. A client that scrolls gives scrollBar (the bar's thickness) for each bar it needs,
// across the other direction where the area has room, so that one bar does not bring the other.
QSize Fit(const QSize& client, const QMargins& frame, const QRect& available, const QSize& minimum, int scrollBar = 0);

// Gives window a client that scrolls: the returned widget takes the window's controls and
// their layout, and a frameless scroll area fills the window with it. Where the screen is big
// enough nothing differs from a window without it (no scroll bars); where it is smaller,
// FitInto shrinks the window and the content scrolls, following the keyboard focus.
// Fixed: the client keeps the size SetClientSize gives it. FollowsWindow: the window stays
// resizable, the client grows with it, and below the size the client's layout needs it scrolls.
enum class ClientSizing { Fixed, FollowsWindow };
QWidget* ScrolledClient(QWidget* window, ClientSizing sizing = ClientSizing::Fixed);
// Fixes the size of window and of its scrolled client to size, the size it has where it fits.
void SetClientSize(QWidget* window, const QSize& size);

// Fits window into available, its frame's top-left wanted at wanted: its size as Fit gives it
// (from its fixed scrolled client's size, or its own when it is resizable), its place as Place
// gives it.
void FitInto(QWidget* window, const QRect& available, const QPoint& wanted);

// FitInto on the available area of the screen under wanted.
void MoveWhole(QWidget* window, const QPoint& wanted);

// From its first showing on, window is kept whole on its screen: at each showing, and again
// when the window manager has put a frame of another size around it. A window the operator
// moves is left where it is put.
void KeepWhole(QWidget* window);

} // namespace ScreenPlacement

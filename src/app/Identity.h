// How the desktop knows the running program: its name, its desktop entry and its window class.
#pragma once

// The name the desktop shows for the program itself (in docks, app switchers and the
// exception box), never a suffix of the windows' own captions.
inline constexpr char ApplicationTitle[] = "Halvora Rotobench";

// Names the application once it exists: the desktop entry "rotobench.desktop" carries the
// title, and windows are grouped by the class "Rotobench" that the entry names.
void SetApplicationIdentity();

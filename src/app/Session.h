// Unattended runs: boxes answered at once and printed, screenshots of the windows.
#pragma once

#include <QString>

// Informing boxes are acknowledged, questions answered No, file dialogs cancelled; each
// box's caption and text are printed on standard output.
void AnswerDialogsUnattended();

// Saves a PNG of every visible top-level window into directory; prints each path.
void SaveScreenshots(const QString& directory);

// Unattended runs: boxes answered at once and printed, screenshots of the windows, and the
// telemetry printed line by line.
#pragma once

#include "link/TelemetryValues.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

class TfrmMain;

// Informing boxes are acknowledged, questions given their unattended answer (No unless the
// question says otherwise), file dialogs cancelled; each box's caption, text and explanation
// are printed on out. onError is called for every box that reports an error.
void AnswerDialogsUnattended(std::ostream& out, std::function<void()> onError = {});

// Saves a PNG of every visible top-level window into directory (made if missing) and prints
// each path on out. False, with the reason printed, when a picture could not be saved.
bool SaveScreenshots(const QString& directory, std::ostream& out);

// What one line of --telemetry reports.
struct TTelemetrySample {
    int64_t ElapsedMs = 0; // since the program started
    TTelemetryValues Values;
    std::string PatternPosition; // "3/20*P1:dec." while a pattern runs, else empty
};

// "t=1234ms speed=1500rpm R=2.5A Y=2.4A B=2.6A temp=31C dir=F fault=0x00": the fields in a
// fixed order, so that tools may split the line on blanks and "=". While a pattern runs,
// " pattern=3/20*P1:dec." follows.
std::string TelemetryLine(const TTelemetrySample& sample);

// Prints TelemetryLine on out from now on: one line for each status reply of the board, and
// otherwise (demo mode, the display after a disconnect) a line only when a value has changed.
// The time counts from this call. A listener installed earlier keeps being called first. At a
// disconnect it prints the link's health and, when no stop was acknowledged, that the motor may
// still be running. Printing stops once out has failed (its reader went away).
void PrintTelemetry(TfrmMain& frmMain, std::ostream& out);

// Prints the link-health figures since the connection was made.
void PrintLinkHealth(const TfrmMain& frmMain, std::ostream& out);

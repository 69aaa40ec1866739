// `rotobench --json`: the session on standard input and output, with no window.
#pragma once

#include <string>

// Runs the session until its input ends, quit or a signal; returns the exit code. With a
// recordFile the telemetry is recorded to it as CSV, as the History window's Record does.
int RunJsonSession(int argc, char** argv, const std::string& recordFile);

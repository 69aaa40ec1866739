// `rotobench --json`: the session on standard input and output, with no window.
#pragma once

// Runs the session until its input ends, quit or a signal; returns the exit code.
int RunJsonSession(int argc, char** argv);

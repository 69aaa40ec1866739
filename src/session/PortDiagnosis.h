// Explains to the operator why a serial port did not open.
#pragma once

#include "link/Serial.h"

#include <string>

// The OS reason, and what to do about it: for a permission refusal the group that owns the
// device (such as dialout or uucp) and that the user must join it and log in again; for a
// port held elsewhere, that another program has it open.
std::string DescribePortError(const std::string& portName, TPortError error, const std::string& osText);

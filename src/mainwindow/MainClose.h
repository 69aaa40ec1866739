// The boxes of closing the main window while the motor runs.
#pragma once

#include "widgets/Dialogs.h"

// Yes: stop the motor and close; No: leave it running and close; Cancel: stay open. A run
// without an operator stops the motor.
Dialogs::MessageRequest MotorRunningQuestion();

// The stop sent on closing got no acknowledge.
Dialogs::MessageRequest StopNotAcknowledgedOnClose();

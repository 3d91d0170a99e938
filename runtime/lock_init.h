// The lock table's start-up step: InitMutex creates the table's mutex (the
// precheck flow calls it once, right after opening the log).  Kept apart
// from the table because it logs, and the log locks through the table.
#pragma once

#include <tavrix/log.h>

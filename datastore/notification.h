// Change notifications: listeners registered for some tables are called
// whenever a row of one of them is added, updated or deleted in memory,
// with a copy of the row.  Registration and sending take no lock; callbacks
// run on the thread that changed the row.
#pragma once

#include <tavrix/notification.h>

#include <cstdint>

#include "../runtime/datetime.h"
#include "table_registry.h"

struct Listener {
  char* name;     // taken over at registration
  char** tables;  // the caller's, ended by none; sorted in place
  uint8_t enabled;
  uint8_t eventType;  // 0: every change; else row-state bits
  NotificationCallback callback;
};

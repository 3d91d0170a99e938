/*
 * Creates the lock table's mutex through the platform layer, logging the call.
 */
#include "runtime/lock_init.h"

#include "platform/machine.h"
#include "runtime/locktable.h"
#include "runtime/log.h"

void InitMutex() {
  LogTrace("\n\t@@@@@ Inside InitMutex() @@@@@\n");
  gv_lockTableMutex = plat::MutexCreate();
}

// The process-wide text log.  Four printf-style calls write one prefixed,
// flushed entry each when the level allows it:
//   [ 2024-03-05 09:07:02:045 ] [ 4312 ] [DEBUG] message
// The settings live in process-wide variables; configuration, opening and
// closing belong to start-up and shut-down on the main thread.
#pragma once

#include <tavrix/log.h>

#include <cstdint>
#include <cstdio>

#if defined(__MINGW32__)
#define HV_PRINTF_FORMAT(f, a) __attribute__((format(gnu_printf, f, a)))
#else
#define HV_PRINTF_FORMAT(f, a) __attribute__((format(printf, f, a)))
#endif

extern char* gv_logFileName;
extern char* gv_logDir;
extern int32_t gv_logSizeValue;  // stored only
extern void* gv_logExtraValue;   // stored only
extern uint8_t gv_logLevel;
extern char* gv_logFilePath;
extern FILE* gv_logFilePtr;
extern uint8_t* gv_logLockKey;
// The library root: parent of "logs" when no log directory is set.  Not owned.
extern const char* gv_tavrixRoot;

// Whether a DEBUG line would be written: a log is open at that level.  Texts
// built only for the log are built only then.
bool LogShowsDebug();

/*
 * Keeps the process-wide log: its settings in global variables, a file opened on demand under a
 * chosen directory, and four writers filtered by level. The configuration calls (InitLogDefaults,
 * SetLogParams and the single setters) only store owned copies of texts. OpenLogFile or
 * CreateLogFile then builds gv_logFilePath from them and opens the stream, which every entry goes
 * to until CloseLogFile. Each entry is written while the lock-table entry of gv_logLockKey is
 * held, so entries from different threads do not interleave.
 */
#include "runtime/log.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/machine.h"
#include "runtime/locktable.h"

char* gv_logFileName = nullptr;
char* gv_logDir = nullptr;
int32_t gv_logSizeValue = 0;
void* gv_logExtraValue = nullptr;
uint8_t gv_logLevel = 0;
char* gv_logFilePath = nullptr;
FILE* gv_logFilePtr = nullptr;
uint8_t* gv_logLockKey = nullptr;
const char* gv_tavrixRoot = nullptr;

namespace {

constexpr const char* kDefaultLogName = "tavrix.log";
constexpr int32_t kDefaultSizeValue = 10000;
// Level 3 lets INFO, ERROR and DEBUG through and holds back TRACE.
constexpr uint8_t kDefaultLevel = 3;

enum Threshold : uint8_t { kInfo = 1, kError = 2, kDebug = 3, kTrace = 4 };

// Takes ownership of value and frees whatever the slot held first; a null value just clears the
// slot.
void ReplaceText(char** slot, char* value) {
  free(*slot);
  *slot = value;
}

// Joins the pieces with '/' into a new heap text kept as gv_logFilePath.
bool BuildPath(const char* directory, const char* subdirectory, const char* name) {
  // Counts both texts, one separator and the terminator, plus the subdirectory and its separator
  // when one is given: "../logs" and "tavrix.log" give 19, for the 18-character
  // "../logs/tavrix.log".
  size_t length =
      strlen(directory) + strlen(name) + 2 + (subdirectory ? strlen(subdirectory) + 1 : 0);
  char* path = static_cast<char*>(calloc(length + 1, 1));
  if (!path) return false;
  if (subdirectory) {
    snprintf(path, length + 1, "%s/%s/%s", directory, subdirectory, name);
  } else {
    snprintf(path, length + 1, "%s/%s", directory, name);
  }
  ReplaceText(&gv_logFilePath, path);
  return true;
}

// An open stream is kept as it is, whatever mode was asked for. The directory comes from
// gv_logDir, else from "logs" under the library root, else from "../logs". Mode "a+" appends and
// "w" truncates.
bool Open(const char* mode) {
  if (gv_logFilePtr) {
    LogTrace("gv_logFilePtr already Set\n");
    return true;
  }
  if (!gv_logFileName) return false;
  bool built;
  if (gv_logDir) {
    MakeDirectoryPath(gv_logDir);
    built = BuildPath(gv_logDir, nullptr, gv_logFileName);
  } else if (gv_tavrixRoot) {
    std::string logs = std::string(gv_tavrixRoot) + "/logs";
    MakeDirectoryPath(logs.c_str());
    built = BuildPath(gv_tavrixRoot, "logs", gv_logFileName);
  } else {
    plat::MakeDirectory("../logs");
    built = BuildPath("../logs", nullptr, gv_logFileName);
  }
  if (!built) return false;
  gv_logFilePtr = plat::OpenSharedFile(gv_logFilePath, mode);
  if (!gv_logFilePtr) return false;
  char* stamp = GetTimeStamp();
  fprintf(gv_logFilePtr, "Log open time: %s\n", stamp);
  fflush(gv_logFilePtr);
  free(stamp);
  return true;
}

void WriteEntry(uint8_t threshold, const char* tag, const char* format, va_list args) {
  if (!gv_logFilePtr) return;
  // Level 0 turns the log off; otherwise an entry needs a level at least its threshold, so level 2
  // writes INFO and ERROR only.
  if (gv_logLevel == 0 || gv_logLevel < threshold) return;
  if (!gv_logLockKey) return;
  // Held across the stamp, the prefix and the message, so that no other thread's entry lands
  // between them.
  LockObject(gv_logLockKey);
  char* stamp = GetTimeStamp();
  fprintf(gv_logFilePtr, "%s %s %s %s %u %s %s ", "[", stamp ? stamp : "", "]", "[",
          plat::CurrentThreadId(), "]", tag);
  free(stamp);
  vfprintf(gv_logFilePtr, format, args);
  fflush(gv_logFilePtr);
  UnlockObject(gv_logLockKey);
}

}  // namespace

// With a file open, only the numeric settings go back to their defaults. With a name already set,
// nothing changes. Otherwise it installs the default name and a new lock key, and clears the
// directory and the path.
bool InitLogDefaults() {
  if (gv_logFilePtr) {
    gv_logSizeValue = kDefaultSizeValue;
    gv_logExtraValue = nullptr;
    gv_logLevel = kDefaultLevel;
    return true;
  }
  if (gv_logFileName) return true;
  char* name = strdup(kDefaultLogName);
  if (!name) return false;
  gv_logFileName = name;
  // The one-byte block serves only as an address to lock. WriteEntry writes nothing until it
  // exists.
  ReplaceText(reinterpret_cast<char**>(&gv_logLockKey), static_cast<char*>(calloc(1, 1)));
  ReplaceText(&gv_logDir, nullptr);
  ReplaceText(&gv_logFilePath, nullptr);
  gv_logSizeValue = kDefaultSizeValue;
  gv_logExtraValue = nullptr;
  gv_logLevel = kDefaultLevel;
  return true;
}

bool SetLogParams(const char* fileName, const char* directory, int32_t sizeValue, void* extraValue,
                  uint8_t level) {
  if (!fileName || !directory) return false;
  ReplaceText(&gv_logFileName, nullptr);
  ReplaceText(&gv_logDir, nullptr);
  if (!(gv_logFileName = strdup(fileName))) return false;
  if (!(gv_logDir = strdup(directory))) return false;
  gv_logSizeValue = sizeValue;
  gv_logExtraValue = extraValue;
  gv_logLevel = level;
  return true;
}

bool SetLogFileName(const char* fileName) {
  if (!fileName) return false;
  char* copy = nullptr;
  if (!(copy = strdup(fileName))) return false;
  ReplaceText(&gv_logFileName, copy);
  return true;
}

bool SetLogDirectory(const char* directory) {
  if (!directory) return false;
  char* copy = nullptr;
  if (!(copy = strdup(directory))) return false;
  ReplaceText(&gv_logDir, copy);
  return true;
}

void SetLogLevel(uint8_t level) { gv_logLevel = level; }

bool OpenLogFile() { return Open("a+"); }

bool CreateLogFile() { return Open("w"); }

// The stream is adopted: Open then keeps it, and CloseLogFile writes to it and closes it.
bool SetLogFilePtr(FILE* stream) {
  if (!stream) return false;
  gv_logFilePtr = stream;
  return true;
}

void CloseLogFile() {
  char* stamp = GetTimeStamp();
  if (gv_logFilePtr) {
    fprintf(gv_logFilePtr, "Log close time: %s\n", stamp ? stamp : "");
    fflush(gv_logFilePtr);
    fclose(gv_logFilePtr);
  }
  free(stamp);
  // Cleared so that a later Open opens a new stream.
  gv_logFilePtr = nullptr;
}

void FreeLogParams() {
  ReplaceText(&gv_logFileName, nullptr);
  ReplaceText(&gv_logDir, nullptr);
  ReplaceText(&gv_logFilePath, nullptr);
  // Once the key is gone, WriteEntry returns before writing anything.
  ReplaceText(reinterpret_cast<char**>(&gv_logLockKey), nullptr);
}

#define HV_LOG_CALL(name, threshold, tag)     \
  void name(const char* format, ...) {        \
    va_list args;                             \
    va_start(args, format);                   \
    WriteEntry(threshold, tag, format, args); \
    va_end(args);                             \
  }

HV_LOG_CALL(LogInfo, kInfo, "[INFO]")
HV_LOG_CALL(LogError, kError, "[ERROR]")
HV_LOG_CALL(LogDebug, kDebug, "[DEBUG]")
HV_LOG_CALL(LogTrace, kTrace, "[TRACE]")

#undef HV_LOG_CALL

bool LogShowsDebug() { return gv_logFilePtr && gv_logLevel >= kDebug; }

// Gives year-month-day and hour:minute:second:milliseconds, with two-digit fields and three-digit
// milliseconds. It returns a malloc'ed text the caller frees, or null when formatting or
// allocation fails.
char* GetTimeStamp() {
  plat::LocalTime t = plat::LocalTimeNow();
  char buf[64];
  int n = snprintf(buf, sizeof buf, "%d-%02d-%02d %02d:%02d:%02d:%03d", t.year, t.month, t.day,
                   t.hour, t.minute, t.second, t.milliseconds);
  if (n < 0) return nullptr;
  // Not AllocateAndCopyBytes: its failure is logged, and logging needs a stamp.
  char* stamp = static_cast<char*>(malloc(static_cast<size_t>(n) + 1));
  if (stamp) memcpy(stamp, buf, static_cast<size_t>(n) + 1);
  return stamp;
}

// Returns 0 when the directory was made, 1 when it already existed, and an errno value otherwise.
// On ENOENT it strips trailing slashes and the last component, makes the parent the same way and
// tries again: for "a/b/c" with no "a", it makes "a", then "a/b", then "a/b/c".
int MakeDirectoryPath(const char* path) {
  if (!path || !*path) return ENOENT;
  int error = plat::MakeDirectory(path);
  if (error == 0) return 0;
  if (error == EEXIST) return 1;
  if (error != ENOENT) return error;

  std::string parent(path);
  while (!parent.empty() && parent.back() == '/') parent.pop_back();
  size_t slash = parent.rfind('/');
  if (slash == std::string::npos) return ENOENT;  // nothing left to create
  parent.erase(slash);
  if (parent.empty()) return ENOENT;
  // An existing parent is as good as a new one.
  int made = MakeDirectoryPath(parent.c_str());
  if (made != 0 && made != 1) return made;
  error = plat::MakeDirectory(path);
  if (error == EEXIST) return 1;
  return error;
}

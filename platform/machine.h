// The machine part of the platform seam: what the library itself needs
// (time, sleeping, thread and process ids, a mutex, directories and shared
// files) and the Windows error codes every part of the seam reports.
// win32/ implements it with the real calls; posix/ on Linux.  No OS header
// is included here: <windows.h> stays inside win32/*.cpp.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace plat {

// Windows error codes the seam reports.
enum : int32_t {
  kErrorSuccess = 0,
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorInvalidData = 13,
  kErrorInvalidParameter = 87,
  kErrorBadPathname = 161,
  kErrorBadExeFormat = 193,
  kErrorMoreData = 234,
  kErrorWaitTimeout = 258,
  kErrorNoMoreItems = 259,
  kErrorDirectory = 267,  // the directory name is invalid
  kErrorBadDb = 1009,     // the registry database is corrupt
  kErrorCantRead = 1012,
  kErrorCantWrite = 1013,
  kErrorKeyDeleted = 1018,
  kErrorSuccessRebootInitiated = 1641,
  kErrorSuccessRebootRequired = 3010,
};

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// Milliseconds since boot, 32 bits, wrapping.
uint32_t TickCount();

// Both give 0 or a Windows error code.
int32_t CurrentDirectory(std::string* out);
int32_t SystemDirectory(std::string* out);

// One directory level; 0 or the errno value of the failure.
int MakeDirectory(const char* path);

// A buffered stream opened without denying other readers or writers.
FILE* OpenSharedFile(const char* path, const char* mode);

struct LocalTime {
  int year;
  int month;
  int day;
  int hour;
  int minute;
  int second;
  int milliseconds;
};
LocalTime LocalTimeNow();

void SleepMs(uint32_t milliseconds);
uint32_t CurrentThreadId();
uint32_t CurrentProcessId();

// An unnamed, initially unowned mutex.
struct MutexObject;
using MutexHandle = MutexObject*;
MutexHandle MutexCreate();
bool MutexWait(MutexHandle mutex);
void MutexRelease(MutexHandle mutex);
void MutexClose(MutexHandle mutex);

}  // namespace plat

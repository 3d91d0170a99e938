/**
@file
@brief The log facility, the lock table and the small text helpers.

The log facility, the lock table and the small text helpers: the
library's process-wide text log with its levels, the table of locked
object addresses that serialises shared objects, and the number parsers
and copy helpers everything else uses.
*/
#ifndef TAVRIX_LOG_H
#define TAVRIX_LOG_H

#include "tavrix/base.h"

TAVRIX_BEGIN_DECLS

TAVRIX_API bool InitLogDefaults(void);
TAVRIX_API bool SetLogParams(const char* fileName, const char* directory, int32_t sizeValue,
                             void* extraValue, uint8_t level);
TAVRIX_API bool SetLogFileName(const char* fileName);
TAVRIX_API bool SetLogDirectory(const char* directory);
TAVRIX_API void SetLogLevel(uint8_t level);
TAVRIX_API bool OpenLogFile(void);
TAVRIX_API bool CreateLogFile(void);
TAVRIX_API bool SetLogFilePtr(FILE* stream);
TAVRIX_API void CloseLogFile(void);
TAVRIX_API void FreeLogParams(void);

TAVRIX_API void LogInfo(const char* format, ...) TAVRIX_PRINTF(1, 2);
TAVRIX_API void LogError(const char* format, ...) TAVRIX_PRINTF(1, 2);
TAVRIX_API void LogDebug(const char* format, ...) TAVRIX_PRINTF(1, 2);
TAVRIX_API void LogTrace(const char* format, ...) TAVRIX_PRINTF(1, 2);

/// The local time as "%d-%02d-%02d %02d:%02d:%02d:%03d"; the caller frees it.
TAVRIX_API char* GetTimeStamp(void);

/// Creates path and its missing parents ('/' separates them): 0 created,
/// 1 already existed, otherwise the errno value of the failure.
TAVRIX_API int MakeDirectoryPath(const char* path);

TAVRIX_API void InitMutex(void);

// InitMutex, which creates gv_lockTableMutex, is in lock_init.h.

/// Blocks, sleeping with back-off, until the address is entered; returns 1.
TAVRIX_API uint8_t LockObject(const void* object);
/// 4 removed, 2 not found.
TAVRIX_API uint8_t UnlockObject(const void* object);

/// Decimal text with an optional leading sign; -1 for text that is not
/// numeric, 0 for the empty text or a lone sign.
TAVRIX_API int32_t ConvertStringToInt(const char* text);
/// Unsigned decimal text with an optional fraction; 0 when the part before
/// the point is not numeric.
TAVRIX_API double ConvertStringToDouble(const char* text);
/// base ** exponent by repeated multiplication (wrapping); 1 for exponent <= 0.
TAVRIX_API int32_t GetPower(int32_t base, int32_t exponent);
TAVRIX_API bool IsNumericString(const char* text, int32_t length);
TAVRIX_API bool IsDecimalString(const char* text, int32_t length);

/// length bytes of source and a NUL in a new block: 1, or 99 (logged).
TAVRIX_API uint8_t AllocateAndCopyBytes(char** out, const char* source, int32_t length);
/// A copy of the whole text: 1, or 99 (not logged).
TAVRIX_API uint8_t AllocateAndCopyString(char** out, const char* source);

TAVRIX_END_DECLS

#endif /* TAVRIX_LOG_H */

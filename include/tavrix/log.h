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

/** Takes: none. Returns: true, or false when the default name cannot be copied. With no stream
 * open and no file name set: copies "tavrix.log" into gv_logFileName, replaces gv_logLockKey by
 * a new zeroed one-byte block (freeing an old one), sets directory and path absent, stream none,
 * size value 10000, extra value none, ... */
TAVRIX_API bool InitLogDefaults(void);
/** Takes: file name, directory (both present texts), size value, extra value, level. Returns:
 * true, or false when a copy fails. Frees the current name and directory, stores heap copies of
 * the two texts, then stores the size value, the extra value and the level. */
TAVRIX_API bool SetLogParams(const char* fileName, const char* directory, int32_t sizeValue,
                             void* extraValue, uint8_t level);
/** Takes: file name. Returns: false for an absent argument or a failed copy, else true. Frees the
 * old name and stores a copy. */
TAVRIX_API bool SetLogFileName(const char* fileName);
/** Takes: directory. Returns: the same. Frees the old directory and stores a copy. */
TAVRIX_API bool SetLogDirectory(const char* directory);
/** Takes: level byte. Returns: none. Stores the level. */
TAVRIX_API void SetLogLevel(uint8_t level);
/** Takes: none. Returns: true/false. Opens the log for appending (mode "a+") and writes the open
 * line. */
TAVRIX_API bool OpenLogFile(void);
/** Takes: none. Returns: true/false. The same with mode "w", so an existing file is emptied. */
TAVRIX_API bool CreateLogFile(void);
/** Takes: an open stream. Returns: false for an absent stream, else true. The stream becomes
 * gv_logFilePtr; no open line is written. */
TAVRIX_API bool SetLogFilePtr(FILE* stream);
/** Takes: none. Returns: none. Writes the close line, flushes and closes the stream if one is
 * open; gv_logFilePtr becomes none. */
TAVRIX_API void CloseLogFile(void);
/** Takes: none. Returns: none. Frees name, directory, path and lock key and sets all four absent.
 */
TAVRIX_API void FreeLogParams(void);

/** Takes: printf format and arguments. Returns: none used by callers. Write one entry. */
TAVRIX_API void LogInfo(const char* format, ...) TAVRIX_PRINTF(1, 2);
/** Takes: printf format and arguments. Returns: none used by callers. Write one entry. */
TAVRIX_API void LogError(const char* format, ...) TAVRIX_PRINTF(1, 2);
/** Takes: printf format and arguments. Returns: none used by callers. Write one entry. */
TAVRIX_API void LogDebug(const char* format, ...) TAVRIX_PRINTF(1, 2);
/** Takes: printf format and arguments. Returns: none used by callers. Write one entry. */
TAVRIX_API void LogTrace(const char* format, ...) TAVRIX_PRINTF(1, 2);

/// The local time as "%d-%02d-%02d %02d:%02d:%02d:%03d"; the caller frees it.
TAVRIX_API char* GetTimeStamp(void);

/// Creates path and its missing parents ('/' separates them): 0 created,
/// 1 already existed, otherwise the errno value of the failure.
TAVRIX_API int MakeDirectoryPath(const char* path);

/** Takes: none. Returns: none. Logs "\\n\\t\@\@\@\@\@ Inside InitMutex() \@\@\@\@\@\\n" through
 * LogTrace, creates an unnamed, initially unowned mutex with default security and stores it in
 * gv_lockTableMutex (a failure is not detected). */
TAVRIX_API void InitMutex(void);

// InitMutex, which creates gv_lockTableMutex, is in lock_init.h.

/// Blocks, sleeping with back-off, until the address is entered; returns 1.
TAVRIX_API uint8_t LockObject(const void* object);
// 4 removed, 2 not found.
/** Takes: object address. Returns: 4 removed, 2 not found. Removes the address from the table. */
TAVRIX_API uint8_t UnlockObject(const void* object);

/// Decimal text with an optional leading sign; -1 for text that is not
/// numeric, 0 for the empty text or a lone sign.
TAVRIX_API int32_t ConvertStringToInt(const char* text);
/// Unsigned decimal text with an optional fraction; 0 when the part before
/// the point is not numeric.
TAVRIX_API double ConvertStringToDouble(const char* text);
/// base ** exponent by repeated multiplication (wrapping); 1 for exponent <= 0.
TAVRIX_API int32_t GetPower(int32_t base, int32_t exponent);
/** Takes: text, length. Returns: true/false. */
TAVRIX_API bool IsNumericString(const char* text, int32_t length);
/** Takes: text, length. Returns: true/false. */
TAVRIX_API bool IsDecimalString(const char* text, int32_t length);

/// length bytes of source and a NUL in a new block: 1, or 99 (logged).
TAVRIX_API uint8_t AllocateAndCopyBytes(char** out, const char* source, int32_t length);
/// A copy of the whole text: 1, or 99 (not logged).
TAVRIX_API uint8_t AllocateAndCopyString(char** out, const char* source);

TAVRIX_END_DECLS

#endif /* TAVRIX_LOG_H */

/**
@file
@brief Column types and values.

Column types and values: the closed set of 23 type codes, the binary form
of a value of each (a malloc'ed buffer with one NUL after its length; an
absent buffer is the SQL NULL), the names a data dictionary may use for
them, and the conversions between text and values.
*/
#ifndef TAVRIX_VALUES_H
#define TAVRIX_VALUES_H

#include "tavrix/base.h"

TAVRIX_BEGIN_DECLS

enum {
  KES_SQL_NOT_SUPPORTED_TYPE = 0,
  KES_SQL_TINYINT = 1,
  KES_SQL_UNSIGNED_TINYINT = 2,
  KES_SQL_SMALLINT = 3,
  KES_SQL_UNSIGNED_SMALLINT = 4,
  KES_SQL_INT = 5,
  KES_SQL_UNSIGNED_INT = 6,
  KES_SQL_BIGINT = 7,
  KES_SQL_UNSIGNED_LONG_INT = 8,
  KES_SQL_FLOAT = 9,
  KES_SQL_DOUBLE = 10,
  KES_SQL_REAL = 11,
  KES_SQL_DECIMAL = 12,
  KES_SQL_NUMERIC = 13,
  KES_SQL_CHAR = 14,
  KES_SQL_VARCHAR = 15,
  KES_SQL_DATE = 16,
  KES_SQL_TIME = 17,
  KES_SQL_DATETIME = 18,
  KES_SQL_BOOLEAN = 19,
  KES_SQL_BLOB = 20,
  KES_SQL_CLOB = 21,
  KES_SQL_TEXT = 22,
  kKesSqlTypeCount = 23,
};

/// A value and its length in bytes (the buffer holds length + 1 bytes).
struct ColumnValue {
  char* data;      ///< the value in the binary form of its type; none is NULL
  int32_t length;  ///< its length in bytes
};

enum {
  /// A date, time or date-time inside a value buffer: a flat record of
  /// exactly 11 bytes, the same on every platform, so that any byte copy of a
  /// value is a whole value.  Byte 0-1 year (little-endian), 2 month, 3 day,
  /// 4 hour, 5 minute, 6 second, 7 the parts present (kDateValueHasDate |
  /// kDateValueHasTime), 8-10 zero.
  kDateValueSize = 11,
  kDateValueHasDate = 1,
  kDateValueHasTime = 2,
};

/// Packs a KesDateTime (either part may be absent) into out[11].
TAVRIX_API void PackDateValue(const KesDateTime* value, char* out);
/// A new KesDateTime with the parts present in the value, or none when the
/// buffer is shorter than 11 bytes or carries neither part.
TAVRIX_API KesDateTime* UnpackDateValue(const char* value, int32_t length);
/// The same as a new 11-byte value, *length set to 11; none for no text, no
/// length, another type, or no memory.  The caller frees it.
TAVRIX_API char* ConvertDateTextToValue(const char* text, int32_t* length, uint8_t type);

/// The integer of a value of the integer types 1 to 8, sign- or zero-extended
/// by its type (bytes past the length count as 0); 0 for other types.
TAVRIX_API uint64_t ReadIntegerValue(const char* value, int32_t length, uint8_t type);

/// The code's name (KES_SQL_...), or none for codes above 22.
TAVRIX_API const char* GetDataTypeName(uint8_t type);
/// The code for a dictionary type name (case ignored); 0 for an unknown or
/// missing name.
TAVRIX_API uint8_t GetDataTypeFromName(const char* name);

/// Text to a new value of the type; *length is in and out (see the types).
/// None for no text, a type above 22, a boolean other than TRUE/FALSE, a
/// date-time text with neither '-' nor ':', or no memory.
TAVRIX_API char* ConvertStringToValue(const char* text, int32_t* length, uint8_t type);
/// A value as new text ("NULL" for an absent value); none for types 0 and
/// above 22.  The caller frees it.
TAVRIX_API char* ConvertValueToString(const char* value, int32_t length, uint8_t type);
/// The same texts for types 1 to 15 and 19, allocated in the pool; none for
/// other types or an absent value.
TAVRIX_API char* ConvertValueToPoolString(const char* value, int32_t length, uint8_t type,
                                          MemPool* pool);

TAVRIX_END_DECLS

#endif /* TAVRIX_VALUES_H */

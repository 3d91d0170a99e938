/**
@file
@brief Date and time values.

Date and time values: calendar fields without a zone, their fixed text
forms, conversion from text, the current time, calendar arithmetic and
comparison; and an older group over broken-down times and date-and-time
octet strings.
*/
#ifndef TAVRIX_DATETIME_H
#define TAVRIX_DATETIME_H

#include <time.h>

#include "tavrix/base.h"

TAVRIX_BEGIN_DECLS

/** A calendar date. */
struct KesDate {
  uint16_t year;  ///< the year
  uint8_t month;  ///< 1 to 12
  uint8_t day;    ///< 1 to 31
};

/** A time of day. */
struct KesTime {
  uint8_t hour;    ///< 0 to 23
  uint8_t minute;  ///< 0 to 59
  uint8_t second;  ///< 0 to 59
};

/// Owns its two parts; free it with FreeKesDateTime.
struct KesDateTime {
  KesDate* date;      ///< the date part, or none
  KesTime* time;      ///< the time part, or none
  uint8_t reserved1;  ///< always 0
  uint8_t reserved2;  ///< always 0
  uint8_t reserved3;  ///< always 0
};

/// The unit of an amount added to or subtracted from a date and time.
typedef uint8_t DateTimeUnit;
enum {
  kNanoseconds = 1,
  kMicroseconds = 2,
  kMilliseconds = 3,
  kSeconds = 4,
  kMinutes = 5,
  kHours = 6,
  kDays = 7,
  kWeeks = 8,
  kMonths = 9,
};

/** Takes: year, month, day (integers, stored truncated to the field widths). Returns: new
 * KesDate, or none. */
TAVRIX_API KesDate* CreateKesDate(int year, int month, int day);
/** Takes: hour, minute, second. Returns: new KesTime, or none. */
TAVRIX_API KesTime* CreateKesTime(int hour, int minute, int second);
/** Takes: year, month, day, hour, minute, second. Returns: new KesDateTime with both parts, or
 * none. */
TAVRIX_API KesDateTime* CreateKesDateTime(int year, int month, int day, int hour, int minute,
                                          int second);
/** Frees a KesDateTime and its two parts; none is ignored. */
TAVRIX_API void FreeKesDateTime(KesDateTime* value);

/** Takes: record or none. Returns: new heap text, or none. */
TAVRIX_API char* ConvertKesDateToString(const KesDate* date);
/** Takes: record or none. Returns: new heap text, or none. */
TAVRIX_API char* ConvertKesTimeToString(const KesTime* time);
/** Takes: record or none. Returns: new heap text, or none. */
TAVRIX_API char* ConvertKesDateTimeToString(const KesDateTime* value);

/** Takes: text. Returns: new KesDateTime with both parts, or none. */
TAVRIX_API KesDateTime* ConvertStringToKesDateTime(const char* text);
/** Takes: text. Returns: new KesDateTime holding only the parts the text gives, or none. */
TAVRIX_API KesDateTime* ConvertStringToKesGenDateTime(const char* text);
/// A KesDateTime, a KesDate or a KesTime, by the form of the text.
TAVRIX_API void* ConvertStringToKesDateOrTime(const char* text);

/** Takes: none. Returns: new KesDateTime of the current local time, or none. */
TAVRIX_API KesDateTime* GetCurrentKesDateTime(void);
/** Takes: none. Returns: new text of the current local time in the "both" form. */
TAVRIX_API char* GetCurrentDateTimeString(void);
/** Takes: none. Returns: seconds since 1970-01-01 00:00 UTC, unsigned 32-bit. */
TAVRIX_API uint32_t GetCurrentTimeInSeconds(void);

/// Calendar arithmetic in place, without daylight-saving shifts.
TAVRIX_API KesDateTime* AddToKesDateTime(KesDateTime* value, uint32_t amount, uint8_t unit);
/** Takes: KesDateTime with both parts, amount (unsigned 32-bit), DateTimeUnit. Returns: the same
 * record, changed in place. */
TAVRIX_API KesDateTime* SubtractFromKesDateTime(KesDateTime* value, uint32_t amount, uint8_t unit);
/** Takes: two KesDateTime records with both parts. Returns: true when the first is strictly
 * later. */
TAVRIX_API bool IsKesDateTimeLater(const KesDateTime* a, const KesDateTime* b);

/// strptime in the C locale: the position after the parsed text, or none.
TAVRIX_API const char* ParseTimeText(const char* text, const char* format, struct tm* parts);

/** Takes: two broken-down times. Returns: 1 when the first is later than or equal to the second,
 * else 0. */
TAVRIX_API int CompareTime(const struct tm* a, const struct tm* b);
/** Takes: text. Returns: 0 to 11, or -1. */
TAVRIX_API int ParseMonth(const char* text);
/** Takes: text. Returns: new broken-down time, or none. */
TAVRIX_API struct tm* ParseDateTime(const char* text);
/** Takes: octet string, in/out length (8 or 11). Returns: new display text; the length becomes
 * the text's length. */
TAVRIX_API char* ConvertToStringFromDateTime(const uint8_t* octets, int32_t* length);
/** Takes: display text, out length. Returns: new octet string of 8 or 11 octets, or none. */
TAVRIX_API uint8_t* ConvertToDateTimeFromString(const char* text, int32_t* length);

TAVRIX_END_DECLS

#endif /* TAVRIX_DATETIME_H */
